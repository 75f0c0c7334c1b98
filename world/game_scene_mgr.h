// GameSceneMgr: the component a game scene carries once. It instances the scene's objects from its two
// authored lists, switches the levels of its multi-level objects around a check point in front of the
// main camera, batches what may be batched, and offers the main camera and a path lookup to everyone.
//
//   Scene data (a "GameSceneMgr" component's fields, see world/scene_registration.cpp):
//     prefab_infos:    [{"id": 0, "path": "Sample/Prefabs/Crate"}, ...]   the object templates, by asset path
//     m_lod_info_list: [{"path": "ArenaRoot", "is_active": true, "position": [0, 0, 0], "rotation": [0, 0, 0],
//                        "scale": [1, 1, 1], "override_scale": false, "max_radius": 1, "bounds_center_pos": [..],
//                        "is_has_lod": false, "render_infos": [{"path": "", "lightmapIndex": 0,
//                        "lightmapScaleOffset": [1, 1, 0, 0], "static_batch": true}],
//                        "instance_list": [{"prefab_id": 0, "name": "Crate", "screen_height_ratio": 0.1,
//                        "lod_level": 0}]}, ...]                            one per scene object
//   Scripts: GameSceneMgr.instance:DoInitByLua() once the main camera exists; each created object
//   arrives as event 902 (ET_SceneGoLoadedOk) with the object as its one parameter.
//
// When it wakes it becomes `instance` and loads every object without levels through the asset pipeline
// (GameResourceMgr::LoadAssetAsync; each template loads once and holds one reference, given back when the
// manager is destroyed, also for loads that finish after that). Objects with levels are created by level
// switches only. DoInitByLua makes the native level-of-detail object (LODTool::MapLodMgr) with one entry
// per level: the object's bounds centre and the switch distance max_radius / screen_height_ratio /
// (tan 30 degrees / lodBias). Each frame: a changed lodBias resends the entries; the check point is
// camera position + forward * 2.5 / (tan(fov / 2) / lodBias), and a native update runs when it moved more
// than 10, or more than 0.1 with 0.5 s of unscaled time since the last one. The reports give each object
// its wanted level (removes: the largest removed level + 1; adds then lower it to the smallest added one);
// a change fades the new level in and the previous one out (world/lod_fade.h: the dither fade that units/
// installs, instant without it; 0 s while enableFade is off; lodFadeTime when a level shows or hides
// alone, lodSimplifyFadeTime when one replaces another). With enableFade on (and batching allowed on the
// device) renderer objects marked static_batch are batched once 100 are waiting, sorted by the name of
// their shared material (the finest level of a multi-level object never is).
//
// Failures: a parent path that finds nothing logs "Can not find:<path>" and that instance is never
// created; a template that does not load logs its path and creates nothing. Both still count in
// loadokCount, so loadokCount reaches loadTotalCount once every request has been answered. Without a
// main camera the level update waits and asks again each frame. A template load serves the manager that
// asked for it while that manager lives, whichever manager `instance` names.
//
// Main thread only.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/camera.h"
#include "world/map_lod_mgr.h"

class GameSceneMgr : public engine::Behaviour {
 public:
  struct InstanceInfo {
    int prefab_id = 0;
    int lod_info_id = 0;
    std::string name;
    float screen_height_ratio = 0;
    int lod_level = 0;
    // run time
    bool is_loading = false;
    engine::Ref<engine::GameObject> go;
  };
  struct RendererInfo {
    std::string path;
    int lightmapIndex = -1;
    engine::Vector4 lightmapScaleOffset{1, 1, 0, 0};
    bool static_batch = false;
  };
  struct LODLevelInfo {
    std::string path;
    bool is_active = true;
    engine::Vector3 position;
    engine::Quaternion rotation = engine::Quaternion::identity;
    engine::Vector3 scale{1, 1, 1};
    bool override_scale = false;
    float max_radius = 0;
    engine::Vector3 bounds_center_pos;
    bool is_has_lod = false;
    std::vector<RendererInfo> render_infos;
    std::vector<InstanceInfo> instance_list;
    // run time
    int cur_use_ins_level = -1;
    int last_use_ins_level = -1;
  };
  struct PrefabInfo {
    int id = 0;
    std::string path;
    // run time
    bool is_loading = false;
    std::shared_ptr<engine::GameObject> go;
    std::vector<InstanceInfo*> reference_list;
  };

