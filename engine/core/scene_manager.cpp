/*
 * Keeps scenes as records behind integer handles and runs their loads and unloads as queued
 * operations. QueueLoad creates the record at once, not yet loaded, and lists it in loaded_order;
 * ProcessSceneOperations later picks an operation, Advance builds it through the source's
 * SceneBuilder, and Activate marks it loaded and raises the events. All of this works on the
 * shared engine state from State(). Each handle in loaded_order must have a record, since the
 * lookups rely on it, so removal takes the handle off the list before erasing the record.
 */
#include "engine/core/scene_manager.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

using detail::FindScene;
using detail::State;

// --- Scene ---

bool Scene::IsValid() const {
  return FindScene(handle_) != nullptr;
}

const std::string& Scene::name() const {
  // Static, so the returned reference outlives the call when no scene matches; for an existing
  // scene the reference points into its record and ends with it.
  static const std::string empty;
  const auto* s = FindScene(handle_);
  return s ? s->name : empty;
}

const std::string& Scene::path() const {
  static const std::string empty;
  const auto* s = FindScene(handle_);
  return s ? s->path : empty;
}

int Scene::buildIndex() const {
  const auto* s = FindScene(handle_);
  return s ? s->build_index : -1;
}

bool Scene::isLoaded() const {
  const auto* s = FindScene(handle_);
  return s && s->loaded;
}

int Scene::rootCount() const {
  const auto* s = FindScene(handle_);
  if (!s) return 0;
  // Destroyed objects can still sit in roots; they are skipped here and in GetRootGameObjects, so
  // both give the same count.
  return static_cast<int>(
      std::count_if(s->roots.begin(), s->roots.end(), [](const auto& g) { return !g->IsDestroyed(); }));
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  if (const auto* s = FindScene(handle_)) {
    for (const auto& g : s->roots) {
      if (!g->IsDestroyed()) out.push_back(g.get());
    }
  }
  return out;
}

// --- MemorySceneSource ---

void MemorySceneSource::Add(std::string name, BuildFunction build, int steps, std::string path,
                            int buildIndex) {
  Entry e;
  e.info.name = std::move(name);
  // Without a path the name stands in for it, so the path is not empty unless the name is.
  e.info.path = path.empty() ? e.info.name : std::move(path);
  e.info.buildIndex = buildIndex;
  e.build = std::move(build);
  // At least one step, which also keeps MemoryBuilder::progress from dividing by zero.
  e.steps = steps < 1 ? 1 : steps;
  entries_.push_back(std::move(e));
}

bool MemorySceneSource::Find(std::string_view nameOrPath, Info& info) {
  for (const auto& e : entries_) {
    if (e.info.name == nameOrPath || e.info.path == nameOrPath) {
      info = e.info;
      return true;
    }
  }
  return false;
}

namespace {
class MemoryBuilder final : public SceneBuilder {
 public:
  MemoryBuilder(MemorySceneSource::BuildFunction build, int steps)
      : build_(std::move(build)), steps_(steps) {}
  bool BuildStep(Scene scene) override {
    if (build_) build_(scene, step_);
    ++step_;
    // With steps_ = 2, the first call runs step 0 and returns false at progress 0.5; the second
    // runs step 1 and returns true at progress 1.
    return step_ >= steps_;
  }
  float progress() const override { return static_cast<float>(step_) / static_cast<float>(steps_); }

 private:
  MemorySceneSource::BuildFunction build_;
  int steps_;
  int step_ = 0;
};
}  // namespace

std::unique_ptr<SceneBuilder> MemorySceneSource::Open(const Info& info) {
  for (const auto& e : entries_) {
    // Matches by name alone, and the first entry added wins. The builder gets its own copy of the
    // function, so it doesn't depend on entries_ afterwards.
    if (e.info.name == info.name) return std::make_unique<MemoryBuilder>(e.build, e.steps);
  }
  return nullptr;
}

// --- SceneManager ---

void SceneManager::AddSceneSource(std::shared_ptr<SceneSource> source) {
  if (!source) return;
  auto& v = State().sources;
  // Adding a source twice keeps its first position, which matters because QueueLoad asks the
  // sources in this order.
  if (std::find(v.begin(), v.end(), source) == v.end()) v.push_back(std::move(source));
}

