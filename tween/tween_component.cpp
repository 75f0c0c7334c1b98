/*
 * Keeps one driver component alive and forwards the engine's three update events to the tween
 * manager, each with its own update type and a scaled step. Create and DestroyInstance share the
 * reference held by Instance.
 */
#include "tween/tween_component.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "tween/tween_manager.h"
#include "tween/tween_target.h"

namespace Tweening {
namespace {

// Allocated once and not deleted, so it stays usable while other static objects are destroyed at
// exit.
TweenTarget& Instance() {
  static TweenTarget* instance = new TweenTarget;
  return *instance;
}

}  // namespace

TweenComponent* TweenComponent::Create() {
  if (auto* live = Instance().As<TweenComponent>()) return live;
  engine::GameObject* go = engine::GameObject::Create("TweenGo");
  if (!go) {
    engine::Debug::LogError("TweenComponent.Create: the driver object \"TweenGo\" could not be created");
    return nullptr;
  }
  engine::GameObject::DontDestroyOnLoad(go);
  auto* comp = go->AddComponent<TweenComponent>();
  Instance() = TweenTarget(comp);
  return comp;
}

void TweenComponent::DestroyInstance() {
  if (auto* comp = Instance().As<TweenComponent>()) {
    if (engine::GameObject* go = comp->gameObject()) engine::Object::DestroyImmediate(go);
  }
  // Cleared even when no live driver was found, so the next Create starts from an unset reference.
  Instance() = TweenTarget();
}

void TweenComponent::Update() { TweenManager::UpdateTweens(UpdateType::Normal, engine::Time::deltaTime() * time_scale_); }

void TweenComponent::LateUpdate() {
  TweenManager::UpdateTweens(UpdateType::Late, engine::Time::deltaTime() * time_scale_);
}

void TweenComponent::FixedUpdate() {
  TweenManager::UpdateTweens(UpdateType::Fixed, engine::Time::fixedDeltaTime() * time_scale_);
}

}  // namespace Tweening
