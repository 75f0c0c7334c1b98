/*
 * Draws a heightmap terrain as one coarse base mesh with three nested windows of finer tiles
 * around the main camera. Start either hands over to the engine terrain or builds textures,
 * materials, levels and base mesh, in that order because each uses the ones before. When the
 * camera nears another tile corner, UpdateLod compares the wanted tiles with the shown ones, then
 * removes, restitches and adds tiles and hides the base cells under them. The layers are baked
 * into two atlas textures, where each level owns a region cut into slots. Tile records, with their
 * meshes and objects, are recycled through a cache.
 */
#include "world/game_terrain.h"

#include <cmath>
#include <string>

#include "assets/shader_mgr.h"
#include "engine/core/debug.h"
#include "engine/core/system_info.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/matrix4x4.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "engine/render/texture_2d.h"
#include "host/game_entry.h"
#include "host/native_app_utils.h"
#include "world/game_scene_mgr.h"

using engine::Rect;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kMinMemoryMB = 1800;

// Vertex (a, b) of a side of R vertices.
inline int V(int R, int a, int b) { return a * R + b; }

// The object joins the parent without keeping its world pose, so mesh vertices are read in the
// parent's space. Tiles rely on this: their vertices carry terrain-wide positions and no tile is
// moved.
engine::GameObject* MakeMeshObject(const char* name, engine::Transform* parent, const std::shared_ptr<engine::Mesh>& mesh,
                                   const std::shared_ptr<engine::Material>& mat) {
  engine::GameObject* go = engine::GameObject::Create(name);
  go->transform()->SetParent(parent, false);
  go->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(mat);
  return go;
}

}  // namespace

// Takes three texels per unit of the terrain's mean side, rounded to the nearest power of two,
// held within 1024 to 2048 and then halved once per texture limit step. A 500 x 500 terrain gives
// 1500, which is 476 above 1024 and 548 below 2048, so the side is 1024, or 512 with a limit of 1.
int GameTerrain::AtlasSide(const Vector3& size, int master_texture_limit) {
  // Data sizes are bounded at load, but a size set by code may be anything: clamp before the int.
  const double root3 = std::sqrt(double(size.x) * double(size.z)) * 3;
  const int n = root3 >= 1 ? int(std::fmin(root3, double(1 << 22))) : 0;
  int lower = 1;
  while (lower * 2 <= n && lower < (1 << 20)) lower *= 2;
  const int upper = lower * 2;
  int side = (n - lower < upper - n) ? lower : upper;  // a tie takes the larger
  side = side < 1024 ? 1024 : (side > 2048 ? 2048 : side);
  return side >> (master_texture_limit < 0 ? 0 : (master_texture_limit > 30 ? 30 : master_texture_limit));
}

// Picks the largest tile size that divides the cells of a side evenly: 513 samples give 32, 49
// give 16, 25 give 8. Zero means none fits, and Start then falls back.
int GameTerrain::CellsPerTileFor(int res) {
  for (int h : {32, 16, 8})
    if (res > 1 && (res - 1) % h == 0) return h;
  return 0;
}

// Writes the inner cells first and the border ring last, so GenEdge can later rewrite the ring
// alone. For R = 5 that is 4 inner cells (24 indices) and 12 border cells (72), together the 96
// allotted.
void GameTerrain::GenTileIndices(int R, int edge, std::vector<int>& idx) {
  idx.assign(size_t(R - 1) * size_t(R - 1) * 6, 0);
  size_t i = 0;
  for (int a = 1; a <= R - 3; ++a)
    for (int b = 1; b <= R - 3; ++b) {
      for (int v : {V(R, a, b), V(R, a, b + 1), V(R, a + 1, b), V(R, a + 1, b), V(R, a, b + 1), V(R, a + 1, b + 1)}) idx[i++] = v;
    }
  GenEdge(R, edge, idx);
}

