/*
 * Turns timeline nodes into notifications: the begin, update and end calls read a node's fields
 * and pass them to RaiseTimelineEvent in a fixed order that receivers rely on. The two camera
 * kinds work out a pose from the node's progress at each update, while the others send their
 * values once at begin and, for some, again at end. Unit kinds first go through UnitNode::Unit to
 * get the group whose guid leads the event. SetCameraByTime is the exception that writes to an
 * engine object directly instead of raising an event.
 */
#include "timeline/timeline_nodes.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/camera.h"
#include "timeline/timeline_player.h"

namespace TL {

using engine::Keyframe;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Only a missing string turns into the empty variant; a present but empty one, such as the default
// layer_name, stays a string, so a receiver can tell the two apart.
GameEventValue Text(const std::optional<std::string>& s) {
  if (!s) return std::monostate{};
  return *s;
}

// Two keys of equal value at both ends of the progress range 0..1 give a new node a constant to
// start from.
engine::AnimationCurve Flat(float value) {
  return engine::AnimationCurve{Keyframe(0, value), Keyframe(1, value)};
}

// (time - begin) / (end - begin); 0 for a node without length.
float Progress(const BaseNode& n, float time) {
  // Not clamped: with begin 1 and end 3, time 2.5 gives 0.75 but time 4 gives 1.5. A caller that
  // needs 0..1 clamps the result itself.
  float length = n.end_time_ - n.begin_time_;
  return length != 0 ? (time - n.begin_time_) / length : 0.0f;
}

// The empty check has to come first, since size() - 1 would wrap around on an empty list. With two
// entries, index 5 reads entry 1.
template <class T>
T Entry(const std::vector<T>& list, size_t i, T none) {
  if (list.empty()) return none;
  return list[std::min(i, list.size() - 1)];
}

}  // namespace

// --- camera ---

CameraLockUnitNode::CameraLockUnitNode()
    : dist_(Flat(10)),
      pos_x_(Flat(0)),
      pos_y_(Flat(0)),
      pos_z_(Flat(0)),
      rot_x_(Flat(0)),
      rot_y_(Flat(0)),
      rot_z_(Flat(0)),
      fov_(Flat(60)) {}

// Progress goes to the curves unclamped, unlike in ClacCameraByTime, so a time outside the node
// reads them beyond 0..1. The three rot curves hold Euler angles, joined into one quaternion here.
void CameraLockUnitNode::Evaluate(float time, float& dist, Vector3& position, Quaternion& rotation, float& fov) const {
  float t = Progress(*this, time);
  dist = dist_.Evaluate(t);
  position = Vector3(pos_x_.Evaluate(t), pos_y_.Evaluate(t), pos_z_.Evaluate(t));
  rotation = Quaternion::Euler(rot_x_.Evaluate(t), rot_y_.Evaluate(t), rot_z_.Evaluate(t));
  fov = fov_.Evaluate(t);
}

void CameraLockUnitNode::OnUpdate(float time, float, BaseGroup*, BaseTrack*) {
  float dist = 0, fov = 0;
  Vector3 position;
  Quaternion rotation;
  Evaluate(time, dist, position, rotation, fov);
  // The guid is the node's own field, not that of the enclosing group, so this node works in a
  // group of any kind.
  RaiseTimelineEvent("CameraLockUnit", {unit_guid_, dist, position, rotation, fov});
}

CameraPathNode::CameraPathNode() {
  while (path_.count() < 2) path_.AddNode(path_.count());
  // One rotation and one field of view per path node, so the three lists start out equally long.
  for (int i = 0; i < path_.count(); ++i) {
    rotation_.push_back(Quaternion::identity);
    fov_.push_back(60);
  }
  // The facing tangents of 1 make this a straight line from 0 to 1, so a new node moves along its
  // path at an even rate.
  process_ = engine::AnimationCurve{Keyframe(0, 0, 0, 1), Keyframe(1, 1, 1, 0)};
}

