/*
 * Moves a camera that trails a followed unit: a look point eases toward the unit, a pitch and yaw
 * are chosen, and the camera is set behind that point, nearer if a blocking collider is in the
 * way. Each Update runs the tweens, then drag, pinch and wheel input, then CalculatePosition;
 * while tweens run, input is skipped and the follow step runs only if one of them asks for it.
 * Input and outside callers meet the follow step through Distance and RotationX, the wanted values
 * it eases toward.
 */
#include "camera/camera_controller.h"

#include <algorithm>

#include "camera/camera_tween.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/physics.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/layer_mask.h"

using engine::GameObject;
using engine::Input;
using engine::Quaternion;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
namespace Mathf = engine::Mathf;

namespace {

// a + (b - a wrapped into [-180, 180]) x clamp(t, 0, 1).
float AngleLerp(float a, float b, float t) {
  // Goes the short way round: 350 to 10 with t 0.2 gives 354, not 282. The result may leave 0 to
  // 360 (5 to 350 with t 1 gives -10), so compare it only through DeltaAngle.
  return a + Mathf::DeltaAngle(a, b) * Mathf::Clamp01(t);
}

float Heading(Vector3 v) {
  return Quaternion::LookRotation(v).eulerAngles().y;
}

Vector3 Above(const GameObject* go, float height) {
  return go->transform()->position() + Vector3(0, height, 0);
}

bool Alive(const engine::Ref<GameObject>& r) {
  return r.Get() != nullptr;
}

}  // namespace

// Copies the settings and the unit references only. The tweens, the spawned player and the drag,
// lock and first-frame state start as in a new controller; with a shared cur_player_, disabling
// the copy would destroy the original's player.
CameraController::CameraController(const CameraController& o)
    : Behaviour(o),
      player_prefab_(o.player_prefab_),
      player_init_pos_(o.player_init_pos_),
      CtrlType(o.CtrlType),
      FollowUnit(o.FollowUnit),
      LockUnit(o.LockUnit),
      CanDrag(o.CanDrag),
      PositionOffset(o.PositionOffset),
      RotaionYOffset(o.RotaionYOffset),
      LockDirection(o.LockDirection),
      NotUpdate(o.NotUpdate),
      LockUnitEnabled(o.LockUnitEnabled),
      IsCloseUpMode(o.IsCloseUpMode),
      LockRotationX(o.LockRotationX),
      TweenCoefficient(o.TweenCoefficient),
      Distance(o.Distance),
      FollowUnitHeight(o.FollowUnitHeight),
      RotationX(o.RotationX),
      LockUnitDistance(o.LockUnitDistance),
      LockUnitMinDistance(o.LockUnitMinDistance),
      LockUnitMaxDistance(o.LockUnitMaxDistance),
      LockUnitAngle(o.LockUnitAngle),
      ScrollMinDistance(o.ScrollMinDistance),
      ScrollMaxDistance(o.ScrollMaxDistance),
      RotaCoefficient(o.RotaCoefficient) {}

void CameraController::Awake() {
  MyTransform = transform();
  // Degrees per pixel of drag: the full screen width turns the yaw by 200 degrees, the full height
  // tilts the pitch by 50. The floor of 1 avoids dividing by zero.
  screen_width_rate = 200.0f / static_cast<float>(std::max(1, engine::Screen::width()));
  screen_height_rate = 50.0f / static_cast<float>(std::max(1, engine::Screen::height()));
}

void CameraController::Start() {
  FirstFrame();
}

// Reached from both Start and Update; started_ lets only the first call through. min_distance is a
// snapshot, so a later change to ScrollMinDistance moves the zoom limits but not the low-angle
// formulas that use min_distance.
void CameraController::FirstFrame() {
  if (started_) return;
  started_ = true;
  record_max_distance = Distance;
  min_distance = ScrollMinDistance;
  current_distance = Distance;
  block_layer_mask = engine::LayerMask::GetMask({"CameraBlock"});
}