// Rewrites the border ring in place; idx must already have the full size made by GenTileIndices.
// Bits 1, 2, 4 and 8 of edge stitch the low a, high a, low b and high b sides. P(t) walks the
// outer line and Q(t) the line one cell inside. Sides 1 and 2 run backwards so that the triangles
// of all four sides face the same way as the inner ones.
void GameTerrain::GenEdge(int R, int edge, std::vector<int>& idx) {
  const int n = R - 1;
  if (n < 2) return;
  size_t i = R >= 3 ? size_t(R - 3) * size_t(R - 3) * 6 : 0;
  for (int side = 0; side < 4; ++side) {
    const bool stitched = (edge & (1 << side)) != 0;
    auto P = [&](int t) {
      switch (side) {
        case 0: return V(R, 0, t);
        case 1: return V(R, n, n - t);
        case 2: return V(R, n - t, 0);
        default: return V(R, t, n);
      }
    };
    auto Q = [&](int t) {
      switch (side) {
        case 0: return V(R, 1, t);
        case 1: return V(R, n - 1, n - t);
        case 2: return V(R, n - t, 1);
        default: return V(R, t, n - 1);
      }
    };
    for (int t = 1; t <= n - 1; ++t) {
      if (t % 2 == 1) {
        // Stitching skips the odd outer vertices, so the edge meets a neighbour of twice the step
        // without cracks. At t = 1 the first triangle spans P(0) to P(2) and the second collapses
        // to zero area, which keeps the index count the same.
        const int pt = stitched ? P(t + 1) : P(t);
        for (int v : {P(t - 1), pt, Q(t), Q(t), pt, P(t + 1)}) idx[i++] = v;
      } else {
        for (int v : {Q(t - 1), P(t), Q(t), Q(t), P(t), Q(t + 1)}) idx[i++] = v;
      }
    }
  }
}

void GameTerrain::Fallback() {
  if (engine::Terrain* t = terrain_.Get()) {
    t->SetEnabled(true);
    t->SetDrawHeightmap(true);
  }
  SetEnabled(false);
}

void GameTerrain::Start() {
  engine::Terrain* terrain = terrain_.Get();
  if (!terrain) {
    engine::Debug::LogError("GameTerrain.Start: no terrain");
    SetEnabled(false);
    return;
  }
  org_detail_density_ = terrain->detailObjectDensity();
  // Runs after the authored density is stored, since it scales from that value. The listener below
  // is added before the fallback checks, so the density follows the quality level when the engine
  // terrain draws too.
  OnQualitySettingChanged();
  quality_listener_ = GameEntry::OnQualitySettingChanged().Add([this] { OnQualitySettingChanged(); });
  if (engine::SystemInfo::systemMemorySize() < kMinMemoryMB || NativeAppUtils::IsRunningIn32Bit()) return Fallback();
  terrain_data_ = terrain->terrainData();
  res_ = terrain_data_ ? terrain_data_->heightmapResolution() : 0;
  h_ = CellsPerTileFor(res_);
  if (h_ == 0) {
    engine::Debug::LogWarning("GameTerrain.Start: a heightmap of " + std::to_string(res_) +
                              " samples has no tile size of 32, 16 or 8 cells; the engine terrain draws");
    return Fallback();
  }
  const Vector3 size = terrain_data_->size();
  tex_size_ = AtlasSide(size, engine::QualitySettings::masterTextureLimit());
  // One cell's extent in x and z, with the full terrain height in y. For 513 samples over 1000
  // units a cell is about 1.95 wide; with 32 cells per tile there are 16 tiles a side, each 62.5
  // wide.
  grid_size_ = Vector3(size.x / float(res_ - 1), size.y, size.z / float(res_ - 1));
  tile_res_ = h_ + 1;
  tile_count_ = (res_ - 1) / h_;
  tile_size_ = Vector3(size.x / float(tile_count_), size.y, size.z / float(tile_count_));
  InitTexs();
  InitMats();
  engine::GameObject* parent = engine::GameObject::Create("mesh_parent");
  parent->transform()->SetParent(transform(), false);
  parent->transform()->SetLocalPosition(Vector3());
  // This sets the world rotation, not the local one, so the meshes start out aligned with the
  // world axes even under a turned object.
  parent->transform()->SetRotation(engine::Quaternion::identity);
  parent->transform()->SetLocalScale(Vector3(1, 1, 1));
  mesh_parent_ = parent->transform();
  InitLods();
  InitBaseMesh();
  running_ = true;
}

