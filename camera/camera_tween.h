#pragma once
// Camera tweens: timed changes of the follow camera (camera_controller.h), kept in its `tweens` list and
// advanced once a frame with the frame's scaled time step.
//
//   controller->TweenDis(10, 1, true, 1);   // Distance to 10 over 1 s, back over the next second
//   controller->ShakeCam(1, 0.5f, 0.5f, 0, 0, 10, 1);
//   controller->AddCameraTween(std::make_shared<MyTween>(controller), false);   // any subclass
//
// Each tween is parallel (any number run together) or exclusive (one at a time: a second is refused
// unless started with break_prev, which ends the first). One that needs the controller lets it go on
// placing the camera; one that does not (the offset shot) takes the placement over while it runs alone.
// Init runs once when added; Update answers false to leave; DoDestroy runs exactly once as the tween
// leaves, however it leaves (ended, replaced, StopTween). A tween refused never gets Init or DoDestroy.
//
// Time rules that keep every tween finite (designer values may be 0 or negative):
//   - a phase whose duration is 0 or less is passed at once, never divided by, so no value becomes NaN;
//   - a fixed rotation with rotate_time <= 0 turns at Init and ends at its first update;
//   - the by-speed rotation turns at the magnitude of its speed, towards the goal;
//   - a catch-up tween whose rise speed is 0 or negative ends after its hold;
//   - a shake that leaves (StopTween included) sets PositionOffset back to zero.
// Plain objects owned by the controller (not engine objects); main thread only.
#include "engine/math/vector3.h"

class CameraController;

class CameraTweenBase {
 public:
  explicit CameraTweenBase(CameraController* camera_contoller) : camera_contoller(camera_contoller) {}
  virtual ~CameraTweenBase() = default;

  bool NeedUpdateController() const { return need_update_controller; }
  bool IsParallel() const { return is_parallel; }

  virtual void Init() {}
  // True keeps the tween in the list.
  virtual bool Update(float delta_time) = 0;
  virtual void DoDestroy() {}

  CameraController* camera_contoller;
  bool need_update_controller = false;
  bool is_parallel = false;
};

class CameraTweenShake : public CameraTweenBase {
 public:
  CameraTweenShake(CameraController* c, float shake_time, float shake_startX, float shake_startY, float shake_endX,
                   float shake_endY, int frequency, int shake_type);
  bool Update(float dt) override;
  void DoDestroy() override;

  float shake_time, shake_startX, shake_endX, shake_startY, shake_endY;
  int shake_type, frequency;
  float time = 0;
};

class CameraTweenDistance : public CameraTweenBase {
 public:
  CameraTweenDistance(CameraController* c, float distance, float distance_time, bool is_back, float back_time);
  void Init() override;
  bool Update(float dt) override;

  float distance, distance_time;
  bool is_back;
  float back_time;
  float time = 0;
  float original_dis;
};

class CameraTweenRotationX : public CameraTweenBase {
 public:
  CameraTweenRotationX(CameraController* c, float rotationX, float rotationX_time, bool is_back, float back_time);
  void Init() override;
  bool Update(float dt) override;

  float rotationX, rotationX_time;
  bool is_back;
  float back_time;
  float time = 0;
  float original_rotationX;
};

class CameraTweenFixRotation : public CameraTweenBase {
 public:
  CameraTweenFixRotation(CameraController* c, float rotaion, float rotate_time);
  void Init() override;
  bool Update(float dt) override;
  void DoDestroy() override;

  float rotaion, rotate_time;
  float rota_speed = 0;

 private:
  bool turned_at_init_ = false;
};

class CameraTweenFixRotationBySpeed : public CameraTweenBase {
 public:
  CameraTweenFixRotationBySpeed(CameraController* c, float rotaion, float rota_speed);
  bool Update(float dt) override;
  void DoDestroy() override;

  float rotaion, rota_speed;
};

class CameraTweenOffset : public CameraTweenBase {
 public:
  CameraTweenOffset(CameraController* c, engine::Vector3 offset, float offset_time, bool is_back, float back_time);
  void Init() override;
  bool Update(float dt) override;
  void DoDestroy() override;

  engine::Vector3 offset;
  float offset_time;
  bool is_back;
  float back_time;
  float time = 0;
  float original_dis = 0, original_rotaX = 0;
  engine::Vector3 original_final_pos, original_pos, original_follow_unit_pos, final_pos;
};

class CameraTweenRotate : public CameraTweenBase {
 public:
  CameraTweenRotate(CameraController* c, float speed, float rotate_time);
  bool Update(float dt) override;
  void DoDestroy() override;

  float speed, rotate_time;
  float time = 0;
};

class CameraTweenLockDir : public CameraTweenBase {
 public:
  CameraTweenLockDir(CameraController* c, float lock_time);
  void Init() override;
  bool Update(float dt) override;
  void DoDestroy() override;

  float lock_time;
  bool need_lock = false;
  float time = 0;
};

class CameraTweenCoefficient : public CameraTweenBase {
 public:
  CameraTweenCoefficient(CameraController* c, float coefficient, float tween_time, float coefficient_aspeed);
  void Init() override;
  bool Update(float dt) override;
  void DoDestroy() override;

  float tween_time, coefficient, coefficient_aspeed;
  float old_coefficient = 0;
  float time = 0;
};