// Does nothing while the spawned player lives. Since OnDisable destroys that player, disabling and
// enabling again gives a fresh one at player_init_pos_ and makes it the followed unit, whatever
// was followed before.
void CameraController::OnEnable() {
  if (Alive(cur_player_) || !player_prefab_) return;
  GameObject* player = engine::Object::Instantiate(player_prefab_.get());
  if (!player) return;
  player->transform()->SetPosition(player_init_pos_);
  cur_player_ = player;
  SetFollowUnit(player);
}

void CameraController::OnDisable() {
  if (GameObject* p = cur_player_.Get()) engine::Object::Destroy(p);
  cur_player_ = nullptr;
}

bool CameraController::IsFollowing() const {
  return CtrlType == CameraControlType::CT_FollowUnit && Alive(FollowUnit) && !NotUpdate;
}

void CameraController::SetFollowUnit(GameObject* go) {
  CtrlType = CameraControlType::CT_FollowUnit;
  FollowUnit = go;
}

void CameraController::ClearFollowUnit() {
  CtrlType = CameraControlType::CT_Normal;
  FollowUnit = nullptr;
}

// A dis of zero or less falls back to the current Distance. This only names the target;
// CalculatePosition decides when the lock takes hold.
void CameraController::SetLockUnit(GameObject* go, float dis) {
  LockUnit = go;
  LockUnitDistance = dis > 0 ? dis : Distance;
}

void CameraController::ClearLockUnit() {
  LockUnit = nullptr;
}

// The look point and yaw snap, but the distance still eases in over the following calls. The
// values are stored even when nothing is followed, and are not clamped to the scroll range.
void CameraController::NormCamera(float distance, float rotationX) {
  Distance = distance;
  RotationX = rotationX;
  if (!IsFollowing()) return;
  SetToRotaionX();
  CalculatePosition(true, true);
}

void CameraController::ResetPosition(bool forceSet, bool resetSet) {
  if (IsFollowing()) CalculatePosition(forceSet, resetSet);
}

// Works the other way round from CalculatePosition: the camera stays where it is, turns to the
// unit, and Distance and RotationX are read back from that pose. Setting view_look_pos as well
// avoids a glide from the old look point.
void CameraController::ResetCalculatePosition() {
  GameObject* unit = FollowUnit.Get();
  if (CtrlType != CameraControlType::CT_FollowUnit || !unit) return;
  Transform* cam = transform();
  Vector3 look = Above(unit, FollowUnitHeight);
  view_look_pos = look;
  cam->LookAt(look);
  Distance = Vector3::Distance(cam->position(), look);
  RotationX = cam->eulerAngles().x;
}

// Signed turn in degrees about the unit that would bring the camera to the direction rotaion away
// from the unit's facing; 0 without a unit. Both points are put at the camera's height, so only
// the heading counts. With the unit facing +z and the camera straight behind it, rotaion 180 gives
// 0 and rotaion 90 gives -90.
float CameraController::CalculateCameraToFollowAngle(float rotaion) const {
  GameObject* unit = FollowUnit.Get();
  if (!unit) return 0;
  Transform* cam = transform();
  Vector3 look = Above(unit, FollowUnitHeight);
  Vector3 e = unit->transform()->eulerAngles();
  Vector3 goal = look + (Quaternion::Euler(e.x, e.y + rotaion, e.z) * Vector3::forward) * Distance;
  Vector3 cam_pos = cam->position();
  float h = cam_pos.y;
  Vector3 c(look.x, h, look.z);
  Vector3 p = c - cam_pos;
  Vector3 q = c - Vector3(goal.x, h, goal.z);
  float angle = Vector3::Angle(p, q);
  return Vector3::Cross(p, q).y < 0 ? -angle : angle;
}

float CameraController::GetAngleXZ(Vector3 a, Vector3 b) {
  return Vector3::Angle(Vector3(a.x, 0, a.z), Vector3(b.x, 0, b.z));
}

