/*
 * Tests the load operations a coroutine can wait on: a wrapper that reports the progress, end and
 * asset of an engine request, and kinds that finish without one. The bundle tests build a small
 * bundle in memory, start a request, pump the pending loads by hand and then read the operation. A
 * request stays unfinished until RunLoads is called, so the order of these steps matters. The last
 * test runs a real coroutine in a frame loop to fix the frame in which a waiter goes on.
 */
#include "assets/load_operation_base.h"

#include <gtest/gtest.h>

#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/bundle_format.h"
#include "engine/content/text_asset.h"
#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"

using AssetBundles::ABLoadOptBase;
using AssetBundles::ABLoadSimulationOpt;
using AssetBundles::ABLoadSubAssetOpt;
using AssetBundles::AssetBundleLoadOpt;

namespace {

// Two asset types where one derives from the other, to tell "exactly the type" from "a kind of it".
class PieceBase : public engine::Object {
 public:
  using Object::Object;
};
class PieceDerived : public PieceBase {
 public:
  using PieceBase::PieceBase;
};

// Runs for each bundle made, so the same type names are registered repeatedly in one process and
// the registry has to accept that.
void RegisterPieces() {
  registration::RegisterAllTypes();  // "TextAsset" among them
  engine::AssetTypeRegistry::Register<PieceBase>(
      "TestPieceBase", [](engine::AssetLoadContext& c) { return std::make_shared<PieceBase>(c.name); });
  // The last argument names the registered base type, which repeats the C++ inheritance for
  // lookups by type name.
  engine::AssetTypeRegistry::Register<PieceDerived>(
      "TestPieceDerived", [](engine::AssetLoadContext& c) { return std::make_shared<PieceDerived>(c.name); }, {},
      "TestPieceBase");
}

std::shared_ptr<engine::AssetBundle> MakeBundle(const std::string& name) {
  RegisterPieces();
  engine::BundleFileWriter w(name);
  w.AddAsset("Hello", "TextAsset", {'h', 'i'});
  // Two sub-assets differ only in the case of their names, and the derived one comes first. A
  // search by lower-case name alone would stop at "Item" even when the base type is wanted.
  w.AddAsset("Pack", "TestPieceBase", {1},
             {{"Item", "TestPieceDerived", {2}}, {"ITEM", "TestPieceBase", {3}}, {"Other", "TestPieceBase", {4}}});
  std::vector<uint8_t> bytes;
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return a bundle.
  EXPECT_TRUE(w.Finish(&bytes, &error)) << error;
  return engine::AssetBundle::LoadFromMemory(std::move(bytes));
}

// The limit of 10 rounds turns a load that never ends into a failed check instead of a test that
// hangs.
void RunLoads() {
  for (int i = 0; i < 10 && engine::AssetBundle::pendingLoadCount() > 0; ++i) engine::AssetBundle::UpdatePendingLoads();
}

// An engine operation whose progress and end the test sets itself, with no bundle behind it.
class ManualOperation : public engine::AsyncOperation {
 public:
  void Finish() { Complete(); }
  void SetTo(float p) { SetProgress(p); }
};

}  // namespace

TEST(ABLoadOptBase, ReportsNothingUntilItHasAnEngineOperation) {
  ABLoadOptBase op;
  EXPECT_FALSE(op.IsDone());
  EXPECT_FALSE(op.isDone());
  // MoveNext tells a coroutine to keep waiting, so it is the opposite of IsDone: true here, false
  // once the engine operation has finished.
  EXPECT_TRUE(op.MoveNext());
  EXPECT_EQ(op.progress(), 0.0f);
  EXPECT_EQ(op.asset(), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(op.Current()));
  auto engine_op = std::make_shared<ManualOperation>();
  op.SetAssetOpt(engine_op);
  engine_op->SetTo(0.5f);
  EXPECT_EQ(op.progress(), 0.5f);
  EXPECT_FALSE(op.IsDone());
  engine_op->Finish();
  EXPECT_TRUE(op.IsDone());
  EXPECT_FALSE(op.MoveNext());
  EXPECT_EQ(op.asset(), nullptr);  // not an asset request: a scene load has no asset
}

TEST(ABLoadOptBase, TakesTheAssetOnceAndKeepsIt) {
  auto bundle = MakeBundle("ops.keep.abd");
  ABLoadOptBase op;
  op.SetAssetOpt(bundle->LoadAssetAsync("Hello", "TextAsset"));
  EXPECT_FALSE(op.IsDone());
  RunLoads();
  ASSERT_TRUE(op.IsDone());
  auto first = op.asset();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<engine::TextAsset>(first)->text(), "hi");
  // This second request is never pumped, so an operation that asked it would have nothing to give;
  // the stored asset has to answer.
  op.SetAssetOpt(bundle->LoadAssetAsync("Pack", "TestPieceBase"));  // the request is not asked again
  EXPECT_EQ(op.asset(), first);
  bundle->Unload(true);
}

