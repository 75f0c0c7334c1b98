// World areas, members and chunk streaming as a game meets them: a world scene and chunk scenes built by
// bundletool into one scene bundle, loaded through the engine's scene manager, with members moved by
// their transforms and chunk loads counted by the scenes that arrive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/asset_bundle.h"
#include "engine/content/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/render/terrain.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/command_run.h"
#include "tests/world/world_test_support.h"
#include "world/karea_area.h"
#include "world/karea_chunk.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vector3;
using Json = nlohmann::ordered_json;
using namespace KAREA;
using State = KAREA_Chunk::_LoadState;

// Makes a scene reference by object name plus component type. The builder below uses it for
// neighbours and for the areas a region loads, so two area nodes can name each other whichever of
// them comes first.
Json AreaRef(const std::string& name) {
  return {{"$ref", name}, {"component", "KAREA.KAREA_Area"}};
}
// The second vector is the full size, not the half size: centre x 5 with size 10 covers 0 to 10.
Json Box(Vector3 c, Vector3 s) {
  return {{"center", {c.x, c.y, c.z}}, {"size", {s.x, s.y, s.z}}};
}

// Area <name> at x = 10 * i (boxes 10 wide touching each other), its object 2 above the box centre
// and 1 off in z; content in scene "K<name>" under "Root<name>".
Json AreaNode(const std::string& name, int i, Json extra_area, Json extra_chunk) {
  // The object stands at its box centre in x, so index 0 covers 0 to 10, index 1 covers 10 to 20
  // and index 2 covers 20 to 30. D uses index 4, 40 to 50, which leaves a gap after C.
  const float x = 5.0f + 10.0f * i;
  Json area = {{"bounds_update_mode_", 3}, {"_total_bounds_", Box({x, 0, 6}, {10, 10, 10})}, {"_is_cur_exported_", true}};
  for (auto& [k, v] : extra_area.items()) area[k] = v;
  Json chunk = {{"scene_path_", "K" + name}, {"chunk_root_name_", "Root" + name},
                {"display_proxy_prefab_", {{"$asset", "Proxy"}, {"type", "GameObject"}, {"bundle", "kworld.assets.abd"}}}};
  // Assigning by key lets an extra field replace a default as well as add one: D's "Nowhere" takes
  // the place of "RootD" here, while B's custom scene flag is simply added.
  for (auto& [k, v] : extra_chunk.items()) chunk[k] = v;
  return {{"name", name},
          {"transform", {{"position", {x, 2, 5}}}},
          {"components", {{{"type", "KAREA.KAREA_Area"}, {"fields", area}}, {{"type", "KAREA.KAREA_Chunk"}, {"fields", chunk}}}}};
}

// The box is 1 wide around x, so a member reaches half a unit to each side. That half unit decides
// which areas a position touches: at 9.8 it covers 9.3 to 10.3 and meets both A and B. The region
// loader beside it turns those contacts into chunk references.
Json Member(const std::string& name, float x) {
  return {{"name", name},
          {"transform", {{"position", {x, 0, 6}}}},
          {"components",
           {{{"type", "KAREA.KAREA_DynamicMember"}, {"fields", {{"bounds_update_mode_", 1}, {"_total_bounds_", Box({x, 0, 6}, {1, 1, 1})}}}},
            {{"type", "KAREA.KAREA_RegionLoader"}}}}};
}

// A chunk scene: its root with a marker and a terrain below it.
Json ChunkScene(const std::string& root, Json marker_fields = Json::object(), bool marker = true) {
  // The terrain sits on a child instead of the root, so the area has to search below its root to
  // find it. Without the marker and with a root name that does not match, a chunk has nothing to
  // recognise its content by.
  Json r = {{"name", root},
            {"children",
             {{{"name", "Ground"},
               {"components", {{{"type", "Terrain"}, {"fields", {{"terrainData", {{"$asset", "Land"}, {"type", "TerrainData"}, {"bundle", "kworld.assets.abd"}}}}}}}}},
              {{"name", "Inner"}, {"transform", {{"position", {1, 1, 1}}}}}}}};
  if (marker) r["components"] = {{{"type", "KAREA.KAREA_ChunkRef"}, {"fields", marker_fields}}};
  return {{"roots", {r}}};
}