void CameraController::SetToRotaionX() {
  Transform* cam = transform();
  Vector3 e = cam->eulerAngles();
  cam->SetRotation(Quaternion::Euler(RotationX, e.y, e.z));
}

// --- the frame ---

void CameraController::Update() {
  FirstFrame();
  if (NotUpdate) {
    // Zero marks "no look point", so the next follow step starts from what the camera then faces
    // instead of a stale point.
    view_look_pos = Vector3::zero;
    return;
  }
  const float dt = engine::Time::deltaTime();
  bool needs_controller = false;
  for (size_t i = 0; i < tweens.size();) {
    std::shared_ptr<CameraTweenBase> tween = tweens[i];  // kept alive through its own update
    // Read before the tween's update, so a tween that ends in this frame still lets the follow
    // step run.
    needs_controller = needs_controller || tween->need_update_controller;
    bool keep = tween->Update(dt);
    // The update may have changed the list (StopTween, a new tween): find the tween again.
    auto at = std::find(tweens.begin(), tweens.end(), tween);
    // The tween was taken out during its own update, so the next one has slid into slot i: don't
    // advance, and leave DoDestroy alone here.
    if (at == tweens.end()) {
      i = std::min(i, tweens.size());
      continue;
    }
    // Earlier entries may have gone too: a tween that was at 2 and removed entry 0 is now at 1,
    // and the loop must go on from there.
    i = static_cast<size_t>(at - tweens.begin());
    if (keep) {
      ++i;
      continue;
    }
    // Erased first, so DoDestroy sees a list without this tween and may change it; the local
    // pointer keeps the tween alive until then.
    tweens.erase(at);
    tween->DoDestroy();
  }
  if (CtrlType == CameraControlType::CT_FollowUnit && Alive(FollowUnit) && (tweens.empty() || needs_controller)) {
    if (CanDrag && tweens.empty()) CheckDragScreen();
    CalculatePosition(false, false);
  } else {
    view_look_pos = Vector3::zero;
  }
}

