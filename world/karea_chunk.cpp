/*
 * Streams scene content by reference count. Area and region changes reported by a member become
 * references on chunks; the first reference starts an additive load, and FixedUpdate carries it
 * through activation, root search and setup. Dropping the last reference only sets a shared flag,
 * which a later pass over the registered chunks turns into destroyed roots, scene unloads and a
 * sweep of unused assets. Loads share one queue and one activation slot, so a load has to give
 * both back before the next chunk can activate. Marker and lightmap components supply the roots
 * and restore recorded lightmap settings.
 */
#include "world/karea_chunk.h"

#include <algorithm>

#include "engine/content/resources.h"
#include "engine/core/debug.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "world/karea_lists.h"

namespace KAREA {

using engine::GameObject;
using engine::SceneManager;
using engine::Vector3;

namespace {

using lists::Holds;
using lists::RemoveFirst;

// State shared by all chunks. The queue keeps loads in the order they started, and activating
// names the one chunk whose scene may activate now. The pointers are not owned: OnEnable registers
// a chunk and OnDisable takes it out.
struct ChunkStatics {
  std::vector<KAREA_Chunk*> all = lists::Reserved<KAREA_Chunk>(64);
  KAREA_Chunk* activating = nullptr;
  std::list<KAREA_Chunk*> queue;
  bool has_unload = false;
  bool request_deferred = false;
};
ChunkStatics& S() {
  static ChunkStatics s;
  return s;
}

std::vector<KAREA_ChunkRef*>& Refs() {
  static std::vector<KAREA_ChunkRef*> refs = lists::Reserved<KAREA_ChunkRef>(4);
  return refs;
}

}  // namespace

// ---- KAREA_Chunk ----

KAREA_Chunk::KAREA_Chunk(const KAREA_Chunk& other)
    : engine::Behaviour(other),
      scene_path_(other.scene_path_),
      chunk_root_name_(other.chunk_root_name_),
      display_proxy_prefab_(other.display_proxy_prefab_),
      must_recenter_(other.must_recenter_),
      is_custom_scene_(other.is_custom_scene_) {}

const std::vector<KAREA_Chunk*>& KAREA_Chunk::AllChunks() {
  return S().all;
}
KAREA_Chunk* KAREA_Chunk::ActivatingChunk() {
  return S().activating;
}
const std::list<KAREA_Chunk*>& KAREA_Chunk::ActivateQueue() {
  return S().queue;
}
bool KAREA_Chunk::HasUnloadChunk() {
  return S().has_unload;
}
bool KAREA_Chunk::RequestDeferredUnload() {
  return S().request_deferred;
}

void KAREA_Chunk::AddReference() {
  // The load starts and its event fires while the count is still 0; the reference event comes
  // after the increment. A listener to the first event therefore reads RefCount() 0, a listener to
  // the second reads 1.
  if (_ref_count_ == 0) {
    _Load();
    load_state_change_.Invoke(this, true);
  }
  ++_ref_count_;
  reference_change_.Invoke(this, true);
}

void KAREA_Chunk::RemoveReference() {
  // Fires before the decrement, so listeners still see the old count.
  reference_change_.Invoke(this, false);
  --_ref_count_;
  if (_ref_count_ == 0) {
    load_state_change_.Invoke(this, false);
    // Nothing is unloaded here. If a new reference arrives before the next pass, _Load finds the
    // state is not Unloaded and the content simply stays.
    S().has_unload = true;
  } else if (_ref_count_ < 0) {
    engine::Debug::LogError("Chunk RemoveReference Overload:" + std::to_string(_ref_count_));
    _ref_count_ = 0;
  }
}

void KAREA_Chunk::TriggerUnloadChunk() {
  ChunkStatics& s = S();
  if (!s.has_unload) return;
  // An unload may instantiate a proxy whose components enable more chunks: walk a snapshot.
  const std::vector<KAREA_Chunk*> chunks = s.all;
  for (size_t i = chunks.size(); i-- > 0;) {
    KAREA_Chunk* c = chunks[i];
    // Holds is asked before c is dereferenced, because an earlier unload in this pass may have
    // taken c out of the registry.
    if (Holds(s.all, c) && c->_ref_count_ == 0) c->_Unload();
  }
  s.has_unload = false;
}

float KAREA_Chunk::LoadProgress() const {
  switch (_load_state_) {
    case _LoadState::Loading:
      // Scaled to stay below the fixed 0.9 of Loaded: an operation at 0.9 reports 0.72, a finished
      // one 0.8. A refused load has no operation and reports 0.5.
      return _async_load_op_ ? 0.8f * _async_load_op_->progress() : 0.5f;
    case _LoadState::Loaded:
      return 0.9f;
    case _LoadState::Active:
      return 1.0f;
    default:
      return 0.0f;
  }
}

engine::Terrain* KAREA_Chunk::GetChunkTerrain() const {
  GameObject* root = _chunk_root_.Get();
  return root ? FindTerrainUnder(root->transform()) : nullptr;
}

bool KAREA_Chunk::TryToSetSceneActive() {
  if (!is_custom_scene_ || !_my_area_ || !_my_area_->_is_direct_intersect_) return false;
  const engine::Scene scene = SceneManager::GetSceneByName(scene_path_);
  if (!scene.IsValid() || !scene.isLoaded()) return false;
  return SceneManager::SetActiveScene(scene);
}

void KAREA_Chunk::_Load() {
  if (scene_path_.empty() || !enabled()) return;
  // The earlier load was never torn down, so it is resumed instead of started again. Example:
  // count 1, 0, an unload pass before the root appears, then 1 again goes Loading, Unloading,
  // Loading on the same operation.
  if (_load_state_ == _LoadState::Unloading) {
    _load_state_ = _LoadState::Loading;
    return;
  }
  if (_load_state_ != _LoadState::Unloaded) return;
  _async_load_op_ = SceneManager::LoadSceneAsync(scene_path_, engine::LoadSceneMode::Additive);
  if (_async_load_op_) {
    // Activation is held back so that _TrySceneActivation can release the queued scenes one by
    // one.
    _async_load_op_->SetAllowSceneActivation(false);
    S().queue.push_back(this);
  }
  _chunk_root_.Reset();
  // Set even when no operation came back; the next step then goes straight to Loaded and searches
  // for a root.
  _load_state_ = _LoadState::Loading;
}

void KAREA_Chunk::_ReleaseLoadOp() {
  ChunkStatics& s = S();
  // The slot is cleared only by its holder, and removing an absent queue entry does nothing, so
  // this works for a waiting load as well as an activating one.
  if (s.activating == this) s.activating = nullptr;
  s.queue.remove(this);
  _async_load_op_.reset();
}

void KAREA_Chunk::FixedUpdate() {
  switch (_load_state_) {
    case _LoadState::Loading:
      _TrySceneActivation();
      if (_async_load_op_ && !_async_load_op_->isDone()) return;
      if (_async_load_op_) {
        _ReleaseLoadOp();
        TryToSetSceneActive();
      }
      _load_state_ = _LoadState::Loaded;
      _SetupChunk();
      return;
    case _LoadState::Loaded:
      // Setup leaves the state at Loaded while no root is found, so the search repeats each
      // physics step.
      _SetupChunk();
      return;
    case _LoadState::Unloading:
      // A load that lost its last reference still has to activate and finish, since its root must
      // exist before it can be destroyed.
      _TrySceneActivation();
      if (_async_load_op_ && _async_load_op_->isDone()) _ReleaseLoadOp();
      _FindChunkRoot();
      if (_chunk_root_) _DestroyChunk(true, false);
      return;
    default:
      return;
  }
}

void KAREA_Chunk::_TrySceneActivation() {
  ChunkStatics& s = S();
  // Only the front of the queue may take the free slot. With A in front at 0.5 and B behind it at
  // 0.9, B waits until A has activated and released its place.
  if (s.activating || !_async_load_op_ || _async_load_op_->allowSceneActivation() ||
      _async_load_op_->progress() < 0.9f || s.queue.empty() || s.queue.front() != this)
    return;
  s.activating = this;
  _async_load_op_->SetAllowSceneActivation(true);
}

void KAREA_Chunk::_FindChunkRoot() {
  if (_chunk_root_) return;
  KAREA_ChunkRef* marker = KAREA_ChunkRef::FindChunkRef(chunk_root_name_);
  if (!marker) {
    _chunk_root_ = GameObject::Find(chunk_root_name_);
    return;
  }
  // The area root is moved out before the marker's object is destroyed, otherwise a root beneath
  // that object would go with it. Without an area root the marker's own object becomes the root,
  // so only the marker component is destroyed.
  if (must_recenter_) {
    if (engine::Transform* area_root = marker->area_root_.Get()) {
      area_root->SetParent(transform(), false);
      _chunk_root_ = area_root->gameObject();
      engine::Object::Destroy(marker->gameObject());
    } else {
      marker->transform()->SetParent(transform(), false);
      _chunk_root_ = marker->gameObject();
      engine::Object::Destroy(marker);
    }
    return;
  }
  _chunk_root_ = marker->gameObject();
  engine::Object::Destroy(marker);
}

void KAREA_Chunk::_SetupChunk() {
  _FindChunkRoot();
  GameObject* root = _chunk_root_.Get();
  if (!root) return;
  if (!root->activeSelf()) root->SetActive(true);
  if (must_recenter_) {
    root->transform()->SetLocalPosition(Vector3());
    root->transform()->SetLocalRotation(engine::Quaternion::identity);
    root->transform()->SetLocalScale(Vector3(1, 1, 1));
  }
  if (_my_area_) _my_area_->ConnectTerrainNeighbors(true);
  if (GameObject* proxy = _display_proxy_.Get()) engine::Object::Destroy(proxy);
  _display_proxy_.Reset();
  // Tells OnEnable whether a proxy is needed: false while the real content is in place, true again
  // after _DestroyChunk.
  if (_my_area_) _my_area_->_is_cur_exported_ = false;
  _load_state_ = _LoadState::Active;
}

void KAREA_Chunk::_Unload() {
  if (!enabled() || _load_state_ == _LoadState::Unloaded) return;
  if (_chunk_root_)
    _DestroyChunk(true, false);
  else
    _load_state_ = _LoadState::Unloading;
}

void KAREA_Chunk::_DestroyChunk(bool create_proxy, bool from_disable) {
  // Done while _chunk_root_ is still set, because GetChunkTerrain returns null once it is reset.
  if (_my_area_) _my_area_->DisconnectTerrainNeighbors();
  // A root moved under the chunk no longer belongs to the scene: it goes with the unload.
  if (GameObject* root = _chunk_root_.Get(); root && root->transform()->parent() == transform())
    engine::Object::Destroy(root);
  _chunk_root_.Reset();
  if (_my_area_) _my_area_->_is_cur_exported_ = true;
  SceneManager::UnloadSceneAsync(scene_path_);
  if (_async_load_op_) _ReleaseLoadOp();
  if (from_disable || _is_quitting_) {
    _UnloadResources();
  } else if (!S().request_deferred) {
    // The shared flag lets one sweep serve several unloads: if three chunks are destroyed in a
    // frame, the first schedules the routine and the other two skip it. The owner is remembered so
    // that OnDisable can run the sweep early.
    S().request_deferred = true;
    owns_deferred_unload_ = true;
    deferred_routine_ = StartCoroutine(_DeferredUnload());
  }
  _load_state_ = _LoadState::Unloaded;
  if (create_proxy && display_proxy_prefab_) _CreateDisplayProxy();
}

engine::Routine KAREA_Chunk::_DeferredUnload() {
  co_yield engine::WaitForEndOfFrame{};
  _UnloadResources();
  co_yield nullptr;
}

void KAREA_Chunk::_UnloadResources() {
  engine::Resources::UnloadUnusedAssets();
  S().request_deferred = false;
  owns_deferred_unload_ = false;
}

void KAREA_Chunk::_CreateDisplayProxy() {
  if (!display_proxy_prefab_ || _display_proxy_) return;
  GameObject* proxy = engine::Object::Instantiate(display_proxy_prefab_.get());
  if (!proxy) return;
  // The proxy is centred on the area horizontally but keeps the chunk's height: bounds centre (40,
  // 12, 70) and chunk height 3 give (40, 3, 70).
  const Vector3 c = _my_area_ ? _my_area_->TotalBounds().center : transform()->position();
  proxy->transform()->SetPosition(Vector3(c.x, transform()->position().y, c.z));
  proxy->transform()->SetParent(transform(), true);
  proxy->transform()->SetLocalRotation(engine::Quaternion::identity);
  _display_proxy_ = proxy;
}

void KAREA_Chunk::OnEnable() {
  S().all.push_back(this);
  _my_area_ = GetComponent<KAREA_Area>();
  if (_my_area_ && _my_area_->_is_cur_exported_) _CreateDisplayProxy();
}

void KAREA_Chunk::OnDisable() {
  if (!_is_quitting_) {
    if (_async_load_op_ && !_async_load_op_->isDone()) {
      engine::Debug::LogError("地图在加载完成之前被卸载，请在异步加载完成之后卸载地图，否则Zelto可能会Crash!!!");
      // The load cannot be called off: let it activate out of turn, then unload what it built, so
      // neither the queue nor the engine's scene operations wait on it.
      std::shared_ptr<engine::AsyncOperation> op = _async_load_op_;
      _ReleaseLoadOp();
      op->SetAllowSceneActivation(true);
      // Captures the path by value and not the chunk, which may be gone by the time the load
      // completes.
      op->completed().Add([path = scene_path_](engine::AsyncOperation&) { SceneManager::UnloadSceneAsync(path); });
      _chunk_root_.Reset();
      _load_state_ = _LoadState::Unloaded;
    }
    if (_load_state_ != _LoadState::Unloaded) {
      _FindChunkRoot();
      if (_chunk_root_) _DestroyChunk(false, true);
    }
    // A deferred unload this chunk scheduled would die with its routine: do it now.
    if (owns_deferred_unload_) {
      StopCoroutine(deferred_routine_);
      _UnloadResources();
    }
  }
  // Cleared last, because _DestroyChunk still needs the area.
  _my_area_ = nullptr;
  RemoveFirst(S().all, this);
}

// ---- KAREA_ChunkRef ----

KAREA_ChunkRef* KAREA_ChunkRef::FindChunkRef(const std::string& chunk_name) {
  const auto& refs = Refs();
  // Searched from the back, so among markers of the same name the one enabled last wins.
  for (size_t i = refs.size(); i-- > 0;)
    if (refs[i]->gameObject()->name() == chunk_name) return refs[i];
  return nullptr;
}

const std::vector<KAREA_ChunkRef*>& KAREA_ChunkRef::AllChunkRefs() {
  return Refs();
}

void KAREA_ChunkRef::OnEnable() {
  Refs().push_back(this);
}

void KAREA_ChunkRef::OnDisable() {
  RemoveFirst(Refs(), this);
}

// ---- KAREA_RegionLoader ----

KAREA_RegionLoader::KAREA_RegionLoader(const KAREA_RegionLoader& other) : engine::Behaviour(other) {}

// Takes every new reference before giving any back. Moving from a region naming area A to another
// naming A makes its count go 1, 2, 1, so it never reaches 0 and nothing reloads. The current
// lists pair each release with an earlier take, as repeated enters and unknown leaves are skipped.
void KAREA_RegionLoader::_MemberIntersectChanged(const std::vector<KAREA_Area*>* enter_areas,
                                                 const std::vector<KAREA_Area*>* left_areas,
                                                 const std::vector<AreaRegion*>* enter_regions,
                                                 const std::vector<AreaRegion*>* left_regions) {
  _real_load_area_list_.clear();
  auto take = [this](KAREA_Area* a) {
    if (KAREA_Chunk* c = a->MyChunk()) {
      c->AddReference();
      _real_load_area_list_.push_back(a);
    }
  };
  auto give = [this](KAREA_Area* a) {
    if (KAREA_Chunk* c = a->MyChunk()) {
      c->RemoveReference();
      RemoveFirst(_real_load_area_list_, a);
    }
  };
  if (enter_areas)
    for (KAREA_Area* a : *enter_areas) {
      if (Holds(_cur_areas_list_, a)) continue;
      _cur_areas_list_.push_back(a);
      take(a);
    }
  if (enter_regions)
    for (AreaRegion* r : *enter_regions) {
      if (Holds(_cur_regions_list_, r)) continue;
      _cur_regions_list_.push_back(r);
      // An area that is both intersected directly and named by a region holds two references, one
      // for each reason.
      for (const auto& ref : r->trigger_load_areas_)
        if (KAREA_Area* a = ref.Get()) take(a);
    }
  if (left_areas)
    for (size_t i = left_areas->size(); i-- > 0;) {
      KAREA_Area* a = (*left_areas)[i];
      auto it = std::find(_cur_areas_list_.begin(), _cur_areas_list_.end(), a);
      if (it == _cur_areas_list_.end()) continue;
      _cur_areas_list_.erase(it);
      give(a);
    }
  if (left_regions)
    for (size_t i = left_regions->size(); i-- > 0;) {
      AreaRegion* r = (*left_regions)[i];
      auto it = std::find(_cur_regions_list_.begin(), _cur_regions_list_.end(), r);
      if (it == _cur_regions_list_.end()) continue;
      _cur_regions_list_.erase(it);
      for (const auto& ref : r->trigger_load_areas_)
        if (KAREA_Area* a = ref.Get()) give(a);
    }
  // The list holds areas taken in this change and not given back in it. Leaving A while entering B
  // leaves B listed and runs the pass that unloads A; only leaving A leaves the list empty, and A
  // stays until a later pass.
  if (!_real_load_area_list_.empty()) KAREA_Chunk::TriggerUnloadChunk();
}

void KAREA_RegionLoader::OnEnable() {
  _my_member_ = GetComponent<KAREA_DynamicMember>();
  _cur_areas_list_.clear();
  _cur_regions_list_.clear();
  if (_my_member_)
    listener_ = _my_member_->IntersectChanged().Add(
        [this](const std::vector<KAREA_Area*>* ea, const std::vector<KAREA_Area*>* la,
               const std::vector<AreaRegion*>* er, const std::vector<AreaRegion*>* lr) {
          _MemberIntersectChanged(ea, la, er, lr);
        });
}

void KAREA_RegionLoader::OnDisable() {
  if (_my_member_) _my_member_->IntersectChanged().Remove(listener_);
  listener_ = 0;
  if (!_cur_areas_list_.empty() || !_cur_regions_list_.empty()) {
    // Copies are passed because the handler erases from the member lists while it walks its
    // arguments.
    const std::vector<KAREA_Area*> areas = _cur_areas_list_;
    const std::vector<AreaRegion*> regions = _cur_regions_list_;
    _MemberIntersectChanged(nullptr, &areas, nullptr, &regions);
  }
  _cur_areas_list_.clear();
  _cur_regions_list_.clear();
  _my_member_ = nullptr;
}

// ---- KAREA_LightmapRef ----

void KAREA_LightmapRef::AddLightmapInfo(engine::Renderer* renderer) {
  LightmapInfo info;
  info.renderer_ = renderer;
  // A null renderer still adds an entry, with index -1, which Start skips.
  if (renderer) {
    info.lightmap_index_ = renderer->lightmapIndex();
    info.lightmap_scale_offset_ = renderer->lightmapScaleOffset();
  }
  _lightmapinfo_list_.push_back(info);
}

void KAREA_LightmapRef::AddLightmapInfo(engine::Terrain* terrain) {
  LightmapInfo info;
  info.terrain_ = terrain;
  if (terrain) {
    info.lightmap_index_ = terrain->lightmapIndex();
    info.lightmap_scale_offset_ = terrain->lightmapScaleOffset();
  }
  _lightmapinfo_list_.push_back(info);
}

void KAREA_LightmapRef::Start() {
  for (const LightmapInfo& info : _lightmapinfo_list_) {
    // Objects that no longer exist are skipped. Each entry recorded by AddLightmapInfo sets just
    // one of the two references, so at most one branch applies.
    if (engine::Renderer* r = info.renderer_.Get()) {
      r->SetLightmapIndex(info.lightmap_index_);
      r->SetLightmapScaleOffset(info.lightmap_scale_offset_);
    }
    if (engine::Terrain* t = info.terrain_.Get()) {
      t->SetLightmapIndex(info.lightmap_index_);
      t->SetLightmapScaleOffset(info.lightmap_scale_offset_);
    }
  }
}

}  // namespace KAREA
