/*
 * Checks how the bundle manager shares, counts, caches and unloads bundles and their assets. A
 * test writes a catalogue into its own environment, initialises the manager, asks for assets,
 * bundles or scenes, and runs frames until the callbacks have filled local variables. Requests for
 * the same bundle, asset and type meet in one record with a reference count, and each asset record
 * in turn holds one reference to its bundle. The manager is used through static calls, and the
 * catalogue is written before Initialize.
 */
#include "assets/asset_bundle_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_format.h"
#include "engine/content/text_asset.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/assets/assets_test_util.h"

using AssetBundles::ABLoadOptBase;
using AssetBundles::AssetBundleManager;
using namespace assets_test;
namespace fs = std::filesystem;

namespace {

using Obj = std::shared_ptr<engine::Object>;

std::string Text(const Obj& o) {
  auto t = std::dynamic_pointer_cast<engine::TextAsset>(o);
  return t ? t->text() : "<none>";
}

// The inner set of most cases: "ui.a.abd" needs "shared.abd" (which needs nothing).
void WriteGame(PipelineEnv& env, std::vector<BundleSpec> extra = {}) {
  // Each asset's text is its name in lower case, so the text a callback gets shows which asset was
  // loaded. Extra bundles share the catalogue with these three.
  std::vector<BundleSpec> specs = {TextBundle("ui.a.abd", {{"Hello", "hello"}, {"Other", "other"}}, {"shared.abd"}),
                                   TextBundle("shared.abd", {{"Base", "base"}}),
                                   TextBundle("lone.abd", {{"Lone", "lone"}})};
  for (auto& e : extra) specs.push_back(std::move(e));
  WriteCatalogue(env.inner_dir(), specs, 1);
}

// Asset records are looked up by bundle, asset and type joined with &. The same asset asked for as
// another type is therefore another record.
const char* kHelloKey = "ui.a.abd&Hello&TextAsset";

}  // namespace

TEST(AssetBundleManager, TwoRequestsBeforeTheLoadShareItAndCallBackInOrderInTheSameFrame) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  std::vector<std::string> order;
  int frame_of_first = -1, frame_of_second = -1;
  auto op1 = AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) {
    order.push_back("first " + Text(o));
    frame_of_first = engine::Time::frameCount();
  });
  auto op2 = AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) {
    order.push_back("second " + Text(o));
    frame_of_second = engine::Time::frameCount();
  });
  ASSERT_NE(op1, nullptr);
  // The second request joins the first while it is loading: same operation, and a count of 2 on
  // one record. That count passes to the loaded record, but the bundle gets a single reference,
  // because the asset record holds it and not the requests.
  EXPECT_EQ(op1, op2);
  EXPECT_EQ(AssetBundleManager::FindLoadingAsset(kHelloKey)->ref_count, 2);
  ASSERT_TRUE(env.FramesUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first hello", "second hello"}));
  EXPECT_EQ(frame_of_first, frame_of_second);
  EXPECT_TRUE(op1->IsDone());
  const auto* info = AssetBundleManager::FindAsset(kHelloKey);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ref_count, 2);
  EXPECT_EQ(AssetBundleManager::FindBundle("ui.a.abd")->asset_ref_count, 1) << "one per asset record";
}

TEST(AssetBundleManager, ARequestForALoadedAssetCallsBackAtOnce) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  Obj first;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { first = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return first != nullptr; }));
  // Time has to move on here, or last_use_time could not show whether the second request renewed
  // it.
  env.Frames(3);
  const double now = engine::Time::unscaledTimeAsDouble();
  Obj second;
  auto op = AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { second = o; });
  // Null does not mean failure here: the callback has already run inside the call, and there is
  // nothing left to wait for. A refused request returns null as well, so only the callback tells
  // them apart.
  EXPECT_EQ(op, nullptr);
  EXPECT_EQ(second, first);
  const auto* info = AssetBundleManager::FindAsset(kHelloKey);
  EXPECT_EQ(info->ref_count, 2);
  EXPECT_DOUBLE_EQ(info->last_use_time, now);
}

