// Scenes and their loading.
//
// A Scene is a small value handle (copy it freely); it stays safe after its scene is unloaded (IsValid()
// false, empty answers). Loaded scenes own their root GameObjects. There is always an active scene: new
// objects go there. The "DontDestroyOnLoad" scene holds objects kept across single loads; it is not listed
// among the loaded scenes and can't be unloaded.
//
// Where scene content comes from: scene sources. A SceneSource resolves a scene name or path and builds the
// scene's objects, step by step, into a fresh Scene (the bundle layer registers one for scenes in its
// bundles; tests use MemorySceneSource). Sources are asked in the order they were added.
//
// Loads and unloads are queued and run at the start of each frame (before Start and the fixed steps):
//   LoadScene(name, mode)       builds the whole scene at the start of the next frame (not at once).
//   LoadSceneAsync(name, mode)  one builder step per frame; progress = 0.9 * builder progress; once built,
//                               waits at 0.9 while allowSceneActivation is false; then activates.
//   Activation: Single mode first unloads every other loaded scene (objects not kept are destroyed, each
//   unloaded scene raises sceneUnloaded), then the new scene is marked loaded, its active objects wake
//   (Awake, OnEnable), Single mode makes it the active scene (activeSceneChanged), sceneLoaded fires, and the
//   operation completes. Operations run one at a time, the highest priority first, else in request order.
//   An unknown scene is logged as an error and gives null (LoadSceneAsync) / an invalid Scene (LoadScene).
//   A load that cannot finish (its source can't open the scene, or it was unloaded first) completes with
//   the operation's error() saying why.
//   UnloadSceneAsync destroys the scene's objects at the start of the next frame; unloading the last loaded
//   scene is refused (null, logged). If the active scene is unloaded, the first remaining loaded scene
//   becomes active.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/async_operation.h"
#include "engine/core/event.h"

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  Scene() = default;
  explicit Scene(int handle) : handle_(handle) {}

  int handle() const { return handle_; }
  // False for a default handle and once the scene is unloaded.
  bool IsValid() const;
  const std::string& name() const;
  const std::string& path() const;
  // The index the scene source gave, -1 when none.
  int buildIndex() const;
  // True once activated (and until unloaded); objects of a scene that is not loaded stay dormant.
  bool isLoaded() const;
  int rootCount() const;
  std::vector<GameObject*> GetRootGameObjects() const;

  friend bool operator==(const Scene& a, const Scene& b) { return a.handle_ == b.handle_; }
  friend bool operator!=(const Scene& a, const Scene& b) { return a.handle_ != b.handle_; }

 private:
  int handle_ = 0;
};

// Builds one scene's objects; made by a SceneSource for each load.
class SceneBuilder {
 public:
  virtual ~SceneBuilder() = default;
  // Does one step of building into `scene` (GameObject::Create puts roots into it during the call).
  // Returns true when building is finished; false to be called again next frame. Must not throw; an
  // exception is logged and ends the build with what exists.
  virtual bool BuildStep(Scene scene) = 0;
  // 0..1 while building, for the operation's progress.
  virtual float progress() const { return 0.0f; }
};

class SceneSource {
 public:
  struct Info {
    std::string name;
    std::string path;
    int buildIndex = -1;
  };
  virtual ~SceneSource() = default;
  // Resolves a name or path; false when this source does not know the scene.
  virtual bool Find(std::string_view nameOrPath, Info& info) = 0;
  // A builder for a scene that Find resolved; null on failure (logged by the source).
  virtual std::unique_ptr<SceneBuilder> Open(const Info& info) = 0;
};

// In-memory scenes for tests and the client's boot scene: a build function per scene, run in `steps`
// builder steps (the function gets the step number 0..steps-1).
class MemorySceneSource final : public SceneSource {
 public:
  using BuildFunction = std::function<void(Scene scene, int step)>;
  void Add(std::string name, BuildFunction build, int steps = 1, std::string path = {}, int buildIndex = -1);
  bool Find(std::string_view nameOrPath, Info& info) override;
  std::unique_ptr<SceneBuilder> Open(const Info& info) override;

 private:
  struct Entry {
    Info info;
    BuildFunction build;
    int steps;
  };
  std::vector<Entry> entries_;
};

class SceneManager {
 public:
  static void AddSceneSource(std::shared_ptr<SceneSource> source);
  static void RemoveSceneSource(const std::shared_ptr<SceneSource>& source);

  // An empty, loaded scene (not active). A name already loaded is refused (logged, invalid Scene).
  static Scene CreateScene(std::string name);
  static Scene GetActiveScene();
  // Only a loaded scene can become active; returns whether it did. Raises activeSceneChanged.
  static bool SetActiveScene(const Scene& scene);
  // Loaded scenes (not DontDestroyOnLoad), in load order.
  static int sceneCount();
  static Scene GetSceneAt(int index);
  static Scene GetSceneByName(std::string_view name);
  static Scene GetSceneByPath(std::string_view path);
  static Scene dontDestroyOnLoadScene();

  static Scene LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view nameOrPath,
                                                        LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const Scene& scene);
  static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view nameOrPath);
  // Moves a root object (a child is refused, logged) into another loaded scene.
  static void MoveGameObjectToScene(GameObject* go, const Scene& scene);

  static Event<Scene, LoadSceneMode>& sceneLoaded();
  static Event<Scene>& sceneUnloaded();
  static Event<Scene, Scene>& activeSceneChanged();  // previous, new
};

}  // namespace engine
