#pragma once
// CameraController: the follow camera of the game world, a component on the camera object it moves.
//
//   auto* cc = camera_go->AddComponent<CameraController>();
//   cc->SetFollowUnit(hero);                  // CT_FollowUnit: placed behind and above the hero each frame
//   cc->SetLockUnit(boss, 0);                 // may turn towards the boss (lock-on, see below)
//   cc->TweenDis(10, 1, true, 1);             // a timed camera move (camera_tween.h)
//
// Each frame (Update): with `NotUpdate` nothing moves and the look point is forgotten. Otherwise the
// tweens advance in start order (a tween whose Update answers false gets DoDestroy and leaves); then,
// when following a living unit and either no tween runs or one of the pass needs the controller, the
// input is read (only with no tween running and `CanDrag`) and the camera is placed:
//   - look point: the unit's position + (0, FollowUnitHeight, 0), chased by `view_look_pos` at
//     max(1, gap x TweenCoefficient) units a second without overshooting (a zero `view_look_pos` starts
//     from the camera's own view, Distance ahead of it);
//   - distance: smoothed 20 % of the way to `Distance` a frame; pitch 20 % of the way to `RotationX`;
//     yaw kept (`LockDirection`), or eased towards the look point, or turned to the locked unit;
//   - a ray from the look point back to the camera, against the layer "CameraBlock", pulls the camera
//     in front of what it hits; `PositionOffset` is added last.
// Lock-on (with LockUnitEnabled, computed only while `LockUnit` lives): starts for a target between
// LockUnitMinDistance + 1 and LockUnitMaxDistance - 1 from the unit, or nearer than the minimum when
// the horizontal angle at the target between camera and unit exceeds LockUnitAngle; ends when the
// target dies or is deactivated, beyond the maximum, or nearer than the minimum within 30 degrees.
// Input: touches on Android and iOS (Application::platform), the mouse elsewhere; the wheel on every
// platform. One finger (or the left button) orbits: a full-width drag turns 200 degrees, a full-height
// one changes the pitch by 50 (upward lowers it), within [-15, 60]; below pitch 0 the camera comes
// nearer, down to ScrollMinDistance at -15, and gets its distance back above 0. Two fingers pinch 0.2
// units a frame; a wheel notch 0.2 units; both within [ScrollMinDistance, ScrollMaxDistance]. Touches
// that began over the interface (an event-system ray cast hits something) neither drag nor pinch; the
// mouse pressed or the wheel turned over the interface does nothing. Up to 10 touches are tracked; more
// are ignored.
//
// Main thread only; no files, no events. Not exposed to the scripts: its designer values come from the
// object template (camera_registration.cpp), its operations are for the C++ that holds it.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/event_system.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

class CameraTweenBase;

enum class CameraControlType { CT_Normal = 0, CT_FollowUnit = 1 };

// One tracked touch.
struct Finger {
  int finger_index = 0;      // the touch's finger id
  engine::Vector2 start_pos;  // where it began
  engine::Vector2 position;   // where it is now
  bool is_over_ui = false;    // it began over the interface
  int phase = 0;              // 0 began, 1 moved, 2 stationary, 3 ended, 4 canceled
};

class CameraController : public engine::Behaviour {
 public:
  static constexpr int kFingerSlots = 10;

  // --- designer values (defaults as constructed) ---
  std::shared_ptr<engine::GameObject> player_prefab_;  // optional player made when enabled
  engine::Vector3 player_init_pos_;
  CameraControlType CtrlType = CameraControlType::CT_Normal;
  engine::Ref<engine::GameObject> FollowUnit;
  engine::Ref<engine::GameObject> LockUnit;
  engine::Ref<engine::Transform> MyTransform;
  bool CanDrag = true;
  engine::Vector3 PositionOffset;
  float RotaionYOffset = 0;
  bool LockDirection = true;
  bool NotUpdate = false;
  bool LockUnitEnabled = true;
  bool IsCloseUpMode = false;
  bool LockRotationX = false;
  float TweenCoefficient = 5;
  float Distance = 6;
  float FollowUnitHeight = 2;
  float RotationX = 15;
  float LockUnitDistance = 5;
  float LockUnitMinDistance = 3;
  float LockUnitMaxDistance = 15;
  float LockUnitAngle = 100;
  float ScrollMinDistance = 0.8f;
  float ScrollMaxDistance = 10;
  float RotaCoefficient = 1.8f;

