/*
 * Runs the timed camera moves and the controller operations that start and stop them. A starter
 * builds a tween and hands it to AddCameraTween, which calls Init and appends it; the controller
 * then calls Update each frame until it answers false, and DoDestroy after that. Most moves only
 * write the controller's public fields, which its placement step turns into a camera position
 * later in the frame; the offset shot moves the transform itself. The shake, distance, pitch, yaw
 * lock and catch-up tweens are marked parallel and run side by side, while AddCameraTween lets the
 * others in one at a time.
 */
#include "camera/camera_tween.h"

#include <cmath>

#include "camera/camera_controller.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"

using engine::GameObject;
using engine::Vector3;
namespace Mathf = engine::Mathf;

namespace {

// The distance and pitch tweens: v goes from start to target over `duration`, then stays (no return)
// or comes back to start over `back_time`. False once done. A phase of no length is passed at once.
bool StepThereAndBack(float& v, float start, float target, float duration, bool is_back, float back_time, float time) {
  // From 6 to 10 with duration 1 and back_time 1, time 0.5 gives 8, time 1.5 gives 8 again on the
  // way back, and time 2.5 sets 6 and ends. The test for a positive duration also guards the
  // division.
  if (duration > 0 && time <= duration) {
    v = start + time / duration * (target - start);
    return true;
  }
  // The last frame usually lands past the duration, so the exact target is written instead of an
  // interpolated value.
  if (!is_back) {
    v = target;
    return false;
  }
  if (back_time > 0 && time <= duration + back_time) {
    v = start + (1 - (time - duration) / back_time) * (target - start);
    return true;
  }
  v = start;
  return false;
}

// One frame of a turn whose rest is `angle`: `step` degrees while the rest exceeds `limit`, else the
// rest itself, placed at once, and the turn is over (false).
bool TurnStep(CameraController* c, float angle, float limit, float step) {
  // RotaionYOffset holds this frame's turn, not a running total, because callers measure the rest
  // anew each frame.
  if (std::fabs(angle) > limit) {
    c->RotaionYOffset = step;
    return true;
  }
  // Once this answers false, DoDestroy zeroes RotaionYOffset before the frame's normal placement.
  // The camera must therefore be placed here, or the last piece of the turn would be lost.
  c->RotaionYOffset = angle;
  c->ResetPosition(false, false);
  return false;
}

// Looked up on every call instead of being kept in the tween, so a unit that goes away mid-tween
// is noticed at the next Update.
GameObject* Unit(const CameraController* c) {
  return c->FollowUnit.Get();
}

}  // namespace

// --- shake ---

CameraTweenShake::CameraTweenShake(CameraController* c, float shake_time, float shake_startX, float shake_startY,
                                   float shake_endX, float shake_endY, int frequency, int shake_type)
    : CameraTweenBase(c),
      shake_time(shake_time),
      shake_startX(shake_startX),
      shake_endX(shake_endX),
      shake_startY(shake_startY),
      shake_endY(shake_endY),
      shake_type(shake_type),
      frequency(frequency) {
  // While tweens run, the controller places the camera only if one of them sets this flag; without
  // it PositionOffset would have no effect during the shake.
  need_update_controller = true;
  is_parallel = true;
}