// Being done does not promise an asset. The second call checks that an empty result stays empty
// when asked again.
TEST(ABLoadOptBase, FinishedRequestWithoutAnAssetIsDoneWithNone) {
  auto bundle = MakeBundle("ops.none.abd");
  ABLoadOptBase op;
  op.SetAssetOpt(bundle->LoadAssetAsync("Missing", "TextAsset"));
  RunLoads();
  EXPECT_TRUE(op.IsDone());
  EXPECT_EQ(op.asset(), nullptr);
  EXPECT_EQ(op.asset(), nullptr);
  bundle->Unload(true);
}

TEST(ABLoadSubAssetOpt, PicksExactlyTheTypeAndTheNameInLowerCase) {
  auto bundle = MakeBundle("ops.sub.abd");
  struct Case {
    std::string name, type;
    bool found;
    std::string got;
  } cases[] = {
      {"item", "TestPieceBase", true, "ITEM"},      // the derived "Item" comes first but does not count
      {"ITEM", "TestPieceBase", true, "ITEM"},
      {"iTeM", "TestPieceDerived", true, "Item"},
      {"other", "TestPieceDerived", false, ""},
      {"nothing", "TestPieceBase", false, ""},
      {"item", "NoSuchType", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.type);
    ABLoadSubAssetOpt op(c.name, c.type);
    EXPECT_EQ(op._sub_asset_name_, engine::AsciiLower(c.name));
    // The request is the same for each case; the operation picks from its results. For "iTeM" and
    // TestPieceDerived the name becomes "item", which fits "Item" and "ITEM", and the type leaves
    // "Item".
    op.SetAssetOpt(bundle->LoadAssetWithSubAssetsAsync("Pack", "TestPieceBase"));
    RunLoads();
    ASSERT_TRUE(op.IsDone());
    auto asset = op.asset();
    EXPECT_EQ(asset != nullptr, c.found);
    if (asset) EXPECT_EQ(asset->name(), c.got);
  }
  bundle->Unload(true);
}

// Without an object the operation is still done at progress 1, so only a null asset() tells the
// two apart.
TEST(ABLoadSimulationOpt, IsDoneFromTheStart) {
  auto object = std::make_shared<engine::TextAsset>(std::string("x"));
  ABLoadSimulationOpt with(object, true), without(nullptr, false);
  EXPECT_TRUE(with.IsDone());
  EXPECT_EQ(with.progress(), 1.0f);
  EXPECT_EQ(with.asset(), object);
  EXPECT_TRUE(without.IsDone());
  EXPECT_EQ(without.progress(), 1.0f);
  EXPECT_EQ(without.asset(), nullptr);
  EXPECT_FALSE(without.MoveNext());
}

TEST(AssetBundleLoadOpt, IsDoneWhenItsShareReachesOne) {
  AssetBundleLoadOpt op;
  EXPECT_FALSE(op.IsDone());
  EXPECT_EQ(op.asset(), nullptr);
  // No engine operation is attached, so this field alone decides both progress and the end.
  op._pct = 1.0f;
  EXPECT_TRUE(op.IsDone());
  EXPECT_EQ(op.progress(), 1.0f);
  op.SetAllowSceneActivation(true);  // the gate is not passed through
  EXPECT_FALSE(op.allowSceneActivation());
}

namespace {

class Waiter : public engine::Behaviour {
 public:
  std::shared_ptr<LoadOperationBase> op;
  int resumed_frame = -1;
  // Points at the test's own frame counter, which has to outlive the coroutine's last step.
  int* frame = nullptr;
  engine::Routine Wait() {
    co_yield std::static_pointer_cast<engine::Enumerator>(op);
    resumed_frame = *frame;
  }
};

}  // namespace

TEST(LoadOperationBase, WaitingRoutineGoesOnInTheFrameTheLoadIsDone) {
  engine::FrameLoop loop;
  auto engine_op = std::make_shared<ManualOperation>();
  auto op = std::make_shared<ABLoadOptBase>();
  op->SetAssetOpt(engine_op);
  int frame = 0;
  auto* go = engine::GameObject::Create("waiter");
  auto* waiter = go->AddComponent<Waiter>();
  waiter->op = op;
  waiter->frame = &frame;
  waiter->StartCoroutine(waiter->Wait());
  // The loop leaves frame at 4 after three steps, so the step after Finish records 4 without
  // another increment.
  for (frame = 1; frame <= 3; ++frame) loop.Step(1.0f / 30);
  EXPECT_EQ(waiter->resumed_frame, -1);
  engine_op->Finish();
  loop.Step(1.0f / 30);  // frame 4
  EXPECT_EQ(waiter->resumed_frame, 4);
}
