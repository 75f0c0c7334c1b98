// LayerMask: the 32 object layers by name, and masks of layers for physics queries.
//
//   LayerMask::SetLayerName(8, "Land");              // the client (from the game's settings) or a test
//   int land = LayerMask::NameToLayer("Land");       // 8; -1 for a name no layer has
//   int mask = LayerMask::GetMask({"Land", "Water"}); // 1 << 8 | 1 << 9 (unknown names add nothing)
//   LayerMask::LayerToName(8);                       // "Land"; "" for an unnamed layer or out of range
//
// Layer 0 is named "Default"; the others are unnamed until set. Names are process-wide settings (they
// outlive frame loops). A name given to two layers finds the lower one. Masks are 32-bit integers, bit n
// for layer n; -1 is every layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LayerMask {
  static constexpr int kLayerCount = 32;
  static constexpr int kEverything = -1;

  int value = 0;

  LayerMask() = default;
  LayerMask(int v) : value(v) {}  // NOLINT: a mask reads as its integer, as in game code
  operator int() const { return value; }

  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);
  static int GetMask(const std::vector<std::string>& layerNames);
  // Names (or with "" unnames) a layer; false (logged) for a layer out of 0..31.
  static bool SetLayerName(int layer, std::string name);
};

}  // namespace engine