bool CameraTweenShake::Update(float dt) {
  time += dt;
  if (shake_time > 0 && time <= shake_time) {
    // The product in single precision, the turn by 2 pi in double, the angle back in single.
    float cycles = time * static_cast<float>(frequency);
    // The frequency is in cycles per second: at 10, time 0.025 is a quarter cycle, where the sine
    // is 1 and the cosine 0.
    float angle = static_cast<float>(static_cast<double>(cycles) * (M_PI * 2.0));
    // Type 1 starts from rest; any other value starts at full swing. Both axes share this factor,
    // so they swing in step.
    float k = shake_type == 1 ? std::sin(angle) : std::cos(angle);
    // The amplitude runs linearly from start to end: from 1 to 0 over 2 seconds, it is 0.75 at
    // time 0.5.
    float x = (shake_startX + (shake_endX - shake_startX) / shake_time * time) * k;
    float y = (shake_startY + (shake_endY - shake_startY) / shake_time * time) * k;
    // In CT_Normal the controller does not place the camera, so PositionOffset would go unused and
    // the transform is moved directly.
    if (camera_contoller->CtrlType != CameraControlType::CT_Normal) {
      camera_contoller->PositionOffset = Vector3(x, y, 0);
    } else {
      engine::Transform* cam = camera_contoller->transform();
      cam->SetPosition(cam->position() + Vector3(x, y, 0));
    }
    return true;
  }
  camera_contoller->PositionOffset = Vector3::zero;
  return false;
}

void CameraTweenShake::DoDestroy() {
  // Stopped early the offset would stay on the camera for good.
  camera_contoller->PositionOffset = Vector3::zero;
}

// --- distance and pitch ---

CameraTweenDistance::CameraTweenDistance(CameraController* c, float distance, float distance_time, bool is_back,
                                         float back_time)
    : CameraTweenBase(c),
      distance(distance),
      distance_time(distance_time),
      is_back(is_back),
      back_time(back_time),
      original_dis(c->Distance) {
  need_update_controller = true;
  is_parallel = true;
}

// With no duration the target applies as soon as the tween is added. A return still starts from
// it: from 6 to 10 with back_time 1, the update at time 0.25 gives 9.
void CameraTweenDistance::Init() {
  if (distance_time <= 0) camera_contoller->Distance = distance;
}

// Writes straight into the controller's Distance through the reference. The camera eases towards
// that value, so what is seen trails the tween a little.
bool CameraTweenDistance::Update(float dt) {
  time += dt;
  return StepThereAndBack(camera_contoller->Distance, original_dis, distance, distance_time, is_back, back_time, time);
}

CameraTweenRotationX::CameraTweenRotationX(CameraController* c, float rotationX, float rotationX_time, bool is_back,
                                           float back_time)
    : CameraTweenBase(c),
      rotationX(rotationX),
      rotationX_time(rotationX_time),
      is_back(is_back),
      back_time(back_time),
      original_rotationX(c->RotationX) {
  need_update_controller = true;
  is_parallel = true;
}

// Works like the distance tween's Init, on the pitch.
void CameraTweenRotationX::Init() {
  if (rotationX_time <= 0) camera_contoller->RotationX = rotationX;
}

bool CameraTweenRotationX::Update(float dt) {
  time += dt;
  return StepThereAndBack(camera_contoller->RotationX, original_rotationX, rotationX, rotationX_time, is_back,
                          back_time, time);
}

// --- turns ---

CameraTweenFixRotation::CameraTweenFixRotation(CameraController* c, float rotaion, float rotate_time)
    : CameraTweenBase(c), rotaion(rotaion), rotate_time(rotate_time) {
  need_update_controller = true;
}

void CameraTweenFixRotation::Init() {
  float angle = camera_contoller->CalculateCameraToFollowAngle(rotaion);
  // A time of 0 or less orbits the camera at once and also keeps the division below from a zero
  // divisor. Otherwise the speed is fixed here: 90 degrees in 2 seconds gives 45 a second, with
  // the sign of the angle.
  if (rotate_time <= 0) {
    if (GameObject* unit = Unit(camera_contoller))
      camera_contoller->transform()->RotateAround(unit->transform()->position(), Vector3::up, angle);
    turned_at_init_ = true;
  } else {
    rota_speed = angle / rotate_time;
  }
}

bool CameraTweenFixRotation::Update(float dt) {
  if (!Unit(camera_contoller) || turned_at_init_) {
    camera_contoller->RotaionYOffset = 0;
    return false;
  }
  // The rest is measured again because the unit may have turned since the last frame. At 45
  // degrees a second and dt 0.02 a step is 0.9, so a rest of 0.5 is placed whole and ends the
  // turn.
  float angle = camera_contoller->CalculateCameraToFollowAngle(rotaion);
  return TurnStep(camera_contoller, angle, std::fabs(rota_speed * dt), rota_speed * dt);
}