void GameTerrain::OnQualitySettingChanged() {
  engine::Terrain* t = terrain_.Get();
  if (!t) return;
  const int level = engine::QualitySettings::GetQualityLevel();
  // Scales from the stored density, not the current one, so repeated quality changes do not
  // multiply up.
  t->SetDetailObjectDensity(level == 0 ? org_detail_density_ * 0.125f : level == 1 ? org_detail_density_ * 0.5f : org_detail_density_);
}

void GameTerrain::Update() {
  if (!running_) return;
  engine::Camera* cam = GameSceneMgr::mainCamera();
  if (!cam) return;  // no camera: this frame is skipped
  UpdateLod(cam->transform()->position());
}

void GameTerrain::OnDestroy() {
  // The listener captured this object, so it must not outlive it. The textures are checked because
  // a fallback in Start leaves them uncreated.
  if (quality_listener_) GameEntry::OnQualitySettingChanged().Remove(quality_listener_);
  quality_listener_ = 0;
  if (main_tex_) main_tex_->Release();
  if (normal_tex_) normal_tex_->Release();
}

void GameTerrain::InitTexs() {
  auto make = [this](const char* name) {
    auto rt = std::make_shared<engine::RenderTexture>(tex_size_, tex_size_, 0);
    rt->SetName(name);
    rt->SetFilterMode(engine::FilterMode::Bilinear);
    rt->SetAnisoLevel(4);
    rt->SetUseMipMap(true);
    rt->SetAutoGenerateMips(true);
    rt->Create();
    return rt;
  };
  main_tex_ = make("GameTerrainMain");
  normal_tex_ = make("GameTerrainNormal");
}

void GameTerrain::InitMats() {
  engine::Terrain* terrain = terrain_.Get();
  const Vector3 size = terrain_data_->size();
  const auto& layers = terrain_data_->terrainLayers;
  std::shared_ptr<engine::Shader> combine = ShaderMgr::FindShader("Game/Terrain/TerrainCombine");
  combine_mats_.clear();
  // One material per control texture, each blending up to four layers. With six layers the second
  // material gets layers 4 and 5 as its _Splat0 and _Splat1.
  for (size_t k = 0; k < terrain_data_->alphamapTextures.size(); ++k) {
    auto m = std::make_shared<engine::Material>(combine);
    m->SetTexture("_Control", terrain_data_->alphamapTextures[k]);
    m->SetTextureOffset("_Control", Vector2(0, 0));
    m->SetTextureScale("_Control", Vector2(1, 1));
    m->SetFloat("_SrcBlend", 1);
    // The first material replaces what the slot held before; the later ones add their layers on
    // top. The order of combine_mats_ therefore matters in _CombineTex.
    m->SetFloat("_DstBlend", k == 0 ? 0 : 1);
    for (size_t j = 0; j < 4 && 4 * k + j < layers.size(); ++j) {
      const engine::TerrainLayer& L = layers[4 * k + j];
      const std::string d = std::to_string(j);
      m->SetTexture("_Splat" + d, L.diffuseTexture);
      m->SetTextureOffset("_Splat" + d, Vector2(L.tileOffset.x / L.tileSize.x, L.tileOffset.y / L.tileSize.y));
      m->SetTextureScale("_Splat" + d, Vector2(size.z / L.tileSize.x, size.x / L.tileSize.y));
      m->SetTexture("_Normal" + d, L.normalMapTexture);
      m->SetFloat("_Metallic" + d, L.metallic);
    }
    combine_mats_.push_back(m);
  }
  // Works on a copy, so the shader and textures set below do not alter the terrain's own template.
  mat_ = terrain->materialTemplate() ? std::make_shared<engine::Material>(*terrain->materialTemplate())
                                     : std::make_shared<engine::Material>(nullptr);
  mat_->SetShader(ShaderMgr::FindShader("Game/Terrain/TerrainSimple"));
  mat_->SetMainTexture(main_tex_);
  mat_->SetTexture("_Normal", normal_tex_);
  const int lm = terrain->lightmapIndex();
  const auto& lightmaps = engine::LightmapSettings::lightmaps();
  if (lm >= 0) {
    mat_->EnableKeyword("LIGHTMAP_ON");
    mat_->SetTexture("_LightMap", size_t(lm) < lightmaps.size() ? lightmaps[size_t(lm)].lightmapColor : nullptr);
    const engine::Vector4 so = terrain->lightmapScaleOffset();
    mat_->SetTextureScale("_LightMap", Vector2(so.x, so.y));
    mat_->SetTextureOffset("_LightMap", Vector2(so.z, so.w));
  }
}