// Builds the bundles once for the whole suite and loads them afresh for each test. Tests drive
// chunks either through members that move, or directly with AddReference and RemoveReference when
// they need exact control over when the count changes.
class Streaming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the directory name keeps test processes that run side by side out of each
    // other's files, and a leftover directory of the same name is removed before the build.
    root_ = fs::temp_directory_path() / ("karea_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
    // A: its region at its +x end names B. B: a custom scene. C: recentred onto its area, the marker
    // naming the inner object as the area's root. D: a scene whose root is never found.
    Json world = {{"roots",
                   {AreaNode("A", 0,
                         {{"right_neighbor_", AreaRef("B")},
                          {"regions_", {{{"bounds_offset_", {4, 0, 0}}, {"bounds_extend_", {2, 10, 10}},
                                         {"_total_bounds_", Box({9, 0, 6}, {2, 10, 10})},
                                         {"trigger_load_areas_", {AreaRef("B")}}}}}},
                         Json::object()),
                    AreaNode("B", 1, {{"left_neighbor_", AreaRef("A")}}, {{"is_custom_scene_", true}}),
                    AreaNode("C", 2, Json::object(), {{"must_recenter_", true}}),
                    AreaNode("D", 4, Json::object(), {{"chunk_root_name_", "Nowhere"}}),
                    Member("P1", -40), Member("P2", -60)}}};
    std::map<std::string, Json> files = {
        {"world.json", world},
        {"ka.json", ChunkScene("RootA")},
        {"kb.json", ChunkScene("RootB")},
        {"kc.json", ChunkScene("RootC", {{"area_root_", {{"$ref", "RootC/Inner"}, {"component", "Transform"}}}})},
        {"kd.json", ChunkScene("RootD", Json::object(), false)},
        {"proxy.json", {{"name", "Proxy"}}},
        {"land.json", {{"size", {10, 4, 10}}}}};
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before the tool reads it. The same holds for bundles.json below.
    for (const auto& [f, j] : files) std::ofstream(root_ / "src" / f) << j.dump();
    Json scenes = Json::array();
    for (const auto& [f, p] : std::vector<std::pair<std::string, std::string>>{
             {"world.json", "Scenes/KWorld"}, {"ka.json", "Scenes/KA"}, {"kb.json", "Scenes/KB"},
             {"kc.json", "Scenes/KC"}, {"kd.json", "Scenes/KD"}})
      scenes.push_back({{"file", f}, {"path", p}});
    Json bundles = {{"bundles",
                     {{{"name", "kworld.assets.abd"},
                       {"assets", {{{"file", "proxy.json"}, {"type", "GameObject"}, {"name", "Proxy"}},
                                   {{"file", "land.json"}, {"type", "TerrainData"}, {"name", "Land"}}}}},
                      {{"name", "_map.kworld.abd"}, {"scenes", scenes}}}}};
    std::ofstream(root_ / "src" / "bundles.json") << bundles.dump();
    const test_support::CommandRun r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) +
                                                                "/apps/bundletool/bundletool build " +
                                                                (root_ / "src").string() + " " + (root_ / "out").string());
    ASSERT_EQ(r.status, 0) << r.output;
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    // Both bundles are opened before the world loads: the scenes come from the second, and their
    // objects name the proxy and the terrain data in the first.
    assets_ = engine::AssetBundle::LoadFromFile((root_ / "out" / "kworld.assets.abd").string());
    ASSERT_TRUE(assets_);
    bundle_ = engine::AssetBundle::LoadFromFile((root_ / "out" / "_map.kworld.abd").string());
    ASSERT_TRUE(bundle_);
    // Counts arrivals by scene name and notes which chunk was activating at that moment, as in
    // "KA:KA", or "-" when there was none. The listener captures this fixture, so its id is kept
    // for removal in TearDown.
    loaded_id_ = engine::SceneManager::sceneLoaded().Add([this](engine::Scene s, engine::LoadSceneMode) {
      ++loads_[s.name()];
      KAREA_Chunk* activating = KAREA_Chunk::ActivatingChunk();
      activated_.push_back(s.name() + (activating ? ":" + activating->scene_path_ : ":-"));
    });
    unloaded_id_ = engine::SceneManager::sceneUnloaded().Add([this](engine::Scene s) { ++unloads_[s.name()]; });
    engine::SceneManager::LoadScene("KWorld");
    world_.Frame();
    ASSERT_TRUE(Area("A"));
    // Drops what loading the world itself recorded, so that the list holds just the scenes that
    // arrive during the test.
    activated_.clear();
  }
  // Runs even when an assertion in SetUp failed, hence the null checks on the bundles. The
  // listeners go first, because they point at this fixture and the events outlive it.
  void TearDown() override {
    engine::SceneManager::sceneLoaded().Remove(loaded_id_);
    engine::SceneManager::sceneUnloaded().Remove(unloaded_id_);
    if (bundle_) bundle_->Unload(true);
    if (assets_) assets_->Unload(true);
  }

  static KAREA_Area* Area(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    return go ? go->GetComponent<KAREA_Area>() : nullptr;
  }
  static KAREA_Chunk* Chunk(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    return go ? go->GetComponent<KAREA_Chunk>() : nullptr;
  }
  static void Move(const std::string& member, float x) { GameObject::Find(member)->transform()->SetPosition({x, 0, 6}); }
  // Frames until the chunk reaches the state (at most 30).
  bool Until(const std::string& chunk, State s) {
    // The state is tested before each frame, so a chunk that is already there costs no frame, and
    // once more after the last frame. The result is false on a timeout, which callers assert on
    // where the rest of the test depends on the state.
    for (int i = 0; i < 30; ++i) {
      if (Chunk(chunk)->LoadState() == s) return true;
      world_.Frame();
    }
    return Chunk(chunk)->LoadState() == s;
  }
  static engine::Terrain* TerrainOf(const std::string& area) { return Area(area)->GetTerrainComponent(); }

  world_test::World world_;
  assets_test::LogLines log_;
  static inline fs::path root_;
  std::shared_ptr<engine::AssetBundle> assets_, bundle_;
  int loaded_id_ = 0, unloaded_id_ = 0;
  std::map<std::string, int> loads_, unloads_;
  std::vector<std::string> activated_;
};