// RotaionYOffset is added at every placement, so a value left behind would keep the camera turning
// after the tween.
void CameraTweenFixRotation::DoDestroy() {
  camera_contoller->RotaionYOffset = 0;
}

CameraTweenFixRotationBySpeed::CameraTweenFixRotationBySpeed(CameraController* c, float rotaion, float rota_speed)
    : CameraTweenBase(c), rotaion(rotaion), rota_speed(rota_speed) {
  need_update_controller = true;
}

bool CameraTweenFixRotationBySpeed::Update(float dt) {
  // A speed of 0 would never shrink the rest, so the tween ends at once.
  if (!Unit(camera_contoller) || rota_speed == 0) {
    camera_contoller->RotaionYOffset = 0;
    return false;
  }
  // The magnitude: a negative speed would turn away from the goal for ever.
  const float step = std::fabs(rota_speed) * dt;
  float angle = camera_contoller->CalculateCameraToFollowAngle(rotaion);
  // The direction comes from the rest alone: speed -60 with dt 0.05 gives a step of 3, applied as
  // +3 for a rest of 10 and -3 for a rest of -10.
  return TurnStep(camera_contoller, angle, step, (angle > 0 ? 1.0f : -1.0f) * step);
}

void CameraTweenFixRotationBySpeed::DoDestroy() {
  camera_contoller->RotaionYOffset = 0;
}

CameraTweenRotate::CameraTweenRotate(CameraController* c, float speed, float rotate_time)
    : CameraTweenBase(c), speed(speed), rotate_time(rotate_time) {
  need_update_controller = true;
}

bool CameraTweenRotate::Update(float dt) {
  if (!Unit(camera_contoller)) {
    camera_contoller->RotaionYOffset = 0;
    return false;
  }
  time += dt;
  // There is no goal angle here: the camera turns by speed times dt, in the direction of the
  // speed's sign, until the time is up. The frame that passes rotate_time adds no turn, and
  // DoDestroy clears the offset.
  if (time <= rotate_time) {
    camera_contoller->RotaionYOffset = speed * dt;
    return true;
  }
  return false;
}

void CameraTweenRotate::DoDestroy() {
  camera_contoller->RotaionYOffset = 0;
}

// --- offset shot ---

CameraTweenOffset::CameraTweenOffset(CameraController* c, Vector3 offset, float offset_time, bool is_back,
                                     float back_time)
    : CameraTweenBase(c), offset(offset), offset_time(offset_time), is_back(is_back), back_time(back_time) {}

void CameraTweenOffset::Init() {
  CameraController* c = camera_contoller;
  time = 0;
  original_dis = c->Distance;
  original_rotaX = c->RotationX;
  GameObject* unit = Unit(c);
  if (!unit) return;  // ends at its first update
  Vector3 u = unit->transform()->position();
  // The offset is in the unit's own axes, while the height is added along the world's up. For an
  // unrotated unit at the origin with height 2, offset (0, 0, -5) gives (0, 2, -5).
  original_final_pos = u + unit->transform()->rotation() * offset + Vector3(0, c->FollowUnitHeight, 0);
  original_pos = c->transform()->position();
  original_follow_unit_pos = u;
  // Gives the way back a starting point even if no outward frame ever runs.
  final_pos = original_final_pos;
  if (offset_time <= 0) {
    c->transform()->SetPosition(original_final_pos);
    // Makes the controller adopt the new placement; otherwise its next placement would pull the
    // camera back towards the old Distance and RotationX.
    c->ResetCalculatePosition();
  }
}

