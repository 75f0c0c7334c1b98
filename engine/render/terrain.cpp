/*
 * Stores a square grid of normalised heights and samples heights and surface normals from it.
 * SetHeights replaces the grid, refreshes the cached slope scales that the normals depend on, then
 * bumps the version counters that followers compare.
 */
#include "engine/render/terrain.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool TerrainData::SetHeights(int resolution, std::vector<float> heights) {
  // All checks run before the first assignment, so a refusal leaves the old grid whole.
  if (resolution < 2 || resolution > 4097 || heights.size() != size_t(resolution) * size_t(resolution)) return false;
  // The negated form also refuses NaN.
  for (float h : heights)
    if (!(h >= 0 && h <= 1)) return false;
  resolution_ = resolution;
  heights_ = std::move(heights);
  UpdateSlopeScales();
  Changed();
  return true;
}

void TerrainData::UpdateSlopeScales() {
  if (resolution_ < 2) return;
  // n samples span n - 1 cells: 101 samples over 100 units make cells of 1 unit.
  const float cell_x = size_.x / float(resolution_ - 1), cell_z = size_.z / float(resolution_ - 1);
  // A zero-sized axis divides by 1, which keeps the scale from becoming infinite.
  slope_scale_x_ = size_.y / (cell_x == 0 ? 1 : cell_x);
  slope_scale_z_ = size_.y / (cell_z == 0 ? 1 : cell_z);
}

float TerrainData::GetHeight(int x, int z) const {
  if (resolution_ == 0) return 0;
  x = std::clamp(x, 0, resolution_ - 1);
  z = std::clamp(z, 0, resolution_ - 1);
  return heights_[size_t(z) * size_t(resolution_) + size_t(x)];
}

std::vector<float> TerrainData::GetHeights(int x, int y, int w, int h) const {
  std::vector<float> out;
  if (w <= 0 || h <= 0) return out;
  out.reserve(size_t(w) * size_t(h));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.push_back(GetHeight(x + i, y + j));
  return out;
}

Vector3 TerrainData::GetInterpolatedNormal(float u, float v) const {
  if (resolution_ < 2) return Vector3(0, 1, 0);
  const float fx = std::clamp(u, 0.0f, 1.0f) * float(resolution_ - 1);
  const float fz = std::clamp(v, 0.0f, 1.0f) * float(resolution_ - 1);
  // Capped at the last cell so that its far corner exists: with 5 samples, u = 1 gives fx = 4, x0
  // = 3 and tx = 1.
  const int x0 = std::min(int(fx), resolution_ - 2), z0 = std::min(int(fz), resolution_ - 2);
  const float tx = fx - float(x0), tz = fz - float(z0);
  const float h00 = GetHeight(x0, z0), h10 = GetHeight(x0 + 1, z0), h01 = GetHeight(x0, z0 + 1), h11 = GetHeight(x0 + 1, z0 + 1);
  // Slopes of the bilinear patch, in world units.
  const float dx = ((h10 - h00) * (1 - tz) + (h11 - h01) * tz) * slope_scale_x_;
  const float dz = ((h01 - h00) * (1 - tx) + (h11 - h10) * tx) * slope_scale_z_;
  // A surface y = f(x, z) has the normal (-df/dx, 1, -df/dz), so flat ground gives straight up.
  return Vector3(-dx, 1, -dz).normalized();
}

}  // namespace engine
