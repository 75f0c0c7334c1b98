// GameCharacterController: walks a character over the ground with the on-screen joystick, relative to the
// main camera, without the scripts. Designers place it on the character; its direct child "model" carries
// the animator that switches between the states "idle" and "walk".
//
//   {"type": "GameCharacterController", "fields": {"move_speed_": 3}}
//
// While enabled it listens to UIJoystick's static start, move and end events (other listeners keep theirs)
// and the mask of the layer "Land". A joystick direction (x, y) becomes the main camera's direction of
// (x, 0, y) with its height dropped, normalised; the character faces it and moves move_speed_ units per
// second of scaled time (tenfold after the on-screen button "加速", back on the next press), held on the
// ground by a ray from 100 units above straight down 300 units against "Land" (no hit keeps the height).
// The first direction cross-fades the animator to "walk" (0.15 of the state's length), the end of the
// joystick and the start to "idle"; repeated directions do not restart the fade. Without the animator the
// character stays idle: it does not move. Without a main camera a direction is ignored. A direction that
// is not finite is refused (the animation setters' warning); the scripts' move_speed_, _speed_multi_ and
// move_dir_ take finite numbers only (else a script error), and a step too large for a float moves nothing.
//
// CharacterControllerManualWrap::MoveOffset is the scripts' one-call move of an engine character
// controller: a collide-and-slide move by the offset, giving the controller object's position after it.
// Main thread only.
#pragma once

#include "engine/animation/animator.h"
#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/physics/character_controller.h"

class GameCharacterController : public engine::Behaviour {
 public:
  enum class EMoveType : int { EMT_Idle = 0, EMT_MoveByDir = 1 };

  GameCharacterController() = default;
  // A copy keeps the speed; its subscriptions and animator are its own.
  GameCharacterController(const GameCharacterController& other)
      : engine::Behaviour(other), move_speed_(other.move_speed_) {}

  float move_speed_ = 3;
  engine::Ref<engine::Animator> player_animator_;
  EMoveType move_type_ = EMoveType::EMT_Idle;
  engine::Vector3 move_dir_;
  int keep_down_laymask_ = 0;
  float _speed_multi_ = 1;

  void OnJoystickMoveStart(engine::Vector2 dir) { OnJoystickMove(dir); }
  void OnJoystickMove(engine::Vector2 dir);
  void OnJoystickMoveEnd(engine::Vector2 dir);
  void MoveByDir(engine::Vector3 dir);
  void MoveStop();
  void KeepOnGround(engine::Vector3 pos);

  void OnEnable() override;
  void Start() override { MoveStop(); }
  void Update() override;
  void OnDisable() override;
  void OnGUI() override;

 private:
  int start_token_ = 0, move_token_ = 0, end_token_ = 0;
};

class CharacterControllerManualWrap {
 public:
  static engine::Vector3 MoveOffset(engine::CharacterController& cc, const engine::Vector3& offset);
};