// With 0.25 s frames the unload pass runs at every whole second. Released at 0.5 s, the asset has
// been unused for 9.5 s at the pass of 10.0 s and for 10.5 s at the pass of 11.0 s.
TEST(AssetBundleManager, UnloadsAnAssetTenSecondsAfterItsLastReleaseAtTheNextPass) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  Obj asset;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { asset = o; });
  env.Frame(0.25f);
  env.Frame(0.25f);
  ASSERT_NE(asset, nullptr);
  // 0.25 has an exact binary form, so the sums of frame times are exact and the passes fall on
  // whole seconds.
  ASSERT_DOUBLE_EQ(engine::Time::unscaledTimeAsDouble(), 0.5);
  // A negative time stands for now, so 0.5 is stored. The second release takes the count from 0 to
  // -1 but does not move the time back to 0.1, and a count below 0 is still due for unloading.
  AssetBundleManager::ReleaseAsset(asset.get(), -1);
  AssetBundleManager::ReleaseAsset(asset.get(), 0.1);  // an earlier time keeps the stored one
  EXPECT_DOUBLE_EQ(AssetBundleManager::FindAsset(kHelloKey)->last_use_time, 0.5);
  while (engine::Time::unscaledTimeAsDouble() < 10.0) env.Frame(0.25f);
  EXPECT_NE(AssetBundleManager::FindAsset(kHelloKey), nullptr) << "still cached after the pass at 10.0 s";
  EXPECT_NE(AssetBundleManager::FindBundle("ui.a.abd"), nullptr);
  while (engine::Time::unscaledTimeAsDouble() < 11.0) env.Frame(0.25f);
  EXPECT_EQ(AssetBundleManager::FindAsset(kHelloKey), nullptr) << "unloaded by the pass at 11.0 s";
  EXPECT_EQ(AssetBundleManager::FindBundle("ui.a.abd"), nullptr);
  EXPECT_EQ(AssetBundleManager::FindBundle("shared.abd"), nullptr) << "its dependency goes with it";
}

TEST(AssetBundleManager, ARequestWithinTheCacheTimeIsServedWithoutANewLoad) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  Obj asset;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { asset = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return asset != nullptr; }));
  // The count falls to 0 but the record stays for the ten seconds. Fifty frames of 0.1 s use up
  // only five, so the next request gets the same object and takes the count back to 1.
  AssetBundleManager::ReleaseAsset(asset.get(), -1);
  env.Frames(50);  // 5 s
  Obj again;
  EXPECT_EQ(AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { again = o; }),
            nullptr);
  EXPECT_EQ(again, asset);
  env.Frames(150);  // 15 s: referenced, so kept
  EXPECT_NE(AssetBundleManager::FindAsset(kHelloKey), nullptr);
}

TEST(AssetBundleManager, KeepsABundleWhileADependantIsReferenced) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  bool shared_in = false, ui_in = false;
  AssetBundleManager::LoadAssetBundleAsync("shared.abd", [&](const auto& ab) { shared_in = ab != nullptr; });
  AssetBundleManager::LoadAssetBundleAsync("ui.a.abd", [&](const auto& ab) { ui_in = ab != nullptr; });
  ASSERT_TRUE(env.FramesUntil([&] { return shared_in && ui_in; }));
  // A bundle request counts on the bundle itself; being needed by ui.a.abd is not part of this
  // number. After the release below, shared.abd stands at 0 and is kept only because of its
  // dependant.
  EXPECT_EQ(AssetBundleManager::FindBundle("shared.abd")->asset_ref_count, 1);
  AssetBundleManager::ReleaseAssetBundle("shared.abd");
  EXPECT_NE(AssetBundleManager::FindBundle("shared.abd"), nullptr) << "ui.a.abd needs it";
  // No frame runs after this: the bundle goes inside the release call, and shared.abd follows once
  // nothing needs it. The ten seconds of cache time belong to asset records, not to a bundle
  // released directly.
  AssetBundleManager::ReleaseAssetBundle("ui.a.abd");
  EXPECT_EQ(AssetBundleManager::FindBundle("ui.a.abd"), nullptr);
  EXPECT_EQ(AssetBundleManager::FindBundle("shared.abd"), nullptr);
  EXPECT_EQ(AssetBundleManager::LoadedBundleCount(), 0u);
}