// Maps time to clamped progress, then through process_ to a place on the path; GetInfo also fills
// in the index and fraction that blend rotation and field of view. With fov_ 60, 50, 40, index 1
// and s 0.25, the result is 47.5.
void CameraPathNode::ClacCameraByTime(float time, Vector3& position, Quaternion& rotation, float& fov) const {
  float t = engine::Mathf::Clamp01(Progress(*this, time));
  // The clamp acts before this curve, so a process_ that overshoots can still yield a value
  // outside 0..1.
  float p = process_.Evaluate(t);
  int index = 0;
  float s = 0;
  // With fewer than two path nodes there is no segment to ask for; index and s stay 0 and the
  // first list entries decide rotation and field of view.
  position = path_.count() >= 2 ? path_.GetInfo(p, index, s) : path_.GetPos(p);
  // A negative index would turn into a huge one in the cast to size_t below and pick the wrong
  // entry.
  index = std::max(index, 0);
  size_t i = static_cast<size_t>(index);
  rotation = Quaternion::Slerp(Entry(rotation_, i, Quaternion::identity), Entry(rotation_, i + 1, Quaternion::identity), s);
  fov = engine::Mathf::Lerp(Entry(fov_, i, 60.0f), Entry(fov_, i + 1, 60.0f), s);
}

void CameraPathNode::SetCameraByTime(engine::Camera* camera, float time) const {
  if (!camera) return;
  Vector3 position;
  Quaternion rotation;
  float fov = 60;
  ClacCameraByTime(time, position, rotation, fov);
  camera->transform()->SetPositionAndRotation(position, rotation);
  camera->SetFieldOfView(fov);
}

// The fallback pose is replaced as a whole, including pos, when the track yields a live
// CameraPathNode near begin_time. A null track or a neighbour of another kind keeps the fallback.
void CameraPathNode::InitPosition(Vector3 pos, float begin_time, BaseGroup*, BaseTrack* track) {
  Vector3 position = pos;
  Quaternion rotation = Quaternion::identity;
  float fov = 60;
  if (track) {
    auto* near = dynamic_cast<CameraPathNode*>(track->FindNodeNearTime(begin_time));
    if (near && !near->IsDestroyed()) near->ClacCameraByTime(begin_time, position, rotation, fov);
  }
  // Both lists may differ in length from the path, so they are matched to it before the loop
  // writes by index.
  rotation_.resize(path_.nodes_.size());
  fov_.resize(path_.nodes_.size());
  for (size_t i = 0; i < path_.nodes_.size(); ++i) {
    path_.nodes_[i].pos = position;
    rotation_[i] = rotation;
    fov_[i] = fov;
  }
  // A separate pass, so that no node is relaxed while others still hold their old positions.
  for (int i = 0; i < path_.count(); ++i) path_.RelaxNode(i);
}

void CameraPathNode::OnUpdate(float time, float, BaseGroup*, BaseTrack*) {
  Vector3 position;
  Quaternion rotation;
  float fov = 60;
  ClacCameraByTime(time, position, rotation, fov);
  RaiseTimelineEvent("UpdateCamera", {position, rotation, fov});
}

// --- plot ---

void PlotDialogNode::OnBegin(BaseGroup*, BaseTrack*) {
  RaiseTimelineEvent("PlotDialogBegin", {dialog_group_id});
}

void PlotDialogNode::OnEnd(BaseGroup*, BaseTrack*) {
  RaiseTimelineEvent("PlotDialogEnd");
}

// Receivers read these values by position. UnitPlayEffectNode sends the same twelve after its
// guid, so a change in order or number here has to be made there too.
void PlotEffectNode::OnBegin(BaseGroup*, BaseTrack*) {
  RaiseTimelineEvent("PlotEffect", {Text(res_path), duration(), position_, rotation_, scale3d, speed, is_attach,
                                    Text(attach_name), attach_time, keep_on_ground, effect_type, Text(layer_name)});
}

void PlotSceneAnimNode::OnBegin(BaseGroup*, BaseTrack*) {
  RaiseTimelineEvent("PlotSceneAnim", {Text(path), Text(anim_name), blend_time});
}

