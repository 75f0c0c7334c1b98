/*
 * Raises an event when the main camera crosses into or out of a local-space box of water, using
 * `is_active` to detect the change, and gives a water edge its starting curve.
 */
#include "world/game_water.h"

#include <string>

#include "engine/core/transform.h"
#include "host/game_event_mgr.h"
#include "world/game_scene_mgr.h"

void GameWater::OnValidate() {
  // Half the height down puts the top face at local y 0: a height of 3 gives a centre at y -1.5.
  bounds_ = engine::Bounds(engine::Vector3(0, -size_.y * 0.5f, 0), size_);
}

void GameWater::Update() {
  engine::Camera* camera = GameSceneMgr::mainCamera();
  if (!camera) return;
  const engine::Vector3 local = transform()->InverseTransformPoint(camera->transform()->position());
  const bool inside = bounds_.SqrDistance(local) <= kInsideSqrDistance;
  if (inside == is_active) return;
  is_active = inside;
  std::vector<GameEventValue> params{std::string("Water"), EventObject(this)};
  if (inside) {
    params.emplace_back(color);
    params.emplace_back(start_dist);
    params.emplace_back(end_dist);
  }
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_Trigger, {}, std::move(params));
}

void GameWaterEdge::Reset() {
  curve_ = BezierCurve();
  curve_.AddNode(0);
  curve_.AddNode(1);
}