// forceSet puts the look point on the unit at once instead of easing; resetSet takes the unit's
// own yaw and the wanted pitch at once. The distance eases in either case.
void CameraController::CalculatePosition(bool forceSet, bool resetSet) {
  GameObject* unit = FollowUnit.Get();
  if (!unit) return;
  Transform* cam = transform();
  const float dt = engine::Time::deltaTime();

  if (LockUnitEnabled) {
    GameObject* lock = LockUnit.Get();
    float d = 0, a = 0;
    if (lock) {
      Vector3 lock_pos = lock->transform()->position();
      Vector3 unit_pos = unit->transform()->position();
      d = Vector3::Distance(lock_pos, unit_pos);
      a = GetAngleXZ(lock_pos - cam->position(), lock_pos - unit_pos);
    }
    // The lock has slack so that it doesn't flicker at a limit. With a range of 3 to 15 it takes
    // hold between 4 and 14 and lets go beyond 15; from 14 to 15 it keeps its state. Closer than 3
    // it takes hold above LockUnitAngle and lets go below 30 degrees, so LockUnitAngle must not be
    // under 30 or the two tests would alternate.
    if (is_lock_unit) {
      if (!lock || !lock->activeInHierarchy() || (a < 30 && d < LockUnitMinDistance) || d > LockUnitMaxDistance)
        is_lock_unit = false;
    } else if (lock && lock->activeInHierarchy()) {
      if ((LockUnitMinDistance + 1 < d && d < LockUnitMaxDistance - 1) || (d < LockUnitMinDistance && a > LockUnitAngle))
        is_lock_unit = true;
    }
  }

  // A fifth of the remaining gap per call, whatever the frame time: from 10 toward 5 it goes 9,
  // 8.2, 7.56.
  current_distance = current_distance + (Distance - current_distance) * 0.2f;
  current_rotationX = RotationX;
  Vector3 target = Above(unit, FollowUnitHeight);

  if (forceSet) {
    view_look_pos = target;
  } else {
    if (view_look_pos == Vector3::zero) view_look_pos = cam->position() + cam->forward() * Distance;
    Vector3 gap = target - view_look_pos;
    float m = gap.magnitude();
    if (m > 0) {
      // The speed grows with the gap but is at least 1 unit a second, so the end of the glide
      // doesn't drag on. With a gap of 4, a coefficient of 5 and dt 0.02, the speed is 20 and the
      // step 0.4, a tenth of the gap. The clamp stops a long frame from overshooting.
      float speed = std::max(1.0f, m * TweenCoefficient);
      view_look_pos = view_look_pos + gap * Mathf::Clamp01(speed * dt / m);
    }
  }

  const bool locked = is_lock_unit && LockUnitEnabled;
  Vector3 euler = cam->eulerAngles();
  float base_pitch = euler.x;
  float yaw = euler.y;
  GameObject* lock = LockUnit.Get();
  // The order matters: a reset beats the lock, and the lock beats free following. With
  // LockDirection set or a drag under way the camera's present yaw stays, which keeps the turn
  // MouseDragHandle has just made.
  if (resetSet) {
    yaw = unit->transform()->eulerAngles().y;
    base_pitch = current_rotationX;
  } else if (locked && lock) {
    yaw = Heading(lock->transform()->position() - view_look_pos);
    base_pitch = current_rotationX;
  } else if (!LockDirection && !is_mouse_down) {
    yaw = AngleLerp(yaw, Heading(view_look_pos - cam->position()), RotaCoefficient);
  }
  float pitch = AngleLerp(base_pitch, current_rotationX, 0.2f);
  Quaternion rotation = Quaternion::Euler(pitch, yaw + RotaionYOffset, 0);
  if (locked) {
    Quaternion from = Quaternion::Euler(pitch, cam->eulerAngles().y, 0);
    cam->SetRotation(from);
    // While locked, the camera swings only 3% of the way to the lock unit's heading per call.
    rotation = Quaternion::Lerp(from, rotation, 0.03f);
  }

  Vector3 dir = rotation * Vector3::back;
  engine::RaycastHit hit;
  // The ray runs from the look point outward, so the first blocker between unit and camera sets
  // the place. PositionOffset is added afterwards, in world axes, and is not covered by the ray.
  Vector3 point = engine::Physics::Raycast(view_look_pos, dir, &hit, current_distance, block_layer_mask)
                      ? hit.point
                      : view_look_pos + dir * current_distance;
  cam->SetPositionAndRotation(point + PositionOffset, rotation);
}

// --- input ---

