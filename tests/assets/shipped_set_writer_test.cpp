/*
 * Checks how a shipped bundle set is written and read back. Golden sources are built into plain
 * bundles, which ShippedSetWriter turns into a loose folder of prefixed files and a folder of pack
 * files with an index. AssetBundleSet reads either form: first the catalogues or the index, then
 * the manifest, then single bundles. The asset types have to be registered before a manifest or
 * bundle is loaded. The last tests pack into folders that already hold files, and fix which of
 * them the writer replaces, which it keeps and when it refuses.
 */
#include "assets/shipped_set_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "apps/registration/registration.h"
#include "assets/asset_bundle_set.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/content/bundle_builder.h"
#include "engine/content/text_asset.h"
#include "tests/assets/assets_test_util.h"

using AssetBundles::AssetBundleSet;
using AssetBundles::ShippedSetWriter;
using namespace assets_test;

namespace {

const fs::path kGolden = fs::path(FRAMEWORK_TEST_DATA_DIR) / "shipped";

// Maps each file's relative path to its content, so comparing two trees finds missing, extra and
// changed files at once. Folders without files do not show up.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadAll(e.path());
  return files;
}

// Builds the golden sources with the engine's bundle builder into `built`.
void BuildSources(const fs::path& built) {
  registration::RegisterAllTypes();
  std::vector<engine::BuiltBundle> set;
  std::string error;
  // A failed ASSERT leaves only this helper; the calling test still runs on with whatever is in
  // `built`.
  ASSERT_TRUE(engine::BundleBuilder::BuildFolder(kGolden / "src", kGolden / "src/bundles.json", &set, &error)) << error;
  ASSERT_TRUE(engine::BundleBuilder::WriteFolder(set, built, &error)) << error;
}

// The golden folders were made with these values, so changing the version, time, priorities or
// seed here breaks the byte comparison unless the golden data changes too.
ShippedSetWriter::Options GoldenOptions(const fs::path& built, const fs::path& out) {
  ShippedSetWriter::Options o;
  o.bundles_dir = built.string();
  o.output_dir = (out / "loose").string();
  o.version = 3;
  o.time = "2024-05-01 10:00:00";
  // Matched by the start of the bundle name: "ui.login.abd" gets 10, "unit.role.ast" gets 30, and
  // "Android" fits neither and stays at 0.
  o.priorities = {{"ui.", 10}, {"unit.", 30}};
  // A left-out bundle stays in the catalogue but gets no file and no state entry.
  o.left_out = {"ui.extra.abd"};
  o.pack_dir = (out / "packed").string();
  // A fixed seed keeps the pack output repeatable, which the comparison with the golden packs
  // depends on.
  o.seed = 7;
  return o;
}

// Finds an index by the shape of its name: 32 characters plus ".txt" make 36. Directory order is
// unspecified, so the answer is definite only with one such file; with none it is empty.
std::string PackIndexName(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.size() == 36 && name.ends_with(".txt")) return name;
  }
  return {};
}

}  // namespace

TEST(ShippedSetWriter, RebuildsTheGoldenSetByteForByte) {
  TempDir tmp;
  BuildSources(tmp / "built");
  std::string error;
  // One call writes both forms, the loose folder and the packs.
  ASSERT_TRUE(ShippedSetWriter::Write(GoldenOptions(tmp / "built", tmp.path()), &error)) << error;
  EXPECT_EQ(Tree(tmp / "loose"), Tree(kGolden / "loose"));
  EXPECT_EQ(Tree(tmp / "packed"), Tree(kGolden / "packed"));
}

TEST(ShippedSetWriter, WritesPrefixedFilesAndTheThreeCatalogues) {
  AssetBundleSet set((kGolden / "loose").string() + "/", "Android");
  ASSERT_TRUE(set.ReadVersion() && set.ReadSet() && set.ReadState());
  EXPECT_EQ(set.svn_version_, 3);
  EXPECT_EQ(set.time_, "2024-05-01 10:00:00");
  // The five are the "Android" manifest bundle, the common, login and extra UI bundles and the
  // unit bundle. The state has four, because "ui.extra.abd" was left out.
  EXPECT_EQ(set.list_.size(), 5u);
  EXPECT_EQ(set.file_state_.size(), 4u);
  EXPECT_EQ(set.list_.Find("ui.login.abd")->priority_, 10);
  EXPECT_EQ(set.list_.Find("unit.role.ast")->priority_, 30);
  EXPECT_EQ(set.list_.Find("Android")->priority_, 0);
  // The state is looked up by the MD5 of the content, not by the bundle name.
  EXPECT_FALSE(set.GetState(set.GetMD5("ui.extra.abd")));
  EXPECT_FALSE(fs::exists(set.GetFilePath("ui.extra.abd")));
  for (const auto& e : set.list_) {
    if (e.name_ == "ui.extra.abd") continue;
    std::string file = ReadAll(set.GetFilePath(e.name_));
    // Each file is a 32-byte prefix followed by the bundle. The catalogue's size and MD5 describe
    // the bundle alone, so a reader has to skip 32 bytes before comparing either.
    ASSERT_EQ(file.size(), static_cast<std::size_t>(e.size_) + 32);
    EXPECT_EQ(file.substr(0, 4), "FWBP");
    EXPECT_EQ(UpperMD5(file.substr(32)), e.md5_);
  }
  AssetBundleSet again((kGolden / "loose").string() + "/", "Android");
  // Generated with a different time, "x", and still the same MD5, so the time must stay out of the
  // hash.
  again.GenerateVersion(3, "x");
  EXPECT_EQ(again.md5_, set.md5_);
}