void PlotSoundNode::OnBegin(BaseGroup*, BaseTrack*) {
  RaiseTimelineEvent("PlotSoundBegin", {sound_id_});
}

void PlotSubtitleNode::OnBegin(BaseGroup*, BaseTrack*) {
  // The cast is needed because a scoped enum does not convert to an integer by itself.
  RaiseTimelineEvent("PlotSubtitleBegin", {static_cast<int32_t>(type_), Text(text_), unit_id_});
}

void PlotSubtitleNode::OnEnd(BaseGroup*, BaseTrack*) {
  RaiseTimelineEvent("PlotSubtitleEnd", {static_cast<int32_t>(type_), Text(text_), unit_id_});
}

// --- units ---

UnitGroup* UnitNode::Unit(BaseGroup* group, const char* kind) const {
  // The cast also yields null for a null group, so that case ends in the same warning.
  if (auto* unit = dynamic_cast<UnitGroup*>(group)) return unit;
  engine::Debug::LogWarning(std::string("TL.") + kind + ": the node is not in a UnitGroup; its event is skipped");
  return nullptr;
}

void UnitCastSpellNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitCastSpellNode"))
    RaiseTimelineEvent("UnitCastSpell", {u->unit_guid_, Text(spell_id_), target_guid_, target_pos_});
}

void UnitCreateNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitCreateNode"))
    RaiseTimelineEvent("UnitCreate", {u->unit_guid_, u->unit_id_, position_, rotation_, do_not_destroy_});
}

void UnitCreateNode::OnEnd(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitCreateNode")) RaiseTimelineEvent("UnitDestroy", {u->unit_guid_});
}

// src_rot_ is a Vector3, unlike the quaternion rotation_ that the create, move and turn nodes
// send.
void UnitFrameMoveNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitFrameMoveNode"))
    RaiseTimelineEvent("UnitFrameMove", {u->unit_guid_, Text(anim_name_), duration(), scale_, fixed_x_, fixed_y_,
                                         use_rotation_, src_pos_, src_rot_});
}

// Sends the target pose and the time to reach it once, with no steps in between; a node from 1 to
// 2 sends a duration of 1.
void UnitMoveNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitMoveNode"))
    RaiseTimelineEvent("UnitMove", {u->unit_guid_, position_, rotation_, duration(), no_anim_});
}

void UnitPlayAnimNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitPlayAnimNode"))
    RaiseTimelineEvent("UnitPlayAnim", {u->unit_guid_, Text(anim_name_), speed_});
}

void UnitPlayEffectNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitPlayEffectNode"))
    RaiseTimelineEvent("UnitPlayEffect",
                       {u->unit_guid_, Text(res_path), duration(), position_, rotation_, scale3d, speed, is_attach,
                        Text(attach_name), attach_time, keep_on_ground, effect_type, Text(layer_name)});
}

void UnitPlayFaceAnimNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitPlayFaceAnimNode"))
    RaiseTimelineEvent("UnitPlayFaceAnim", {u->unit_guid_, Text(anim_name), duration(), speed});
}

void UnitPopupTalkNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitPopupTalkNode"))
    RaiseTimelineEvent("UnitPopupTalkBegin", {u->unit_guid_, group_id, index});
}

void UnitPopupTalkNode::OnEnd(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitPopupTalkNode")) RaiseTimelineEvent("UnitPopupTalkEnd", {u->unit_guid_});
}

void UnitRideNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitRideNode"))
    RaiseTimelineEvent("UnitRide", {u->unit_guid_, ride_id_, ride_index_, is_fly_});
}

void UnitRideNode::OnEnd(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitRideNode")) RaiseTimelineEvent("UnitRide", {u->unit_guid_});
}

void UnitTurnNode::OnBegin(BaseGroup* group, BaseTrack*) {
  if (UnitGroup* u = Unit(group, "UnitTurnNode"))
    RaiseTimelineEvent("UnitTurn", {u->unit_guid_, rotation_, duration()});
}

}  // namespace TL