bool CameraTweenOffset::Update(float dt) {
  CameraController* c = camera_contoller;
  GameObject* unit = Unit(c);
  if (!unit) return false;
  time += dt;
  if (offset_time > 0 && time <= offset_time) {
    // Start and goal both move along with the unit's displacement since Init. Its later rotation
    // is not followed, as the offset was turned only once.
    Vector3 shift = unit->transform()->position() - original_follow_unit_pos;
    final_pos = original_final_pos + shift;
    c->transform()->SetPosition(Vector3::Slerp(original_pos + shift, final_pos, time / offset_time));
    c->ResetCalculatePosition();
    return true;
  }
  if (!is_back) return false;
  if (back_time <= 0) {
    c->Distance = original_dis;
    c->RotationX = original_rotaX;
    return false;
  }
  // A negative offset_time counts as 0. With offset_time 1 and back_time 2, time 2 is halfway
  // back.
  if (time <= std::max(offset_time, 0.0f) + back_time) {
    c->transform()->SetPosition(Vector3::Slerp(final_pos, original_pos, (time - std::max(offset_time, 0.0f)) / back_time));
    c->ResetCalculatePosition();
    return true;
  }
  return false;
}

void CameraTweenOffset::DoDestroy() {
  camera_contoller->ResetCalculatePosition();
}

// --- yaw lock and catch-up rate ---

CameraTweenLockDir::CameraTweenLockDir(CameraController* c, float lock_time) : CameraTweenBase(c), lock_time(lock_time) {
  need_update_controller = true;
  is_parallel = true;
}

void CameraTweenLockDir::Init() {
  // Remembers whether this tween switched the lock on, so that DoDestroy leaves a lock set by
  // someone else alone. If the yaw is already locked, by an earlier tween for example, this one
  // ends at its first update and does not extend the lock.
  need_lock = !camera_contoller->LockDirection;
  if (need_lock) camera_contoller->LockDirection = true;
}

bool CameraTweenLockDir::Update(float dt) {
  if (!need_lock) return false;
  time += dt;
  return time <= lock_time;
}

void CameraTweenLockDir::DoDestroy() {
  if (need_lock) camera_contoller->LockDirection = false;
}

CameraTweenCoefficient::CameraTweenCoefficient(CameraController* c, float coefficient, float tween_time,
                                               float coefficient_aspeed)
    : CameraTweenBase(c), tween_time(tween_time), coefficient(coefficient), coefficient_aspeed(coefficient_aspeed) {
  need_update_controller = true;
  is_parallel = true;
}

void CameraTweenCoefficient::Init() {
  // The rate to restore is read here, so an earlier catch-up tween must have ended before;
  // TweenCoe sees to that.
  old_coefficient = camera_contoller->TweenCoefficient;
  camera_contoller->TweenCoefficient = coefficient;
}

bool CameraTweenCoefficient::Update(float dt) {
  time += dt;
  if (time <= tween_time) return true;
  // After the hold the rate climbs back by coefficient_aspeed a second: from 1 to an old rate of 5
  // at speed 2 takes about 2 seconds. The last step may overshoot, which DoDestroy corrects by
  // writing the old rate itself.
  coefficient += coefficient_aspeed * dt;
  camera_contoller->TweenCoefficient = coefficient;
  // A speed of 0 or below never reaches the old rate: it ends after the hold.
  return !(coefficient >= old_coefficient || coefficient_aspeed <= 0);
}

void CameraTweenCoefficient::DoDestroy() {
  camera_contoller->TweenCoefficient = old_coefficient;
}

// --- the controller's tween operations ---

void CameraController::AddCameraTween(std::shared_ptr<CameraTweenBase> tween, bool break_prev) {
  if (NotUpdate || !tween) return;
  if (!tween->is_parallel) {
    for (size_t i = 0; i < tweens.size();) {
      if (tweens[i]->is_parallel) {
        ++i;
        continue;
      }
      // A refused tween leaves before its Init, so it changes nothing on the controller.
      if (!break_prev) return;
      // This copy keeps the tween alive after the erase, so DoDestroy runs on an object already
      // out of the list. The index stays put because the next tween slides into its place.
      std::shared_ptr<CameraTweenBase> old = tweens[i];
      tweens.erase(tweens.begin() + static_cast<std::ptrdiff_t>(i));
      old->DoDestroy();
    }
  }
  // Comes after the old tween's DoDestroy, so Init records the state that one left behind.
  tween->Init();
  tweens.push_back(std::move(tween));
}