// Cuts a region of the atlas into nx by ny slots, numbered along x first. border_rect is the whole
// slot that gets baked; rect is the part the mesh samples, smaller by half of tex_border_ texels
// on each side, so that filtering at a tile's edge does not pick up the next slot.
void GameTerrain::_InitUVSlot(LodInfo& lod, const Rect& region, int nx, int ny) {
  const float w = region.width / float(nx), hh = region.height / float(ny);
  const float b = float(tex_border_) * 0.5f / float(tex_size_);
  lod.uv_slots.assign(size_t(nx) * size_t(ny), UVSlot());
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      UVSlot& s = lod.uv_slots[size_t(i + j * nx)];
      s.border_rect = Rect(region.x + float(i) * w, region.y + float(j) * hh, w, hh);
      s.rect = Rect(s.border_rect.x + b, s.border_rect.y + b, w - 2 * b, hh - 2 * b);
      s.border_pct = Vector2(b / w, b / hh);
    }
}

void GameTerrain::InitLods() {
  const bool small = res_ < 1024 && engine::QualitySettings::GetQualityLevel() != 0;
  // Below 1024 samples, unless at quality level 0, the first two levels share step 1. With 32
  // cells per tile the sides then have 33, 33, 17 and 9 vertices, instead of 33, 17, 9 and 5.
  const int steps[4] = {1, small ? 1 : 2, small ? 2 : 4, small ? 4 : 8};
  const int counts[4] = {2, 4, 8, 0};
  const float third = 1.0f / 3.0f;
  const Rect regions[4] = {Rect(0, 0, 2 * third, 2 * third), Rect(2 * third, 0, third, 1), Rect(0, 2 * third, third, third),
                           Rect(third, 2 * third, third, third)};
  // Slots must cover the tiles a level can show at once: its window less the finer window inside
  // it. That is 2 x 2 = 4, then 16 - 4 = 12, then 64 - 16 = 48 of the 49 here; the base mesh takes
  // a single slot. Changing counts means changing these too.
  const int slots[4][2] = {{2, 2}, {2, 6}, {7, 7}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    Lods_[i].step = steps[i];
    Lods_[i].res = (tile_res_ - 1) / steps[i] + 1;
    Lods_[i].count = counts[i];
    _InitUVSlot(Lods_[i], regions[i], slots[i][0], slots[i][1]);
  }
}

