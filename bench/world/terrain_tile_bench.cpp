// The terrain's finest tile mesh (level 0, h = 32: 33 x 33 vertices) built again for a tile taken from
// the cache, as the rings do when the camera comes back, against a plain loop writing the same arrays
// (positions from the heights, uv into the tile's atlas slot, terrain uv, interpolated normals, the
// indices of as many triangles) into vectors of its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/system_info.h"
#include "engine/core/transform.h"
#include "engine/render/render_settings.h"
#include "engine/render/shader.h"
#include "engine/render/terrain.h"
#include "world/game_terrain.h"

namespace {

using engine::Vector2;
using engine::Vector3;

constexpr int kRes = 513;  // 16 tiles of 32 cells a side

struct TerrainWorld {
  engine::FrameLoop loop;
  std::vector<std::shared_ptr<engine::Shader>> shaders;  // found by name while held
  std::shared_ptr<engine::TerrainData> data = std::make_shared<engine::TerrainData>();
  GameTerrain* game = nullptr;
  GameTerrain::TileInfo tile;

  TerrainWorld() {
    engine::SystemInfo::SetSystemMemorySize(4096);
    engine::QualitySettings::SetQualityLevel(3);
    engine::QualitySettings::SetMasterTextureLimit(2);  // a small atlas: the setup's bake stays quick
    shaders = {engine::Shader::Create("Game/Terrain/TerrainCombine"), engine::Shader::Create("Game/Terrain/TerrainSimple")};
    data->SetSize({1600, 100, 1600});
    std::vector<float> heights(size_t(kRes) * kRes);
    for (int z = 0; z < kRes; ++z)
      for (int x = 0; x < kRes; ++x)
        heights[size_t(z * kRes + x)] = 0.5f + 0.25f * std::sin(float(x) * 0.05f) * std::cos(float(z) * 0.07f);
    data->SetHeights(kRes, heights);
    engine::GameObject* go = engine::GameObject::Create("Land");
    auto* terrain = go->AddComponent<engine::Terrain>();
    terrain->SetTerrainData(data);
    terrain->SetEnabled(false);
    game = go->AddComponent<GameTerrain>();
    game->terrain_ = terrain;
    loop.Step(0.02f);  // Start: levels, atlas, base mesh; no camera, so no rings
    tile.id = 5 * 16 + 6;
    tile.x = 6;
    tile.y = 5;
    tile.lod = 0;
    game->GetUVSlot(tile);
    game->GenTileMesh(tile);  // its mesh and object now exist, as for a cached tile
  }
};

void BM_TerrainTileMeshLevel0(benchmark::State& state) {
  TerrainWorld w;
  for (auto _ : state) {
    w.game->GenTileMesh(w.tile);
    benchmark::DoNotOptimize(w.tile.mesh.get());
  }
  state.SetItemsProcessed(state.iterations() * 33 * 33);
}
BENCHMARK(BM_TerrainTileMeshLevel0)->Unit(benchmark::kMicrosecond);

void BM_PlainTileArrays(benchmark::State& state) {
  TerrainWorld w;
  const engine::TerrainData& data = *w.data;
  const int h = w.game->CellsPerTile(), R = h + 1;
  const engine::Rect inner = w.game->Lod(0).uv_slots[size_t(w.tile.uv_slot)].rect;
  const float uv_step = inner.width / float(h), span = float(kRes - 1);
  const Vector3 cell(1600.0f / span, 100, 1600.0f / span);
  for (auto _ : state) {
    std::vector<Vector3> pos(size_t(R) * size_t(R)), normals(pos.size());
    std::vector<Vector2> uv(pos.size()), uv2(pos.size());
    std::vector<int> idx(size_t(h) * size_t(h) * 6);
    for (int a = 0; a < R; ++a)
      for (int b = 0; b < R; ++b) {
        const size_t k = size_t(a * R + b);
        const int sx = w.tile.x * h + a, sz = w.tile.y * h + b;
        pos[k] = Vector3(float(sx) * cell.x, data.GetHeight(sx, sz) * cell.y, float(sz) * cell.z);
        uv[k] = Vector2(inner.x + float(a) * uv_step, inner.y + float(b) * uv_step);
        uv2[k] = Vector2(float(sx) / span, float(sz) / span);
        normals[k] = data.GetInterpolatedNormal(uv2[k].x, uv2[k].y);
      }
    size_t i = 0;
    for (int a = 0; a < h; ++a)
      for (int b = 0; b < h; ++b)
        for (int v : {a * R + b, a * R + b + 1, (a + 1) * R + b, (a + 1) * R + b, a * R + b + 1, (a + 1) * R + b + 1}) idx[i++] = v;
    benchmark::DoNotOptimize(pos.data());
    benchmark::DoNotOptimize(normals.data());
    benchmark::DoNotOptimize(uv.data());
    benchmark::DoNotOptimize(uv2.data());
    benchmark::DoNotOptimize(idx.data());
  }
  state.SetItemsProcessed(state.iterations() * 33 * 33);
}
BENCHMARK(BM_PlainTileArrays)->Unit(benchmark::kMicrosecond);

}  // namespace