  static constexpr int kMinBatchCount = 100;
  static constexpr float kLODMinRadius = 0.001f;
  static constexpr float kLODUpdateTimer = 0.5f;
  static constexpr float kLODMinCheckDist = 0.1f;
  static constexpr float kLODMaxCheckDist = 10.0f;
  static constexpr float kLODPosOffsetRate = 5.0f;

  GameSceneMgr() = default;
  // A copy takes the authored lists only; it starts as a fresh manager.
  GameSceneMgr(const GameSceneMgr& other);
  ~GameSceneMgr() override;

  static GameSceneMgr* instance();
  static void SetInstance(GameSceneMgr* mgr);
  static float lodFadeTime() { return m_lod_fade_time; }
  static void SetLodFadeTime(float t) { m_lod_fade_time = t; }
  static float lodSimplifyFadeTime() { return m_lod_simplify_fade_time; }
  static void SetLodSimplifyFadeTime(float t) { m_lod_simplify_fade_time = t; }
  // The camera of the active object tagged "MainCamera", looked up again once the kept one is gone.
  static engine::Camera* mainCamera();
  // "Root/Child/Grandchild" in the active scene (see the class comment of FindGameObject in the .cpp).
  static engine::GameObject* FindGameObject(const std::string& path);

  // Starts the level switching; only the first call does anything.
  void DoInitByLua();
  bool enableFade() const { return m_enable_fade; }
  void SetEnableFade(bool v) { m_enable_fade = v; }
  unsigned loadTotalCount() const { return m_load_total_count; }
  unsigned loadokCount() const { return m_loadok_count; }

  // Read-outs for tests and tools.
  bool enableBatch() const { return enable_batch; }
  size_t lodEntryCount() const { return m_lod_ins_list.size(); }
  const std::vector<LODLevelInfo>& lodInfos() const { return m_lod_info_list; }
  const engine::Vector3& lodCheckPos() const { return m_lod_check_pos; }
  size_t waitingForBatch() const { return wait_for_batch.size(); }
  // The objects of the last batch combined, in the order they were given to the engine.
  const std::vector<engine::Ref<engine::GameObject>>& lastBatch() const { return last_batch_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Authored lists (the registration's field readers fill them).
  std::vector<PrefabInfo> prefab_infos;
  std::vector<LODLevelInfo> m_lod_info_list;

 private:
  struct LodEntry {
    int info_index;
    InstanceInfo* ins;
  };

  void LoadInstance(InstanceInfo& ins);
  void LoadPrefab(int prefab_index);
  void OnPrefabLoadOK(int prefab_index, const std::shared_ptr<engine::Object>& obj);
  void OnInstanceLoadOK(InstanceInfo& ins);
  bool IsBatchCandidate(const InstanceInfo& ins) const;
  void RecalcLodBounds();
  void CheckLODBiasChange();
  void UpdateLOD();
  void OnLodIn(int index);
  void OnLodOut(int index);
  // The wanted level of object info_index in this update, `first` when it had none yet.
  int& WantedLevel(int info_index, int first);
  void CheckLODInstanceDitherFade(LODLevelInfo& info);
  void CheckBatch();

  static inline GameSceneMgr* instance_ = nullptr;
  static inline float m_lod_fade_time = 0.7f;
  static inline float m_lod_simplify_fade_time = 0.5f;
  static inline engine::Ref<engine::Camera> m_main_camera;

  bool enable_batch = true;
  std::vector<engine::Ref<engine::GameObject>> wait_for_batch;  // a set: each object once
  std::vector<engine::Ref<engine::GameObject>> last_batch_;
  std::vector<LodEntry> m_lod_ins_list;
  std::unique_ptr<LODTool::MapLodMgr> m_map_lod_mgr;
  // The level each object wants from the reports of the current native update (kNoWantedLevel: none
  // reported), and the objects that have one, in report order.
  static constexpr int kNoWantedLevel = std::numeric_limits<int>::min();
  std::vector<int> m_lod_use_level_dict;
  std::vector<int> m_lod_wanted_objects;
  engine::Ref<engine::Camera> m_camera;
  engine::Vector3 m_lod_check_pos;
  float m_lod_check_timer = 0;
  float m_lod_bias = -1;
  unsigned m_load_total_count = 0;
  unsigned m_loadok_count = 0;
  bool m_is_init_by_lua = false;
  bool m_enable_fade = false;
};