void GameTerrain::InitBaseMesh() {
  const int S = Lods_[3].step;
  const int m = (res_ - 1) / S;
  const Rect inner = Lods_[3].uv_slots[0].rect;
  const float span = float(res_ - 1);
  std::vector<Vector3> pos, normals;
  std::vector<Vector2> uv, uv2;
  for (int a = 0; a <= m; ++a)
    for (int b = 0; b <= m; ++b) {
      const Vector2 t(float(a * S) / span, float(b * S) / span);
      pos.emplace_back(float(a * S) * grid_size_.x, terrain_data_->GetHeight(a * S, b * S) * grid_size_.y, float(b * S) * grid_size_.z);
      // The first set addresses the baked slot in the atlas; the second runs from 0 to 1 over the
      // whole terrain.
      uv.emplace_back(inner.x + t.x * inner.width, inner.y + t.y * inner.height);
      uv2.push_back(t);
      normals.push_back(terrain_data_->GetInterpolatedNormal(t.x, t.y));
    }
  std::vector<int> idx(size_t(m) * size_t(m) * 6, 0);
  for (int j = 0; j < m; ++j)
    for (int k = 0; k < m; ++k) SetBaseCell(idx, j, k, true);
  base_mesh_ = std::make_shared<engine::Mesh>();
  base_mesh_->SetName("terrain_base_mesh");
  base_mesh_->SetVertices(std::move(pos));
  base_mesh_->SetUVs(std::move(uv));
  base_mesh_->SetUV2s(std::move(uv2));
  base_mesh_->SetNormals(std::move(normals));
  base_mesh_->SetTriangles(std::move(idx));
  MakeMeshObject("terrain_base_mesh", mesh_parent_.Get(), base_mesh_, mat_);
  const UVSlot& slot = Lods_[3].uv_slots[0];
  _CombineTex({_AddBorder(Rect(0, 0, 1, 1), slot.border_rect)}, {slot.border_rect});
}

// Each base cell owns six fixed indices, found by its row and column. Hiding writes zeros, which
// collapses both triangles onto vertex 0, so no other cell's place shifts and the cell can be
// shown again later.
void GameTerrain::SetBaseCell(std::vector<int>& idx, int j, int k, bool shown) const {
  const int S = Lods_[3].step;
  const int m = (res_ - 1) / S, R = m + 1;
  const size_t at = size_t(6) * size_t(j * m + k);
  if (at + 6 > idx.size()) return;
  const int v[6] = {V(R, j, k), V(R, j, k + 1), V(R, j + 1, k), V(R, j + 1, k), V(R, j, k + 1), V(R, j + 1, k + 1)};
  for (int i = 0; i < 6; ++i) idx[at + size_t(i)] = shown ? v[i] : 0;
}

