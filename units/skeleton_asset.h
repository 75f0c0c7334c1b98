// SkeletonAsset and SkeletonPlayer (GameUnit::Skeleton): body-shape sliders for a unit's skeleton. A
// SkeletonAsset names slider sets (BoneBlendSet), each moving, turning and scaling a group of bones
// between a minimum and a maximum change; a SkeletonPlayer keeps each slider's value and writes the
// resulting local poses onto one skeleton's bones.
//
//   SkeletonPlayer player;
//   player.Init(asset, skeleton_root);
//   player.Set("height", 0.5f, false);      // any name; a negative value takes the set's default
//   player.Set("weight", 0.2f, true);       // true: the bones are written at once
//   player.UpdateTransform();               // otherwise nothing moves until this
//
// Pose of a bone: its base pose, then for each slider set in list order with a stored value v (clamped
// to 0..1), for each of its blends on that bone: position += lerp(min.pos, max.pos, v), rotation =
// rotation * slerp(min.rot, max.rot, v), scale *= lerp(min.scale, max.scale, v) component-wise. The
// base pose is the first blend's base_trans for that bone, copied when the poses are built: after
// changing the asset's sets call OnSkeletonChanged. A bone named "b_Head" takes only the scale. Bones the
// skeleton lacks are skipped. Set with a negative value for a name no set has throws std::runtime_error.
//
// Source form (the "SkeletonAsset" asset type, JSON): {"display_part_sets": [{"name", "display_tex":
// {"$asset": ...}, "display_time", "display_col": {"$gradient": ...}}], "blend_sets": [{"name",
// "default_value", "blends": [{"bone_name", "base_trans", "min_trans", "max_trans"}]}]}, each transform
// {"rot": [x, y, z, w], "pos": [x, y, z], "scale": [x, y, z]} (all zero when left out). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/animation/gradient.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/render/texture.h"

namespace GameUnit::Skeleton {

struct BoneTransform {
  engine::Quaternion rot{0, 0, 0, 0};
  engine::Vector3 pos{0, 0, 0};
  engine::Vector3 scale{0, 0, 0};
};

struct BoneBlend {
  std::string bone_name;
  BoneTransform base_trans;  // the bone's rest pose
  BoneTransform min_trans;   // the change at slider value 0
  BoneTransform max_trans;   // the change at slider value 1
};

struct BoneBlendSet {
  std::string name;
  float default_value = 0;
  std::vector<BoneBlend> blends;
};

struct DisplayPartSet {
  std::string name;
  std::shared_ptr<engine::Texture> display_tex;
  float display_time = 1;
  engine::Gradient display_col;
};

class SkeletonAsset : public engine::Object {
 public:
  SkeletonAsset() = default;
  SkeletonAsset(const SkeletonAsset&) = default;

  std::vector<DisplayPartSet> display_part_sets;
  std::vector<BoneBlendSet> blend_sets;

  // Registers the "SkeletonAsset" asset type (units' registration entry calls it).
  static void RegisterAssetType();

 protected:
  std::shared_ptr<engine::Object> CloneObject() const override {
    return std::make_shared<SkeletonAsset>(*this);
  }
};

class SkeletonPlayer {
 public:
  struct BonePose {
    BoneTransform base_trans;
    BoneTransform cur_trans;
  };

  SkeletonPlayer() = default;

  void Init(std::shared_ptr<SkeletonAsset> skeleton, engine::Transform* root);
  void Set(const std::string& name, float value, bool force_update);
  void UpdateTransform();
  void OnSkeletonChanged();
  const std::unordered_map<std::string, BonePose>& GetPoses();
  void UpdatePoses();

  // The stored value of a slider, or none.
  const float* Setting(const std::string& name) const;

 private:
  std::shared_ptr<SkeletonAsset> skeleton_;
  std::unordered_map<std::string, engine::Ref<engine::Transform>> bone_map_;
  std::unordered_map<std::string, float> setting_;
  bool need_update_poses_ = false;
  bool poses_built_ = false;
  std::unordered_map<std::string, BonePose> bone_pose_;
};

}  // namespace GameUnit::Skeleton