TEST_F(Streaming, AnExportedAreaShowsItsProxyAtItsCentreAndTheChunkHeight) {
  GameObject* proxy = Chunk("A")->DisplayProxy();
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->transform()->parent(), GameObject::Find("A")->transform());
  // The object is at (5, 2, 5) and its box centre at (5, 0, 6). They differ in y and z, so the
  // expected point shows which of the two each of these axes is taken from.
  EXPECT_EQ(proxy->transform()->position(), Vector3(5, 2, 6)) << "box centre in x and z, chunk object's y";
  EXPECT_EQ(KAREA_Area::AllAreas().size(), 4u);
}

TEST_F(Streaming, EnteringAnAreaLoadsItsChunkWhichFindsItsRootAndStitchesTheTerrain) {
  // At 5 the member covers 4.5 to 5.5, inside A but short of the region that starts at 8, so B is
  // not referenced yet.
  Move("P1", 5);
  world_.Frame();
  KAREA_Chunk* a = Chunk("A");
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_TRUE(Area("A")->IsDirectIntersect());
  ASSERT_TRUE(Until("A", State::Active));
  EXPECT_EQ(loads_["KA"], 1);
  EXPECT_FALSE(Area("A")->IsCurExported());
  EXPECT_EQ(a->DisplayProxy(), nullptr);
  EXPECT_EQ(a->ChunkRoot(), GameObject::Find("RootA"));
  // Holds when the marker is no longer attached and also when it is still found but already marked
  // as destroyed; only a live marker fails.
  EXPECT_FALSE(a->ChunkRoot()->GetComponent<KAREA_ChunkRef>() && !a->ChunkRoot()->GetComponent<KAREA_ChunkRef>()->IsDestroyed());
  EXPECT_FLOAT_EQ(a->LoadProgress(), 1.0f);
  EXPECT_TRUE(a->IsLoaded());

  // Into A's region, which names B: B loads too and the two terrains link across the shared side.
  Move("P1", 9);
  world_.Frame();
  ASSERT_TRUE(Until("B", State::Active));
  engine::Terrain* ta = TerrainOf("A");
  engine::Terrain* tb = TerrainOf("B");
  ASSERT_TRUE(ta && tb);
  EXPECT_EQ(ta->rightNeighbor(), tb);
  EXPECT_EQ(tb->leftNeighbor(), ta);
  EXPECT_EQ(ta->leftNeighbor(), nullptr);
}