void GameTerrain::UpdateLod(const Vector3& world_position) {
  const Vector3 local = mesh_parent_->InverseTransformPoint(world_position);
  // Rounds to the nearest tile corner, so the windows change when the camera passes the middle of
  // a tile, not its border. With 62.5 wide tiles, x = 100 gives 1.6 and so 2, and the finest
  // window covers tiles 1 and 2.
  const int cx = int(engine::Mathf::Round(double(local.x) / double(tile_size_.x)));
  const int cy = int(engine::Mathf::Round(double(local.z) / double(tile_size_.z)));
  if (cx == last_cam_x_ && cy == last_cam_y_) return;
  last_cam_x_ = cx;
  last_cam_y_ = cy;
  new_tile_lods_.clear();
  new_tile_edges_.clear();
  wanted_order_.clear();
  // Goes from coarse to fine, so that a finer level overwrites the entry of a tile the coarser
  // window also covers. wanted_order_ lists such a tile once.
  for (int i = 2; i >= 0; --i) {
    const int c = Lods_[i].count, x0 = cx - c / 2, y0 = cy - c / 2;
    const bool stitch = Lods_[i].step < Lods_[i + 1].step;
    for (int x = x0; x <= x0 + c - 1; ++x)
      for (int j = 0; j < c; ++j) {
        const int y = y0 + j;
        if (x < 0 || y < 0 || x >= tile_count_ || y >= tile_count_) continue;
        const int id = x + tile_count_ * y;
        int edge = 0;
        // Only tiles on the window's outer rim meet the next coarser level, and they do the
        // stitching; the coarser neighbour stays as it is. The bits match the sides in GenEdge.
        if (stitch) edge = (x == x0 ? 1 : 0) + (x == x0 + c - 1 ? 2 : 0) + (j == 0 ? 4 : 0) + (j == c - 1 ? 8 : 0);
        if (!new_tile_lods_.count(id)) wanted_order_.push_back(id);
        new_tile_lods_[id] = i;
        new_tile_edges_[id] = edge;
      }
  }
  remove_tiles_.clear();
  add_tiles_.clear();
  update_tiles_.clear();
  std::vector<int> leaving;
  for (auto& [id, tile] : tiles_) {
    auto it = new_tile_lods_.find(id);
    if (it != new_tile_lods_.end() && it->second == tile->lod) {
      int& edge = new_tile_edges_[id];
      if (edge != tile->edge) {
        tile->edge = edge;
        update_tiles_.push_back(tile.get());
      }
      // Marks a tile that is already shown at its wanted level, so the adding loop skips it. Real
      // edge masks run from 0 to 15 and cannot clash with -1.
      edge = -1;
    } else {
      leaving.push_back(id);
    }
  }
  // Erased in a second loop because erasing inside the walk over tiles_ would invalidate its
  // iterator. A tile that changes level passes through here and is added again as a new record.
  for (int id : leaving) {
    remove_tiles_.push_back(std::move(tiles_[id]));
    tiles_.erase(id);
  }
  for (int id : wanted_order_) {
    if (new_tile_edges_[id] == -1) continue;
    std::unique_ptr<TileInfo> t;
    if (!cache_tiles_.empty()) {
      t = std::move(cache_tiles_.back());
      cache_tiles_.pop_back();
    } else {
      t = std::make_unique<TileInfo>();
    }
    t->id = id;
    t->x = id % tile_count_;
    t->y = id / tile_count_;
    t->edge = new_tile_edges_[id];
    t->lod = new_tile_lods_[id];
    add_tiles_.push_back(std::move(t));
  }
  // Removal comes first because it frees the atlas slots that the added tiles may need. The base
  // mesh comes last, as it still reads both lists and then empties them.
  RemoveTiles();
  UpdateTiles();
  AddTiles();
  _UpdateBaseMesh();
}

void GameTerrain::RemoveTiles() {
  for (auto& t : remove_tiles_) {
    if (engine::GameObject* go = t->obj.Get()) go->SetActive(false);
    ReleaseUVSlot(*t);
  }
}

void GameTerrain::UpdateTiles() {
  for (TileInfo* t : update_tiles_) {
    std::vector<int> idx = t->mesh->triangles();
    // Stitching changes indices only, so the vertices and the baked slot of the tile stay valid.
    GenEdge(Lods_[t->lod].res, t->edge, idx);
    t->mesh->SetTriangles(std::move(idx));
  }
}

void GameTerrain::AddTiles() {
  read_rects.clear();
  write_rects.clear();
  for (auto& t : add_tiles_) {
    // The slot must be taken before the mesh is made and the rectangles are read, since both
    // depend on it. All added tiles then share one bake.
    GetUVSlot(*t);
    GenTileMesh(*t);
    Rect read, write;
    GetTileRect(*t, read, write);
    read_rects.push_back(read);
    write_rects.push_back(write);
  }
  if (!add_tiles_.empty()) _CombineTex(read_rects, write_rects);
}

