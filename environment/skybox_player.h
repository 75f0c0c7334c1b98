#pragma once
// Skyboxes blended by weight. EnvironmentSkybox is a skybox object placed in the scene: while enabled it
// is registered under its `skybox_name` (empty: "skybox" followed by its object's instance id) with the
// renderers (render queue 2550 to 2650, of the object and its active children) and lens flares it shows.
// SkyboxPlayer gives each named skybox the weight its settings add up to (each setting's part capped to
// what remains of 1, while the whole weight is taken from what remains) and a band of render queues: the
// first one named gets the band just below 2650, the next the band below that. A skybox without weight is
// hidden; its materials keep their last alpha and queue. Each material gets "_SkyboxAlpha".
//
// Errors (engine log): "场景中不存在天空盒名字-->" + name for a name no skybox carries (every step; it
// takes no weight), "skybox renderer queue is too many" when the bands go below 2550 (applied anyway).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "environment/environment_base_player.h"

struct lua_State;

namespace GameEnvironment {

class EnvironmentSkybox : public engine::Behaviour {
 public:
  struct MatInfo {
    std::shared_ptr<engine::Material> mat;
    int queue_index = 0;  // rank of the material's queue among the skybox's distinct queues
  };

  std::string skybox_name;
  bool is_follow_move = true;

  EnvironmentSkybox() = default;
  // A copy collects its own renderers when it is enabled.
  EnvironmentSkybox(const EnvironmentSkybox& other)
      : engine::Behaviour(other), skybox_name(other.skybox_name), is_follow_move(other.is_follow_move) {}
  ~EnvironmentSkybox() override;

  static const std::vector<EnvironmentSkybox*>& envSkyboxList();
  static void AddEnvSkybox(EnvironmentSkybox* skybox);
  static void RemoveEnvSkybox(EnvironmentSkybox* skybox);

  const std::string& skyboxName() const { return skybox_name; }
  int queueCount() const { return queue_count; }
  const std::vector<MatInfo>& matInfoList() const { return mat_info_list; }
  const std::vector<engine::Ref<engine::Renderer>>& rendererCmpList() const { return renderer_cmp_list; }
  const std::vector<engine::Ref<engine::LensFlare>>& lensFlareList() const { return lens_flare_list; }

  void CollectComponents();
  void CollectMaterials();
  void SetMaterialBlend(float alpha, int start_queue);
  void SetVisable(bool is_visable);
  void SetWorldPosition(const engine::Vector3& world_pos);

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<engine::Ref<engine::LensFlare>> lens_flare_list;
  std::vector<engine::Ref<engine::Renderer>> renderer_cmp_list;
  std::vector<MatInfo> mat_info_list;
  int queue_count = 0;
};

class SkyboxPlayer : public EnvironmentBasePlayer {
 public:
  static constexpr int kTopQueue = 2650;
  static constexpr int kBottomQueue = 2550;

  struct SkyboxInfo {
    float weight = 0;
    int queue = 0;  // first queue of the band
  };

  using EnvironmentBasePlayer::EnvironmentBasePlayer;
  void UpdateEnvironment(engine::Camera* renderer_camera) override;

  // Reads a "SkyboxSetting" sub-table (environment_lua.cpp).
  static void SettingByLua(lua_State* L, int idx, SkyboxSetting& setting);

 private:
  std::map<std::string, SkyboxInfo> skybox_info_dict;
};

}  // namespace GameEnvironment
