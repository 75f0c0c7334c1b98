/*
 * Checks how scenes are loaded, activated, unloaded and created, and in which order their events
 * arrive. The fixture offers two scenes from a memory source and records error logs and load
 * events. Load and unload requests only queue work: a test must call loop.Step before their effect
 * can be seen. Synchronous loads finish within one such frame, while an async load advances by one
 * builder step per frame and can be held before activation.
 */
#include "engine/core/scene_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::CallLog;
using testing::Recorder;
constexpr float kStep = 0.02f;

class SceneManagerTest : public ::testing::Test {
 protected:
  SceneManagerTest() {
    source = std::make_shared<MemorySceneSource>();
    // Menu carries a Recorder, so its callbacks show when its objects wake relative to the rest of
    // the frame.
    source->Add("Menu", [](Scene, int) { GameObject::Create("MenuRoot")->AddComponent<Recorder>(); });
    source->Add(
        "World", [](Scene, int step) { GameObject::Create("Chunk" + std::to_string(step)); }, 4,
        "Scenes/World.scene", 2);
    SceneManager::AddSceneSource(source);
    Application::logMessageReceived().Add([this](const std::string& text, const std::string&, LogType type) {
      if (type == LogType::Error) errors.push_back(text);
    });
    SceneManager::sceneLoaded().Add(
        [this](Scene s, LoadSceneMode) { events.push_back("loaded " + s.name()); });
    SceneManager::sceneUnloaded().Add([this](Scene s) { events.push_back("unloaded " + s.name()); });
    CallLog().clear();
  }
  // The call log is static and shared with other tests, so entries left behind would show up in
  // their comparisons.
  ~SceneManagerTest() override { CallLog().clear(); }

  static std::vector<std::string> RootNames(const Scene& s) {
    std::vector<std::string> names;
    for (auto* g : s.GetRootGameObjects()) names.push_back(g->name());
    return names;
  }

  FrameLoop loop;
  std::shared_ptr<MemorySceneSource> source;
  std::vector<std::string> errors;
  std::vector<std::string> events;
};

TEST_F(SceneManagerTest, StartsWithAnActiveEmptyScene) {
  Scene s = SceneManager::GetActiveScene();
  EXPECT_TRUE(s.IsValid());
  EXPECT_TRUE(s.isLoaded());
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(s.rootCount(), 0);
}

TEST_F(SceneManagerTest, SingleLoadReplacesScenesButKeepsDontDestroyOnLoad) {
  GameObject* kept = GameObject::Create("Kept");
  GameObject::DontDestroyOnLoad(kept);
  GameObject* dropped = GameObject::Create("Dropped");
  // A Ref turns false once its object is destroyed. The raw pointer to the dropped object must not
  // be used after the load.
  Ref<GameObject> kept_ref = kept, dropped_ref = dropped;
  const Scene first = SceneManager::GetActiveScene();

  Scene menu = SceneManager::LoadScene("Menu");
  EXPECT_FALSE(menu.isLoaded());  // at the start of the next frame
  loop.Step(kStep);
  EXPECT_TRUE(menu.isLoaded());
  EXPECT_EQ(SceneManager::GetActiveScene(), menu);
  EXPECT_FALSE(first.IsValid());
  EXPECT_TRUE(kept_ref);
  EXPECT_FALSE(dropped_ref);
  // Kept objects move to a scene of their own, which sceneCount leaves out: the count below is 1.
  EXPECT_EQ(kept->scene(), SceneManager::dontDestroyOnLoadScene());
  EXPECT_EQ(RootNames(menu), std::vector<std::string>{"MenuRoot"});
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  // The old scene is gone before the new one reports that it is loaded. The starting scene is
  // named "Untitled".
  EXPECT_EQ(events, (std::vector<std::string>{"unloaded Untitled", "loaded Menu"}));
  // Woken at activation, started in the same frame.
  EXPECT_EQ(CallLog(),
            (std::vector<std::string>{"MenuRoot.Awake", "MenuRoot.OnEnable", "MenuRoot.Start",
                                      "MenuRoot.FixedUpdate", "MenuRoot.Update", "MenuRoot.LateUpdate"}));
}

