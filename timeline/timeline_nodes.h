#pragma once
// The seventeen timeline node kinds (namespace TL): each turns the window rule's calls (timeline.h) into
// events 801 for the scripts, which carry out every action. An event is [name, values...], built fresh
// from the node's fields at the call, so a window generated twice posts twice.
//
//   node                  call      name                   values after the name
//   CameraLockUnitNode    OnUpdate  "CameraLockUnit"       unit_guid_, dist, position, rotation, fov  (Evaluate)
//   CameraPathNode        OnUpdate  "UpdateCamera"         position, rotation, fov               (ClacCameraByTime)
//   PlotDialogNode        OnBegin   "PlotDialogBegin"      dialog_group_id
//                         OnEnd     "PlotDialogEnd"        -
//   PlotEffectNode        OnBegin   "PlotEffect"           res_path, duration, position_, rotation_, scale3d, speed,
//                                                          is_attach, attach_name, attach_time, keep_on_ground,
//                                                          effect_type, layer_name
//   PlotSceneAnimNode     OnBegin   "PlotSceneAnim"        path, anim_name, blend_time
//   PlotSoundNode         OnBegin   "PlotSoundBegin"       sound_id_
//   PlotSubtitleNode      OnBegin   "PlotSubtitleBegin"    type_ (integer), text_, unit_id_
//                         OnEnd     "PlotSubtitleEnd"      type_, text_, unit_id_
//   Unit nodes (the group's unit_guid_ first; in a group that is not a UnitGroup: a warning, no event):
//   UnitCastSpellNode     OnBegin   "UnitCastSpell"        guid, spell_id_, target_guid_, target_pos_
//   UnitCreateNode        OnBegin   "UnitCreate"           guid, group's unit_id_, position_, rotation_, do_not_destroy_
//                         OnEnd     "UnitDestroy"          guid (whatever do_not_destroy_ holds)
//   UnitFrameMoveNode     OnBegin   "UnitFrameMove"        guid, anim_name_, duration, scale_, fixed_x_, fixed_y_,
//                                                          use_rotation_, src_pos_, src_rot_
//   UnitMoveNode          OnBegin   "UnitMove"             guid, position_, rotation_, duration, no_anim_
//   UnitPlayAnimNode      OnBegin   "UnitPlayAnim"         guid, anim_name_, speed_
//   UnitPlayEffectNode    OnBegin   "UnitPlayEffect"       guid, then the twelve values of "PlotEffect"
//   UnitPlayFaceAnimNode  OnBegin   "UnitPlayFaceAnim"     guid, anim_name, duration, speed
//   UnitPopupTalkNode     OnBegin   "UnitPopupTalkBegin"   guid, group_id, index
//                         OnEnd     "UnitPopupTalkEnd"     guid
//   UnitRideNode          OnBegin   "UnitRide"             guid, ride_id_, ride_index_, is_fly_
//                         OnEnd     "UnitRide"             guid  (one value: the end of the ride)
//   UnitTurnNode          OnBegin   "UnitTurn"             guid, rotation_, duration
// Value kinds: integers int32, floats, booleans, strings (a string that is none arrives as nil), Vector3,
// Quaternion; durations are end - begin.
//
// Camera poses: a node whose begin equals its end has progress 0 (no division by zero). A path's
// rotation_ and fov_ lists shorter than the path hold their last entry (identity and 60 when empty).
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "timeline/timeline.h"
#include "world/bezier_curve.h"

namespace engine {
class Camera;
}

namespace TL {

class CameraLockUnitNode : public BaseNode {
 public:
  CameraLockUnitNode();
  int32_t unit_guid_ = 0;
  engine::AnimationCurve dist_, pos_x_, pos_y_, pos_z_, rot_x_, rot_y_, rot_z_, fov_;

  // The pose at `time`, the curves read at the node's progress (time - begin) / (end - begin).
  void Evaluate(float time, float& dist, engine::Vector3& position, engine::Quaternion& rotation, float& fov) const;
  void OnUpdate(float time, float delta_time, BaseGroup* group, BaseTrack* track) override;
};

class CameraPathNode : public BaseNode {
 public:
  CameraPathNode();
  BezierCurve path_;
  std::vector<engine::Quaternion> rotation_;  // one per path node
  std::vector<float> fov_;                    // one per path node
  engine::AnimationCurve process_;            // node progress -> arc-length progress