void SceneManager::RemoveSceneSource(const std::shared_ptr<SceneSource>& source) {
  auto& v = State().sources;
  // A load already queued holds its own shared_ptr to its source, so removing the source here does
  // not cancel it.
  v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

Scene SceneManager::CreateScene(std::string name) {
  detail::EnsureScenes();
  // The lookup also sees scenes whose load is only queued, so their names are refused as well.
  if (name.empty() || GetSceneByName(name).IsValid()) {
    Debug::LogError("SceneManager.CreateScene: a scene named '" + name +
                    "' already exists or the name is empty");
    return Scene();
  }
  const int h = detail::CreateSceneData(std::move(name), "", -1, true);
  State().loaded_order.push_back(h);
  return Scene(h);
}

Scene SceneManager::GetActiveScene() {
  detail::EnsureScenes();
  // Creates a loaded "Untitled" scene when the stored handle has no record, so the caller gets a
  // valid scene; no event is raised for it.
  if (!FindScene(State().active_scene)) {
    State().active_scene = detail::CreateSceneData("Untitled", "", -1, true);
    State().loaded_order.push_back(State().active_scene);
  }
  return Scene(State().active_scene);
}

bool SceneManager::SetActiveScene(const Scene& scene) {
  auto& st = State();
  auto* s = FindScene(scene.handle());
  if (!s || !s->loaded || s->dont_destroy) {
    Debug::LogError("SceneManager.SetActiveScene: the scene '" + scene.name() + "' is not loaded");
    return false;
  }
  // Setting the scene that is already active succeeds without raising the event.
  if (st.active_scene == scene.handle()) return true;
  const Scene previous(st.active_scene);
  // Stored before the event, so handlers that ask for the active scene get the new one.
  st.active_scene = scene.handle();
  st.active_scene_changed.Invoke(previous, scene);
  return true;
}

int SceneManager::sceneCount() {
  detail::EnsureScenes();
  // Counts scenes from the moment their load is requested, not only activated ones; check
  // isLoaded() to tell them apart.
  return static_cast<int>(State().loaded_order.size());
}

Scene SceneManager::GetSceneAt(int index) {
  detail::EnsureScenes();
  const auto& v = State().loaded_order;
  if (index < 0 || index >= static_cast<int>(v.size())) {
    Debug::LogError("SceneManager.GetSceneAt: index " + std::to_string(index) + " is out of range");
    return Scene();
  }
  return Scene(v[static_cast<size_t>(index)]);
}

Scene SceneManager::GetSceneByName(std::string_view name) {
  detail::EnsureScenes();
  for (int h : State().loaded_order) {
    // The first match in list order wins; loading one scene twice gives two entries with the same
    // name.
    if (FindScene(h)->name == name) return Scene(h);
  }
  return Scene();
}

Scene SceneManager::GetSceneByPath(std::string_view path) {
  detail::EnsureScenes();
  for (int h : State().loaded_order) {
    if (FindScene(h)->path == path) return Scene(h);
  }
  return Scene();
}

Scene SceneManager::dontDestroyOnLoadScene() {
  detail::EnsureScenes();
  return Scene(State().dont_destroy_scene);
}

namespace {
std::shared_ptr<AsyncOperation> QueueLoad(std::string_view nameOrPath, LoadSceneMode mode, bool sync,
                                          const char* op_name) {
  auto& st = State();
  detail::EnsureScenes();
  SceneSource::Info info;
  std::shared_ptr<SceneSource> source;
  for (auto& s : st.sources) {
    // The first source that knows the scene takes the load, and its Info is what Open receives
    // later.
    if (s->Find(nameOrPath, info)) {
      source = s;
      break;
    }
  }
  if (!source) {
    Debug::LogError(std::string("SceneManager.") + op_name + ": scene '" + std::string(nameOrPath) +
                    "' is not known to any scene source");
    return nullptr;
  }
  detail::SceneOp op;
  op.kind = detail::SceneOp::Kind::Load;
  op.op = std::make_shared<detail::SceneAsyncOperation>();
  op.sync = sync;
  op.seq = ++st.scene_op_seq;
  op.info = info;
  op.source = std::move(source);
  op.mode = mode;
  // The scene exists (not loaded) from the request on, so callers can hold its handle.
  op.scene = detail::CreateSceneData(info.name, info.path, info.buildIndex, false);
  st.loaded_order.push_back(op.scene);
  auto result = op.op;
  st.scene_ops.push_back(std::move(op));
  return result;
}
}  // namespace

Scene SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) {
  auto op = QueueLoad(nameOrPath, mode, true, "LoadScene");
  if (!op) return Scene();
  // QueueLoad has just appended this request, so back() is its operation. The returned handle is
  // valid, but isLoaded() stays false until the operation is processed.
  return Scene(State().scene_ops.back().scene);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view nameOrPath,
                                                             LoadSceneMode mode) {
  return QueueLoad(nameOrPath, mode, false, "LoadSceneAsync");
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const Scene& scene) {
  auto& st = State();
  auto* s = FindScene(scene.handle());
  if (!s || s->dont_destroy) {
    Debug::LogError("SceneManager.UnloadSceneAsync: the scene is not valid or can't be unloaded");
    return nullptr;
  }
  int others = 0;
  for (int h : st.loaded_order) {
    // Only loaded scenes count. With A loaded and B still queued, unloading A is refused (0
    // others) while unloading B is accepted (1 other).
    if (h != scene.handle() && FindScene(h)->loaded) ++others;
  }
  if (others == 0) {
    Debug::LogError("SceneManager.UnloadSceneAsync: '" + s->name + "' is the last loaded scene; it stays");
    return nullptr;
  }
  detail::SceneOp op;
  op.kind = detail::SceneOp::Kind::Unload;
  op.op = std::make_shared<detail::SceneAsyncOperation>();
  op.seq = ++st.scene_op_seq;
  op.scene = scene.handle();
  auto result = op.op;
  st.scene_ops.push_back(std::move(op));
  return result;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view nameOrPath) {
  // A name match takes precedence over a path match.
  Scene s = GetSceneByName(nameOrPath);
  if (!s.IsValid()) s = GetSceneByPath(nameOrPath);
  if (!s.IsValid()) {
    Debug::LogError("SceneManager.UnloadSceneAsync: no loaded scene '" + std::string(nameOrPath) + "'");
    return nullptr;
  }
  return UnloadSceneAsync(s);
}

