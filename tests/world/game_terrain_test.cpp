// The terrain drawn in tiles around the camera over a baked splat atlas: the level rings, stitched
// borders, base-mesh holes, the atlas sizes, slots and bakes, the fallback and the detail density.
#include "world/game_terrain.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/system_info.h"
#include "engine/core/transform.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/terrain.h"
#include "engine/render/texture_2d.h"
#include "host/game_entry.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/world/world_test_support.h"

namespace {

using engine::Vector3;

// 513 samples (h = 32: 16 tiles of 100 units on a 1600 x 1600 terrain), a ramp along x; one control
// texture weighing layer 0 fully, whose splat has four colours by quadrant (point sampled), tiled once
// over the terrain.
struct Fixture {
  world_test::World world;
  engine::Camera* camera = nullptr;
  engine::Terrain* terrain = nullptr;
  GameTerrain* game = nullptr;
  std::shared_ptr<engine::Texture2D> splat;
  std::vector<std::shared_ptr<engine::Shader>> shaders;  // found by name while held

  explicit Fixture(Vector3 camera_at = {250, 0, 50}, int memory = 4096, int quality = 3) {
    engine::SystemInfo::SetSystemMemorySize(memory);
    engine::QualitySettings::SetQualityLevel(quality);
    engine::QualitySettings::SetMasterTextureLimit(2);  // a 512-texel atlas: bakes stay quick
    shaders = {engine::Shader::Create("Game/Terrain/TerrainCombine"), engine::Shader::Create("Game/Terrain/TerrainSimple")};
    auto data = std::make_shared<engine::TerrainData>();
    data->SetSize({1600, 100, 1600});
    std::vector<float> heights(513 * 513);
    for (int z = 0; z < 513; ++z)
      for (int x = 0; x < 513; ++x) heights[size_t(z * 513 + x)] = float(x) / 512 * 0.5f;
    EXPECT_TRUE(data->SetHeights(513, heights));
    auto control = std::make_shared<engine::Texture2D>(2, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) control->SetPixel(x, y, engine::Color(1, 0, 0, 0));
    control->Apply();
    splat = std::make_shared<engine::Texture2D>(2, 2);
    splat->SetFilterMode(engine::FilterMode::Point);
    splat->SetPixel(0, 0, engine::Color(1, 0, 0, 1));
    splat->SetPixel(1, 0, engine::Color(0, 1, 0, 1));
    splat->SetPixel(0, 1, engine::Color(0, 0, 1, 1));
    splat->SetPixel(1, 1, engine::Color(1, 1, 1, 1));
    splat->Apply();
    data->alphamapTextures.push_back(control);
    engine::TerrainLayer layer;
    layer.diffuseTexture = splat;
    layer.tileSize = {1600, 1600};
    data->terrainLayers.push_back(layer);
    engine::GameObject* go = engine::GameObject::Create("Land");
    terrain = go->AddComponent<engine::Terrain>();
    terrain->SetTerrainData(data);
    terrain->SetEnabled(false);
    terrain->SetDrawHeightmap(false);
    terrain->SetDetailObjectDensity(0.8f);
    game = go->AddComponent<GameTerrain>();
    game->terrain_ = terrain;
    camera = world_test::MakeMainCamera(camera_at);
  }
  void MoveCamera(Vector3 p) { camera->transform()->SetPosition(p); }
  std::set<std::pair<int, int>> Shown(int lod) const {
    std::set<std::pair<int, int>> s;
    for (const auto& [id, t] : game->Tiles())
      if (t->lod == lod) s.insert({t->x, t->y});
    return s;
  }
};

TEST(GameTerrainSizes, AtlasSideAndCellsPerTile) {
  EXPECT_EQ(GameTerrain::AtlasSide({1000, 1, 1000}, 0), 2048) << "3000 is nearer 2048 than 4096";
  EXPECT_EQ(GameTerrain::AtlasSide({1000, 1, 1000}, 1), 1024);
  EXPECT_EQ(GameTerrain::AtlasSide({100, 1, 100}, 0), 1024) << "300 rounds to 256, clamped up";
  EXPECT_EQ(GameTerrain::AtlasSide({512, 1, 512}, 0), 2048) << "1536 lies between 1024 and 2048: the larger";
  // Sizes a data file cannot hold (code may set them): clamped like any large one, never converted out of range.
  EXPECT_EQ(GameTerrain::AtlasSide({1e30f, 1, 1e30f}, 0), 2048);
  EXPECT_EQ(GameTerrain::AtlasSide({3e38f, 1, 3e38f}, 1), 1024);
  EXPECT_EQ(GameTerrain::AtlasSide({-5, 1, 5}, 0), 1024) << "no square root: as a size of 0";
  EXPECT_EQ(GameTerrain::AtlasSide({1000, 1, 1000}, 40), 2048 >> 30);
  EXPECT_EQ(GameTerrain::CellsPerTileFor(257), 32);
  EXPECT_EQ(GameTerrain::CellsPerTileFor(17), 16);
  EXPECT_EQ(GameTerrain::CellsPerTileFor(25), 8);
  EXPECT_EQ(GameTerrain::CellsPerTileFor(100), 0);
}

TEST(GameTerrainMeshes, ThreeVerticesASideGiveEightBorderTrianglesAndStitchedSidesUseEvenVertices) {
  std::vector<int> idx;
  GameTerrain::GenTileIndices(3, 0, idx);
  ASSERT_EQ(idx.size(), 24u) << "eight triangles";
  std::set<int> used(idx.begin(), idx.end());
  EXPECT_EQ(used.size(), 9u) << "no inner quads; every vertex is reached by the ring";
  // R = 5, x-minimum side stitched: its boundary vertices v(0, t) = t appear only for even t.
  GameTerrain::GenTileIndices(5, 1, idx);
  ASSERT_EQ(idx.size(), 96u);
  std::set<int> side;
  for (int v : idx)
    if (v < 5) side.insert(v);
  EXPECT_EQ(side, (std::set<int>{0, 2, 4}));
  GameTerrain::GenTileIndices(5, 0, idx);
  side.clear();
  for (int v : idx)
    if (v < 5) side.insert(v);
  EXPECT_EQ(side, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(GameTerrainRings, TheCameraTileRoundsHalvesToEvenAndTheRingsSkipTheTerrainsOutside) {
  Fixture f({250, 0, 50});  // 2.5 tile widths in x, 0.5 in z: tile (2, 0)
  f.world.Frame(2);
  EXPECT_EQ(f.Shown(0), (std::set<std::pair<int, int>>{{1, 0}, {2, 0}})) << "columns 1 and 2; row -1 is outside";
  // Level 0 faces level 1 (step 1 vs 2): its ring sides get edge bits, except where they fall outside.
  // A small heightmap above quality 0: levels 0 and 1 share step 1, so level 0 is not stitched.
  EXPECT_EQ(f.game->Lod(1).step, 1);
  for (const auto& [id, t] : f.game->Tiles())
    if (t->lod == 0) EXPECT_EQ(t->edge, 0);
  EXPECT_EQ(f.Shown(1).size() + f.Shown(0).size() + f.Shown(2).size(), f.game->Tiles().size());
}

TEST(GameTerrainRings, AtQualityZeroLevelZeroIsStitchedExceptWhereItsRingFallsOutside) {
  Fixture f({250, 0, 50}, 4096, 0);
  f.world.Frame(2);
  EXPECT_EQ(f.game->Lod(1).step, 2);
  for (const auto& [id, t] : f.game->Tiles())
    if (t->lod == 0 && t->x == 1) EXPECT_EQ(t->edge, 1 + 8) << "x minimum and z maximum; z minimum is outside";
}

TEST(GameTerrainRings, ACameraOnTileZeroBuildsNothingUntilItMoves) {
  Fixture f({10, 0, 10});
  f.world.Frame(2);
  EXPECT_TRUE(f.game->Tiles().empty());
  EXPECT_TRUE(f.game->BaseMesh());
  f.MoveCamera({350, 0, 350});
  f.world.Frame();
  EXPECT_FALSE(f.game->Tiles().empty());
}

TEST(GameTerrainRings, BaseHolesCloseWhenTilesLeaveAndAnEdgeChangeKeepsSlotObjectAndMesh) {
  Fixture f({820, 0, 820});  // tile (8, 8): levels 0, 1, 2 cover 7..8, 6..9, 4..11
  f.world.Frame(2);
  const int t = f.game->CellsPerTile() / f.game->Lod(3).step;  // base cells per tile side
  const int m = 512 / f.game->Lod(3).step;
  auto cell_hidden = [&](int tx, int ty) {
    const std::vector<int> idx = f.game->BaseMesh()->triangles();
    const size_t at = size_t(6 * ((tx * t) * m + ty * t));
    for (size_t i = 0; i < 6; ++i)
      if (idx[at + i] != 0) return false;
    return true;
  };
  EXPECT_TRUE(cell_hidden(8, 8));
  EXPECT_TRUE(cell_hidden(4, 4));
  EXPECT_FALSE(cell_hidden(0, 0)) << "outside every ring";
  // One tile to +x, (9, 8): the tile (7, 6) stays at level 1, its edge bits go from 4 to 1 + 4.
  const GameTerrain::TileInfo* kept = nullptr;
  for (const auto& [id, tile] : f.game->Tiles())
    if (tile->x == 7 && tile->y == 6) kept = tile.get();
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->lod, 1);
  const int slot = kept->uv_slot, edge = kept->edge;
  const auto mesh = kept->mesh;
  engine::GameObject* obj = kept->obj.Get();
  const int bakes = f.game->bakeCount();
  EXPECT_EQ(edge, 4);
  f.MoveCamera({920, 0, 820});
  f.world.Frame();
  EXPECT_EQ(f.game->bakeCount(), bakes + 1) << "one bake for the update";
  const GameTerrain::TileInfo* after = f.game->Tiles().at(7 + 16 * 6).get();
  EXPECT_EQ(after, kept);
  EXPECT_EQ(after->lod, 1);
  EXPECT_EQ(after->edge, 5);
  EXPECT_EQ(after->uv_slot, slot);
  EXPECT_EQ(after->mesh, mesh);
  EXPECT_EQ(after->obj.Get(), obj);
  // Column 4 left level 2's ring (now 5..12): its cells are shown again; (8, 8) changed level and
  // stays hidden (restored by the removal, hidden again by the addition).
  EXPECT_FALSE(cell_hidden(4, 4));
  EXPECT_TRUE(cell_hidden(8, 8));
  f.MoveCamera({9000, 0, 9000});  // far outside: every ring empties, every hole closes
  f.world.Frame();
  EXPECT_TRUE(f.game->Tiles().empty());
  EXPECT_FALSE(cell_hidden(8, 8));
}

TEST(GameTerrainStart, BelowEighteenHundredMegabytesTheEngineTerrainDraws) {
  Fixture f({250, 0, 50}, 1700);
  f.world.Frame(2);
  EXPECT_TRUE(f.terrain->enabled());
  EXPECT_TRUE(f.terrain->drawHeightmap());
  EXPECT_FALSE(f.game->enabled());
  EXPECT_FALSE(f.game->BaseMesh());
}

TEST(GameTerrainStart, TheDetailDensityFollowsTheQualityLevel) {
  Fixture f;
  f.world.Frame();
  EXPECT_FLOAT_EQ(f.terrain->detailObjectDensity(), 0.8f);
  for (const auto& [level, want] : std::vector<std::pair<int, float>>{{0, 0.1f}, {1, 0.4f}, {2, 0.8f}}) {
    engine::QualitySettings::SetQualityLevel(level);
    GameEntry::SendOnQualitySettingChanged();
    EXPECT_FLOAT_EQ(f.terrain->detailObjectDensity(), want) << level;
  }
}

TEST(GameTerrainAtlas, CombineMaterialsReplaceThenAddAndABakedSlotShowsItsOwnPatch) {
  Fixture f({820, 0, 820});
  f.terrain->terrainData()->alphamapTextures.push_back(f.terrain->terrainData()->alphamapTextures[0]);
  f.world.Frame(2);
  ASSERT_EQ(f.game->CombineMats().size(), 2u);
  EXPECT_EQ(f.game->CombineMats()[0]->GetFloat("_DstBlend"), 0);
  EXPECT_EQ(f.game->CombineMats()[1]->GetFloat("_DstBlend"), 1);
  EXPECT_FALSE(f.game->CombineMats()[1]->GetTexture("_Splat0")) << "layers beyond the last are left unset";
  EXPECT_EQ(f.game->MainTex()->width(), 512) << "2048 at master texture limit 2";
  EXPECT_EQ(f.game->DisplayMat()->mainTexture(), f.game->MainTex());
  EXPECT_FALSE(f.game->DisplayMat()->IsKeywordEnabled("LIGHTMAP_ON"));
  int rasterised = 0, combine = 0;
  for (const auto& d : engine::Graphics::draws())
    if (d.shader == "Game/Terrain/TerrainCombine") {
      ++combine;
      rasterised += d.rasterised;
    }
  EXPECT_EQ(combine, 2 * 2 * 2) << "base and rings: 2 bakes x 2 materials x 2 atlases";
  EXPECT_EQ(rasterised, combine);
  // Tile (7, 7) lies in the splat's lower-left quadrant (red), tile (8, 8) in the upper right (white).
  // The second material adds the same red again: 1 + 1 clamps to 1.
  for (const auto& [id, tile] : f.game->Tiles()) {
    if (!((tile->x == 7 && tile->y == 7) || (tile->x == 8 && tile->y == 8))) continue;
    const engine::Rect r = f.game->Lod(tile->lod).uv_slots[size_t(tile->uv_slot)].rect;
    const engine::Color want = tile->x == 7 ? engine::Color(1, 0, 0, 1) : engine::Color(1, 1, 1, 1);
    for (float fx : {0.05f, 0.5f, 0.95f})
      for (float fy : {0.05f, 0.5f, 0.95f}) {
        const int px = int((r.x + fx * r.width) * 512), py = int((r.y + fy * r.height) * 512);
        const engine::Color c = f.game->MainTex()->GetPixel(px, py);
        EXPECT_NEAR(c.r, want.r, 0.01) << tile->x << " " << px << " " << py;
        EXPECT_NEAR(c.g, want.g, 0.01) << tile->x << " " << px << " " << py;
        EXPECT_NEAR(c.b, want.b, 0.01) << tile->x << " " << px << " " << py;
      }
  }
}

}  // namespace