TEST_F(Streaming, TwoHoldersCountTwoAndTheContentGoesOnlyAfterBothLetGoAndALaterChangeTakesAReference) {
  Move("P1", 5);
  // Two members in the same area each hold their own reference. Both boxes, 4.5 to 5.5 and 3.5 to
  // 4.5, stay clear of A's region, so B takes no part.
  Move("P2", 4);
  world_.Frame();
  ASSERT_TRUE(Until("A", State::Active));
  EXPECT_EQ(Chunk("A")->RefCount(), 2);
  Move("P1", -40);
  world_.Frame(3);
  EXPECT_EQ(Chunk("A")->RefCount(), 1);
  Move("P2", -60);
  world_.Frame(3);
  EXPECT_EQ(Chunk("A")->RefCount(), 0);
  EXPECT_EQ(Chunk("A")->LoadState(), State::Active) << "leaving alone keeps the content";
  EXPECT_TRUE(KAREA_Chunk::HasUnloadChunk());
  Move("P1", 25);  // into C: a new reference runs the unload pass
  world_.Frame();
  // The state changes as soon as the pass runs, while the scene itself leaves later. That is why
  // the unload count is checked only after C has become active and one more frame has run.
  EXPECT_EQ(Chunk("A")->LoadState(), State::Unloaded);
  EXPECT_FALSE(KAREA_Chunk::HasUnloadChunk());
  ASSERT_TRUE(Until("C", State::Active));  // the unload queues behind C's held load
  world_.Frame();
  EXPECT_EQ(unloads_["KA"], 1);
  EXPECT_TRUE(Area("A")->IsCurExported());
  EXPECT_TRUE(Chunk("A")->DisplayProxy()) << "the proxy is back";
  EXPECT_EQ(loads_["KA"], 1);
}

TEST_F(Streaming, AReleaseWhileLoadingUnloadsOnceTheLoadEndsAndAReReferenceLoadsNothingTwice) {
  KAREA_Chunk* a = Chunk("A");
  // Calling the chunk directly, with no frame in between, keeps the load unfinished while the
  // count goes up and down.
  a->AddReference();
  EXPECT_EQ(a->LoadState(), State::Loading);
  a->RemoveReference();
  // A load that has started is not abandoned: the pass only marks the chunk as Unloading, and the
  // scene is unloaded once it has arrived. Until then a new reference can turn the chunk back to
  // Loading on the same operation.
  KAREA_Chunk::TriggerUnloadChunk();
  EXPECT_EQ(a->LoadState(), State::Unloading);
  EXPECT_FLOAT_EQ(a->LoadProgress(), 0.0f);
  a->AddReference();  // revived: no second load
  EXPECT_EQ(a->LoadState(), State::Loading);
  a->RemoveReference();
  KAREA_Chunk::TriggerUnloadChunk();
  ASSERT_TRUE(Until("A", State::Unloaded));
  world_.Frame(2);
  // Two references and two unload passes still come to one load and one unload, since both rounds
  // shared the first operation.
  EXPECT_EQ(loads_["KA"], 1);
  EXPECT_EQ(unloads_["KA"], 1);
  EXPECT_TRUE(a->DisplayProxy());
  EXPECT_EQ(KAREA_Chunk::ActivatingChunk(), nullptr);
  EXPECT_TRUE(KAREA_Chunk::ActivateQueue().empty());
}

TEST_F(Streaming, ChunksActivateOneAtATimeInTheOrderTheirLoadsStartedEachAfterNinetyPercent) {
  std::vector<std::string> released;
  // The order of these calls is the order of the queue, and the expected lists below depend on it.
  for (const char* n : {"A", "B", "C"}) Chunk(n)->AddReference();
  for (int i = 0; i < 40 && !(Chunk("C")->IsLoaded()); ++i) {
    for (const char* n : {"A", "B", "C"}) {
      const auto& op = Chunk(n)->LoadOperation();
      // An operation that stays released over several frames is recorded once, because its name is
      // still the last in the list. An earlier chunk that was still released after a later one
      // would be added again and break the expected order.
      if (op && op->allowSceneActivation() && (released.empty() || released.back() != n)) {
        EXPECT_GE(op->progress(), 0.9f) << n;
        released.push_back(n);
      }
    }
    world_.Frame();
  }
  EXPECT_EQ(released, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(activated_, (std::vector<std::string>{"KA:KA", "KB:KB", "KC:KC"})) << "each activates under the marker";
  // C is recentred: its marker named the inner object, now under C's object with the identity pose; the
  // marker's object went with it.
  GameObject* inner = Chunk("C")->ChunkRoot();
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->name(), "Inner");
  EXPECT_EQ(inner->transform()->parent(), GameObject::Find("C")->transform());
  EXPECT_EQ(inner->transform()->localPosition(), Vector3(0, 0, 0));
  world_.Frame();
  EXPECT_EQ(GameObject::Find("RootC"), nullptr);
  // Its unload takes the recentred root along.
  Chunk("C")->RemoveReference();
  // The inner object now hangs under C in the world scene, so unloading KC would not remove it by
  // itself; the chunk has to destroy it as well.
  KAREA_Chunk::TriggerUnloadChunk();
  world_.Frame(2);
  EXPECT_EQ(GameObject::Find("C/Inner"), nullptr);
}