void SceneManager::MoveGameObjectToScene(GameObject* go, const Scene& scene) {
  auto* target = FindScene(scene.handle());
  if (!go || go->IsDestroyed() || !target) {
    Debug::LogError("SceneManager.MoveGameObjectToScene: the object or the scene is not valid");
    return;
  }
  if (go->transform()->parent()) {
    Debug::LogError("SceneManager.MoveGameObjectToScene: '" + go->name() + "' is not a root object");
    return;
  }
  auto* from = FindScene(go->scene_handle_);
  if (from == target) return;
  std::shared_ptr<GameObject> self;
  if (from) {
    auto it =
        std::find_if(from->roots.begin(), from->roots.end(), [go](const auto& p) { return p.get() == go; });
    if (it != from->roots.end()) {
      // Takes a reference before the erase, which could otherwise release the object in the middle
      // of the move.
      self = *it;
      from->roots.erase(it);
    }
  }
  if (!self) self = std::static_pointer_cast<GameObject>(go->shared_from_this());
  go->scene_handle_ = target->handle;
  target->roots.push_back(std::move(self));
  // Comes last, once both the object's handle and the target's root list reflect the move, because
  // activity is recomputed from the new place.
  go->UpdateActiveInHierarchy();
}

Event<Scene, LoadSceneMode>& SceneManager::sceneLoaded() {
  return State().scene_loaded;
}
Event<Scene>& SceneManager::sceneUnloaded() {
  return State().scene_unloaded;
}
Event<Scene, Scene>& SceneManager::activeSceneChanged() {
  return State().active_scene_changed;
}

// --- processing, at the start of each frame ---

