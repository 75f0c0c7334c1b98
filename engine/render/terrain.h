#pragma once
// Terrain: the component that draws a height-field landscape from its TerrainData.
//
// TerrainData (an asset, "TerrainData"): the terrain's size in world units (x, height range, z), its
// heightmap (resolution samples per side, normalised 0..1 heights, rows along z: heights[z * res + x]),
// its control textures (each weighs four layers in r, g, b, a) and its layers (diffuse, normal map, tile
// size and offset, metallic). Its source is JSON: {"size": [x, y, z], "heightmapResolution": n,
// "heights": [n * n numbers], "alphamaps": [texture assets], "layers": [{"diffuse": texture, "normalMap":
// texture, "tileSize": [x, y], "tileOffset": [x, y], "metallic": m}]}. A resolution of 2..4097 with a
// matching count of heights in 0..1 is required when heights are given. Or its source is a height image:
// a square grey PNG (8 or 16 bits) of 2 to 4097 samples a side, each sample a height over its full range
// (255 or 65535 is 1), its bottom row z = 0; "size", "alphamaps" and "layers" are then the entry's options.
// Each size component lies in 0..kMaxSize (1,000,000 world units): a larger one is refused at build and
// at load, as what is derived from the size (atlas sides, tile counts) must stay in the int range.
//
// Terrain keeps its data, its lightmap assignment, whether it draws the heightmap itself, and four
// neighbour links (left = -x, top = +z, right = +x, bottom = -z) that tell the drawing which borders to
// match; SetNeighbors sets all four, and a destroyed neighbour reads as none. Designer fields: "enabled",
// "terrainData" (an asset), "lightmapIndex", "lightmapScaleOffset", "drawHeightmap".
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

class Material;
class Texture2D;

struct TerrainLayer {
  std::shared_ptr<Texture2D> diffuseTexture;
  std::shared_ptr<Texture2D> normalMapTexture;
  Vector2 tileSize{15, 15};
  Vector2 tileOffset;
  float metallic = 0;
};

class TerrainData : public Object {
 public:
  static constexpr double kMaxSize = 1000000;
  Vector3 size() const { return size_; }
  void SetSize(const Vector3& s) {
    size_ = s;
    UpdateSlopeScales();
    Changed();
  }
  int heightmapResolution() const { return resolution_; }
  // Normalised heights, res * res of them; false (nothing changed) for a bad resolution or count.
  bool SetHeights(int resolution, std::vector<float> heights);
  // The block of w by h samples from (x, y), rows along z; samples outside clamp to the edge.
  std::vector<float> GetHeights(int x, int y, int w, int h) const;
  float GetHeight(int x, int z) const;
  // The surface normal at (u, v) in 0..1, from the bilinearly interpolated slopes.
  Vector3 GetInterpolatedNormal(float u, float v) const;
  std::vector<std::shared_ptr<Texture2D>> alphamapTextures;
  std::vector<TerrainLayer> terrainLayers;

  // Bumped by each change of the size or the heights: what follows the data (a terrain collider) compares.
  uint64_t version() const { return version_; }
  // Bumped by each change of any terrain data's size or heights, and by each Terrain given other data.
  static uint64_t changeEpoch() { return change_epoch_; }

 private:
  friend class Terrain;
  void Changed() {
    ++version_;
    ++change_epoch_;
  }
  uint64_t version_ = 1;
  static inline uint64_t change_epoch_ = 1;  // main thread only
  // Height units per world unit along x and z, kept with the size and resolution: normals are sampled
  // per vertex, and dividing there each time costs more than the rest of the sample.
  void UpdateSlopeScales();
  Vector3 size_;
  int resolution_ = 0;
  float slope_scale_x_ = 0, slope_scale_z_ = 0;
  std::vector<float> heights_;
};

class Terrain : public Behaviour {
 public:
  Terrain() = default;
  Terrain(const Terrain&) = default;

  const std::shared_ptr<TerrainData>& terrainData() const { return data_; }
  void SetTerrainData(std::shared_ptr<TerrainData> d) {
    data_ = std::move(d);
    ++TerrainData::change_epoch_;
  }

  int lightmapIndex() const { return lightmap_index_; }
  void SetLightmapIndex(int v) { lightmap_index_ = v; }
  Vector4 lightmapScaleOffset() const { return lightmap_scale_offset_; }
  void SetLightmapScaleOffset(const Vector4& v) { lightmap_scale_offset_ = v; }
  bool drawHeightmap() const { return draw_heightmap_; }
  void SetDrawHeightmap(bool v) { draw_heightmap_ = v; }
  float detailObjectDensity() const { return detail_density_; }
  void SetDetailObjectDensity(float v) { detail_density_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
  const std::shared_ptr<Material>& materialTemplate() const { return material_template_; }
  void SetMaterialTemplate(std::shared_ptr<Material> m) { material_template_ = std::move(m); }

  void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
  }
  Terrain* leftNeighbor() const { return left_.Get(); }
  Terrain* topNeighbor() const { return top_.Get(); }
  Terrain* rightNeighbor() const { return right_.Get(); }
  Terrain* bottomNeighbor() const { return bottom_.Get(); }

 private:
  std::shared_ptr<TerrainData> data_;
  int lightmap_index_ = -1;
  Vector4 lightmap_scale_offset_{1, 1, 0, 0};
  bool draw_heightmap_ = true;
  float detail_density_ = 1;
  std::shared_ptr<Material> material_template_;
  Ref<Terrain> left_, top_, right_, bottom_;
};

}  // namespace engine