TEST_F(Streaming, LoadProgressFollowsTheState) {
  KAREA_Chunk* a = Chunk("A");
  // No bundle holds this scene, so the load is refused and the chunk has no operation to read
  // progress from. The test then walks through the states: 0.5 here, 0.9 once loaded without a
  // root, 0 for an untouched chunk and 1 for an active one.
  a->scene_path_ = "NoSuchScene";
  a->AddReference();
  EXPECT_EQ(a->LoadState(), State::Loading);
  EXPECT_FLOAT_EQ(a->LoadProgress(), 0.5f) << "loading without an operation";
  EXPECT_TRUE(KAREA_Chunk::ActivateQueue().empty()) << "a refused load queues nothing";
  world_.Frame();
  EXPECT_EQ(a->LoadState(), State::Loaded) << "the root is never found";
  EXPECT_FLOAT_EQ(a->LoadProgress(), 0.9f);
  EXPECT_FLOAT_EQ(Chunk("B")->LoadProgress(), 0.0f);
  Chunk("B")->AddReference();
  EXPECT_EQ(Chunk("B")->LoadState(), State::Loading);
  EXPECT_LT(Chunk("B")->LoadProgress(), 0.8f);
  ASSERT_TRUE(Until("B", State::Active));
  EXPECT_FLOAT_EQ(Chunk("B")->LoadProgress(), 1.0f);
}

TEST_F(Streaming, RemovingMoreReferencesThanAddedIsLoggedAndTheCountStaysAtZero) {
  // Nothing has referenced A yet, so this takes the count from 0 to -1. The log shows that value,
  // and the count is then put back to 0, so a later AddReference starts from a correct count.
  Chunk("A")->RemoveReference();
  EXPECT_TRUE(log_.Contains("Chunk RemoveReference Overload:-1"));
  EXPECT_EQ(Chunk("A")->RefCount(), 0);
}

TEST_F(Streaming, AChunkDisabledWhileItsSceneLoadsLeavesTheQueueAndItsSceneIsUnloadedWhenItArrives) {
  Chunk("A")->AddReference();
  Chunk("B")->AddReference();
  // A is at the head of the queue with its load under way. If it stayed there after being
  // disabled, B would wait behind it forever.
  Chunk("A")->SetEnabled(false);
  // The logged text says that the map was unloaded before its load had finished.
  EXPECT_TRUE(log_.Contains("地图在加载完成之前被卸载"));
  ASSERT_EQ(KAREA_Chunk::ActivateQueue().size(), 1u);
  EXPECT_EQ(KAREA_Chunk::ActivateQueue().front(), Chunk("B"));
  ASSERT_TRUE(Until("B", State::Active));
  world_.Frame(2);
  // The load could not be called back, so KA still arrives once and is then unloaded, although its
  // chunk is disabled by that time.
  EXPECT_EQ(loads_["KA"], 1);
  EXPECT_EQ(unloads_["KA"], 1);
  EXPECT_FALSE(engine::SceneManager::GetSceneByName("KA").IsValid());
  EXPECT_EQ(Chunk("A")->LoadState(), State::Unloaded);
}

TEST_F(Streaming, AnUnloadingChunkWhoseRootNeverAppearsBlocksNobody) {
  // D looks for "Nowhere", but its scene holds "RootD" without a marker, so the content arrives
  // and is never recognised. The chunk must still give up the activating place and the queue, or
  // B's load at the end would never finish.
  KAREA_Chunk* d = Chunk("D");
  d->AddReference();
  d->RemoveReference();
  KAREA_Chunk::TriggerUnloadChunk();
  EXPECT_EQ(d->LoadState(), State::Unloading);
  world_.Frame(4);
  EXPECT_EQ(loads_["KD"], 1);
  EXPECT_EQ(d->LoadState(), State::Unloading) << "still waiting for a root";
  EXPECT_EQ(KAREA_Chunk::ActivatingChunk(), nullptr);
  EXPECT_TRUE(KAREA_Chunk::ActivateQueue().empty());
  Chunk("B")->AddReference();
  EXPECT_TRUE(Until("B", State::Active));
}