// Each bundle waits for the other, so a load that insisted on finished dependencies would never
// end. Unloading has the same circle: after the release, the purge must drop both although each is
// still needed by the other.
TEST(AssetBundleManager, TwoBundlesThatNeedEachOtherBothFinish) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(),
                 {TextBundle("x.abd", {{"X", "x"}}, {"y.abd"}), TextBundle("y.abd", {{"Y", "y"}}, {"x.abd"})}, 1);
  env.Initialize();
  Obj x;
  AssetBundleManager::LoadAssetAsync("x.abd", "X", "TextAsset", [&](const Obj& o) { x = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return x != nullptr; }));
  EXPECT_NE(AssetBundleManager::FindBundle("y.abd"), nullptr);
  AssetBundleManager::OnLowMemory();  // x has a reference: nothing goes
  EXPECT_NE(AssetBundleManager::FindBundle("x.abd"), nullptr);
  AssetBundleManager::ReleaseAsset(x.get(), -1);
  // The purge does not wait for the cache time: the asset was released a moment ago, with no frame
  // in between.
  AssetBundleManager::OnLowMemory();
  EXPECT_EQ(AssetBundleManager::LoadedBundleCount(), 0u);
}

TEST(AssetBundleManager, RefusesNewLoadsBeforeInitialisation) {
  PipelineEnv env;
  WriteGame(env);
  bool called = false;
  EXPECT_EQ(AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj&) { called = true; }),
            nullptr);
  EXPECT_EQ(AssetBundleManager::LoadSceneAsync("_map.x.abd", "X", true), nullptr);
  env.Frames(5);
  EXPECT_FALSE(called);
  EXPECT_EQ(AssetBundleManager::LoadingAssetCount(), 0u);
}

TEST(AssetBundleManager, ABundleThatFailsCallsEveryWaitingRequestBackWithNoneAndIsTriedAgainLater) {
  PipelineEnv env;
  WriteGame(env);
  // The package lists the file, but it is not a bundle.
  BuiltSet built = BuildBundles({TextBundle("lone.abd", {{"Lone", "lone"}})});
  // The file's path is derived from its MD5, so the same bundle is built again just to learn where
  // it lies. This needs the build to give the same bytes each time.
  std::string path = env.inner_dir() + AssetBundles::AssetBundleSet::GetFileRelativePath(built.md5.at("lone.abd"));
  std::string good = ReadAll(path);
  WriteAll(path, std::string(good.size(), 'x'));
  env.Initialize();
  LogLines log;
  std::vector<std::string> answers;
  // A whole asset and a sub-asset make two records, both waiting for the one bundle, so its
  // failure must reach each of them.
  auto whole = AssetBundleManager::LoadAssetAsync("lone.abd", "Lone", "TextAsset",
                                                  [&](const Obj& o) { answers.push_back(Text(o)); });
  auto part = AssetBundleManager::LoadSubAssetAsync("lone.abd", "Lone", "Part", "TextAsset",
                                                    [&](const Obj& o) { answers.push_back(Text(o)); });
  ASSERT_TRUE(env.FramesUntil([&] { return answers.size() == 2; }, 20));
  EXPECT_EQ(answers, (std::vector<std::string>{"<none>", "<none>"}));
  // The operations say why as well.
  for (const auto& op : {whole, part})
    EXPECT_EQ(op->error(), "its bundle lone.abd did not load, which the shipped set lists");
  EXPECT_TRUE(log.Contains("Load AB error: lone.abd"));
  EXPECT_EQ(AssetBundleManager::LoadingBundleCount(), 0u);
  EXPECT_EQ(AssetBundleManager::LoadingAssetCount(), 0u);
  // Repaired meanwhile: the next request loads it instead of joining a dead record.
  WriteAll(path, good);
  Obj lone;
  AssetBundleManager::LoadAssetAsync("lone.abd", "Lone", "TextAsset", [&](const Obj& o) { lone = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return lone != nullptr; }, 20));
  EXPECT_EQ(Text(lone), "lone");
}

