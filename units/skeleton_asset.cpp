/*
 * Turns slider values into local bone poses and loads the asset that describes them. Changes to a
 * slider, the asset or the skeleton just mark the poses stale; UpdateTransform recomputes them if
 * needed and writes them to the bones. Poses are keyed by bone name and come from the asset, while
 * the transforms come from the skeleton, and the two meet only in that last step.
 */
#include "units/skeleton_asset.h"

#include <stdexcept>

#include "engine/math/mathf.h"
#include "units/data_asset_reader.h"
#include "units/skin_util.h"

namespace GameUnit::Skeleton {

using engine::Quaternion;
using engine::Vector3;

// Slider values are kept, so a player given a new asset or skeleton applies the same settings at
// the next UpdateTransform.
void SkeletonPlayer::Init(std::shared_ptr<SkeletonAsset> skeleton, engine::Transform* root) {
  skeleton_ = std::move(skeleton);
  bone_map_.clear();
  for (const auto& [name, t] : SkinUtil::GetBoneMap(root)) bone_map_[name] = t;
  // Poses of another asset would name other bones.
  bone_pose_.clear();
  poses_built_ = false;
  need_update_poses_ = true;
}

void SkeletonPlayer::Set(const std::string& name, float value, bool force_update) {
  if (value < 0) {
    const BoneBlendSet* set = nullptr;
    if (skeleton_)
      for (const auto& s : skeleton_->blend_sets)
        if (s.name == name) {
          set = &s;
          break;
        }
    if (!set)
      throw std::runtime_error("SkeletonPlayer.Set: no slider set " + name + " for its default value");
    // The default is copied now, so a later change of the asset's default does not reach this
    // slider. A failed lookup throws before anything is stored.
    value = set->default_value;
  }
  setting_[name] = value;
  need_update_poses_ = true;
  if (force_update) UpdateTransform();
}

const float* SkeletonPlayer::Setting(const std::string& name) const {
  auto it = setting_.find(name);
  return it == setting_.end() ? nullptr : &it->second;
}

// Bones do not move here. A bone that the changed sets no longer name keeps the pose last written
// to it.
void SkeletonPlayer::OnSkeletonChanged() {
  bone_pose_.clear();
  poses_built_ = false;
  need_update_poses_ = true;
}

const std::unordered_map<std::string, SkeletonPlayer::BonePose>& SkeletonPlayer::GetPoses() {
  if (!poses_built_ && skeleton_) {
    for (const auto& set : skeleton_->blend_sets)
      for (const auto& blend : set.blends)
        bone_pose_.try_emplace(blend.bone_name, BonePose{blend.base_trans, BoneTransform{}});
    poses_built_ = true;
  }
  return bone_pose_;
}

void SkeletonPlayer::UpdatePoses() {
  GetPoses();
  // Starting again from the base keeps repeated updates from piling slider changes on top of each
  // other.
  for (auto& [name, pose] : bone_pose_) pose.cur_trans = pose.base_trans;
  if (skeleton_) {
    for (const auto& set : skeleton_->blend_sets) {
      auto value = setting_.find(set.name);
      // A slider that was never set adds nothing, not even its default; Set with a negative value
      // brings the default in.
      if (value == setting_.end()) continue;
      const float v = engine::Mathf::Clamp01(value->second);
      for (const auto& blend : set.blends) {
        auto pose = bone_pose_.find(blend.bone_name);
        // Happens when a blend for a new bone was added to the asset after the poses were built.
        if (pose == bone_pose_.end()) continue;
        BoneTransform& cur = pose->second.cur_trans;
        // Sets add up on a shared bone: with base y 1, a blend from 0 to 0.2 at v = 0.5 gives 1.1.
        // Scales multiply, so 1 means no change: 1.2 from one set and 0.5 from another give 0.6.
        // Rotation products depend on the order of the sets.
        cur.pos = cur.pos + Vector3::Lerp(blend.min_trans.pos, blend.max_trans.pos, v);
        cur.rot = cur.rot * Quaternion::Slerp(blend.min_trans.rot, blend.max_trans.rot, v);
        cur.scale = Vector3::Scale(cur.scale, Vector3::Lerp(blend.min_trans.scale, blend.max_trans.scale, v));
      }
    }
  }
  need_update_poses_ = false;
}

void SkeletonPlayer::UpdateTransform() {
  if (need_update_poses_) UpdatePoses();
  // Writes on every call, even with unchanged poses, and so replaces whatever else has moved these
  // bones since.
  for (const auto& [name, pose] : GetPoses()) {
    auto it = bone_map_.find(name);
    engine::Transform* t = it == bone_map_.end() ? nullptr : it->second.Get();
    if (!t) continue;
    // The head keeps its own placement: only its scale follows the sliders.
    if (name != "b_Head") {
      t->SetLocalPosition(pose.cur_trans.pos);
      t->SetLocalRotation(pose.cur_trans.rot);
    }
    t->SetLocalScale(pose.cur_trans.scale);
  }
}

namespace {

using engine::SerializedValue;

// A missing or null transform is no error and leaves the zeros in place. Left out of both min and
// max, it multiplies the bone's scale by 0, so data for an unscaled bone must spell out scale 1.
bool ReadTransform(const char* key, const std::string& path, engine::AssetLoadContext& ctx,
                   const SerializedValue& map, BoneTransform* out) {
  const SerializedValue* v = map.Find(key);
  if (!v || v->is_null()) return true;
  DataAssetReader r(*v, path + "." + key, ctx);
  return r.IsMap() && r.Quaternion("rot", &out->rot) && r.Vector3("pos", &out->pos) &&
         r.Vector3("scale", &out->scale);
}

std::shared_ptr<engine::Object> Load(engine::AssetLoadContext& ctx) {
  return LoadDataAsset<SkeletonAsset>(ctx, [&](SkeletonAsset* asset, DataAssetReader& r) {
    return r.List("display_part_sets", [&](const SerializedValue& v, const std::string& path) {
      DisplayPartSet d;
      DataAssetReader dr(v, path, ctx);
      if (!dr.IsMap() || !dr.String("name", &d.name) || !dr.Asset("display_tex", &d.display_tex) ||
          !dr.Float("display_time", &d.display_time) || !dr.Gradient("display_col", &d.display_col))
        return false;
      // Entries join the asset only once all their fields have been read; the same holds for
      // blends and sets below.
      asset->display_part_sets.push_back(std::move(d));
      return true;
    }) && r.List("blend_sets", [&](const SerializedValue& v, const std::string& path) {
      BoneBlendSet s;
      DataAssetReader sr(v, path, ctx);
      if (!sr.IsMap() || !sr.String("name", &s.name) || !sr.Float("default_value", &s.default_value))
        return false;
      if (!sr.List("blends", [&](const SerializedValue& bv, const std::string& bp) {
            BoneBlend b;
            DataAssetReader br(bv, bp, ctx);
            if (!br.IsMap() || !br.String("bone_name", &b.bone_name) ||
                !ReadTransform("base_trans", bp, ctx, bv, &b.base_trans) ||
                !ReadTransform("min_trans", bp, ctx, bv, &b.min_trans) ||
                !ReadTransform("max_trans", bp, ctx, bv, &b.max_trans))
              return false;
            s.blends.push_back(std::move(b));
            return true;
          }))
        return false;
      asset->blend_sets.push_back(std::move(s));
      return true;
    });
  });
}

}  // namespace

void SkeletonAsset::RegisterAssetType() {
  engine::AssetTypeRegistry::Register<SkeletonAsset>("SkeletonAsset", Load, DataAssetBuild(Load));
}

}  // namespace GameUnit::Skeleton