  // --- run-time state ---
  engine::Vector3 view_look_pos;  // zero: not set
  float current_rotationX = 0;
  float current_distance = 0;
  std::vector<std::shared_ptr<CameraTweenBase>> tweens;  // in start order
  bool is_lock_unit = false;
  engine::Ref<engine::GameObject> cur_player_;
  int block_layer_mask = 0;
  float screen_width_rate = 0;
  float screen_height_rate = 0;
  bool is_mouse_down = false;
  engine::Vector3 mouse_down_point;
  engine::Vector3 drag_direction;
  float old_rotation_x = 0;
  float min_rotation_x = -15;
  float max_rotation_x = 60;
  engine::Vector3 old_direction;
  float old_direction_y = 0;
  float min_distance = 3;
  float record_max_distance = 6;
  bool has_record_rotaion_x = false;
  int cur_touch_count = 0;
  // Slots share their Finger with finger_list, so a tracked touch's updates show in both.
  std::array<std::shared_ptr<Finger>, kFingerSlots> fingers{};
  std::array<std::shared_ptr<Finger>, kFingerSlots> tmpArray{};
  std::vector<std::shared_ptr<Finger>> finger_list;
  engine::Vector2 oldPosition1, oldPosition2;  // zero: none

  CameraController() = default;
  // A copy (Instantiate) takes the designer values; its run-time state starts afresh.
  CameraController(const CameraController& other);

  // --- following ---
  void SetFollowUnit(engine::GameObject* go);
  void ClearFollowUnit();
  // The lock distance is `dis`, or Distance when dis <= 0.
  void SetLockUnit(engine::GameObject* go, float dis);
  void ClearLockUnit();
  // Stores both; when following (and not frozen) turns to the pitch and places the camera at once.
  void NormCamera(float distance, float rotationX);
  void ResetPosition(bool forceSet, bool resetSet);
  // Adopts the camera's placement: look point above the unit, Distance and RotationX from the camera.
  void ResetCalculatePosition();
  // The signed horizontal angle (degrees) the camera must orbit to stand behind the unit's facing turned
  // by `rotaion`; 0 without a living FollowUnit.
  float CalculateCameraToFollowAngle(float rotaion) const;

  // --- tweens (camera_tween.h) ---
  bool HasTween() const { return !tweens.empty(); }
  // Not while frozen. An exclusive tween is refused while another exclusive one runs, unless
  // break_prev ends that one (DoDestroy) first. Init, then appended.
  void AddCameraTween(std::shared_ptr<CameraTweenBase> tween, bool break_prev);
  // DoDestroy on every tween in order, then none is left.
  void StopTween();
  // The starters: all but ShakeCam need a living FollowUnit (else the warning "No FollowUnit").
  void ShakeCam(float shake_time, float shake_startX, float shake_startY, float shake_endX, float shake_endY,
                int frequency, int shake_type);
  void TweenDis(float distance, float time, bool is_back, float back_time);
  void TweenRotationX(float rotationX, float time, bool is_back, float back_time);
  void TweenFixRotation(float rota, float time, bool break_prev);
  void TweenFixRotationBySpeed(float rota, float speed, bool break_prev);
  void TweenOffset(float x, float y, float z, float time, bool is_back, float back_time, bool break_prev);
  void TweenRotate(float rota_speed, float time, bool break_prev);
  void TweenLockDir(float time);
  // Ends the first running catch-up tween (restoring its rate) before starting the new one.
  void TweenCoe(float coefficient, float tween_time, float coefficient_aspeed);

  // --- the frame's steps (public for the tests that drive them) ---
  void CalculatePosition(bool forceSet, bool resetSet);
  void CheckDragScreen();
  void GetFingers();
  void MouseDownHandle(engine::Vector3 point);
  void MouseDragHandle(engine::Vector3 point);
  void PinchHandle(const Finger& f1, const Finger& f2);
  static bool isEnlarge(engine::Vector2 oP1, engine::Vector2 oP2, engine::Vector2 nP1, engine::Vector2 nP2);
  bool CheckOnTouchUI(engine::Vector2 position);
  void FixedRotaionX();
  void FixedDistance();
  void SetToRotaionX();
  static float GetAngleXZ(engine::Vector3 a, engine::Vector3 b);
  // Following a living unit and not frozen.
  bool IsFollowing() const;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void FirstFrame();
  bool started_ = false;
  std::vector<engine::RaycastResult> ui_hits_;  // reused by CheckOnTouchUI
};
