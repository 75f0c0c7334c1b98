/*
 * Turns joystick events into walking along the ground. Start and move events pass through
 * OnJoystickMove to MoveByDir, which stores a unit direction and switches move_type_; Update then
 * does the moving each frame while that state lasts. MoveStop ends the walk and also sets the
 * state on enabling and at the start. Both Update and MoveStop place the character through
 * KeepOnGround.
 */
#include "units/game_character_controller.h"

#include <cmath>

#include "engine/animation/playable_graph.h"

#include "engine/core/game_object.h"
#include "engine/core/physics.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gui/immediate_gui.h"
#include "engine/math/quaternion.h"
#include "engine/physics/layer_mask.h"
#include "ui/ui_joystick.h"
#include "world/game_scene_mgr.h"

using engine::Vector2;
using engine::Vector3;

void GameCharacterController::OnEnable() {
  engine::Transform* model = transform()->Find("model");
  player_animator_ = model && model->parent() == transform() ? model->GetComponent<engine::Animator>() : nullptr;
  start_token_ = UIJoystick::OnJoystickStart.Add([this](Vector2 d) { OnJoystickMoveStart(d); });
  move_token_ = UIJoystick::OnJoystickMove.Add([this](Vector2 d) { OnJoystickMove(d); });
  end_token_ = UIJoystick::OnJoystickEnd.Add([this](Vector2 d) { OnJoystickMoveEnd(d); });
  // Must be set before MoveStop, whose ground ray already uses the mask.
  keep_down_laymask_ = engine::LayerMask::GetMask({"Land"});
  MoveStop();
}

// The walking state is not reset here; MoveStop does that on the next enabling.
void GameCharacterController::OnDisable() {
  player_animator_ = nullptr;
  UIJoystick::OnJoystickStart.Remove(start_token_);
  UIJoystick::OnJoystickMove.Remove(move_token_);
  UIJoystick::OnJoystickEnd.Remove(end_token_);
  start_token_ = move_token_ = end_token_ = 0;
}

void GameCharacterController::OnJoystickMove(Vector2 dir) {
  engine::Camera* camera = GameSceneMgr::mainCamera();
  if (!camera || !camera->transform()) return;
  // With the camera pitched 60 degrees down, a forward push gives about (0, -0.87, 0.5); without
  // its height it is (0, 0, 0.5), which MoveByDir normalises to (0, 0, 1), so the pitch does not
  // slow the walk.
  const Vector3 world = camera->transform()->TransformDirection(Vector3(dir.x, 0, dir.y));
  MoveByDir(Vector3(world.x, 0, world.z));
}

void GameCharacterController::OnJoystickMoveEnd(Vector2) { MoveStop(); }

void GameCharacterController::MoveByDir(Vector3 dir) {
  if (!engine::FiniteOrRefused(dir.x, "GameCharacterController.MoveByDir", "direction") ||
      !engine::FiniteOrRefused(dir.y, "GameCharacterController.MoveByDir", "direction") ||
      !engine::FiniteOrRefused(dir.z, "GameCharacterController.MoveByDir", "direction"))
    return;
  // Updated on every call, so the character can turn while walking without a new fade.
  move_dir_ = dir.normalized();
  engine::Animator* a = player_animator_.Get();
  if (a && move_type_ != EMoveType::EMT_MoveByDir) {
    a->CrossFade("walk", 0.15f);
    move_type_ = EMoveType::EMT_MoveByDir;
  }
}

void GameCharacterController::MoveStop() {
  move_type_ = EMoveType::EMT_Idle;
  KeepOnGround(transform()->position());
  if (engine::Animator* a = player_animator_.Get()) a->CrossFade("idle", 0.15f);
}

// Starting 100 above, the ray reaches 200 below pos: from height 10 it runs from 110 to -190. x
// and z are applied even without a hit.
void GameCharacterController::KeepOnGround(Vector3 pos) {
  engine::RaycastHit hit;
  float y = pos.y;
  if (engine::Physics::Raycast(Vector3(pos.x, pos.y + 100, pos.z), Vector3(0, -1, 0), &hit, 300, keep_down_laymask_))
    y = hit.point.y;
  transform()->SetPosition(Vector3(pos.x, y, pos.z));
}

void GameCharacterController::Update() {
  if (move_type_ != EMoveType::EMT_MoveByDir) return;
  engine::Transform* t = transform();
  const Vector3 to = t->position() + move_dir_ * (move_speed_ * engine::Time::deltaTime() * _speed_multi_);
  // A speed too large for a float step would leave the character nowhere.
  if (!std::isfinite(to.x) || !std::isfinite(to.y) || !std::isfinite(to.z)) return;
  t->SetRotation(engine::Quaternion::LookRotation(move_dir_, Vector3::up));
  KeepOnGround(to);
}

void GameCharacterController::OnGUI() {
  using engine::ImmediateGui;
  const float w = float(engine::Screen::width()), h = float(engine::Screen::height());
  ImmediateGui::BeginArea(engine::Rect(0.95f * w, 0.95f * h, 0.2f * w, h));
  ImmediateGui::BeginVertical();
  // A multiplier above 1 goes back to 1, any other becomes 10. The area begins at 95% of the
  // screen, so the 5% button fills the corner.
  if (ImmediateGui::Button("加速", 0.05f * w, 0.05f * h)) _speed_multi_ = _speed_multi_ > 1 ? 1.0f : 10.0f;
  ImmediateGui::EndVertical();
  ImmediateGui::EndArea();
}

Vector3 CharacterControllerManualWrap::MoveOffset(engine::CharacterController& cc, const Vector3& offset) {
  cc.Move(offset);
  return cc.transform()->position();
}
