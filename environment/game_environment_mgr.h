#pragma once
// GameEnvironmentMgr: the component on a camera object that owns that camera's list of environment
// settings, blends them by priority and weight, and lets five players turn the blend into engine state.
//
//   auto* mgr = camera_go->AddComponent<GameEnvironment::GameEnvironmentMgr>();
//   auto set = std::make_shared<GameEnvironment::EnvironmentSetting>();   // or from a script table
//   set->weight = 1; set->use_fog_setting = true; ...
//   mgr->AddEnvironmentSetting(set, 1.0f, 5.0f, 1.0f);   // 1 s in, 5 s held, 1 s out, then removed
//   mgr->RemoveEnvironmentSetting("rain", false);          // by tag: starts the fade-out
//
// The list (`env_setting_list`) is ordered by priority, high first; an equal priority goes after the
// settings already there. Every setting has a fade record (`fade_setting_info_list`, in the order added).
// A timed setting rises linearly to the weight it had when added over its fade-in, holds it for `time`
// seconds, falls to 0 over its fade-out (never shorter than 0.01 s) and is removed; a negative `time`
// holds it until it is removed. A tag may be used by several settings: operations by tag reach the one
// added first. Adding the same setting object again restarts its fade.
//
// Frames: after all frame updates (LateUpdate) the fades advance by the frame's time step and each
// player's Update runs. Before its own camera (or a scene-view camera) culls, the manager weighs every
// enabled trigger volume by the camera's distance (environment_trigger.h) and runs the players, in this
// order: PostProcessPlayer, DirectLightPlayer, SkyboxPlayer, GOActivePlayer, FogPlayer.
//
// Scripts: lua_api/environment_api.cpp (tables read by environment_lua.h). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/color.h"
#include "engine/render/camera.h"
#include "environment/environment_base_player.h"
#include "environment/environment_setting.h"

struct lua_State;

namespace GameEnvironment {

class EnvironmentTrigger;

class GameEnvironmentMgr : public engine::Behaviour {
 public:
  // One record per held setting.
  struct FadeSettingInfo {
    float fade_in_time = 0;     // seconds, never negative
    float time = 0;             // hold after the fade-in; negative: until removed
    float fade_out_time = 0.01f;  // seconds, always positive
    float pass_time = 0;        // since the fade-in began
    float target_weight = 0;    // the setting's weight when it was added
    EnvironmentSettingPtr env_setting;
  };

  static constexpr int kMaxTriggerSettingPriority = 1000;

  GameEnvironmentMgr() = default;
  // A copy starts without players or settings: Awake makes them.
  GameEnvironmentMgr(const GameEnvironmentMgr& other) : engine::Behaviour(other) {}
  ~GameEnvironmentMgr() override;

  void AddEnvironmentSetting(EnvironmentSettingPtr set, float fade_in_time, float time, float fade_out_time);
  void RemoveEnvironmentSetting(const EnvironmentSettingPtr& set, bool is_immediately);
  void RemoveEnvironmentSetting(const std::string& set_tag, bool is_immediately);
  // An index into fade_setting_info_list; one outside it does nothing.
  void RemoveEnvironmentSetting(int index, bool is_immediately);
  // The setting of the first record (in the order added) with that tag, or null.
  EnvironmentSettingPtr GetEnvironmentSetting(const std::string& set_tag) const;

  // Fills `set` from the environment setting table at `idx` (environment_lua.cpp). A value of the wrong
  // kind throws (engine::lua::ScriptError) with the fields read before it already written.
  static void EnvSettingByLua(EnvironmentSetting& set, lua_State* L, int idx);

  void UpdateFadeSettingList(float delta_time);
  void UpdateTriggerSettings(const std::vector<EnvironmentTrigger*>& cur_trigger_list, engine::Camera* cam);
  void CameraOnPreCull(engine::Camera* renderer_camera);

  template <class T>
  T* GetEnvPlayer() const {
    for (const auto& p : player_list)
      if (auto* t = dynamic_cast<T*>(p.get())) return t;
    return nullptr;
  }

  engine::Camera* targetCamera() const { return m_camera.Get(); }
  // The colour multiplied into the light colour; republishes the light globals at once. Throws
  // (std::logic_error) before the players exist.
  void SetCurGlobalLightColor(const engine::Color& c);

  const std::vector<std::unique_ptr<EnvironmentBasePlayer>>& playerList() const { return player_list; }
  const std::vector<EnvironmentSettingPtr>& envSettingList() const { return env_setting_list; }
  const std::vector<FadeSettingInfo>& fadeSettingInfoList() const { return fade_setting_info_list; }
  const std::vector<float>& triggerWeightList() const { return trigger_weight_list; }

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void InsertByPriority(const EnvironmentSettingPtr& set);
  void RemoveAt(size_t index);
  void StopListening();
  template <class F>
  void RunPlayers(F&& f);

  std::vector<std::unique_ptr<EnvironmentBasePlayer>> player_list;
  std::vector<EnvironmentSettingPtr> env_setting_list;
  std::vector<FadeSettingInfo> fade_setting_info_list;
  std::vector<float> trigger_weight_list;
  engine::Ref<engine::Camera> m_camera;
  int pre_cull_token_ = -1;
  int running_players_ = 0;
  std::vector<std::unique_ptr<EnvironmentBasePlayer>> dying_players_;
};

}  // namespace GameEnvironment
