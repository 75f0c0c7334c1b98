/*
 * Switches scene objects on or off according to the weighted settings. Each call collects one
 * wanted state for each object found, either the deciding setting's value or the object's
 * remembered default, and then applies those that differ. The collection starts empty on each
 * call, so an object returns to its default once its setting stops deciding.
 */
#include "environment/go_active_player.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "world/game_scene_mgr.h"

namespace GameEnvironment {

void GOActivePlayer::UpdateEnvironment(engine::Camera*) {
  bool found = false;
  for (const auto& set : envSettingList()) {
    if (!set->use_go_active_setting) continue;
    const bool applies = !found && set->weight > 0;
    if (applies) found = true;
    for (GOActiveSetting& s : set->go_active_setting) {
      if (!s.go && !s.go_path.empty()) {
        engine::GameObject* go = GameSceneMgr::FindGameObject(s.go_path);
        if (!go) {
          engine::Debug::LogError("场景中找不到SetActive的目标对象-->" + s.go_path);
          s.go_path.clear();
        } else {
          s.go = go;
          s.default_active = go->activeSelf();
        }
      }
      if (!s.go) continue;
      auto it = std::find_if(go_active_dict.begin(), go_active_dict.end(),
                             [&](const auto& e) { return e.first == s.go; });
      // The deciding setting replaces a default entered by an earlier setting, while later
      // settings cannot replace its value.
      if (applies) {
        if (it != go_active_dict.end()) {
          it->second = s.is_active;
        } else {
          go_active_dict.emplace_back(s.go, s.is_active);
        }
      } else if (it == go_active_dict.end()) {
        go_active_dict.emplace_back(s.go, s.default_active);
      }
    }
  }
  if (go_active_dict.empty()) return;
  // Moved out first: switching an object may run code that reaches this player again.
  auto entries = std::move(go_active_dict);
  go_active_dict.clear();
  for (const auto& [ref, active] : entries) {
    // The object may have been destroyed since it was found.
    engine::GameObject* go = ref.Get();
    if (go && go->activeSelf() != active) go->SetActive(active);
  }
}

}  // namespace GameEnvironment