// Objects of a bundle whose dependency is missing would miss their references: it fails as well.
TEST(AssetBundleManager, ABundleWhoseDependencyFailsFailsWithIt) {
  PipelineEnv env;
  WriteGame(env);
  BuiltSet built = BuildBundles({TextBundle("shared.abd", {{"Base", "base"}})});
  std::string path = env.inner_dir() + AssetBundles::AssetBundleSet::GetFileRelativePath(built.md5.at("shared.abd"));
  WriteAll(path, std::string(ReadAll(path).size(), 'x'));
  env.Initialize();
  LogLines log;
  std::vector<std::string> answers;
  // bundle_given starts as true, so the false below can only come from the callback.
  bool bundle_called = false, bundle_given = true;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { answers.push_back(Text(o)); });
  AssetBundleManager::LoadAssetBundleAsync("ui.a.abd", [&](const std::shared_ptr<engine::AssetBundle>& b) {
    bundle_called = true;
    bundle_given = b != nullptr;
  });
  ASSERT_TRUE(env.FramesUntil([&] { return !answers.empty(); }, 20));
  EXPECT_EQ(answers, (std::vector<std::string>{"<none>"}));
  EXPECT_TRUE(bundle_called);
  EXPECT_FALSE(bundle_given);
  EXPECT_TRUE(log.Contains("Load AB error: shared.abd")) << log.All();
  EXPECT_TRUE(log.Contains("Load AB error: ui.a.abd (its dependency shared.abd failed)")) << log.All();
  EXPECT_FALSE(log.Contains("Load AB OK: ui.a.abd"));
  EXPECT_EQ(AssetBundleManager::FindBundle("ui.a.abd"), nullptr);
  EXPECT_EQ(AssetBundleManager::LoadingBundleCount(), 0u);
  EXPECT_EQ(AssetBundleManager::LoadedBundleCount(), 0u);
}

// A record released more often than it was requested stays due for unloading when it is requested
// again: its count is still 0 or less.
TEST(AssetBundleManager, ARecordWhoseCountWentBelowZeroStaysDueForUnloading) {
  // The same state is tried against both ways of unloading. One request, three releases and one
  // more request give 1, 0, -1, -2 and -1. A test for exactly 0 would keep such a record, so both
  // ways must treat any count of 0 or less as due.
  for (bool by_purge : {false, true}) {
    PipelineEnv env;
    WriteGame(env);
    env.Initialize();
    Obj asset;
    AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { asset = o; });
    ASSERT_TRUE(env.FramesUntil([&] { return asset != nullptr; }));
    AssetBundleManager::ReleaseAsset(asset.get(), -1);
    AssetBundleManager::ReleaseAsset(asset.get(), -1);
    AssetBundleManager::ReleaseAsset(asset.get(), -1);  // -2
    AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [](const Obj&) {});  // -1
    ASSERT_EQ(AssetBundleManager::FindAsset(kHelloKey)->ref_count, -1);
    if (by_purge) AssetBundleManager::OnLowMemory();
    else env.Frames(120);  // 12 s
    EXPECT_EQ(AssetBundleManager::FindAsset(kHelloKey), nullptr) << (by_purge ? "purge" : "pass");
    EXPECT_EQ(AssetBundleManager::FindBundle("ui.a.abd"), nullptr) << (by_purge ? "purge" : "pass");
  }
}

