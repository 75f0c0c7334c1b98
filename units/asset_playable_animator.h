// AssetPlayableAnimator: a unit's authored animation description, loaded by its PlayableAnimator
// (playable_animator.h): one layer per avatar mask, the parameters with their initial values, the clip
// states and the blend-tree states, and the state every layer starts in.
//
// Asset type "AssetPlayableAnimator"; its source form is a JSON object with the fields in this order (each
// optional; types by name or number):
//   {"asset_name": "Hero", "defalut_state_name": "idle",
//    "avatar_masks": [null, {"$asset": "upper"}],                        // null: a layer without mask
//    "parameters": [{"type": "Float", "name": "x", "int_value": 0, "float_value": 0, "bool_value": false}],
//    "motions": [{"state_name": "idle", "clip": {"$asset": "idle"}, "threshold": 0, "pos": [0, 0], "speed": 1}],
//    "blend_trees": [{"state_name": "move", "blend_type": "Simple2D", "parameter": "x", "parameter_y": "y",
//                     "motions": [<motions as above>]}]}
// bundletool refuses a value of the wrong kind, an unknown type name, a parameter without name, numbers
// past the range of the field they fill and speeds or positions that are no finite numbers, naming the
// field. A mask or clip that does not load leaves its entry without (a layer without mask; a motion
// without clip, which a layer skips). Loading does not sort the trees' motions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/avatar_mask.h"
#include "engine/core/object.h"
#include "units/blend_tree_info.h"
#include "units/playable_animator_parameter.h"

namespace PlayableAnimation {

class AssetPlayableAnimator final : public engine::Object {
 public:
  AssetPlayableAnimator() = default;
  AssetPlayableAnimator(const AssetPlayableAnimator&) = default;

  std::string asset_name;
  std::string defalut_state_name;
  std::vector<std::shared_ptr<engine::AvatarMask>> avatar_masks;
  std::vector<PlayableParameter> parameters;
  std::vector<PlayableMotion> motions;
  std::vector<std::shared_ptr<PlayableBlendTree>> blend_trees;

  // Registers the asset type (units/'s registration entry calls it).
  static void RegisterAssetType();

 protected:
  std::shared_ptr<engine::Object> CloneObject() const override {
    return std::make_shared<AssetPlayableAnimator>(*this);
  }
};

}  // namespace PlayableAnimation