void GameTerrain::_UpdateBaseMesh() {
  if (remove_tiles_.empty() && add_tiles_.empty()) return;
  std::vector<int> idx = base_mesh_->triangles();
  // Base cells along one tile side: 32 cells per tile at step 8 make 4, so a tile covers 16 base
  // cells.
  const int t = h_ / Lods_[3].step;
  auto cells = [&](const TileInfo& tile, bool shown) {
    for (int j = tile.x * t; j < tile.x * t + t; ++j)
      for (int k = tile.y * t; k < tile.y * t + t; ++k) SetBaseCell(idx, j, k, shown);
  };
  // Showing before hiding matters: a tile that changed level is in both lists, and its base cells
  // must end up hidden.
  for (auto& tile : remove_tiles_) cells(*tile, true);
  for (auto& tile : add_tiles_) cells(*tile, false);
  base_mesh_->SetTriangles(std::move(idx));
  // The lists' records now live on: removed ones in the cache, added ones among the shown tiles.
  for (auto& tile : remove_tiles_) cache_tiles_.push_back(std::move(tile));
  for (auto& tile : add_tiles_) {
    const int id = tile->id;
    tiles_[id] = std::move(tile);
  }
  remove_tiles_.clear();
  add_tiles_.clear();
}

void GameTerrain::GenTileMesh(TileInfo& tile) {
  const LodInfo& L = Lods_[tile.lod];
  const int s = L.step, R = L.res;
  const std::vector<float> block = terrain_data_->GetHeights(tile.x * h_, tile.y * h_, tile_res_, tile_res_);
  const Rect inner = tile.uv_slot >= 0 ? L.uv_slots[size_t(tile.uv_slot)].rect : Rect();
  // One step serves both axes because InitLods cuts square slots: 1/3, 1/6 and 1/21 of the atlas
  // side.
  const float uv_step = inner.width / float(h_);
  const float span = float(res_ - 1);
  std::vector<Vector3> pos, normals;
  std::vector<Vector2> uv, uv2;
  const size_t count = size_t(R) * size_t(R);
  pos.reserve(count);
  normals.reserve(count);
  uv.reserve(count);
  uv2.reserve(count);
  for (int a = 0; a < R; ++a)
    for (int b = 0; b < R; ++b) {
      const int sx = tile.x * h_ + a * s, sz = tile.y * h_ + b * s;
      // The block holds the tile's samples at full resolution with x running fastest; coarser
      // levels pick every s-th sample. Neighbouring tiles include the same border samples, so
      // their edges line up.
      const float height = block[size_t(b * s) * size_t(tile_res_) + size_t(a * s)];
      pos.emplace_back(float(sx) * grid_size_.x, height * grid_size_.y, float(sz) * grid_size_.z);
      uv.emplace_back(inner.x + float(a * s) * uv_step, inner.y + float(b * s) * uv_step);
      const Vector2 t(float(sx) / span, float(sz) / span);
      uv2.push_back(t);
      normals.push_back(terrain_data_->GetInterpolatedNormal(t.x, t.y));
    }
  std::vector<int> idx;
  GenTileIndices(R, tile.edge, idx);
  // A recycled record keeps its mesh, and its object already refers to it, so refilling the mesh
  // and activating the object is enough.
  if (tile.mesh) {
    tile.mesh->Clear();
  } else {
    tile.mesh = std::make_shared<engine::Mesh>();
    tile.mesh->SetName("terrain_tile");
  }
  tile.mesh->SetVertices(std::move(pos));
  tile.mesh->SetUVs(std::move(uv));
  tile.mesh->SetUV2s(std::move(uv2));
  tile.mesh->SetNormals(std::move(normals));
  tile.mesh->SetSubMeshCount(1);
  tile.mesh->SetTriangles(std::move(idx), 0, false);  // SetVertices took the bounds
  if (engine::GameObject* go = tile.obj.Get())
    go->SetActive(true);
  else
    tile.obj = MakeMeshObject("terrain_tile", mesh_parent_.Get(), tile.mesh, mat_);
}

// Takes the first free slot of the tile's level. The slot keeps a plain pointer to the record,
// which stays valid while its unique_ptr moves between lists.
void GameTerrain::GetUVSlot(TileInfo& tile) {
  auto& slots = Lods_[tile.lod].uv_slots;
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].tile) {
      slots[i].tile = &tile;
      tile.uv_slot = int(i);
      return;
    }
  engine::Debug::LogError("GetUVSlot error");
}

