#pragma once
// EnvironmentBasePlayer: one aspect of a camera's environment (post-processing, direct light, skybox,
// object switches, fog). A player reads its manager's shared setting list (priority order, high first,
// each setting with its current weight) in the manager's pre-cull step and turns it into engine state
// for the camera about to cull. The manager creates its five players and destroys them with itself.
#include <memory>
#include <vector>

#include "engine/render/camera.h"
#include "environment/environment_setting.h"

namespace GameEnvironment {

class GameEnvironmentMgr;

class EnvironmentBasePlayer {
 public:
  explicit EnvironmentBasePlayer(GameEnvironmentMgr* mgr);
  virtual ~EnvironmentBasePlayer() = default;
  EnvironmentBasePlayer(const EnvironmentBasePlayer&) = delete;
  EnvironmentBasePlayer& operator=(const EnvironmentBasePlayer&) = delete;

  GameEnvironmentMgr* envMgr() const { return env_mgr; }
  const std::vector<EnvironmentSettingPtr>& envSettingList() const { return *env_setting_list; }

  // Each frame after all frame updates.
  virtual void Update(float delta_time) { (void)delta_time; }
  // Blends the list for the camera that is about to cull.
  virtual void UpdateEnvironment(engine::Camera* renderer_camera) = 0;
  // When the manager is destroyed.
  virtual void DoDestroy() {}

 protected:
  GameEnvironmentMgr* env_mgr;
  const std::vector<EnvironmentSettingPtr>* env_setting_list;
};

}  // namespace GameEnvironment
