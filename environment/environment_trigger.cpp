/*
 * Keeps one list of the enabled volumes and, in step with it, the settings held by the camera
 * managers. OnEnable prepares the setting and then calls AddTrigger, and OnDisable calls
 * RemoveTrigger; both walk the cameras. The managers share the volume's setting object, so a
 * weight written to it reaches all of them.
 */
#include "environment/environment_trigger.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "environment/game_environment_mgr.h"

namespace GameEnvironment {

namespace {
std::vector<EnvironmentTrigger*>& TriggerList() {
  static std::vector<EnvironmentTrigger*> list;
  return list;
}
}  // namespace

// The collider reference and the logged flag start afresh, and the copy is not in the list until
// its own OnEnable.
EnvironmentTrigger::EnvironmentTrigger(const EnvironmentTrigger& other)
    : engine::Behaviour(other),
      fade_dist(other.fade_dist),
      env_setting(std::make_shared<EnvironmentSetting>(other.env_setting ? *other.env_setting : EnvironmentSetting())),
      sqr_fade_dist(other.sqr_fade_dist) {}

EnvironmentTrigger::~EnvironmentTrigger() {
  // Never left in the list once gone, whatever path destroyed it.
  std::erase(TriggerList(), this);
}

const std::vector<EnvironmentTrigger*>& EnvironmentTrigger::getTriggers() { return TriggerList(); }

void EnvironmentTrigger::OnEnable() {
  if (!env_setting) env_setting = std::make_shared<EnvironmentSetting>();
  m_collider = gameObject()->GetComponent<engine::Collider>();
  if (engine::Collider* c = m_collider.Get()) {
    c->SetIsTrigger(true);
    told_no_collider_ = false;  // a collider lost again later is worth a new line
  }
  // Cleared before AddTrigger, so the managers receive the setting with no influence until it is
  // weighed.
  env_setting->weight = 0;
  sqr_fade_dist = fade_dist * fade_dist;
  AddTrigger(this);
}

void EnvironmentTrigger::OnDisable() { RemoveTrigger(this); }

engine::Collider* EnvironmentTrigger::ColliderToWeigh() {
  engine::Collider* c = m_collider.Get();
  if (!c && !told_no_collider_) {
    told_no_collider_ = true;
    engine::Debug::LogError("EnvironmentTrigger \"" + gameObject()->name() +
                            "\" has no collider: the volume weighs nothing");
  }
  return c;
}

void EnvironmentTrigger::AddTrigger(EnvironmentTrigger* trigger) {
  if (!trigger) return;
  // Removing first keeps a volume that is added twice to a single entry, placed by its current
  // priority.
  RemoveTrigger(trigger);
  auto& list = TriggerList();
  const int priority = trigger->env_setting->priority;
  // The strict comparison stops at the first lower priority: adding a 3 to 5, 3, 1 puts it just
  // before the 1.
  auto it = std::find_if(list.begin(), list.end(),
                         [priority](EnvironmentTrigger* t) { return t->env_setting->priority < priority; });
  list.insert(it, trigger);
  for (engine::Camera* cam : engine::Camera::allCameras()) {
    if (auto* mgr = cam->gameObject()->GetComponent<GameEnvironmentMgr>())
      mgr->AddEnvironmentSetting(trigger->env_setting, 0, -1, 0);
  }
}

void EnvironmentTrigger::RemoveTrigger(EnvironmentTrigger* trigger) {
  if (!trigger) return;
  for (engine::Camera* cam : engine::Camera::allCameras()) {
    if (auto* mgr = cam->gameObject()->GetComponent<GameEnvironmentMgr>())
      mgr->RemoveEnvironmentSetting(trigger->env_setting, true);
  }
  std::erase(TriggerList(), trigger);
}

}  // namespace GameEnvironment
