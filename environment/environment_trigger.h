#pragma once
// EnvironmentTrigger: a volume in the scene (a collider on the same object) that carries one environment
// setting, weighted before every cull by the culling camera's distance to the collider: 1 inside or on
// it, falling linearly in squared distance to 0 at `fade_dist` from its surface (with `fade_dist` 0:
// 1 on the collider, 0 outside).
//
// Enabling a volume marks its collider as a trigger, zeroes its setting's weight and adds the setting
// (fade-in 0, held until removed) to the manager of every enabled camera that has one; disabling it
// removes the setting from those managers at once. A manager made later, or on a camera disabled at that
// moment, gets the setting only when the volume is enabled again. `getTriggers` lists the enabled
// volumes by their setting's priority, high first, a new one after those of equal priority.
//
// A volume without a collider when it was enabled, or whose collider was destroyed since, weighs 0 at
// any distance; it logs an error the first time a camera weighs it so.
//
// Designer values: `fade_dist` (1) and `env_setting` (with its object switches). Main thread only.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/physics/collider.h"
#include "environment/environment_setting.h"

namespace GameEnvironment {

class EnvironmentTrigger : public engine::Behaviour {
 public:
  float fade_dist = 1;
  EnvironmentSettingPtr env_setting = std::make_shared<EnvironmentSetting>();

  EnvironmentTrigger() = default;
  // A copy carries its own copy of the setting.
  EnvironmentTrigger(const EnvironmentTrigger& other);
  ~EnvironmentTrigger() override;

  static const std::vector<EnvironmentTrigger*>& getTriggers();
  static void AddTrigger(EnvironmentTrigger* trigger);
  static void RemoveTrigger(EnvironmentTrigger* trigger);

  engine::Collider* mCollider() const { return m_collider.Get(); }
  // The collider to weigh the volume by; without one, null, and the error is logged once.
  engine::Collider* ColliderToWeigh();
  float worldSqrFadeDist() const { return sqr_fade_dist; }
  const EnvironmentSettingPtr& envSetting() const { return env_setting; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Ref<engine::Collider> m_collider;
  float sqr_fade_dist = 1;
  bool told_no_collider_ = false;
};

}  // namespace GameEnvironment
