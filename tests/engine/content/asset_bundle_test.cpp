// Loading bundles and assets: files at offsets, CRC checks, names, caching, unloading, async requests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "content_test_support.h"
#include "engine/content/text_asset.h"

namespace engine {
namespace {

using testing::J;

// Shared set-up for the bundle tests. The inherited dir holds the source and bundle files, logs
// collects the messages that tell one failure from another, and loop steps frames for the async
// requests.
class AssetBundleTest : public testing::ContentTest {
 protected:
  // Two bundles of text assets: "a.abd" (Alpha, Beta) and "b.abd" (Gamma).
  std::map<std::string, std::vector<uint8_t>> TwoBundles() {
    // Each text is a single letter, so a test can flip one byte of a bundle and later read the
    // change back as that asset's text.
    dir.Write("alpha.txt", "A");
    dir.Write("beta.txt", "B");
    dir.Write("gamma.txt", "G");
    return BuildSet(J{{"bundles", J::array({J{{"name", "a.abd"},
                                              {"assets", J::array({J{{"file", "alpha.txt"}, {"type", "TextAsset"}, {"name", "Alpha"}},
                                                                   J{{"file", "beta.txt"}, {"type", "TextAsset"}, {"name", "Beta"}}})}},
                                            J{{"name", "b.abd"},
                                              {"assets", J::array({J{{"file", "gamma.txt"}, {"type", "TextAsset"}, {"name", "Gamma"}}})}}})}});
  }
  // Joins the bundles into one file, each behind 50 filler bytes and a 32-byte prefix. The
  // recorded offset is that of the prefix, so callers add 32 to reach the bundle: the first offset
  // is 50 and its bundle starts at 82.
  std::string WritePack(const std::vector<std::vector<uint8_t>>& items, std::vector<uint64_t>* offsets) {
    std::string pack;
    for (const auto& b : items) {
      pack += std::string(50, 'F');  // filler
      offsets->push_back(pack.size());
      pack += std::string(32, 'P');  // the 32-byte prefix of a bundle file
      pack.append(b.begin(), b.end());
    }
    return dir.Write("pack.ast", pack).string();
  }
};

TEST_F(AssetBundleTest, LoadsBundlesAtOffsetsInsideAPackFile) {
  auto set = TwoBundles();
  std::vector<uint64_t> at;
  std::string pack = WritePack({set["a.abd"], set["b.abd"]}, &at);
  // A CRC argument of 0 asks for no check, which is what lets the third argument, the offset, be
  // given alone.
  auto a = AssetBundle::LoadFromFile(pack, 0, at[0] + 32);
  auto b = AssetBundle::LoadFromFile(pack, 0, at[1] + 32);
  ASSERT_TRUE(a && b) << logs.All();
  EXPECT_EQ(a->bundleName(), "a.abd");
  EXPECT_EQ(b->LoadAsset<TextAsset>("Gamma")->text(), "G");
  EXPECT_EQ(a->GetAllAssetNames(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
  // The bundle was built as "b.abd", so this lookup succeeds only if case is ignored.
  EXPECT_EQ(AssetBundle::FindLoaded("B.ABD"), b);

  EXPECT_FALSE(AssetBundle::LoadFromFile(pack, 0, at[0]));  // the prefix is not a bundle
  EXPECT_TRUE(logs.Contains("bad magic")) << logs.All();
  EXPECT_FALSE(AssetBundle::LoadFromFile(dir.path().string() + "/missing.abd"));
  EXPECT_TRUE(logs.Contains("AssetBundle.LoadFromFile: cannot open")) << logs.All();
}

TEST_F(AssetBundleTest, ChecksTheCrcWhenGivenOne) {
  std::vector<BuiltBundle> built;
  std::string error;
  dir.Write("alpha.txt", "A");
  // Calls the builder directly because the test needs the CRC that BuiltBundle carries beside the
  // bytes; TwoBundles hands back bytes alone.
  ASSERT_TRUE(BundleBuilder::Build(J{{"bundles", J::array({J{{"name", "a.abd"},
                                                             {"assets", J::array({J{{"file", "alpha.txt"}, {"type", "TextAsset"}}})}}})}},
                                   dir.path(), &built, &error));
  std::string path = dir.Write("a.abd", built[0].bytes).string();
  // XOR with 1 flips the lowest bit, so the CRC asked for is sure to differ from the real one.
  EXPECT_FALSE(AssetBundle::LoadFromFile(path, built[0].crc ^ 1));
  EXPECT_TRUE(logs.Contains("CRC mismatch")) << logs.All();
  // This also shows that the refused load did not keep the name "a.abd" taken; otherwise the right
  // CRC would fail too, as a duplicate.
  auto b = AssetBundle::LoadFromFile(path, built[0].crc);
  ASSERT_TRUE(b);
}

// The checked load compares with the CRC the bundle's own header carries: one flipped payload byte of
// a bundle inside a pack file fails, naming the bundle and the file, while its neighbour loads.
TEST_F(AssetBundleTest, TheCheckedLoadRefusesABundleDamagedSinceItWasBuilt) {
  auto set = TwoBundles();
  std::vector<uint64_t> at;
  std::string pack = WritePack({set["a.abd"], set["b.abd"]}, &at);
  std::ifstream in(pack, std::ios::binary);
  // The extra parentheses round the first iterator are needed: without them the line would declare
  // a function instead of a string.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching from behind the header skips every 'G' that may stand earlier in the pack. The name
  // "Gamma" holds one too; the text read as "g" at the end shows that the payload byte was hit.
  const auto gamma = bytes.find('G', at[1] + 32 + kBundleHeaderSize);  // b.abd's payload "G"
  ASSERT_NE(gamma, std::string::npos);
  // One byte replaces another, so the length and both offsets stay valid and the damage can be
  // told by content alone.
  bytes[gamma] = 'g';
  dir.Write("pack.ast", bytes);
  EXPECT_FALSE(AssetBundle::LoadFromFileChecked(pack, at[1] + 32));
  EXPECT_TRUE(logs.Contains(pack + " at offset " + std::to_string(at[1] + 32) + ": bundle \"b.abd\" is damaged: CRC mismatch"))
      << logs.All();
  // Loaded from the same damaged file: the check covers one bundle's bytes and not the whole pack.
  auto a = AssetBundle::LoadFromFileChecked(pack, at[0] + 32);
  ASSERT_TRUE(a) << logs.All();
  EXPECT_EQ(a->LoadAsset<TextAsset>("Beta")->text(), "B");
  // The unchecked load takes the damaged bytes as they are.
  auto b = AssetBundle::LoadFromFile(pack, 0, at[1] + 32);
  ASSERT_TRUE(b);
  // The lower-case letter is the flipped byte itself, so the damage reaches the caller when no CRC
  // is compared.
  EXPECT_EQ(b->LoadAsset<TextAsset>("Gamma")->text(), "g");
}

// A file is read whole for its CRC once: later checked opens of the unchanged file read its header and
// index only. Any write to it since, in place or by a rename over it, is read and checked again. (The
// settle time is cut to nothing; the writes wait out a tick of the file clock instead.)
TEST_F(AssetBundleTest, TheCheckedLoadReadsAFileWholeOnceUntilItChanges) {
  // The settle time is shared by all users of AssetBundle. Restoring it in a destructor puts it
  // back to 2 seconds even when a failed ASSERT leaves the test early.
  struct Settle {
    Settle() { AssetBundle::SetCheckedFileSettleSeconds(0); }
    ~Settle() { AssetBundle::SetCheckedFileSettleSeconds(2); }
  } settle;
  // The in-place write below keeps the file's length, so without a wait it could carry the same
  // time stamp as the state already checked.
  auto next_tick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  auto set = TwoBundles();
  std::vector<uint64_t> at;
  std::string pack = WritePack({set["a.abd"], set["b.abd"]}, &at);
  // The counter also includes whole reads made by earlier tests, so this one compares the
  // difference from here.
  const uint64_t start = AssetBundle::CheckedWholeReads();
  // Unloads at once because a loaded bundle keeps its name: a second open would otherwise be
  // refused as a duplicate, and the result would say nothing about the check.
  auto open_b = [&] {
    auto b = AssetBundle::LoadFromFileChecked(pack, at[1] + 32);
    if (b) b->Unload(true);
    return b != nullptr;
  };
  ASSERT_TRUE(open_b()) << logs.All();
  ASSERT_TRUE(open_b());
  ASSERT_TRUE(open_b());
  EXPECT_EQ(AssetBundle::CheckedWholeReads() - start, 1u);

  // Keeps a clean copy of the pack in memory, from which the damaged version is made and the file
  // is later restored.
  std::ifstream in(pack, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const auto gamma = bytes.find('G', at[1] + 32 + kBundleHeaderSize);
  ASSERT_NE(gamma, std::string::npos);
  std::string damaged = bytes;
  damaged[gamma] = 'g';
  next_tick();
  {
    // Opening for both reading and writing keeps the old content, where writing alone would cut
    // the file to nothing. The block closes the stream, so the byte is on file before the next
    // open.
    std::fstream f(pack, std::ios::in | std::ios::out | std::ios::binary);  // in place, the same length
    f.seekp(static_cast<std::streamoff>(gamma));
    f.put('g');
  }
  EXPECT_FALSE(open_b()) << "damaged in place since it was verified";
  next_tick();
  // With the clean bytes back the open must succeed, so an earlier refusal is not held against the
  // path.
  dir.Write("pack.ast", bytes);
  EXPECT_TRUE(open_b()) << logs.All();
  next_tick();
  // The damaged copy has the same length as the file it replaces, so the size gives no hint of the
  // swap.
  dir.Write("other.ast", damaged);
  std::filesystem::rename(dir.path() / "other.ast", pack);
  EXPECT_FALSE(open_b()) << "a damaged file renamed over the verified one";
}

namespace {
// Kept at namespace scope because the hook is a plain function and has no captures to carry the
// path in.
std::string g_renamed_over;  // the damaged file the hook renames over the opened one, once
// Clearing the path after the rename turns later calls into no-ops. A second rename would throw,
// since its source is gone by then.
void RenameOverOnce(const std::string& path) {
  if (g_renamed_over.empty()) return;
  std::filesystem::rename(g_renamed_over, path);
  g_renamed_over.clear();
}
}  // namespace

// A damaged file renamed over a verified one between the checked open's look and its reads: the open
// reads the file it judged (the verified one, through its descriptor), and the next open of the path
// reads the new file whole and refuses it by its CRC.
TEST_F(AssetBundleTest, TheCheckedOpenJudgesTheFileItOpenedNotThePath) {
  // Besides the settle time, this removes the hook on every way out of the test, so that later
  // tests do not run it.
  struct Settle {
    Settle() { AssetBundle::SetCheckedFileSettleSeconds(0); }
    ~Settle() {
      AssetBundle::SetCheckedFileSettleSeconds(2);
      AssetBundle::SetCheckedOpenHook(nullptr);
    }
  } settle;
  auto set = TwoBundles();
  std::vector<uint64_t> at;
  std::string pack = WritePack({set["a.abd"], set["b.abd"]}, &at);
  // Folds the outcome into one string: "G" for the verified bytes, "g" for damaged bytes that got
  // through, "none" for a refused open. The unload frees the name for the next call.
  auto gamma_of_b = [&] {
    auto b = AssetBundle::LoadFromFileChecked(pack, at[1] + 32);
    std::string text = b ? b->LoadAsset<TextAsset>("Gamma")->text() : "none";
    if (b) b->Unload(true);
    return text;
  };
  ASSERT_EQ(gamma_of_b(), "G") << logs.All();  // verified and remembered
  std::ifstream in(pack, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  bytes[bytes.find('G', at[1] + 32 + kBundleHeaderSize)] = 'g';
  // Gives the damaged file a later time stamp than the verified one, so the two can be told apart
  // although their lengths are equal.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Written under another name in the same folder, so the rename stays on one file system and
  // swaps the file in a single step.
  g_renamed_over = dir.Write("damaged.ast", bytes).string();
  // Installed after the first open, so that open verifies the clean file undisturbed and the swap
  // happens during the second.
  AssetBundle::SetCheckedOpenHook(&RenameOverOnce);
  EXPECT_EQ(gamma_of_b(), "G") << "the opened file is the verified one, whatever the path names now";
  EXPECT_TRUE(g_renamed_over.empty()) << "the hook ran";
  EXPECT_EQ(gamma_of_b(), "none") << "the renamed file is read whole and refused";
  EXPECT_TRUE(logs.Contains("bundle \"b.abd\" is damaged: CRC mismatch")) << logs.All();
}

// A bundle opened to be checked takes no name: a loaded bundle of the same name stays the only one.
TEST_F(AssetBundleTest, AnInspectedBundleIsNotListedAsLoaded) {
  auto set = TwoBundles();
  auto loaded = Load(set["a.abd"]);
  ASSERT_TRUE(loaded);
  std::string path = dir.Write("again.abd", set["a.abd"]).string();
  // An ordinary load would be refused here, because "a.abd" is already loaded from memory.
  auto inspected = AssetBundle::InspectFileChecked(path);
  ASSERT_TRUE(inspected) << logs.All();
  EXPECT_EQ(inspected->LoadAsset<TextAsset>("Alpha")->text(), "A");
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
  EXPECT_EQ(AssetBundle::FindLoaded("a.abd"), loaded);
  // Unloading the inspected copy must not release a name it does not hold; the loaded bundle has
  // to be found afterwards.
  inspected->Unload(true);
  EXPECT_EQ(AssetBundle::FindLoaded("a.abd"), loaded);
}

TEST_F(AssetBundleTest, NamesMatchWithoutCaseAndLoadsReturnTheSameObject) {
  auto a = Load(TwoBundles()["a.abd"]);
  auto first = a->LoadAsset("alpha");
  ASSERT_TRUE(first);
  EXPECT_EQ(a->LoadAsset("ALPHA", "TextAsset"), first);
  EXPECT_EQ(a->LoadAsset<TextAsset>("Alpha"), first);
  // Asking for the base type "Object" accepts a TextAsset and gives back the cached object, not a
  // second copy.
  EXPECT_EQ(a->LoadAsset("Alpha", "Object"), first);
  EXPECT_TRUE(a->Contains("beta"));
  // A wrong type and an unknown name both give null, so the log text is what tells the two apart.
  EXPECT_FALSE(a->LoadAsset("Alpha", "Material"));
  EXPECT_TRUE(logs.Contains("\"Alpha\" in a.abd is not of type Material")) << logs.All();
  EXPECT_FALSE(a->LoadAsset("Delta"));
  EXPECT_TRUE(logs.Contains("no asset \"Delta\" in a.abd")) << logs.All();
  EXPECT_EQ(a->LoadAllAssets("TextAsset").size(), 2u);
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysLoadedObjects) {
  auto set = TwoBundles();
  auto a = Load(set["a.abd"]);
  auto kept = a->LoadAsset<TextAsset>("Alpha");
  // With false the bundle closes and gives up its name, but objects already loaded from it live
  // on.
  a->Unload(false);
  EXPECT_FALSE(a->isLoaded());
  EXPECT_FALSE(AssetBundle::FindLoaded("a.abd"));
  EXPECT_FALSE(kept->IsDestroyed());
  EXPECT_EQ(kept->text(), "A");
  // The handle is still held, yet an asset that was not loaded before the unload can no longer be
  // reached through it.
  EXPECT_FALSE(a->LoadAsset("Beta"));

  auto again = Load(set["a.abd"]);  // the name is free again
  auto fresh = again->LoadAsset<TextAsset>("Alpha");
  // The old object is still held by kept, so its address cannot have been reused and the
  // inequality proves that a new object was made.
  EXPECT_NE(fresh, kept);
  Ref<TextAsset> handle(fresh);
  again->Unload(true);
  EXPECT_TRUE(fresh->IsDestroyed());
  // The shared pointer still holds the object's memory; the handle turns false because the object
  // is marked destroyed.
  EXPECT_FALSE(handle);
}

TEST_F(AssetBundleTest, ABundleOfTheSameNameCannotBeLoadedTwice) {
  auto set = TwoBundles();
  auto a = Load(set["a.abd"]);
  EXPECT_FALSE(AssetBundle::LoadFromMemory(set["a.abd"]));
  EXPECT_TRUE(logs.Contains("a bundle named \"a.abd\" is already loaded")) << logs.All();
}

TEST_F(AssetBundleTest, AsyncRequestsCompleteInLaterFrames) {
  auto set = TwoBundles();
  std::string path = dir.Write("a.abd", set["a.abd"]).string();
  auto create = AssetBundle::LoadFromFileAsync(path);
  // Nothing is finished inside the call itself, which leaves the caller time to add a completion
  // handler before the next frame.
  EXPECT_FALSE(create->isDone());
  EXPECT_FALSE(create->assetBundle());
  int completed = 0;
  create->completed().Add([&](AsyncOperation&) { ++completed; });
  loop.Step(1.0f / 30);
  ASSERT_TRUE(create->isDone());
  // The handler must have run exactly once by the end of the frame that finished the load.
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(create->progress(), 1.0f);
  auto bundle = create->assetBundle();
  ASSERT_TRUE(bundle);

  auto req = bundle->LoadAssetAsync("Beta", "TextAsset");
  // An unknown name still gives a request, which completes with a null asset, so code waiting on
  // it does not hang.
  auto missing = bundle->LoadAssetAsync("Nope");
  EXPECT_FALSE(req->isDone());
  loop.Step(1.0f / 30);
  ASSERT_TRUE(req->isDone());
  EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(req->asset())->text(), "B");
  EXPECT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->asset());

  // Three bytes cannot be a bundle. The failure shows as a finished request without a bundle, and
  // it must not stay counted among the pending loads.
  auto bad = AssetBundle::LoadFromMemoryAsync({1, 2, 3});
  loop.Step(1.0f / 30);
  EXPECT_TRUE(bad->isDone());
  EXPECT_FALSE(bad->assetBundle());
  EXPECT_EQ(AssetBundle::pendingLoadCount(), 0u);
}

TEST_F(AssetBundleTest, LoadAllAssetsAsyncSpreadsOverFramesWithProgress) {
  J assets = J::array();
  // 150 assets must not fit into one frame but must fit into three. If each frame loads the same
  // number, that number lies between 50 and 149.
  for (int i = 0; i < 150; ++i) {
    dir.Write("t" + std::to_string(i) + ".txt", std::to_string(i));
    assets.push_back(J{{"file", "t" + std::to_string(i) + ".txt"}, {"type", "TextAsset"}});
  }
  auto bundle = Load(BuildSet(J{{"bundles", J::array({J{{"name", "many.abd"}, {"assets", assets}}})}})["many.abd"]);
  auto req = bundle->LoadAllAssetsAsync("TextAsset");
  loop.Step(1.0f / 30);
  EXPECT_FALSE(req->isDone());
  EXPECT_GT(req->progress(), 0.0f);
  EXPECT_LT(req->progress(), 1.0f);
  loop.RunFrames(2, 1.0f / 30);
  ASSERT_TRUE(req->isDone());
  EXPECT_EQ(req->allAssets().size(), 150u);
}

TEST_F(AssetBundleTest, SameSourcesGiveTheSameBytes) {
  auto first = TwoBundles();
  auto second = TwoBundles();
  // Compares names and bytes of both sets, so nothing that varies between builds, such as a time
  // or an address, may enter the output.
  EXPECT_EQ(first, second);
}

// One bad manifest. The label what appears in failure output, while expected need only be a part
// of the builder's message, so the rest of the wording may change.
struct BuildErrorCase {
  const char* what;
  J manifest;
  const char* expected;
};

TEST_F(AssetBundleTest, BuilderRejectsBadSourcesWithAClearError) {
  // Valid as a text asset, so the cases that use this file fail for the reason they name; as a
  // Texture2D source the same file is the fault.
  dir.Write("ok.txt", "x");
  dir.WriteJson("mixed.json", J{{"roots", J::array()}});
  dir.WriteJson("bad_ref.json", J{{"name", "R"}, {"components", J::array({J{{"type", "X"}, {"fields", {{"m", {{"$ref", "Nope"}}}}}}})}});
  // Names a bundle that no case builds, so the texture reference cannot be resolved within the
  // set.
  dir.WriteJson("other_ref.json", J{{"shader", "S"}, {"properties", {{"_T", {{"$asset", "T"}, {"bundle", "elsewhere.abd"}}}}}});
  // Wraps a single asset in an otherwise valid manifest, so the asset is the one thing that can be
  // wrong.
  auto one = [](J asset) { return J{{"bundles", J::array({J{{"name", "b.abd"}, {"assets", J::array({std::move(asset)})}}})}}; };
  // The last case pairs "b.abd" with "B.abd": bundle lookups ignore case, so names that differ in
  // case alone count as the same.
  const std::vector<BuildErrorCase> cases = {
      {"no bundle list", J::object(), "needs {\"bundles\""},
      {"bad bundle name", J{{"bundles", J::array({J{{"name", "../evil"}}})}}, "cannot be a file name"},
      {"unknown type", one(J{{"file", "ok.txt"}, {"type", "Hologram"}}), "unknown asset type"},
      {"missing file", one(J{{"file", "gone.txt"}, {"type", "TextAsset"}}), "cannot read"},
      {"file outside the folder", one(J{{"file", "../ok.txt"}, {"type", "TextAsset"}}), "not inside the source folder"},
      {"not an image", one(J{{"file", "ok.txt"}, {"type", "Texture2D"}}), "is not a PNG or JPEG image"},
      {"unknown dependency", J{{"bundles", J::array({J{{"name", "b.abd"}, {"dependencies", {"x.abd"}}}})}},
       "dependency \"x.abd\" is not a bundle of this set"},
      {"reference to another set", one(J{{"file", "other_ref.json"}, {"type", "Material"}}), "not part of the set"},
      {"dangling $ref", one(J{{"file", "bad_ref.json"}, {"type", "GameObject"}}), "$ref \"Nope\" names no object"},
      {"assets and scenes", J{{"bundles", J::array({J{{"name", "b.abd"},
                                                   {"assets", J::array({J{{"file", "ok.txt"}, {"type", "TextAsset"}}})},
                                                   {"scenes", J::array({J{{"file", "mixed.json"}}})}}})}},
       "mixes assets and scenes"},
      {"same bundle twice", J{{"bundles", J::array({J{{"name", "b.abd"}}, J{{"name", "B.abd"}}})}}, "appears twice"},
  };
  for (const auto& c : cases) {
    std::vector<BuiltBundle> out;
    std::string error;
    EXPECT_FALSE(BundleBuilder::Build(c.manifest, dir.path(), &out, &error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace engine
