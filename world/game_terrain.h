#pragma once
// GameTerrain: draws an engine terrain itself on capable devices: a coarse base mesh over the whole
// terrain and, around the main camera, rings of finer tile meshes (levels 0 to 2, 2, 4 and 8 tiles wide),
// each textured from its own slot of a baked splat atlas (two render textures: colour and normals).
// Sides that face a coarser ring are stitched (every second border vertex). Below 1800 MB of memory,
// in a 32-bit process, or when no tile size fits the heightmap, the engine terrain draws itself. The
// detail density follows the quality level (x 0.125 at level 0, x 0.5 at level 1).
//
// Choices: h (heightmap cells per tile side) is the largest of 32, 16, 8 dividing res - 1; the atlas side
// between two powers of two takes the larger; the base slot's border margin is the total growth of its
// read rectangle, half on each side, so the slot's inner part maps exactly onto the terrain. Without a
// main camera a frame is skipped. Work happens only when the camera's rounded tile changes; all tiles
// added in one update are baked in one pass (bakeCount counts passes).
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {
class Material;
class Mesh;
class RenderTexture;
class Terrain;
class TerrainData;
class Transform;
}  // namespace engine

class GameTerrain : public engine::Behaviour {
 public:
  GameTerrain() = default;
  // A copy starts afresh: it builds its own meshes, atlas and tiles on its first frame.
  GameTerrain(const GameTerrain& other)
      : engine::Behaviour(other), terrain_(other.terrain_), tex_border_(other.tex_border_) {}

  struct TileInfo {
    int id = 0, x = 0, y = 0, lod = 0, edge = 0, uv_slot = -1;
    std::shared_ptr<engine::Mesh> mesh;
    engine::Ref<engine::GameObject> obj;
  };
  struct UVSlot {
    engine::Rect rect, border_rect;
    engine::Vector2 border_pct;
    TileInfo* tile = nullptr;
  };
  struct LodInfo {
    int step = 1, res = 0, count = 0;
    std::vector<UVSlot> uv_slots;
  };

  engine::Ref<engine::Terrain> terrain_;
  int tile_res_ = 9;
  int tex_size_ = 2048;
  int tex_border_ = 4;

  // Read-back for tools and tests.
  const std::map<int, std::unique_ptr<TileInfo>>& Tiles() const { return tiles_; }
  const LodInfo& Lod(int i) const { return Lods_[i]; }
  const std::shared_ptr<engine::Mesh>& BaseMesh() const { return base_mesh_; }
  const std::shared_ptr<engine::RenderTexture>& MainTex() const { return main_tex_; }
  const std::shared_ptr<engine::RenderTexture>& NormalTex() const { return normal_tex_; }
  const std::vector<std::shared_ptr<engine::Material>>& CombineMats() const { return combine_mats_; }
  const std::shared_ptr<engine::Material>& DisplayMat() const { return mat_; }
  int CellsPerTile() const { return h_; }
  int TileCount() const { return tile_count_; }
  int bakeCount() const { return bake_count_; }
  engine::Transform* MeshParent() const { return mesh_parent_.Get(); }

  // The atlas side for a terrain size at a master texture limit.
  static int AtlasSide(const engine::Vector3& size, int master_texture_limit);
  // The largest of 32, 16, 8 dividing res - 1; 0 when none does.
  static int CellsPerTileFor(int res);
  // Fills a level's index list: inner quads, then the border ring for the edge bits.
  static void GenTileIndices(int R, int edge, std::vector<int>& indices);
  static void GenEdge(int R, int edge, std::vector<int>& indices);

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnQualitySettingChanged();
  void UpdateLod(const engine::Vector3& world_position);

  // Atlas operations.
  void _InitUVSlot(LodInfo& lod, const engine::Rect& region, int nx, int ny);
  void GetUVSlot(TileInfo& tile);
  void ReleaseUVSlot(TileInfo& tile);
  void GetTileRect(const TileInfo& tile, engine::Rect& read, engine::Rect& write) const;
  // Builds a tile's mesh for its level and edges, in place when the tile has one (a tile from the cache),
  // and shows its object. Needs a started terrain.
  void GenTileMesh(TileInfo& tile);
  engine::Rect _AddBorder(const engine::Rect& rect, const engine::Rect& slot_rect) const;
  void _CombineTex(const std::vector<engine::Rect>& reads, const std::vector<engine::Rect>& writes);

 private:
  void InitTexs();
  void InitMats();
  void InitLods();
  void InitBaseMesh();
  void RemoveTiles();
  void UpdateTiles();
  void AddTiles();
  void _UpdateBaseMesh();
  void SetBaseCell(std::vector<int>& idx, int j, int k, bool shown) const;
  void Fallback();

  std::shared_ptr<engine::TerrainData> terrain_data_;
  engine::Ref<engine::Transform> mesh_parent_;
  int res_ = 0, tile_count_ = 0, h_ = 0;
  engine::Vector3 tile_size_, grid_size_;
  float org_detail_density_ = 1;
  std::map<int, std::unique_ptr<TileInfo>> tiles_;
  std::vector<std::unique_ptr<TileInfo>> cache_tiles_;
  std::vector<std::unique_ptr<TileInfo>> remove_tiles_, add_tiles_;
  std::vector<TileInfo*> update_tiles_;
  std::vector<int> wanted_order_;  // ids in the order first wanted
  std::unordered_map<int, int> new_tile_lods_, new_tile_edges_;
  LodInfo Lods_[4];
  std::shared_ptr<engine::Mesh> base_mesh_;
  int last_cam_x_ = 0, last_cam_y_ = 0;
  std::shared_ptr<engine::RenderTexture> main_tex_, normal_tex_;
  std::shared_ptr<engine::Material> mat_;
  std::vector<std::shared_ptr<engine::Material>> combine_mats_;
  std::vector<engine::Rect> read_rects, write_rects;
  std::shared_ptr<engine::Mesh> tex_mesh_;
  int quality_listener_ = 0;
  bool running_ = false;
  int bake_count_ = 0;
};
