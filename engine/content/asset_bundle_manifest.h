// AssetBundleManifest: the dependencies between the bundles of one set, loaded as the asset
// "AssetBundleManifest" (type "AssetBundleManifest") of the set's manifest bundle.
//
//   auto mb = AssetBundle::LoadFromFile(dir + "/Android");
//   auto manifest = mb->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
//   mb->Unload(false);                                    // the manifest object stays usable
//   for (auto& dep : manifest->GetAllDependencies("ui.common.abd")) ...
//
// GetAllDependencies is transitive, breadth first from the direct dependencies in their recorded order,
// each bundle once, never the bundle itself (cycles are allowed and end there). Unknown names answer
// an empty list.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class AssetBundleManifest final : public Object {
 public:
  static constexpr const char* kAssetName = "AssetBundleManifest";

  AssetBundleManifest() : Object(kAssetName) {}

  // Sorted by name.
  std::vector<std::string> GetAllAssetBundles() const;
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

  // For builders and tests: sets a bundle's direct dependencies (adding the bundle when new).
  void SetDependencies(std::string bundle, std::vector<std::string> direct);

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> deps_;
};

}  // namespace engine