TEST_F(Streaming, AScheduledUnusedAssetUnloadSurvivesItsChunkBeingDisabledBeforeTheFrameEnds) {
  Chunk("A")->AddReference();
  ASSERT_TRUE(Until("A", State::Active));
  Chunk("A")->RemoveReference();
  // The counter belongs to the engine and may already have counted other unloads, so the test
  // compares against its value at this point.
  const int before = engine::Resources::unloadUnusedAssetsCount();
  KAREA_Chunk::TriggerUnloadChunk();
  EXPECT_TRUE(KAREA_Chunk::RequestDeferredUnload());
  // Deactivating the object ends whatever it had waiting for the end of the frame. The request is
  // therefore carried out on disable, and the count after the next frame shows that it ran exactly
  // once.
  GameObject::Find("A")->SetActive(false);
  EXPECT_FALSE(KAREA_Chunk::RequestDeferredUnload()) << "carried out, not lost";
  world_.Frame();
  EXPECT_EQ(engine::Resources::unloadUnusedAssetsCount(), before + 1);
  // A later unload schedules again and runs at the end of its frame.
  Chunk("B")->AddReference();
  ASSERT_TRUE(Until("B", State::Active));
  Chunk("B")->RemoveReference();
  KAREA_Chunk::TriggerUnloadChunk();
  EXPECT_TRUE(KAREA_Chunk::RequestDeferredUnload());
  world_.Frame(2);
  EXPECT_FALSE(KAREA_Chunk::RequestDeferredUnload());
  EXPECT_EQ(engine::Resources::unloadUnusedAssetsCount(), before + 2);
}

TEST_F(Streaming, DisablingALoaderReleasesEveryReferenceAndRunsNoUnloadPass) {
  Move("P1", 9);  // in A and in its region naming B
  world_.Frame();
  EXPECT_EQ(Chunk("A")->RefCount(), 1);
  EXPECT_EQ(Chunk("B")->RefCount(), 1);
  // B is held only through the region, as the member at 9 does not touch it, so the release has to
  // cover references from regions as well as those from areas. The content stays until some later
  // pass unloads it.
  GameObject::Find("P1")->GetComponent<KAREA_RegionLoader>()->SetEnabled(false);
  EXPECT_EQ(Chunk("A")->RefCount(), 0);
  EXPECT_EQ(Chunk("B")->RefCount(), 0);
  EXPECT_NE(Chunk("A")->LoadState(), State::Unloaded) << "no pass ran";
  EXPECT_TRUE(KAREA_Chunk::HasUnloadChunk());
}

TEST_F(Streaming, LeavingAnAreaWhileInsideACustomSceneAreaMakesItsSceneActive) {
  Move("P1", 9.8f);  // touches A and B
  world_.Frame();
  ASSERT_TRUE(Until("B", State::Active));
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "KB") << "a custom scene directly intersected on arrival";
  // The active scene is set back by hand so that a switch made by the next moves can be seen.
  engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("KWorld"));
  Move("P1", 9.9f);  // still both: asks nothing
  world_.Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "KWorld");
  // The box now covers 11.5 to 12.5: A is left and B, the custom scene, is still touched. It is
  // this leaving that makes KB active again, which the move to 9.9 did not do.
  Move("P1", 12);
  world_.Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "KB");
}

// ---- areas and members on their own ----

class Areas : public ::testing::Test {
 protected:
  // What one member's listener was told: the names of areas entered and left in order, and the
  // number of notifications, so a test can also show that nothing was raised.
  struct Changes {
    std::vector<std::string> enter, left;
    int calls = 0;
  };
  KAREA_Area* MakeArea(const std::string& name, Vector3 c, Vector3 s) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(c);
    auto* a = go->AddComponent<KAREA_Area>();
    a->bounds_update_mode_ = BoundsUpdateModes::Static;
    a->_total_bounds_ = engine::Bounds(c, s);
    return a;
  }
  KAREA_DynamicMember* MakeMember(const std::string& name, Vector3 c, Changes* changes) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(c);
    auto* m = go->AddComponent<KAREA_DynamicMember>();
    m->_total_bounds_ = engine::Bounds(c, {1, 1, 1});
    // A notification may pass null in place of a list, so each one is checked before use. The
    // regions that were left are added after the areas as a single "regions:n" entry, and the
    // regions entered are ignored.
    m->IntersectChanged().Add([changes](const std::vector<KAREA_Area*>* ea, const std::vector<KAREA_Area*>* la,
                                        const std::vector<AreaRegion*>*, const std::vector<AreaRegion*>* lr) {
      ++changes->calls;
      if (ea)
        for (auto* a : *ea) changes->enter.push_back(a->gameObject()->name());
      if (la)
        for (auto* a : *la) changes->left.push_back(a->gameObject()->name());
      if (lr && !lr->empty()) changes->left.push_back("regions:" + std::to_string(lr->size()));
    });
    return m;
  }
  // The listeners point at the tests' locals: gone before the loop ends the objects.
  void TearDown() override {
    for (KAREA_DynamicMember* m : KAREA_DynamicMember::AllMembers()) m->IntersectChanged().Clear();
  }
  world_test::World world_;
};