TEST(AssetBundleManager, AFailedAssetLoadGivesBackItsBundleReference) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  LogLines log;
  bool answered = false;
  // A real object to start with, so that the null below is known to come from the callback.
  Obj got = std::make_shared<engine::Object>();
  AssetBundleManager::LoadAssetAsync("lone.abd", "Missing", "TextAsset", [&](const Obj& o) {
    answered = true;
    got = o;
  });
  ASSERT_TRUE(env.FramesUntil([&] { return answered; }, 20));
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(log.Contains("Load asset error: lone.abd&Missing&TextAsset"));
  // The caller got no object and so has nothing to release. The failed record has to return its
  // bundle reference itself, or lone.abd would stay loaded.
  EXPECT_EQ(AssetBundleManager::FindBundle("lone.abd"), nullptr) << "the bundle was released and unloaded";
}

TEST(AssetBundleManager, CountsAnObjectReachableFromTwoRecordsPerRecord) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  Obj as_text, as_object;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { as_text = o; });
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "Object", [&](const Obj& o) { as_object = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return as_text && as_object; }));
  ASSERT_EQ(as_text, as_object) << "the engine gives one object for both requests";
  LogLines log;
  // The object alone does not say which record is meant. The two releases must go to different
  // records, from 1 to 0 in each, and not take one of them to -1.
  AssetBundleManager::ReleaseAsset(as_text.get(), -1);
  AssetBundleManager::ReleaseAsset(as_text.get(), -1);
  EXPECT_EQ(AssetBundleManager::FindAsset(kHelloKey)->ref_count, 0);
  EXPECT_EQ(AssetBundleManager::FindAsset("ui.a.abd&Hello&Object")->ref_count, 0);
  EXPECT_FALSE(log.Contains("ref_count < 0"));
  AssetBundleManager::OnLowMemory();
  EXPECT_EQ(AssetBundleManager::LoadedAssetCount(), 0u);
  EXPECT_EQ(AssetBundleManager::LoadedBundleCount(), 0u);
  // The purge has removed both records, but as_text still owns the object, so the pointer is good
  // to pass. An object without a record is only logged; a null pointer throws.
  AssetBundleManager::ReleaseAsset(as_text.get(), -1);
  EXPECT_TRUE(log.Contains("ReleaseAsset is not loaded: Hello (TextAsset)"));
  EXPECT_THROW(AssetBundleManager::ReleaseAsset(nullptr, -1), std::invalid_argument);
}

TEST(AssetBundleManager, CallbacksMayCallBackIntoTheManager) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  Obj lone;
  AssetBundleManager::LoadAssetAsync("lone.abd", "Lone", "TextAsset", [&](const Obj& o) { lone = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return lone != nullptr; }));
  // Leaves the Lone asset cached with a count of 0, so the purge inside the callback below will
  // remove it.
  AssetBundleManager::ReleaseAsset(lone.get(), -1);
  // Two loads finish in the same step; the first one's callbacks release, purge and request again.
  std::vector<std::string> seen;
  // The callback changes the tables while finished loads are still being handed out: it drops its
  // own record and starts another load. Since the purge removed Lone, that request cannot be
  // served from the cache and its answer comes last; from the cache it would have come directly
  // after hello.
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) {
    seen.push_back("hello " + Text(o));
    AssetBundleManager::ReleaseAsset(o.get(), -1);
    AssetBundleManager::OnLowMemory();
    AssetBundleManager::LoadAssetAsync("lone.abd", "Lone", "TextAsset", [&](const Obj& l) { seen.push_back("lone " + Text(l)); });
  });
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Other", "TextAsset", [&](const Obj& o) {
    seen.push_back("other " + Text(o));
    // An exception from one callback is logged and must stop neither the second callback of the
    // same record nor the work after it.
    throw std::runtime_error("a script error");
  });
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Other", "TextAsset", [&](const Obj& o) { seen.push_back("other2 " + Text(o)); });
  LogLines log;
  ASSERT_TRUE(env.FramesUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"hello hello", "other other", "other2 other", "lone lone"}));
  EXPECT_TRUE(log.Contains("Load asset cb error: a script error"));
  EXPECT_EQ(AssetBundleManager::FindAsset(kHelloKey), nullptr) << "purged by the callback";
  EXPECT_NE(AssetBundleManager::FindAsset("ui.a.abd&Other&TextAsset"), nullptr);
}

