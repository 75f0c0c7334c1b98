#pragma once
// Chunk streaming: an area's content as a separate scene, loaded additively while something holds a
// reference and unloaded by the next unload pass once nothing does.
//
// KAREA_Chunk sits next to a KAREA_Area. The first reference starts the scene load (activation held:
// chunks activate one at a time, in the order their loads started, each once its progress reaches 0.9);
// the physics step (FixedUpdate) advances the state: Unloaded 0, Loading 1, Loaded 2, Unloading 3,
// Active 4. Once loaded the chunk finds the content's root (a KAREA_ChunkRef marker or an active object
// named chunk_root_name_), stitches the area's terrain to its neighbours and drops its display proxy.
// A count that reaches 0 only marks an unload pass (TriggerUnloadChunk), which the region loader runs
// when a change took a new reference; unused assets are then freed at the end of the frame, one request
// at a time.
//
// Beyond the plain state machine:
//   - a chunk disabled while its scene loads leaves the activation queue at once, lets the load finish
//     and unloads the scene when it does;
//   - a finished load gives up the activation marker and its queue place in any state, so a chunk whose
//     root never appears blocks nobody;
//   - a scheduled unload of unused assets is carried out at once when its chunk is disabled first;
//   - a recentred root (moved under the chunk) is destroyed with the unload of its scene;
//   - a load the engine refuses (unknown scene, logged) never enters the activation queue.
//
// KAREA_RegionLoader turns its member's IntersectChanged into references: one per directly intersected
// area with a chunk and one per intersected region for each area it names. KAREA_ChunkRef marks a root
// in an exported scene. KAREA_LightmapRef re-applies recorded lightmaps on its first frame.
// Main thread only; none of these is exposed to the scripts.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/async_operation.h"
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/math/vector4.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "world/karea_area.h"

namespace KAREA {

engine::Terrain* FindTerrainUnder(engine::Transform* t);

class KAREA_Chunk : public engine::Behaviour {
 public:
  enum class _LoadState { Unloaded = 0, Loading = 1, Loaded = 2, Unloading = 3, Active = 4 };
  using LoadStateCallback = std::function<void(KAREA_Chunk* chunk, bool loaded)>;

  KAREA_Chunk() = default;
  KAREA_Chunk(const KAREA_Chunk& other);

  void AddReference();
  void RemoveReference();
  static void TriggerUnloadChunk();
  float LoadProgress() const;
  bool IsLoaded() const { return _load_state_ == _LoadState::Active; }
  bool IsUnloaded() const { return _load_state_ == _LoadState::Unloaded; }
  engine::Terrain* GetChunkTerrain() const;
  bool TryToSetSceneActive();

  static const std::vector<KAREA_Chunk*>& AllChunks();
  static KAREA_Chunk* ActivatingChunk();
  static const std::list<KAREA_Chunk*>& ActivateQueue();
  static bool HasUnloadChunk();
  static bool RequestDeferredUnload();
  KAREA_Area* MyArea() const { return _my_area_; }
  int RefCount() const { return _ref_count_; }
  _LoadState LoadState() const { return _load_state_; }
  engine::GameObject* ChunkRoot() const { return _chunk_root_.Get(); }
  engine::GameObject* DisplayProxy() const { return _display_proxy_.Get(); }
  const std::shared_ptr<engine::AsyncOperation>& LoadOperation() const { return _async_load_op_; }

  engine::Event<KAREA_Chunk*, bool>& LoadStateChange() { return load_state_change_; }
  engine::Event<KAREA_Chunk*, bool>& ReferenceChange() { return reference_change_; }

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void OnApplicationQuit() override { _is_quitting_ = true; }

  std::string scene_path_;
  std::string chunk_root_name_;
  std::shared_ptr<engine::GameObject> display_proxy_prefab_;
  bool must_recenter_ = false;
  bool is_custom_scene_ = false;

 private:
  void _Load();
  void _Unload();
  void _TrySceneActivation();
  void _FindChunkRoot();
  void _SetupChunk();
  void _DestroyChunk(bool create_proxy, bool from_disable);
  void _UnloadResources();
  void _CreateDisplayProxy();
  void _ReleaseLoadOp();
  engine::Routine _DeferredUnload();

  std::shared_ptr<engine::AsyncOperation> _async_load_op_;
  _LoadState _load_state_ = _LoadState::Unloaded;
  int _ref_count_ = 0;
  engine::Ref<engine::GameObject> _chunk_root_;
  KAREA_Area* _my_area_ = nullptr;
  engine::Ref<engine::GameObject> _display_proxy_;
  bool _is_quitting_ = false;
  bool owns_deferred_unload_ = false;
  engine::Coroutine deferred_routine_;
  engine::Event<KAREA_Chunk*, bool> load_state_change_, reference_change_;
};

class KAREA_ChunkRef : public engine::Behaviour {
 public:
  static KAREA_ChunkRef* FindChunkRef(const std::string& chunk_name);
  static const std::vector<KAREA_ChunkRef*>& AllChunkRefs();
  void OnEnable() override;
  void OnDisable() override;

  engine::Ref<engine::Transform> area_root_;
};

class KAREA_RegionLoader : public engine::Behaviour {
 public:
  KAREA_RegionLoader() = default;
  KAREA_RegionLoader(const KAREA_RegionLoader& other);

  void _MemberIntersectChanged(const std::vector<KAREA_Area*>* enter_areas, const std::vector<KAREA_Area*>* left_areas,
                               const std::vector<AreaRegion*>* enter_regions,
                               const std::vector<AreaRegion*>* left_regions);
  void OnEnable() override;
  void OnDisable() override;

  KAREA_DynamicMember* _my_member_ = nullptr;
  std::vector<KAREA_Area*> _cur_areas_list_;
  std::vector<AreaRegion*> _cur_regions_list_;
  std::vector<KAREA_Area*> _real_load_area_list_;

 private:
  int listener_ = 0;
};

class KAREA_LightmapRef : public engine::Behaviour {
 public:
  struct LightmapInfo {
    engine::Ref<engine::Renderer> renderer_;
    engine::Ref<engine::Terrain> terrain_;
    engine::Vector4 lightmap_scale_offset_{0, 0, 0, 0};
    int lightmap_index_ = -1;
  };
  void AddLightmapInfo(engine::Renderer* renderer);
  void AddLightmapInfo(engine::Terrain* terrain);
  const std::vector<LightmapInfo>& LightmapInfoList() const { return _lightmapinfo_list_; }
  void Start() override;
  // A copy re-applies to the copied renderers and terrains.
  void OnCloned(const engine::CloneMap& map) override {
    for (LightmapInfo& i : _lightmapinfo_list_) {
      i.renderer_ = map.Remap(i.renderer_);
      i.terrain_ = map.Remap(i.terrain_);
    }
  }

  std::vector<LightmapInfo> _lightmapinfo_list_;
};

}  // namespace KAREA
