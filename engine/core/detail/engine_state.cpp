/*
 * Keeps the engine's one global state and the bookkeeping around it: scenes and their root
 * objects, the frame loop's behaviour lists, and the graveyard that holds destroyed objects until
 * the frame ends. Behaviours and scenes are tracked by slot and handle, so code that may run
 * callbacks looks them up again instead of holding on to positions. Removal during a frame leaves
 * null or dead entries behind, which are compacted later. ResetEngineState tears all of this down
 * in order and assigns defaults to the same state object.
 */
#include "engine/core/detail/engine_state.h"

#include <algorithm>
#include <new>

#include "engine/core/game_object.h"
#include "engine/math/random.h"

namespace engine::detail {

EngineState& State() {
  static EngineState* state = [] {
    auto* s = new EngineState();  // never freed: statics may log during exit
    return s;
  }();
  return *state;
}

void EnsureScenes() {
  auto& st = State();
  if (st.active_scene == 0) {
    st.active_scene = CreateSceneData("Untitled", "", -1, true);
    st.loaded_order.push_back(st.active_scene);
  }
  if (st.dont_destroy_scene == 0) {
    st.dont_destroy_scene = CreateSceneData("DontDestroyOnLoad", "", -1, true);
    State().scenes[st.dont_destroy_scene].dont_destroy = true;
  }
}

int CreateSceneData(std::string name, std::string path, int build_index, bool loaded) {
  auto& st = State();
  // Counting up before use makes the first handle 1, which leaves 0 free to mean "no scene" in
  // EnsureScenes and FindScene.
  const int handle = ++st.next_scene_handle;
  SceneData d;
  d.handle = handle;
  d.name = std::move(name);
  d.path = std::move(path);
  d.build_index = build_index;
  d.loaded = loaded;
  st.scenes.emplace(handle, std::move(d));
  return handle;
}

// The pointer goes into a map node: adding scenes keeps it valid, erasing this one does not.
SceneData* FindScene(int handle) {
  if (handle == 0) return nullptr;
  auto& st = State();
  auto it = st.scenes.find(handle);
  return it == st.scenes.end() ? nullptr : &it->second;
}

int CreationTargetScene() {
  EnsureScenes();
  auto& st = State();
  // A target whose scene is already gone falls through to the active scene.
  if (!st.creation_target.empty() && FindScene(st.creation_target.back())) return st.creation_target.back();
  if (!FindScene(st.active_scene)) {
    st.active_scene = CreateSceneData("Untitled", "", -1, true);
    st.loaded_order.push_back(st.active_scene);
  }
  return st.active_scene;
}

void DestroySceneObjects(SceneData& scene) {
  // Callbacks may remove the scene, so each step finds it by handle rather than through the
  // reference.
  const int handle = scene.handle;
  // Destroying removes each root from the list; a callback may even add roots, so loop until empty.
  for (int guard = 0; guard < 1000; ++guard) {
    SceneData* s = FindScene(handle);
    if (!s || s->roots.empty()) return;
    // The copy keeps the roots alive and the iteration stable while destroying them edits the
    // scene's own list.
    auto roots = s->roots;
    for (auto& r : roots) Object::DestroyImmediate(r.get());
    s = FindScene(handle);
    if (s) {
      // A nonzero count gets past the early return in DropDestroyed, forcing a scan.
      s->dead_roots = s->roots.size();  // at most; compacting counts nothing
      DropDestroyed(s->roots, s->dead_roots);
    }
  }
}

void NoteDestroyed(std::vector<std::shared_ptr<GameObject>>& list, size_t& dead) {
  // With 5 entries the first two destroys only count (2 and 4 are below 5); the third gives 6 and
  // compacts.
  if (++dead * 2 >= list.size()) DropDestroyed(list, dead);
}

void DropDestroyed(std::vector<std::shared_ptr<GameObject>>& list, size_t& dead) {
  if (dead == 0) return;
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& g) { return g->IsDestroyed(); }), list.end());
  dead = 0;
}