TEST_F(Areas, ATouchingBoxCountsAndStayingPutRaisesNothing) {
  MakeArea("A", {0, 0, 0}, {10, 10, 10});
  Changes c;
  MakeMember("M", {5.5f, 0, 0}, &c);  // its box's min face lies on A's max face
  world_.Frame();
  EXPECT_EQ(c.enter, (std::vector<std::string>{"A"}));
  world_.Frame(3);
  EXPECT_EQ(c.calls, 1);
}

TEST_F(Areas, DisablingAnAreaTellsEachMemberLastRegisteredFirstWithOnlyItsRegions) {
  KAREA_Area* a = MakeArea("A", {0, 0, 0}, {10, 10, 10});
  // The offsets are relative to the area: the first region covers x from -5 to -1 and the second
  // from 1 to 5. M1 at -3 and M2 at 3 therefore lie in one region each, and "regions:1" shows that
  // a member is not told about the other's.
  a->regions_.push_back(AreaRegion({-3, 0, 0}, {4, 10, 10}));
  a->regions_.push_back(AreaRegion({3, 0, 0}, {4, 10, 10}));
  a->ForceUpdate();
  EXPECT_EQ(a->regions_[1].TotalBounds().center, Vector3(3, 0, 0));
  std::vector<std::string> order;
  Changes c1, c2;
  KAREA_DynamicMember* m1 = MakeMember("M1", {-3, 0, 0}, &c1);
  KAREA_DynamicMember* m2 = MakeMember("M2", {3, 0, 0}, &c2);
  world_.Frame();
  // Added after the first frame, so that the order list holds only the notifications caused by
  // disabling the area and none from entering it.
  for (auto* m : {m1, m2})
    m->IntersectChanged().Add([&order, m](auto, auto, auto, auto) { order.push_back(m->gameObject()->name()); });
  a->SetEnabled(false);
  EXPECT_EQ(order, (std::vector<std::string>{"M2", "M1"}));
  EXPECT_EQ(c1.left, (std::vector<std::string>{"A", "regions:1"}));
  EXPECT_EQ(c2.left, (std::vector<std::string>{"A", "regions:1"}));
  EXPECT_TRUE(m1->IntersectAreas().empty());
  EXPECT_TRUE(a->Members().empty());
}

TEST_F(Areas, DisablingAMemberThatTouchesNothingRaisesNothing) {
  MakeArea("A", {0, 0, 0}, {10, 10, 10});
  Changes c;
  KAREA_DynamicMember* m = MakeMember("M", {50, 0, 0}, &c);
  world_.Frame();
  m->SetEnabled(false);
  EXPECT_EQ(c.calls, 0);
}

TEST_F(Areas, NeighbourSettersKeepBothSidesInStep) {
  KAREA_Area* x = MakeArea("X", {}, {1, 1, 1});
  KAREA_Area* a = MakeArea("A", {}, {1, 1, 1});
  KAREA_Area* b = MakeArea("B", {}, {1, 1, 1});
  x->SetRightNeighbor(a);
  EXPECT_EQ(a->left_neighbor_.Get(), x);
  // Setting the same neighbour twice must leave the link whole: unlinking the old neighbour must
  // not undo the new one when both are the same area.
  x->SetRightNeighbor(a);
  EXPECT_EQ(x->right_neighbor_.Get(), a);
  x->SetRightNeighbor(b);
  EXPECT_EQ(a->left_neighbor_.Get(), nullptr);
  EXPECT_EQ(b->left_neighbor_.Get(), x);
  x->SetRightNeighbor(nullptr);
  EXPECT_EQ(x->right_neighbor_.Get(), nullptr);
  EXPECT_EQ(b->left_neighbor_.Get(), nullptr);
  // A diagonal pairs with its opposite corner, so the left top of one is the right bottom of the
  // other.
  x->SetLeftTopNeighbor(a);
  EXPECT_EQ(a->right_bottom_neighbor_.Get(), x);
}

