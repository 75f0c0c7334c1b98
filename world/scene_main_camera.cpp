/*
 * Looks up the tagged object and passes a missing one on as null.
 */
#include "world/scene_main_camera.h"

#include "engine/core/game_object.h"

engine::Camera* SceneMainCamera() {
  engine::GameObject* go = engine::GameObject::FindWithTag("MainCamera");
  return go ? go->GetComponent<engine::Camera>() : nullptr;
}