TEST(AssetBundleManager, SubAssetsAreSeparateRecordsOfTheSameBundle) {
  PipelineEnv env;
  engine::BundleFileWriter writer("atlas.abd");
  writer.AddAsset("Atlas", "TextAsset", {'w'}, {{"Part", "TextAsset", {'p'}}, {"Other", "TextAsset", {'o'}}});
  BundleSpec raw;
  raw.name = "atlas.abd";
  std::string error;
  ASSERT_TRUE(writer.Finish(&raw.raw, &error)) << error;
  WriteGame(env, {raw});
  env.Initialize();
  Obj whole, part;
  AssetBundleManager::LoadAssetAsync("atlas.abd", "Atlas", "TextAsset", [&](const Obj& o) { whole = o; });
  // The sub-asset is asked for as PART and found as Part; the record's key holds it as Atlas:part.
  // Letter case in this name thus does not make a second record.
  auto op = AssetBundleManager::LoadSubAssetAsync("atlas.abd", "Atlas", "PART", "TextAsset", [&](const Obj& o) { part = o; });
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(env.FramesUntil([&] { return whole && part; }));
  EXPECT_EQ(Text(whole), "w");
  EXPECT_EQ(Text(part), "p");
  EXPECT_NE(AssetBundleManager::FindAsset("atlas.abd&Atlas:part&TextAsset"), nullptr);
  EXPECT_EQ(AssetBundleManager::FindBundle("atlas.abd")->asset_ref_count, 2);
}

TEST(AssetBundleManager, ClearAllDropsWaitingCallbacks) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  bool called = false;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj&) { called = true; });
  // No frame has run yet, so the load is still under way. ClearAll drops it with its callback but,
  // unlike PrepareForUpdate, leaves the initialised flag set.
  AssetBundleManager::ClearAll();
  EXPECT_TRUE(AssetBundleManager::IsInitialized()) << "the flag keeps its value";
  env.Frames(5);
  EXPECT_FALSE(called);
  EXPECT_EQ(AssetBundleManager::LoadingBundleCount() + AssetBundleManager::LoadedBundleCount(), 0u);
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST(AssetBundleManager, PrepareForUpdateUnloadsEverythingAndRefusesLoads) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  Obj asset;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { asset = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return asset != nullptr; }));
  // The asset still has a reference and the test still holds the object, yet everything is
  // unloaded: this step does not let the counts hold it back. Later requests are refused as they
  // are before initialisation.
  AssetBundleManager::PrepareForUpdate();
  EXPECT_FALSE(AssetBundleManager::IsInitialized());
  EXPECT_EQ(AssetBundleManager::LoadedAssetCount(), 0u);
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_EQ(AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [](const Obj&) {}), nullptr);
}

TEST(AssetBundleManager, ASceneLoadHoldsItsBundleWhileTheSceneIsLoaded) {
  PipelineEnv env;
  BundleSpec scene;
  scene.name = "_map.level1.abd";
  scene.files["level1.json"] = R"({"roots": [{"name": "Ground"}]})";
  scene.scenes.push_back({{"file", "level1.json"}, {"path", "Scenes/Level1"}});
  WriteGame(env, {scene});
  env.Initialize();
  auto op = AssetBundleManager::LoadSceneAsync("_map.level1.abd", "Level1", true);
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(env.FramesUntil([&] { return op->IsDone(); }));
  env.Frame();
  engine::Scene level = engine::SceneManager::GetSceneByName("Level1");
  ASSERT_TRUE(level.IsValid());
  // A scene load has no asset to hand over, so the scene has to be looked up by name.
  EXPECT_EQ(op->asset(), nullptr);
  ASSERT_NE(AssetBundleManager::FindBundle("_map.level1.abd"), nullptr);
  EXPECT_EQ(AssetBundleManager::FindBundle("_map.level1.abd")->asset_ref_count, 1);
  // The test never releases the bundle: the reference belongs to the loaded scene, and unloading
  // the scene gives it back. The unload is asynchronous, so a few frames pass before the check.
  engine::SceneManager::UnloadSceneAsync(level);
  env.Frames(3);
  EXPECT_EQ(AssetBundleManager::FindBundle("_map.level1.abd"), nullptr) << "given back with the scene";
}