TEST(ShippedSetWriter, RefusesUnknownLeftOutNamesAndEmptyFolders) {
  TempDir tmp;
  BuildSources(tmp / "built");
  auto o = GoldenOptions(tmp / "built", tmp.path());
  // A name that fits no bundle is an error that quotes the name, so a misspelled entry cannot pass
  // unnoticed.
  o.left_out = {"no.such.abd"};
  std::string error;
  EXPECT_FALSE(ShippedSetWriter::Write(o, &error));
  EXPECT_NE(error.find("no.such.abd"), std::string::npos);
  fs::create_directories(tmp / "empty");
  // The folder exists but holds no bundles; that has to fail instead of giving an empty set.
  o = GoldenOptions(tmp / "empty", tmp.path() / "x");
  EXPECT_FALSE(ShippedSetWriter::Write(o, &error));
}

TEST(AssetBundleSet, LoadsBundlesAndTheManifestFromTheLooseSet) {
  registration::RegisterAllTypes();  // the manifest's type
  AssetBundleSet set((kGolden / "loose").string() + "/", "Android");
  ASSERT_TRUE(set.ReadSet());
  ASSERT_TRUE(set.ReadManifest());
  ASSERT_NE(set.manifest_, nullptr);
  EXPECT_EQ(set.manifest_->GetAllDependencies("ui.login.abd"), std::vector<std::string>{"ui.common.abd"});
  EXPECT_EQ(engine::AssetBundle::FindLoaded("Android"), nullptr);  // unloaded, the manifest kept
  auto bundle = set.LoadAssetBundle("ui.login.abd");
  ASSERT_NE(bundle, nullptr);
  auto text = bundle->LoadAsset<engine::TextAsset>("Login");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "hello from the login panel\n");
  bundle->Unload(true);
  // The two kinds of absence differ: a name missing from the catalogue throws, while a listed
  // bundle without a file gives null. Callers have to handle both.
  EXPECT_THROW(set.LoadAssetBundle("none.abd"), std::runtime_error);
  EXPECT_EQ(set.LoadAssetBundle("ui.extra.abd"), nullptr);  // listed, but its file is not here
}

TEST(AssetBundleSet, ReadsTheGoldenPackAndLoadsBundlesOutOfThePackFiles) {
  registration::RegisterAllTypes();  // the manifest's type
  std::string dir = (kGolden / "packed").string();
  std::string index = PackIndexName(dir);
  ASSERT_FALSE(index.empty());
  AssetBundleSet packed(dir, "Android");
  // ReadPack takes the text of the index, not its path. It fills the list, so it has to come
  // before the manifest and the bundles.
  ASSERT_TRUE(packed.ReadPack(ReadAll(fs::path(dir) / index)));
  ASSERT_TRUE(packed.ReadManifest());
  ASSERT_NE(packed.manifest_, nullptr);
  AssetBundleSet loose((kGolden / "loose").string() + "/", "Android");
  ASSERT_TRUE(loose.ReadSet());
  for (const char* name : {"ui.common.abd", "ui.login.abd", "unit.role.ast"}) {
    SCOPED_TRACE(name);
    const auto* e = packed.list_.Find(name);
    ASSERT_NE(e, nullptr);
    // 32 characters plus ".ast".
    EXPECT_EQ(e->pack_name_.size(), 36u);
    // The item in the pack is the whole loose file.
    std::string pack = ReadAll(fs::path(dir) / std::string(e->pack_name_));
    std::string file = ReadAll(loose.GetFilePath(name));
    // The loose file's size includes the 32-byte prefix, so this also shows that the prefix is
    // stored inside the pack at the item's offset.
    EXPECT_EQ(pack.substr(static_cast<std::size_t>(e->offset_), file.size()), file);
    auto bundle = packed.LoadAssetBundle(name);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->bundleName(), name);
    bundle->Unload(true);
  }
  // Still listed after packing, but with no pack to read it from.
  const auto* extra = packed.list_.Find("ui.extra.abd");
  EXPECT_EQ(extra->pack_name_, "");
  EXPECT_EQ(extra->offset_, 0);
}

TEST(AssetBundleSet, LoadsFromThePackageThroughItsUrl) {
  registration::RegisterAllTypes();  // the manifest's type
  TempDir pkg;
  fs::create_directories(pkg / "assets");
  fs::copy(kGolden / "loose", pkg / "assets/Android", fs::copy_options::recursive);
  // The part before "!" is the package and the part after it the path inside. The package is a
  // plain folder here, so the URL leads to the loose set copied to assets/Android.
  AssetBundleSet inner("jar:file://" + pkg.path().string() + "!/assets/Android/", "Android");
  ASSERT_TRUE(inner.ReadVersion() && inner.ReadSet() && inner.ReadState() && inner.ReadManifest());
  auto bundle = inner.LoadAssetBundle("unit.role.ast");
  ASSERT_NE(bundle, nullptr);
  bundle->Unload(true);
}