TEST_F(Areas, BoundsModesMeasureAndMoveAsTheirTableSays) {
  struct Case {
    BoundsUpdateModes mode;
    bool override_bounds;
    Vector3 size_after, center_after;
  };
  // The object at the origin with one child box 4 wide at x = 10 (a renderer-less child: its 0.01 box).
  // Measured: the child's point box (0.01) plus the extra amount 1 on every axis; moved by 5 in z.
  const Vector3 authored_size(2, 2, 2);
  for (const Case& k : std::vector<Case>{
           {BoundsUpdateModes::Static, false, authored_size, Vector3(0, 0, 0)},
           {BoundsUpdateModes::Movement, false, authored_size, Vector3(0, 0, 5)},
           {BoundsUpdateModes::Start, false, Vector3(1.01f, 1.01f, 1.01f), Vector3(10, 0, 5)},
           {BoundsUpdateModes::Start, true, authored_size, Vector3(0, 0, 5)},
           {BoundsUpdateModes::Always, false, Vector3(1.01f, 1.01f, 1.01f), Vector3(10, 0, 5)}}) {
    GameObject* go = GameObject::Create("M");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(go->transform());
    child->transform()->SetLocalPosition({10, 0, 0});
    auto* m = go->AddComponent<KAREA_DynamicMember>();
    m->bounds_update_mode_ = k.mode;
    m->is_override_bounds_ = k.override_bounds;
    m->bounds_extra_amount_ = {1, 1, 1};
    m->_total_bounds_ = engine::Bounds({0, 0, 0}, authored_size);
    // The first frame lets the mode measure, if it does, while the object is at the origin; the
    // move and the second frame then show whether the box follows. With Start the width is 0.01 +
    // 1 = 1.01 and the centre goes from (10, 0, 0) to (10, 0, 5). With the override the authored
    // width 2 is kept, but the box still moves.
    world_.Frame();
    go->transform()->SetPosition({0, 0, 5});
    world_.Frame();
    const engine::Bounds b = m->TotalBounds();
    EXPECT_NEAR(b.size().x, k.size_after.x, 1e-5) << int(k.mode) << k.override_bounds;
    EXPECT_NEAR(b.center.x, k.center_after.x, 1e-5) << int(k.mode) << k.override_bounds;
    EXPECT_NEAR(b.center.z, k.center_after.z, 1e-5) << int(k.mode) << k.override_bounds;
    engine::Object::DestroyImmediate(go);
  }
}

TEST_F(Areas, GeometryHelpers) {
  const std::vector<Vector3> square = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  // The last point, (1, 0, 1), is pulled inwards, so the outline turns the other way there than at
  // its other three corners.
  const std::vector<Vector3> arrow = {{0, 0, 0}, {2, 0, 1}, {0, 0, 2}, {1, 0, 1}};
  EXPECT_TRUE(KAREA_Geometry::IsPolygonConvex(square));
  EXPECT_FALSE(KAREA_Geometry::IsPolygonConvex(arrow));
  EXPECT_FALSE(KAREA_Geometry::IsPolygonConvex({{0, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(KAREA_Geometry::CompareVectorsCW({1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 1, 0}), 0);
  // Cross((1,0,0), (0,0,1)) = (0,-1,0): against up it is -1.
  EXPECT_EQ(KAREA_Geometry::CompareVectorsCW({1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}), -1);
  // The sphere reaches from x = 2 back to 1, exactly the box's face, and touching counts. From 2.1
  // it stops at 1.1 and misses.
  EXPECT_TRUE(KAREA_Geometry::BoundsIntersectsSphere(engine::Bounds({0, 0, 0}, {2, 2, 2}), {2, 0, 0}, 1));
  EXPECT_FALSE(KAREA_Geometry::BoundsIntersectsSphere(engine::Bounds({0, 0, 0}, {2, 2, 2}), {2.1f, 0, 0}, 1));
  EXPECT_TRUE(KAREA_Geometry::BoundsContainsBounds(engine::Bounds({0, 0, 0}, {2, 2, 2}), engine::Bounds({0, 0, 0}, {2, 2, 2})));
  // The result encloses the box at both ends of the move: y runs from -1 - 3 = -4 up to the
  // unmoved top at 1, while x and z keep their range.
  const engine::Bounds p = KAREA_Geometry::ProjectBounds(engine::Bounds({0, 0, 0}, {2, 2, 2}), {0, -3, 0});
  EXPECT_EQ(p.min(), Vector3(-1, -4, -1));
  EXPECT_EQ(p.max(), Vector3(1, 1, 1));
}

}  // namespace
