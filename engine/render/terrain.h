#pragma once
// Terrain: the component that draws a height-field landscape from its TerrainData.
//
// TerrainData (an asset, "TerrainData"): the terrain's size in world units (x, height range, z). Its
// source is JSON: {"size": [x, y, z]}.
//
// Terrain keeps its data, its lightmap assignment, whether it draws the heightmap itself, and four
// neighbour links (left = -x, top = +z, right = +x, bottom = -z) that tell the drawing which borders to
// match; SetNeighbors sets all four, and a destroyed neighbour reads as none. Designer fields: "enabled",
// "terrainData" (an asset), "lightmapIndex", "lightmapScaleOffset", "drawHeightmap".
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

class TerrainData : public Object {
 public:
  Vector3 size() const { return size_; }
  void SetSize(const Vector3& s) { size_ = s; }

 private:
  Vector3 size_;
};

class Terrain : public Behaviour {
 public:
  Terrain() = default;
  Terrain(const Terrain&) = default;

  const std::shared_ptr<TerrainData>& terrainData() const { return data_; }
  void SetTerrainData(std::shared_ptr<TerrainData> d) { data_ = std::move(d); }

  int lightmapIndex() const { return lightmap_index_; }
  void SetLightmapIndex(int v) { lightmap_index_ = v; }
  Vector4 lightmapScaleOffset() const { return lightmap_scale_offset_; }
  void SetLightmapScaleOffset(const Vector4& v) { lightmap_scale_offset_ = v; }
  bool drawHeightmap() const { return draw_heightmap_; }
  void SetDrawHeightmap(bool v) { draw_heightmap_ = v; }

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
  Ref<Terrain> left_, top_, right_, bottom_;
};

}  // namespace engine