// Must run while the record still has the level it was shown with, since that selects the slot
// list.
void GameTerrain::ReleaseUVSlot(TileInfo& tile) {
  auto& slots = Lods_[tile.lod].uv_slots;
  if (tile.uv_slot >= 0 && size_t(tile.uv_slot) < slots.size()) slots[size_t(tile.uv_slot)].tile = nullptr;
  tile.uv_slot = -1;
}

void GameTerrain::GetTileRect(const TileInfo& tile, Rect& read, Rect& write) const {
  const UVSlot& slot = Lods_[tile.lod].uv_slots[size_t(tile.uv_slot < 0 ? 0 : tile.uv_slot)];
  write = slot.border_rect;
  const float n = float(tile_count_);
  const float w = (1 / n) / (1 - 2 * slot.border_pct.x), h = (1 / n) / (1 - 2 * slot.border_pct.y);
  read = Rect(float(tile.x) / n - slot.border_pct.x * w, float(tile.y) / n - slot.border_pct.y * h, w, h);
}

// The same widening for a given source rect, from the border's size in the atlas. A slot 0.25 wide
// with a total border of 0.05 stretches a width of 1 to 1.25, starting at -0.125. The slot must be
// wider than the border.
Rect GameTerrain::_AddBorder(const Rect& rect, const Rect& slot_rect) const {
  const float a = float(tex_border_) / float(tex_size_);
  const float mx = a / (slot_rect.width - a) * rect.width, my = a / (slot_rect.height - a) * rect.height;
  return Rect(rect.x - mx * 0.5f, rect.y - my * 0.5f, rect.width + mx, rect.height + my);
}

// Builds one quad per pair, placed at the write rect in atlas coordinates and textured from the
// read rect. Quads cover only the given slots, so the rest of the atlas is not drawn over.
void GameTerrain::_CombineTex(const std::vector<Rect>& reads, const std::vector<Rect>& writes) {
  std::vector<Vector3> pos;
  std::vector<Vector2> uv;
  std::vector<int> idx;
  for (size_t i = 0; i < reads.size() && i < writes.size(); ++i) {
    const Rect& w = writes[i];
    const Rect& r = reads[i];
    pos.insert(pos.end(), {Vector3(w.x, w.y, 0), Vector3(w.xMax(), w.y, 0), Vector3(w.x, w.yMax(), 0), Vector3(w.xMax(), w.yMax(), 0)});
    uv.insert(uv.end(), {Vector2(r.x, r.y), Vector2(r.xMax(), r.y), Vector2(r.x, r.yMax()), Vector2(r.xMax(), r.yMax())});
    const int b = int(4 * i);
    idx.insert(idx.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
  }
  if (!tex_mesh_) tex_mesh_ = std::make_shared<engine::Mesh>();
  tex_mesh_->Clear();
  tex_mesh_->SetVertices(std::move(pos));
  tex_mesh_->SetUVs(std::move(uv));
  tex_mesh_->SetTriangles(std::move(idx));
  const std::shared_ptr<engine::RenderTexture> before = engine::RenderTexture::active();
  int pass = 0;
  // Pass 0 of each combine material fills the main texture and pass 1 the normal texture, so the
  // order of this list must match the shader's passes.
  for (const auto& target : {main_tex_, normal_tex_}) {
    engine::Graphics::SetRenderTarget(target);
    for (const auto& m : combine_mats_) {
      m->SetPass(pass);
      engine::Graphics::DrawMeshNow(tex_mesh_, engine::Matrix4x4::identity);
    }
    ++pass;
  }
  // Puts back the render target found on entry, so rendering that follows is not drawn into the
  // atlas.
  engine::Graphics::SetRenderTarget(before);
  ++bake_count_;
}