void CameraController::CheckDragScreen() {
  // Zero means no drag sample this frame. It is filled only if the press was already under way, so
  // the frame of a press records its start without dragging.
  Vector3 drag_point = Vector3::zero;
  const auto platform = engine::Application::platform();
  auto drag_test = [&] {
    if (is_mouse_down && drag_point != Vector3::zero && !IsCloseUpMode) MouseDragHandle(drag_point);
  };
  if (platform == engine::RuntimePlatform::Android || platform == engine::RuntimePlatform::IPhonePlayer) {
    GetFingers();
    if (finger_list.empty() || finger_list.size() > 2) {
      is_mouse_down = false;
    } else if (finger_list.size() == 2) {
      // Copies: a pinch step must not see a finger list rebuilt under it.
      Finger f1 = *finger_list[0], f2 = *finger_list[1];
      PinchHandle(f1, f2);
      // Ends any drag. When one finger lifts, the other is no longer in phase 0, so turning
      // resumes only with a new touch.
      is_mouse_down = false;
    } else if (IsCloseUpMode) {
      is_mouse_down = false;
    } else {
      const Finger& f = *finger_list[0];
      if (is_mouse_down) drag_point = Vector3(f.position.x, f.position.y, 0);
      if (f.phase == 0) {
        is_mouse_down = true;
        MouseDownHandle(Vector3(f.position.x, f.position.y, 0));
      }
      drag_test();
    }
  } else {
    if (is_mouse_down) {
      drag_point = Input::mousePosition();
      is_mouse_down = Input::GetMouseButton(0);
    }
    if (Input::GetMouseButtonDown(0) && !IsCloseUpMode) {
      engine::EventSystem* es = engine::EventSystem::current();
      if (es && es->IsPointerOverGameObject()) {
        is_mouse_down = false;
      } else {
        is_mouse_down = true;
        MouseDownHandle(Input::mousePosition());
        drag_test();
      }
    } else if (Input::GetMouseButtonUp(0)) {
      is_mouse_down = false;
    } else {
      drag_test();
    }
  }
  float wheel = Input::mouseScrollDelta().y;
  if (wheel != 0) {
    Vector3 m = Input::mousePosition();
    if (!CheckOnTouchUI(Vector2(m.x, m.y))) {
      Distance = Mathf::Clamp(Distance - 0.2f * wheel, ScrollMinDistance, ScrollMaxDistance);
      // While a low angle has shortened the distance, a manual zoom becomes the distance to return
      // to, and zooming out also levels the pitch.
      if (has_record_rotaion_x) {
        record_max_distance = Distance;
        if (wheel < 0) FixedRotaionX();
      }
    }
  }
}

void CameraController::GetFingers() {
  // Touches can change slots between frames, so records are matched by finger id. That preserves
  // start_pos and is_over_ui from the first contact: a finger that began on the UI stays ignored
  // after sliding off it.
  tmpArray = fingers;
  for (auto& slot : fingers) slot.reset();
  const int count = Input::touchCount();
  for (int i = 0; i < count && i < kFingerSlots; ++i) {
    const engine::Touch touch = Input::GetTouch(i);
    for (int j = 0; j < kFingerSlots && !fingers[i]; ++j) {
      if (tmpArray[j] && tmpArray[j]->finger_index == touch.fingerId) fingers[i] = tmpArray[j];
    }
    if (fingers[i]) {
      fingers[i]->phase = static_cast<int>(touch.phase);
    } else {
      auto f = std::make_shared<Finger>();
      f->finger_index = touch.fingerId;
      f->phase = 0;
      f->start_pos = touch.position;
      f->is_over_ui = CheckOnTouchUI(touch.position);
      fingers[i] = std::move(f);
    }
    fingers[i]->position = touch.position;
  }
  for (auto& slot : tmpArray) slot.reset();
  // The list shares its Finger objects with the slots, so new positions and phases show through
  // without a rebuild.
  if (count != cur_touch_count) {
    cur_touch_count = count;
    finger_list.clear();
    for (const auto& f : fingers)
      if (f && !f->is_over_ui) finger_list.push_back(f);
  }
}

bool CameraController::CheckOnTouchUI(Vector2 position) {
  engine::EventSystem* es = engine::EventSystem::current();
  if (!es) return false;
  engine::PointerEventData data;
  data.position = position;
  es->RaycastAll(data, ui_hits_);
  bool hit = !ui_hits_.empty();
  ui_hits_.clear();
  return hit;
}

// Stores the baseline of a drag. MouseDragHandle works from the whole offset since the press, not
// from frame to frame, so rounding doesn't build up.
void CameraController::MouseDownHandle(Vector3 point) {
  mouse_down_point = point;
  old_rotation_x = RotationX;
  Vector3 e;
  if (GameObject* unit = FollowUnit.Get())
    e = Quaternion::LookRotation(Above(unit, FollowUnitHeight) - transform()->position()).eulerAngles();
  old_direction = Vector3(RotationX, e.y, e.z);
  old_direction_y = e.y;
  if (has_record_rotaion_x && RotationX > 0) has_record_rotaion_x = false;
}