namespace {

// The files of `dir` by name, without those of `before`.
std::set<std::string> NewFiles(const fs::path& dir, const std::set<std::string>& before = {}) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (!before.count(e.path().filename().string())) out.insert(e.path().filename().string());
  return out;
}

}  // namespace

// Packing again into a folder that holds earlier packs: the folder then holds exactly the new set, and
// the files that were not a pack's output stay, a pack-named file no index lists among them.
TEST(ShippedSetWriter, APackIntoAFolderOfEarlierPacksLeavesOnlyTheNewSet) {
  TempDir tmp;
  BuildSources(tmp / "built");
  const fs::path packed = tmp / "packed";
  const std::set<std::string> others = {"sdk_info.json", "notes.txt", "0123456789ABCDEF0123456789ABCDEF.ast"};
  for (const std::string& name : others) WriteAll(packed / name, "not a pack's " + name);
  std::string error;
  auto o = GoldenOptions(tmp / "built", tmp.path());
  ASSERT_TRUE(ShippedSetWriter::Write(o, &error)) << error;
  const std::set<std::string> first = NewFiles(packed, others);
  // At least 5 packs and 1 index make 6.
  ASSERT_GE(first.size(), 6u) << "5 to 29 pack files and the index";
  // Two more rounds with new versions and seeds (11, then 12), so the last write has to clean up
  // after a pack that itself replaced an earlier one.
  for (int version : {4, 5}) {
    o.version = version;
    o.seed = 7 + version;
    ASSERT_TRUE(ShippedSetWriter::Write(o, &error)) << error;
  }
  const std::set<std::string> now = NewFiles(packed, others);
  for (const std::string& name : first) EXPECT_FALSE(now.count(name)) << name << " of the first pack is left";
  for (const std::string& name : others) EXPECT_EQ(ReadAll(packed / name), "not a pack's " + name);
  const auto index = AssetBundleSet::FindPackIndex(packed.string());
  ASSERT_TRUE(index.has_value());
  AssetBundleSet set(packed.string(), "Android");
  std::vector<std::string> packs;
  // The second argument collects the names of the pack files that the index lists.
  ASSERT_TRUE(set.ReadPack(ReadAll(*index), &packs));
  EXPECT_EQ(set.svn_version_, 5);
  std::set<std::string> expected(packs.begin(), packs.end());
  expected.insert(fs::path(*index).filename().string());
  // Equality works both ways: a leftover of an earlier round and a listed pack that is absent
  // would each fail.
  EXPECT_EQ(now, expected);
}

// A file named like a pack index that no pack wrote is not removed: the write is refused before
// anything is written, naming it and what to do.
TEST(ShippedSetWriter, RefusesAPackFolderHoldingAForeignFileNamedLikeAPackIndex) {
  TempDir tmp;
  BuildSources(tmp / "built");
  // 32 hexadecimal digits plus ".txt", so the name alone cannot be told from a real index.
  const std::string foreign = "ABCDEFABCDEFABCDEFABCDEFABCDEFAB.txt";
  WriteAll(tmp / "packed" / foreign, "my notes");
  std::string error;
  EXPECT_FALSE(ShippedSetWriter::Write(GoldenOptions(tmp / "built", tmp.path()), &error));
  EXPECT_NE(error.find(foreign), std::string::npos) << error;
  EXPECT_NE(error.find("move it out of the folder"), std::string::npos) << error;
  // The loose folder comes from the same call, so its absence shows that the check runs before any
  // output.
  EXPECT_FALSE(fs::exists(tmp / "loose"));
  EXPECT_EQ(NewFiles(tmp / "packed"), std::set<std::string>{foreign});
  EXPECT_EQ(ReadAll(tmp / "packed" / foreign), "my notes");
}

// A folder of two pack indexes holds two sets: reading it names both instead of taking one.
TEST(AssetBundleSet, FindPackIndexRefusesAFolderOfSeveralNamingThem) {
  TempDir tmp;
  const fs::path golden = kGolden / "packed";
  fs::copy(golden, tmp / "game", fs::copy_options::recursive);
  const std::string first = PackIndexName(tmp / "game");
  const std::string second = "00000000000000000000000000000000.txt";
  // The content is a valid index under a second name, so the folder really offers two readable
  // sets.
  fs::copy_file(tmp / "game" / first, tmp / "game" / second);
  // A try block instead of EXPECT_THROW, because the message has to be inspected. ADD_FAILURE
  // covers the case where the call returns normally.
  try {
    AssetBundleSet::FindPackIndex((tmp / "game").string());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("2 pack indexes"), std::string::npos) << what;
    EXPECT_NE(what.find(first), std::string::npos) << what;
    EXPECT_NE(what.find(second), std::string::npos) << what;
  }
}