  // The pose at `time` (progress clamped to [0, 1]).
  void ClacCameraByTime(float time, engine::Vector3& position, engine::Quaternion& rotation, float& fov) const;
  // Writes that pose to the camera's object (world position and rotation) and its field of view.
  void SetCameraByTime(engine::Camera* camera, float time) const;
  // Every path node to one pose: `pos`, identity, 60, or the pose of the neighbouring path node of the
  // track at begin_time; then the path is relaxed.
  void InitPosition(engine::Vector3 pos, float begin_time, BaseGroup* group, BaseTrack* track);
  void OnUpdate(float time, float delta_time, BaseGroup* group, BaseTrack* track) override;
};

class PlotDialogNode : public BaseNode {
 public:
  int32_t dialog_group_id = 0;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
  void OnEnd(BaseGroup* group, BaseTrack* track) override;
};

// The fields "PlotEffect" and "UnitPlayEffect" share, in their order.
struct EffectFields {
  std::optional<std::string> res_path;
  engine::Vector3 position_;
  engine::Quaternion rotation_;
  engine::Vector3 scale3d = engine::Vector3::one;
  float speed = 1;
  bool is_attach = true;
  std::optional<std::string> attach_name;
  float attach_time = 0;
  bool keep_on_ground = false;
  int32_t effect_type = 1;
  std::optional<std::string> layer_name = std::string();
};

class PlotEffectNode : public BaseNode, public EffectFields {
 public:
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class PlotSceneAnimNode : public BaseNode {
 public:
  std::optional<std::string> path;
  std::optional<std::string> anim_name;
  float blend_time = 0;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class PlotSoundNode : public BaseNode {
 public:
  int32_t sound_id_ = 0;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class PlotSubtitleNode : public BaseNode {
 public:
  enum class SubtitleType : int32_t { normal = 0, top = 1 };
  SubtitleType type_ = SubtitleType::normal;
  std::optional<std::string> text_;
  int32_t unit_id_ = 0;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
  void OnEnd(BaseGroup* group, BaseTrack* track) override;
};

// The ten unit kinds: their events need the enclosing UnitGroup's guid.
class UnitNode : public BaseNode {
 protected:
  // The group as a UnitGroup; null (with a warning naming the node kind) otherwise.
  UnitGroup* Unit(BaseGroup* group, const char* kind) const;
};

class UnitCastSpellNode : public UnitNode {
 public:
  std::optional<std::string> spell_id_;
  int32_t target_guid_ = 0;
  engine::Vector3 target_pos_;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class UnitCreateNode : public UnitNode {
 public:
  engine::Vector3 position_;
  engine::Quaternion rotation_;
  bool do_not_destroy_ = false;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
  void OnEnd(BaseGroup* group, BaseTrack* track) override;
};

class UnitFrameMoveNode : public UnitNode {
 public:
  std::optional<std::string> anim_name_;
  float scale_ = 1;
  bool fixed_x_ = false;
  bool fixed_y_ = false;
  engine::Vector3 src_pos_;
  engine::Vector3 src_rot_;
  bool use_rotation_ = false;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class UnitMoveNode : public UnitNode {
 public:
  engine::Vector3 position_;
  engine::Quaternion rotation_;
  bool no_anim_ = false;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class UnitPlayAnimNode : public UnitNode {
 public:
  std::optional<std::string> anim_name_;
  float speed_ = 1;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class UnitPlayEffectNode : public UnitNode, public EffectFields {
 public:
  UnitPlayEffectNode() { is_attach = false; }
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class UnitPlayFaceAnimNode : public UnitNode {
 public:
  std::optional<std::string> anim_name = std::string("idle");
  float speed = 1;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

class UnitPopupTalkNode : public UnitNode {
 public:
  int32_t group_id = 0;
  int32_t index = 1;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
  void OnEnd(BaseGroup* group, BaseTrack* track) override;
};

class UnitRideNode : public UnitNode {
 public:
  int32_t ride_id_ = -1;
  int32_t ride_index_ = 1;
  bool is_fly_ = false;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
  void OnEnd(BaseGroup* group, BaseTrack* track) override;
};

class UnitTurnNode : public UnitNode {
 public:
  engine::Quaternion rotation_;
  void OnBegin(BaseGroup* group, BaseTrack* track) override;
};

}  // namespace TL