namespace detail {
namespace {

void RemoveScene(int handle, bool notify) {
  auto& st = State();
  SceneData* s = FindScene(handle);
  if (!s) return;
  DestroySceneObjects(*s);
  // Looked up again instead of using s, as destroying the objects may have changed the scene
  // records.
  const bool was_loaded = FindScene(handle) && FindScene(handle)->loaded;
  st.loaded_order.erase(std::remove(st.loaded_order.begin(), st.loaded_order.end(), handle),
                        st.loaded_order.end());
  // Raised while the record still exists, so handlers can read the scene's name, though it is no
  // longer listed. A scene that was never activated goes without this event.
  if (notify && was_loaded) st.scene_unloaded.Invoke(Scene(handle));
  st.scenes.erase(handle);
  if (st.active_scene == handle) {
    // The first remaining loaded scene takes over; 0 means none is left, and then no change is
    // announced.
    int next = 0;
    for (int h : st.loaded_order) {
      if (FindScene(h)->loaded) {
        next = h;
        break;
      }
    }
    st.active_scene = next;
    if (next) st.active_scene_changed.Invoke(Scene(handle), Scene(next));
  }
}

void Activate(SceneOp& op) {
  auto& st = State();
  if (op.mode == LoadSceneMode::Single) {
    std::vector<int> others;
    for (int h : st.loaded_order) {
      if (h != op.scene && FindScene(h)->loaded) others.push_back(h);
    }
    // Keep a valid active scene while the old ones go: the new one takes over first.
    const int previous_active = st.active_scene;
    for (int h : others) {
      // With the active handle at 0, RemoveScene does not pick a temporary successor. Replacing
      // scenes 1 (active) and 2 with 3 therefore raises activeSceneChanged once, as 1 to 3, not
      // also as 1 to 2.
      if (h == previous_active) st.active_scene = 0;
      RemoveScene(h, true);
    }
    st.level_load_time = st.time;
    SceneData* s = FindScene(op.scene);
    if (!s) return;
    s->loaded = true;
    st.active_scene = op.scene;
    // Iterates over a copy because waking objects can add or remove roots; the copied pointers
    // also keep each object alive through the loop.
    auto roots = s->roots;
    for (auto& r : roots) Loop::RefreshActivity(r.get());
    // The previous scene is normally gone by now, so handlers can compare its handle but get an
    // empty name from it.
    st.active_scene_changed.Invoke(Scene(previous_active), Scene(op.scene));
  } else {
    SceneData* s = FindScene(op.scene);
    if (!s) return;
    // Additive mode leaves the active scene and level_load_time as they are.
    s->loaded = true;
    auto roots = s->roots;
    for (auto& r : roots) Loop::RefreshActivity(r.get());
  }
  st.scene_loaded.Invoke(Scene(op.scene), op.mode);
}

// One builder step with new roots going into the scene being built. True when building is over.
bool BuildStep(SceneOp& op) {
  auto& st = State();
  if (!FindScene(op.scene)) return true;
  // A stack, so the target that was current before this step is back in force after the pop.
  st.creation_target.push_back(op.scene);
  bool done = true;
  try {
    done = op.builder->BuildStep(Scene(op.scene));
  } catch (const std::exception& e) {
    Debug::LogError("SceneManager: building scene '" + op.info.name + "' failed: " + e.what());
    // A failed build counts as finished: the load goes on to activation with the objects made so
    // far.
    done = true;
  }
  st.creation_target.pop_back();
  return done;
}

// Advances one operation; true when it finished (so the next one may run this frame).
bool Advance(SceneOp& op) {
  auto& st = State();
  if (op.kind == SceneOp::Kind::Unload) {
    RemoveScene(op.scene, true);
    op.op->Complete();
    return true;
  }
  if (!FindScene(op.scene)) {
    op.op->Fail("the scene was unloaded before it finished loading");
    return true;
  }
  if (!op.built) {
    if (!op.builder) {
      // Opened on the first advance, not at the request, and kept in the operation for its later
      // steps.
      op.builder = op.source->Open(op.info);
      if (!op.builder) {
        Debug::LogError("SceneManager: scene '" + op.info.name + "' could not be opened by its scene source");
        st.loaded_order.erase(std::remove(st.loaded_order.begin(), st.loaded_order.end(), op.scene),
                              st.loaded_order.end());
        st.scenes.erase(op.scene);
        op.op->Fail("its scene source could not open it");
        return true;
      }
    }
    if (op.sync) {
      // A synchronous load runs all its steps within this call, so a builder that never reports
      // completion would hang the frame.
      while (!BuildStep(op)) {
      }
      op.built = true;
    } else {
      op.built = BuildStep(op);
      float p = op.builder->progress();
      p = p < 0 ? 0 : (p > 1 ? 1 : p);
      // Building fills the range up to 0.9. After the first of 4 equal steps the builder reports
      // 0.25 and the operation shows 0.225; the last step gives 0.9 whatever the builder says.
      op.op->SetProgress(op.built ? 0.9f : 0.9f * p);
      if (!op.built) return false;
    }
  }
  op.op->SetProgress(0.9f);
  // Returning false keeps this operation current, so it blocks the ones queued behind it until
  // activation is allowed. The built flag stops later frames from building again.
  if (!op.sync && !op.op->allowSceneActivation()) return false;
  Activate(op);
  op.op->Complete();
  return true;
}

}  // namespace

void ProcessSceneOperations() {
  auto& st = State();
  // Bounds the operations handled in one frame, in case event handlers keep queueing more that
  // finish at once.
  for (int guard = 0; guard < 10000; ++guard) {
    if (!st.current_scene_op) {
      if (st.scene_ops.empty()) return;
      auto best = st.scene_ops.begin();
      for (auto it = st.scene_ops.begin(); it != st.scene_ops.end(); ++it) {
        // The strict comparison keeps the earliest request on a tie: priorities 0, 5, 5 pick the
        // second entry. Priority matters only at this choice; an operation already under way is
        // not displaced.
        if (it->op->priority() > best->op->priority()) best = it;
      }
      st.current_scene_op = std::make_shared<SceneOp>(std::move(*best));
      st.scene_ops.erase(best);
    }
    // This local reference keeps the operation alive while its callbacks run, even if the shared
    // slot changes.
    auto current = st.current_scene_op;
    // False means the operation needs another frame; it stays in current_scene_op and is resumed
    // by the next call.
    if (!Advance(*current)) return;
    if (st.current_scene_op == current) st.current_scene_op.reset();
  }
}

}  // namespace detail
}  // namespace engine
