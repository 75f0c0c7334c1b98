// AssetBundlePriorityEditorData: the build side's priority rules (kept under
// AssetBundleConst::priority_rule_path). Three pairs of parallel lists assign download priorities
// to rules, assets and bundles; each text list has an int list of the same length. Nothing at run
// time reads them; a new object has six empty lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace AssetBundles {

class AssetBundlePriorityEditorData : public engine::Object {
 public:
  AssetBundlePriorityEditorData() : Object("AssetBundlePriorityEditorData") {}

  std::vector<std::string> rule_list;
  std::vector<std::int32_t> rule_priority;
  std::vector<std::string> asset_list;
  std::vector<std::int32_t> asset_priority;
  std::vector<std::string> ab_list;
  std::vector<std::int32_t> ab_priority;
};

}  // namespace AssetBundles
