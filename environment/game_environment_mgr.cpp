/*
 * Carries a camera's environment settings through time and hands them to the players.
 * AddEnvironmentSetting puts a setting into two lists, one for its fade and one sorted by
 * priority; both share the same object, so the weight a fade writes is the weight the players
 * read. LateUpdate moves the fades on, and the pre-cull notification weighs the triggers before
 * the players write engine state. Awake must run before the players are used.
 */
#include "environment/game_environment_mgr.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "environment/direct_light_player.h"
#include "environment/environment_trigger.h"
#include "environment/fog_player.h"
#include "environment/go_active_player.h"
#include "environment/post_process_player.h"
#include "environment/skybox_player.h"

namespace GameEnvironment {

// Keeps a pointer to the manager's own list, not a copy, so a player sees each insertion and
// removal at once.
EnvironmentBasePlayer::EnvironmentBasePlayer(GameEnvironmentMgr* mgr)
    : env_mgr(mgr), env_setting_list(&mgr->envSettingList()) {}

GameEnvironmentMgr::~GameEnvironmentMgr() { StopListening(); }

void GameEnvironmentMgr::Awake() {
  m_camera = gameObject()->GetComponent<engine::Camera>();
  // The players' constructors act at once (light defaults published, the scene's fog taken, the
  // post-render notification joined), so they are made in their running order.
  player_list.push_back(std::make_unique<PostProcessPlayer>(this));
  player_list.push_back(std::make_unique<DirectLightPlayer>(this));
  player_list.push_back(std::make_unique<SkyboxPlayer>(this));
  player_list.push_back(std::make_unique<GOActivePlayer>(this));
  player_list.push_back(std::make_unique<FogPlayer>(this));
  // A handler removed while the notification runs may still be called in that pass: go through a handle.
  engine::Ref<GameEnvironmentMgr> self(this);
  pre_cull_token_ = engine::Camera::onPreCull.Add([self](engine::Camera* cam) {
    if (GameEnvironmentMgr* m = self.Get()) m->CameraOnPreCull(cam);
  });
}

void GameEnvironmentMgr::StopListening() {
  if (pre_cull_token_ >= 0) engine::Camera::onPreCull.Remove(pre_cull_token_);
  pre_cull_token_ = -1;
}

void GameEnvironmentMgr::OnDestroy() {
  // Moved out first: a player's DoDestroy must not find a half-emptied list.
  auto players = std::move(player_list);
  player_list.clear();
  // DoDestroy runs before the settings are cleared, so the players' list pointer still leads to
  // the full list.
  for (auto& p : players) p->DoDestroy();
  // Inside a player pass one of these players may be on the call stack, so they are parked until
  // RunPlayers ends instead of being freed here.
  if (running_players_ > 0) {
    for (auto& p : players) dying_players_.push_back(std::move(p));
  }
  players.clear();
  env_setting_list.clear();
  fade_setting_info_list.clear();
  StopListening();
}

void GameEnvironmentMgr::LateUpdate() {
  const float dt = engine::Time::deltaTime();
  UpdateFadeSettingList(dt);
  RunPlayers([dt](EnvironmentBasePlayer& p) { p.Update(dt); });
}

void GameEnvironmentMgr::InsertByPriority(const EnvironmentSettingPtr& set) {
  // Stops at the first strictly lower priority: 5 put into 10, 5, 1 lands between 5 and 1.
  auto it = std::find_if(env_setting_list.begin(), env_setting_list.end(),
                         [&](const EnvironmentSettingPtr& s) { return s->priority < set->priority; });
  env_setting_list.insert(it, set);
}

void GameEnvironmentMgr::RemoveAt(size_t index) {
  // The copy keeps the setting alive and findable once its record is gone. A reference to the
  // record is invalid after this call.
  EnvironmentSettingPtr set = fade_setting_info_list[index].env_setting;
  fade_setting_info_list.erase(fade_setting_info_list.begin() + long(index));
  auto it = std::find(env_setting_list.begin(), env_setting_list.end(), set);
  if (it != env_setting_list.end()) env_setting_list.erase(it);
}

void GameEnvironmentMgr::AddEnvironmentSetting(EnvironmentSettingPtr set, float fade_in_time, float time,
                                               float fade_out_time) {
  if (!set) throw std::invalid_argument("GameEnvironmentMgr AddEnvironmentSetting: no setting");
  for (size_t i = 0; i < fade_setting_info_list.size(); ++i) {
    if (fade_setting_info_list[i].env_setting == set) {
      RemoveAt(i);
      break;
    }
  }
  FadeSettingInfo info;
  info.fade_in_time = fade_in_time > 0 ? fade_in_time : 0;
  info.time = time;
  // UpdateFadeSettingList divides by this, so zero or less becomes 0.01; a smaller positive value
  // such as 0.001 stays as given.
  info.fade_out_time = fade_out_time > 0 ? fade_out_time : 0.01f;
  // Saved because the fade overwrites the setting's own weight from here on.
  info.target_weight = set->weight;
  info.pass_time = 0;
  info.env_setting = set;
  fade_setting_info_list.push_back(std::move(info));
  InsertByPriority(set);
  // A zero step gives the new setting its starting weight at once, 0 with a fade-in or the full
  // weight without one, before a camera can render with the raw value.
  UpdateFadeSettingList(0);
}

void GameEnvironmentMgr::RemoveEnvironmentSetting(const EnvironmentSettingPtr& set, bool is_immediately) {
  for (size_t i = 0; i < fade_setting_info_list.size(); ++i) {
    if (fade_setting_info_list[i].env_setting == set) {
      RemoveEnvironmentSetting(int(i), is_immediately);
      return;
    }
  }
}

void GameEnvironmentMgr::RemoveEnvironmentSetting(const std::string& set_tag, bool is_immediately) {
  for (size_t i = 0; i < fade_setting_info_list.size(); ++i) {
    if (fade_setting_info_list[i].env_setting->tag == set_tag) {
      RemoveEnvironmentSetting(int(i), is_immediately);
      return;
    }
  }
}

void GameEnvironmentMgr::RemoveEnvironmentSetting(int index, bool is_immediately) {
  if (index < 0 || size_t(index) >= fade_setting_info_list.size()) return;
  if (is_immediately) {
    RemoveAt(size_t(index));
    return;
  }
  FadeSettingInfo& info = fade_setting_info_list[size_t(index)];
  if (info.time >= 0) {
    if (info.pass_time < info.fade_in_time) {
      info.time = 0;
    } else if (info.pass_time < info.fade_in_time + info.time) {
      // Jumps to the end of the hold: fade-in 1, hold 5 and 3 seconds passed becomes 6, where the
      // fade-out starts at full weight. A fade-out already running is left alone.
      info.pass_time = info.fade_in_time + info.time;
    }
  } else {
    info.time = 0;
  }
}

EnvironmentSettingPtr GameEnvironmentMgr::GetEnvironmentSetting(const std::string& set_tag) const {
  for (const auto& info : fade_setting_info_list)
    if (info.env_setting->tag == set_tag) return info.env_setting;
  return nullptr;
}

void GameEnvironmentMgr::UpdateFadeSettingList(float delta_time) {
  // Last to first, so that a record can remove itself.
  for (size_t n = fade_setting_info_list.size(); n-- > 0;) {
    FadeSettingInfo& info = fade_setting_info_list[n];
    if (info.pass_time <= info.fade_in_time) {
      const float r = info.fade_in_time > 0 ? info.pass_time / info.fade_in_time : 1.0f;
      info.env_setting->weight = engine::Mathf::Lerp(0, info.target_weight, r);
      info.pass_time += delta_time;
    } else if (info.time >= 0) {
      // With fade-in 1, hold 5 and fade-out 2, 7 seconds give x = (7 - 1 - 5) / 2 = 0.5, half the
      // target weight. Up to 6 seconds the max keeps x at 0, which is the hold.
      const float x = std::max(0.0f, info.pass_time - info.fade_in_time - info.time) / info.fade_out_time;
      info.env_setting->weight = engine::Mathf::Lerp(info.target_weight, 0, x);
      if (x >= 1) {
        // This ends the record's life, so the time is advanced only in the other branch.
        RemoveAt(n);
      } else {
        info.pass_time += delta_time;
      }
    }
  }
}

void GameEnvironmentMgr::UpdateTriggerSettings(const std::vector<EnvironmentTrigger*>& cur_trigger_list,
                                               engine::Camera* cam) {
  trigger_weight_list.clear();
  const engine::Vector3 p = cam->transform()->position();
  for (EnvironmentTrigger* trigger : cur_trigger_list) {
    float weight = 0;
    if (engine::Collider* collider = trigger->ColliderToWeigh()) {
      const float d2 = (collider->ClosestPoint(p) - p).sqrMagnitude();
      const float s = trigger->worldSqrFadeDist();
      // The falloff works on squares: with s = 4 a camera 1 unit away gets (4 - 1) / 4 = 0.75.
      // With s = 0 only a closest point equal to the camera's position counts, and nothing is
      // divided by zero.
      if (d2 <= s) weight = s > 0 ? (s - d2) / s : 1.0f;
    }
    trigger_weight_list.push_back(weight);
    trigger->envSetting()->weight = weight;
  }
  for (size_t i = 0; i < trigger_weight_list.size() && i < cur_trigger_list.size(); ++i)
    cur_trigger_list[i]->envSetting()->weight = trigger_weight_list[i];
}

void GameEnvironmentMgr::CameraOnPreCull(engine::Camera* renderer_camera) {
  if (!renderer_camera) return;
  if (renderer_camera != m_camera.Get() && renderer_camera->cameraType() != engine::CameraType::SceneView) return;
  UpdateTriggerSettings(EnvironmentTrigger::getTriggers(), renderer_camera);
  RunPlayers([renderer_camera](EnvironmentBasePlayer& p) { p.UpdateEnvironment(renderer_camera); });
}

template <class F>
void GameEnvironmentMgr::RunPlayers(F&& f) {
  // A player's engine calls (an object switched on or off) may destroy this manager: the players then
  // outlive the pass and go once it is over.
  ++running_players_;
  // The size is read again each round because OnDestroy may empty the list mid-pass, which ends
  // the loop.
  for (size_t i = 0; i < player_list.size(); ++i) f(*player_list[i]);
  // Passes can nest, so only the outermost one frees the parked players.
  if (--running_players_ == 0) dying_players_.clear();
}

void GameEnvironmentMgr::SetCurGlobalLightColor(const engine::Color& c) {
  DirectLightPlayer* p = GetEnvPlayer<DirectLightPlayer>();
  if (!p) throw std::logic_error("GameEnvironmentMgr curGlobalLightColor: the manager has no direct-light player");
  p->SetGlobalEnvColor(c);
}

}  // namespace GameEnvironment