void CameraController::StopTween() {
  std::vector<std::shared_ptr<CameraTweenBase>> leaving;
  // The list is emptied before the first DoDestroy, so HasTween is already false while the tweens
  // clean up.
  leaving.swap(tweens);
  for (const auto& t : leaving) t->DoDestroy();
}

namespace {

bool NeedsFollowUnit(const CameraController* c) {
  if (c->FollowUnit.Get()) return true;
  engine::Debug::LogWarning("No FollowUnit");
  return false;
}

}  // namespace

// Needs no unit, because the shake can also move a camera that follows nothing.
void CameraController::ShakeCam(float shake_time, float shake_startX, float shake_startY, float shake_endX,
                                float shake_endY, int frequency, int shake_type) {
  AddCameraTween(std::make_shared<CameraTweenShake>(this, shake_time, shake_startX, shake_startY, shake_endX,
                                                    shake_endY, frequency, shake_type),
                 false);
}

void CameraController::TweenDis(float distance, float time, bool is_back, float back_time) {
  if (NeedsFollowUnit(this))
    AddCameraTween(std::make_shared<CameraTweenDistance>(this, distance, time, is_back, back_time), false);
}

void CameraController::TweenRotationX(float rotationX, float time, bool is_back, float back_time) {
  if (NeedsFollowUnit(this))
    AddCameraTween(std::make_shared<CameraTweenRotationX>(this, rotationX, time, is_back, back_time), false);
}

void CameraController::TweenFixRotation(float rota, float time, bool break_prev) {
  if (NeedsFollowUnit(this)) AddCameraTween(std::make_shared<CameraTweenFixRotation>(this, rota, time), break_prev);
}

void CameraController::TweenFixRotationBySpeed(float rota, float speed, bool break_prev) {
  if (NeedsFollowUnit(this))
    AddCameraTween(std::make_shared<CameraTweenFixRotationBySpeed>(this, rota, speed), break_prev);
}

void CameraController::TweenOffset(float x, float y, float z, float time, bool is_back, float back_time,
                                   bool break_prev) {
  if (NeedsFollowUnit(this))
    AddCameraTween(std::make_shared<CameraTweenOffset>(this, Vector3(x, y, z), time, is_back, back_time), break_prev);
}

void CameraController::TweenRotate(float rota_speed, float time, bool break_prev) {
  if (NeedsFollowUnit(this)) AddCameraTween(std::make_shared<CameraTweenRotate>(this, rota_speed, time), break_prev);
}

void CameraController::TweenLockDir(float time) {
  if (NeedsFollowUnit(this)) AddCameraTween(std::make_shared<CameraTweenLockDir>(this, time), false);
}

void CameraController::TweenCoe(float coefficient, float tween_time, float coefficient_aspeed) {
  if (!NeedsFollowUnit(this)) return;
  // The running tween must go first: with a normal rate of 5 lowered to 1, the new tween would
  // otherwise save 1 as the old rate and restore that at its end. Each start removes the previous
  // one, so the search stops at the first match.
  for (size_t i = 0; i < tweens.size(); ++i) {
    if (dynamic_cast<CameraTweenCoefficient*>(tweens[i].get())) {
      std::shared_ptr<CameraTweenBase> old = tweens[i];
      tweens.erase(tweens.begin() + static_cast<std::ptrdiff_t>(i));
      old->DoDestroy();
      break;
    }
  }
  AddCameraTween(std::make_shared<CameraTweenCoefficient>(this, coefficient, tween_time, coefficient_aspeed), false);
}