TEST_F(SceneManagerTest, AdditiveLoadKeepsTheActiveScene) {
  const Scene first = SceneManager::GetActiveScene();
  GameObject::Create("Stays");
  // Scenes can be asked for by path as well as by name. LoadScene runs all four builder steps in
  // the next frame, unlike the async load, which spreads them over four.
  Scene world = SceneManager::LoadScene("Scenes/World.scene", LoadSceneMode::Additive);
  loop.Step(kStep);
  EXPECT_TRUE(world.isLoaded());
  EXPECT_EQ(world.name(), "World");
  EXPECT_EQ(world.path(), "Scenes/World.scene");
  EXPECT_EQ(world.buildIndex(), 2);
  EXPECT_EQ(SceneManager::GetActiveScene(), first);
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  // The builder calls plain GameObject::Create, yet its objects land in the scene being built,
  // although the first scene stays active throughout.
  EXPECT_EQ(RootNames(world), (std::vector<std::string>{"Chunk0", "Chunk1", "Chunk2", "Chunk3"}));
  EXPECT_EQ(RootNames(first), std::vector<std::string>{"Stays"});
  EXPECT_EQ(GameObject::Find("Chunk2")->scene(), world);
}

TEST_F(SceneManagerTest, AsyncLoadIsHeldAtNinetyPercentUntilActivationIsAllowed) {
  auto op = SceneManager::LoadSceneAsync("World", LoadSceneMode::Additive);
  ASSERT_NE(op, nullptr);
  // Set before the first step, as the load would otherwise activate by itself once it is built.
  op->SetAllowSceneActivation(false);
  int completed = 0;
  op->completed().Add([&](AsyncOperation&) { ++completed; });
  std::vector<float> progress;
  // Four frames build the scene, and two more show that the progress stays put while activation is
  // held.
  for (int i = 0; i < 6; ++i) {
    loop.Step(kStep);
    progress.push_back(op->progress());
  }
  // Four builder steps: 0.9 * 1/4, 2/4, 3/4, then built and held.
  EXPECT_NEAR(progress[0], 0.225f, 1e-5);
  EXPECT_NEAR(progress[1], 0.45f, 1e-5);
  EXPECT_NEAR(progress[2], 0.675f, 1e-5);
  EXPECT_FLOAT_EQ(progress[3], 0.9f);
  EXPECT_FLOAT_EQ(progress[5], 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(GameObject::Find("Chunk0"), nullptr);  // built but dormant
  // The scene can be looked up by name while it is held, but does not count as loaded.
  EXPECT_FALSE(SceneManager::GetSceneByName("World").isLoaded());

  // A later operation waits behind the held one.
  auto menu = SceneManager::LoadSceneAsync("Menu", LoadSceneMode::Additive);
  loop.Step(kStep);
  EXPECT_FALSE(menu->isDone());

  op->SetAllowSceneActivation(true);
  // This one frame activates World, then builds and activates Menu behind it.
  loop.Step(kStep);
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_NE(GameObject::Find("Chunk0"), nullptr);
  EXPECT_TRUE(menu->isDone());  // ran in the same frame once the gate opened
  int late = 0;
  op->completed().Add([&](AsyncOperation&) { ++late; });  // already done: called at once
  EXPECT_EQ(late, 1);
}

TEST_F(SceneManagerTest, HigherPriorityOperationsRunFirst) {
  auto low = SceneManager::LoadSceneAsync("World", LoadSceneMode::Additive);
  auto high = SceneManager::LoadSceneAsync("Menu", LoadSceneMode::Additive);
  // Priority can be raised after queueing, as long as the work has not begun.
  high->SetPriority(5);
  loop.Step(kStep);
  // This is the telling check: World needs four frames, so Menu could not be done after one if it
  // had waited its turn.
  EXPECT_TRUE(high->isDone());
  EXPECT_FALSE(low->isDone());
}

TEST_F(SceneManagerTest, UnloadDestroysTheScenesObjects) {
  Scene world = SceneManager::LoadScene("World", LoadSceneMode::Additive);
  loop.Step(kStep);
  Ref<GameObject> chunk = GameObject::Find("Chunk1");
  ASSERT_TRUE(chunk);
  auto op = SceneManager::UnloadSceneAsync(world);
  ASSERT_NE(op, nullptr);
  // As with loading, the unload is carried out by the next frame, not by the call.
  loop.Step(kStep);
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(chunk);
  // A handle to an unloaded scene can still be queried: it reports itself invalid and has no root
  // objects.
  EXPECT_FALSE(world.IsValid());
  EXPECT_EQ(world.rootCount(), 0);
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(events.back(), "unloaded World");
}

TEST_F(SceneManagerTest, UnloadingTheActiveScenePicksAnother) {
  Scene first = SceneManager::GetActiveScene();
  Scene menu = SceneManager::LoadScene("Menu", LoadSceneMode::Additive);
  loop.Step(kStep);
  Scene changed_to;
  // The handler receives the previous scene first and the new one second.
  SceneManager::activeSceneChanged().Add([&](Scene, Scene now) { changed_to = now; });
  SceneManager::UnloadSceneAsync(first);
  loop.Step(kStep);
  EXPECT_EQ(SceneManager::GetActiveScene(), menu);
  EXPECT_EQ(changed_to, menu);
  // Unloading the only remaining scene is refused with a null operation, so callers must check the
  // result before using it.
  EXPECT_EQ(SceneManager::UnloadSceneAsync(menu), nullptr);  // the last one stays
}

TEST_F(SceneManagerTest, UnknownSceneFailsWithAClearError) {
  EXPECT_EQ(SceneManager::LoadSceneAsync("Nowhere"), nullptr);
  EXPECT_FALSE(SceneManager::LoadScene("Nowhere").IsValid());
  // Both calls log an error. The first message quotes the scene name and names the function that
  // was called.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("'Nowhere'"), std::string::npos);
  EXPECT_NE(errors[0].find("LoadSceneAsync"), std::string::npos);
}

// A load that cannot be done still completes, so its waiters go on, and says why; a good one says nothing.
TEST_F(SceneManagerTest, ALoadThatCannotBeDoneCompletesWithItsReason) {
  // Finds the scene but cannot open it. The request is therefore accepted and returns an
  // operation, and the failure appears only when the frame runs it; an unknown name is refused at
  // the call.
  struct Unopenable final : SceneSource {
    bool Find(std::string_view name, Info& info) override {
      if (name != "Broken") return false;
      info.name = "Broken";
      return true;
    }
    std::unique_ptr<SceneBuilder> Open(const Info&) override { return nullptr; }
  };
  auto broken = std::make_shared<Unopenable>();
  SceneManager::AddSceneSource(broken);
  const Scene before = SceneManager::GetActiveScene();
  auto bad = SceneManager::LoadSceneAsync("Broken");
  auto good = SceneManager::LoadSceneAsync("Menu", LoadSceneMode::Additive);
  ASSERT_TRUE(bad && good);
  // The error is also empty while the load is pending, so it tells success from failure only after
  // isDone is true.
  EXPECT_EQ(bad->error(), "");
  loop.Step(kStep);
  SceneManager::RemoveSceneSource(broken);
  EXPECT_TRUE(bad->isDone());
  EXPECT_EQ(bad->error(), "its scene source could not open it");
  EXPECT_FALSE(SceneManager::GetSceneByName("Broken").IsValid());
  EXPECT_EQ(SceneManager::GetActiveScene(), before) << "a single load that failed replaces nothing";
  // The failed load does not block the queue: Menu, queued behind it, finishes in the same frame.
  EXPECT_TRUE(good->isDone());
  EXPECT_EQ(good->error(), "");
}

TEST_F(SceneManagerTest, CreateSceneAndMoveObjects) {
  Scene extra = SceneManager::CreateScene("Extra");
  // Unlike a load, creating an empty scene takes effect at once, without a frame.
  EXPECT_TRUE(extra.isLoaded());
  // A name already in use by a scene gives an invalid handle.
  EXPECT_FALSE(SceneManager::CreateScene("Extra").IsValid());
  GameObject* go = GameObject::Create("Mover");
  SceneManager::MoveGameObjectToScene(go, extra);
  EXPECT_EQ(go->scene(), extra);
  // From here on, objects made with plain Create go into Extra, while CreateInScene places its
  // object in the scene it is given.
  EXPECT_TRUE(SceneManager::SetActiveScene(extra));
  EXPECT_EQ(GameObject::Create("New")->scene(), extra);
  GameObject* direct = GameObject::CreateInScene("Direct", SceneManager::GetSceneAt(0));
  EXPECT_EQ(direct->scene(), SceneManager::GetSceneAt(0));
}

}  // namespace
}  // namespace engine