TEST(AssetBundleManager, ALoadingRequestWithAMoreUrgentPriorityRaisesItsDownload) {
  PipelineEnv env;
  std::vector<BundleSpec> specs = {TextBundle("effect.fire.abd", {{"Fire", "f"}}, {"effect.base.abd"}),
                                   TextBundle("effect.base.abd", {{"Base", "b"}})};
  // With in_state off both bundles have to be downloaded. No frame is run afterwards, so they stay
  // in the loading table and the two pointers taken below remain valid.
  specs[0].in_state = false;
  specs[1].in_state = false;
  WriteCatalogue(env.inner_dir(), specs, 1);
  env.Initialize();
  AssetBundleManager::database().download_url = "http://127.0.0.1:9/never/";
  AssetBundleManager::LoadAssetBundleAsync("effect.fire.abd", {});
  const auto* fire = AssetBundleManager::FindLoadingBundle("effect.fire.abd");
  const auto* base = AssetBundleManager::FindLoadingBundle("effect.base.abd");
  ASSERT_TRUE(fire && base);
  EXPECT_EQ(fire->opt->priority, 40);
  EXPECT_EQ(base->opt->priority, 40) << "a dependency takes the priority of the bundle that needs it";
  LogLines log;
  // 5 is more urgent than 40, so the new number goes into the waiting record and down to its
  // dependency; raising only effect.fire.abd would leave it waiting for a slow effect.base.abd.
  // The later request for 30 is ignored, which is why the log holds a single line.
  AssetBundleManager::LoadAssetBundleAsync("effect.fire.abd", {}, 5);
  EXPECT_EQ(fire->opt->priority, 5);
  EXPECT_EQ(base->opt->priority, 5);
  AssetBundleManager::LoadAssetBundleAsync("effect.fire.abd", {}, 30);
  EXPECT_EQ(fire->opt->priority, 5) << "a less urgent request changes nothing";
  EXPECT_EQ(log.Count("LoadAssetBundleAsync priority:"), 1);
}

