#pragma once
// GOActivePlayer: scene objects switched on or off by the strongest setting that names them. The first
// setting in list order with object switches and a positive weight decides for the objects it names;
// every other object named by any setting goes back to its own state as it was when first found. An
// object is found once from its path (GameSceneMgr::FindGameObject); a path that finds nothing logs
// "场景中找不到SetActive的目标对象-->" + path and is dropped for good.
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "environment/environment_base_player.h"

namespace GameEnvironment {

class GOActivePlayer : public EnvironmentBasePlayer {
 public:
  using EnvironmentBasePlayer::EnvironmentBasePlayer;
  void UpdateEnvironment(engine::Camera* renderer_camera) override;

 private:
  // Insertion-ordered: objects are switched in the order the settings name them.
  std::vector<std::pair<engine::Ref<engine::GameObject>, bool>> go_active_dict;
};

}  // namespace GameEnvironment