void Bury(std::shared_ptr<void> p) noexcept {
  if (!p) return;
  auto& st = State();
  try {
    st.graveyard.push_back(std::move(p));
    return;
  } catch (const std::bad_alloc&) {
  }
  // A push_back that throws leaves p untouched, so it can still be moved into a fixed place here.
  if (p && st.graveyard_overflow_used < st.graveyard_overflow.size()) {
    st.graveyard_overflow[st.graveyard_overflow_used++] = std::move(p);
  }
}

void ClearGraveyard() noexcept {
  auto& st = State();
  st.graveyard.clear();
  for (size_t i = 0; i < st.graveyard_overflow_used; ++i) st.graveyard_overflow[i].reset();
  st.graveyard_overflow_used = 0;
}

void RegisterBehaviour(Behaviour* b) {
  auto& st = State();
  if (b->slot_[kEnabled] < 0) {
    b->slot_[kEnabled] = static_cast<int>(st.lists[kEnabled].size());
    st.lists[kEnabled].push_back(b);
  }
  if (!b->started_) {
    if (b->start_slot_ < 0) {
      b->start_slot_ = static_cast<int>(st.start.size());
      st.start.push_back(b);
    }
    // Update and the other callbacks wait: Loop::RunStarts registers them once Start has run.
    return;
  }
  RegisterCallbacks(b);
}

void RegisterCallbacks(Behaviour* b) {
  auto& st = State();
  // kEnabled is absent because RegisterBehaviour fills that list itself, before Start.
  for (int k : {kFixed, kUpdate, kLate, kGui}) {
    if (!b->skip_[k] && b->slot_[k] < 0) {
      b->slot_[k] = static_cast<int>(st.lists[k].size());
      st.lists[k].push_back(b);
    }
  }
}

void UnlistCallback(Behaviour* b, int kind) {
  auto& st = State();
  const int slot = b->slot_[kind];
  if (slot < 0) return;
  b->slot_[kind] = -1;
  // A stale slot (the state was reset under a behaviour kept alive elsewhere) must not write anywhere.
  auto& list = st.lists[kind];
  if (static_cast<size_t>(slot) >= list.size() || list[static_cast<size_t>(slot)] != b) return;
  // Nulling instead of erasing keeps other behaviours' slots and a running pass's index right;
  // Loop::Compact closes the hole at the frame's end.
  list[static_cast<size_t>(slot)] = nullptr;
  st.holes[kind] = true;
}

void UnregisterBehaviour(Behaviour* b) {
  auto& st = State();
  if (b->start_slot_ >= 0) {
    const auto slot = static_cast<size_t>(b->start_slot_);
    // No hole flag is needed here, since RunStarts skips nulls and then clears the list.
    if (slot < st.start.size() && st.start[slot] == b) st.start[slot] = nullptr;
    b->start_slot_ = -1;
  }
  for (int k = 0; k < kListCount; ++k) UnlistCallback(b, k);
}

namespace {
std::vector<void (*)()>& ResetHooks() {
  // A function-local static exists by the first call, so hooks can be added during static
  // initialization; being outside EngineState, they survive a reset.
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void AddEngineResetHook(void (*hook)()) {
  auto& h = ResetHooks();
  if (hook && std::find(h.begin(), h.end(), hook) == h.end()) h.push_back(hook);
}

void ResetEngineState() {
  auto& st = State();
  // Tear everything down with callbacks, as a quitting engine would, then start from defaults.
  st.scene_ops.clear();
  st.current_scene_op.reset();
  // Later passes catch objects that callbacks created in scenes already walked; the limit ends it
  // if they keep doing so.
  for (int pass = 0; pass < 4 && !st.scenes.empty(); ++pass) {
    std::vector<int> handles;
    for (auto& [h, s] : st.scenes) handles.push_back(h);
    for (int h : handles) {
      if (auto* s = FindScene(h)) DestroySceneObjects(*s);
    }
  }
  for (auto& r : st.routines) r->Stop();
  st.routines.clear();
  // Buried objects go before the state is overwritten, so their destructors still see the old one.
  ClearGraveyard();
  st = EngineState();
  ResetInput();
  ResetLogState();
  ResetPlayerPrefs();
  Random::Shared().InitState(0);
  for (auto hook : ResetHooks()) hook();
}

}  // namespace engine::detail