TEST(AssetBundleManager, GivesEachNamePrefixItsPriority) {
  struct Case {
    const char* name;
    int priority;
  };
  // The start of the name decides, with case counted: UI.login.abd gets 0 where ui.login.abd gets
  // 10. The longer unit.spine_role gives 15 before unit can give 30, and no dot is needed after ui
  // or map. Names that fit nothing get 0, the most urgent number here.
  const Case cases[] = {
      {"unit.spine_role.hero.abd", 15}, {"unit.hero.abd", 30},   {"ui.login.abd", 10},  {"uicommon.abd", 10},
      {"scene.forest.abd", 20},         {"map.world.abd", 20},   {"mapx.abd", 20},      {"effect.fire.abd", 40},
      {"audio.bgm.abd", 50},            {"_map.level1.abd", 0},  {"sctexture_s.ast", 0}, {"shader.ui.abd", 0},
      {"UI.login.abd", 0},              {"emoji.abd", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AssetBundleManager::GetPriorityByName(c.name), c.priority) << c.name;
}

TEST(AssetBundleManager, RemapsLanguageBundlesToTheLanguageVariant) {
  struct Case {
    const char* variant;
    const char* name;
    const char* remapped;
  };
  // Whatever follows .abd is replaced, not added to: a language bundle gets the current variant
  // and another bundle loses its suffix, so ui.login.abd.hd becomes ui.login.abd. A name without
  // .abd, or with nothing before it, comes back unchanged.
  const Case cases[] = {
      {"chs", "ui.language.text.abd", "ui.language.text.abd.chs"},
      {"chs", "ui.language.text.abd.en", "ui.language.text.abd.chs"},
      {"chs", "ui.language.text.abd.chs", "ui.language.text.abd.chs"},
      {"en", "ui.language.text.abd.chs", "ui.language.text.abd.en"},
      {"chs", "ui.login.abd", "ui.login.abd"},
      {"chs", "ui.login.abd.hd", "ui.login.abd"},
      {"chs", "ui.login.ast", "ui.login.ast"},
      {"chs", ".abd.x", ".abd.x"},
  };
  // lang_variant is static, so the old value is put back for the tests that follow.
  std::string saved = AssetBundleManager::lang_variant;
  for (const Case& c : cases) {
    AssetBundleManager::lang_variant = c.variant;
    EXPECT_EQ(AssetBundleManager::RemapVariant(c.name), c.remapped) << c.variant << " " << c.name;
  }
  AssetBundleManager::lang_variant = saved;
}

TEST(AssetBundleManager, LanguageRequestsWithAndWithoutTheVariantShareTheBundle) {
  PipelineEnv env;
  WriteGame(env, {TextBundle("ui.language.text.abd.chs", {{"Title", "title"}})});
  env.Initialize();
  Obj a, b;
  AssetBundleManager::LoadAssetAsync("ui.language.text.abd", "Title", "TextAsset", [&](const Obj& o) { a = o; });
  // The current variant is chs, so this name and the one without a suffix both lead to
  // ui.language.text.abd.chs. They still make two asset records, each with its own reference to
  // that bundle, and both give the same object.
  AssetBundleManager::LoadAssetAsync("ui.language.text.abd.en", "Title", "TextAsset", [&](const Obj& o) { b = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return a && b; }));
  EXPECT_EQ(a, b);
  EXPECT_EQ(AssetBundleManager::LoadedAssetCount(), 2u) << "two keys";
  EXPECT_EQ(AssetBundleManager::FindBundle("ui.language.text.abd.chs")->asset_ref_count, 2);
}

TEST(AssetBundleManager, InitializePicksTheLanguageFromThePreferenceThenTheSdk) {
  struct Case {
    const char* preference;
    const char* sdk;
    const char* want;
  };
  // The stored preference wins over the SDK, and chs is used when both are empty. In the first row
  // en beats jp; in the second the missing preference lets jp through.
  const Case cases[] = {{"en", "jp", "en"}, {"", "jp", "jp"}, {"", "", "chs"}};
  for (const Case& c : cases) {
    PipelineEnv env;
    WriteGame(env);
    if (*c.preference) engine::PlayerPrefs::SetString("language", c.preference);
    std::string sdk = c.sdk;
    AssetBundleManager::sdk_language = [sdk] { return sdk; };
    env.Initialize();
    EXPECT_EQ(AssetBundleManager::lang_variant, c.want) << c.preference << "/" << c.sdk;
    // The hook and the preference are shared by the whole process and would otherwise reach the
    // next case.
    AssetBundleManager::sdk_language = nullptr;
    engine::PlayerPrefs::DeleteKey("language");
  }
}

TEST(AssetBundleManager, DumpsItsTables) {
  PipelineEnv env;
  WriteGame(env);
  env.Initialize();
  Obj asset;
  AssetBundleManager::LoadAssetAsync("ui.a.abd", "Hello", "TextAsset", [&](const Obj& o) { asset = o; });
  ASSERT_TRUE(env.FramesUntil([&] { return asset != nullptr; }));
  LogLines log;
  AssetBundleManager::DumpCurrentState();
  // ab:2 counts shared.abd along with ui.a.abd, though only the latter was asked for, and a:1 is
  // the one asset. The number after the key in the next check is its reference count, here from
  // one request not yet released.
  EXPECT_TRUE(log.Contains("AssetBundleManager dump: lab:0 ab:2 la:0 a:1 ap:1"));
  EXPECT_TRUE(log.Contains("_asset_dict:\nui.a.abd&Hello&TextAsset,1\n"));
  EXPECT_TRUE(log.Contains("_ab_dict:\n"));
}
