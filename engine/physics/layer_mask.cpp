/*
 * Keeps one process-wide table of 32 layer names, which the lookups scan or index and which masks
 * are resolved through, so a rename affects later lookups but not masks already built.
 */
#include "engine/physics/layer_mask.h"

#include <array>

#include "engine/core/debug.h"

namespace engine {
namespace {

// Built on the first call, so even a caller running during static initialisation finds layer 0
// named.
std::array<std::string, LayerMask::kLayerCount>& Names() {
  static std::array<std::string, LayerMask::kLayerCount> names = [] {
    std::array<std::string, LayerMask::kLayerCount> n;
    n[0] = "Default";
    return n;
  }();
  return names;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so without this an empty name would match the first of
  // them.
  if (name.empty()) return -1;
  const auto& names = Names();
  for (int i = 0; i < kLayerCount; ++i) {
    if (names[i] == name) return i;
  }
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return Names()[layer];
}

int LayerMask::GetMask(const std::vector<std::string>& layerNames) {
  unsigned mask = 0;
  for (const auto& n : layerNames) {
    const int layer = NameToLayer(n);
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

bool LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= kLayerCount) {
    Debug::LogError("LayerMask.SetLayerName: layer " + std::to_string(layer) + " is not in 0..31");
    return false;
  }
  Names()[layer] = std::move(name);
  return true;
}

}  // namespace engine