void CameraController::MouseDragHandle(Vector3 point) {
  drag_direction = point - mouse_down_point;
  if (!LockRotationX && drag_direction.y != 0) {
    // Dragging up lowers the pitch: on a screen 1,000 pixels high, 200 pixels up take 30 degrees
    // to 20.
    RotationX = Mathf::Clamp(old_rotation_x - drag_direction.y * screen_height_rate, min_rotation_x, max_rotation_x);
    SetToRotaionX();
    // At or below level the camera moves in toward the unit; the distance from before is kept once
    // and restored when the pitch rises above 0.
    if (RotationX <= 0) {
      if (!has_record_rotaion_x) {
        record_max_distance = Distance;
        has_record_rotaion_x = true;
      }
      FixedDistance();
    } else if (has_record_rotaion_x) {
      has_record_rotaion_x = false;
      Distance = record_max_distance;
    }
  }
  GameObject* unit = FollowUnit.Get();
  if (drag_direction.x != 0 && unit) {
    float yaw = old_direction_y + drag_direction.x * screen_width_rate;
    old_direction.x = RotationX;
    old_direction.y = yaw;
    Quaternion orbit = Quaternion::Euler(RotationX, yaw, old_direction.z);
    Vector3 p = Above(unit, FollowUnitHeight) + orbit * Vector3::back * Distance;
    Transform* cam = transform();
    // Keeps the height; the CalculatePosition call that follows in Update sets the full position.
    cam->SetPositionAndRotation(Vector3(p.x, cam->position().y, p.z), orbit);
  }
}

void CameraController::PinchHandle(const Finger& f1, const Finger& f2) {
  auto over = [](const Finger& f) { return f.phase == 3 || f.phase == 4; };
  if (over(f1) || over(f2)) {
    oldPosition1 = Vector2::zero;
    oldPosition2 = Vector2::zero;
    return;
  }
  // Still fingers must not count: isEnlarge is false for equal distances, which would zoom out. A
  // zero old position means no earlier sample, so the first frame of a pinch only records.
  bool moved = f1.position != oldPosition1 || f2.position != oldPosition2;
  if (oldPosition1 != Vector2::zero && oldPosition2 != Vector2::zero && moved) {
    bool enlarge = isEnlarge(oldPosition1, oldPosition2, f1.position, f2.position);
    Distance = Mathf::Clamp(Distance + (enlarge ? -0.2f : 0.2f), ScrollMinDistance, ScrollMaxDistance);
    if (has_record_rotaion_x) {
      record_max_distance = Distance;
      if (!enlarge) FixedRotaionX();
    }
  }
  oldPosition1 = f1.position;
  oldPosition2 = f2.position;
}

bool CameraController::isEnlarge(Vector2 oP1, Vector2 oP2, Vector2 nP1, Vector2 nP2) {
  return Vector2::Distance(oP1, oP2) < Vector2::Distance(nP1, nP2);
}

void CameraController::FixedDistance() {
  // Halfway to min_rotation_x gives halfway to min_distance: with a limit of -20, a pitch of -10
  // and distances 10 and 4, the result is 7. min_rotation_x must not be zero.
  Distance = record_max_distance + (min_distance - record_max_distance) * Mathf::Clamp01(RotationX / min_rotation_x);
}

void CameraController::FixedRotaionX() {
  if (RotationX >= 0) return;
  float span = ScrollMaxDistance - min_distance;
  // A zoom range of no width counts as fully zoomed out rather than dividing by zero.
  float out = span > 0 ? Mathf::Clamp01((Distance - min_distance) / span) : 1.0f;
  // Scales what is left of the upward tilt: with a range of 4 to 14 and Distance 9, out is 0.5 and
  // -10 becomes -5. Repeated zoom steps compound, and full zoom-out levels the camera.
  RotationX = RotationX * (1 - out);
  SetToRotaionX();
}
