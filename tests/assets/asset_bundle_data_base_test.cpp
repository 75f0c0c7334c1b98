#include "assets/asset_bundle_data_base.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_manager.h"
#include "assets/pack_random.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/text_asset.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/assets/assets_test_util.h"
#include "tests/engine/web/test_http_server.h"

using AssetBundles::AssetBundleDataBase;
using AssetBundles::AssetBundleLoadOpt;
using AssetBundles::AssetBundleSet;
using namespace assets_test;
namespace fs = std::filesystem;

namespace {

std::string TextOf(const std::shared_ptr<AssetBundleLoadOpt>& op, const std::string& asset) {
  auto bundle = std::dynamic_pointer_cast<engine::AssetBundle>(op->asset());
  if (!bundle) return "<no bundle>";
  auto text = bundle->LoadAsset<engine::TextAsset>(asset);
  return text ? text->text() : "<no asset>";
}

void RunInit(AssetBundleDataBase& db) {
  engine::Routine init = db.CoInit();
  EXPECT_FALSE(init.MoveNext()) << "CoInit ends in its first step";
}

// The inner set of every start-up case: version 5, bundles "a.abd" and "b.abd" in the package.
std::vector<BundleSpec> InnerSpecs() {
  return {TextBundle("a.abd", {{"A", "inner a"}}), TextBundle("b.abd", {{"B", "inner b"}})};
}

// The inner specs as a packed inner set of `version` in the streaming-assets folder.
void PackInnerSpecs(const PipelineEnv& env, int version, std::uint64_t seed) {
  assets_test::TempDir loose;
  WriteCatalogue(loose.dir(), InnerSpecs(), version);
  AssetBundleSet source(loose.dir(), "Android");
  ASSERT_TRUE(source.ReadVersion() && source.ReadSet() && source.ReadState());
  AssetBundles::PackRandom random(seed);
  source.Pack(env.streaming_dir(), random);
}

}  // namespace

struct StartupCase {
  const char* what;
  int external_version;   // 0: no external catalogue
  bool external_set_file; // false: the external version file is there, its set file is not
  int want_external_version;
  bool want_external_kept;  // the external list still holds its own bundle "ext.abd"
};

class AssetBundleDataBaseStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(AssetBundleDataBaseStartup, ChoosesTheSetsByVersion) {
  const StartupCase& c = GetParam();
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), InnerSpecs(), 5);
  std::string downloaded_md5;
  if (c.external_version) {
    // The external set has a bundle of its own, and one downloaded file that the inner set lists too.
    auto specs = InnerSpecs();
    specs.push_back(TextBundle("ext.abd", {{"E", "external"}}));
    BuiltSet ext = WriteCatalogue(env.external_dir(), specs, c.external_version);
    downloaded_md5 = ext.md5.at("a.abd");
    if (!c.external_set_file) fs::remove(env.external_dir() + AssetBundles::AssetBundleConst::set_filename);
  }
  AssetBundleDataBase db;
  RunInit(db);
  ASSERT_TRUE(db.sInnerSet && db.sExternalSet && db.sDownloadSet) << c.what;
  EXPECT_EQ(db.sInnerSet->svn_version_, 5) << c.what;
  EXPECT_EQ(db.sExternalSet->svn_version_, c.want_external_version) << c.what;
  EXPECT_EQ(db.sExternalSet->list_.Contains("ext.abd"), c.want_external_kept) << c.what;
  EXPECT_TRUE(db.sExternalSet->list_.Contains("a.abd")) << c.what;
  // The download set starts as a copy of the external catalogue when there was none.
  EXPECT_EQ(db.sDownloadSet->svn_version_, db.sExternalSet->svn_version_) << c.what;
  EXPECT_EQ(db.sDownloadSet->list_.size(), db.sExternalSet->list_.size()) << c.what;
  EXPECT_TRUE(fs::exists(env.external_dir() + AssetBundles::AssetBundleConst::set_version_filename)) << c.what;
  EXPECT_TRUE(fs::exists(env.download_dir() + AssetBundles::AssetBundleConst::set_filename)) << c.what;
  // Files downloaded earlier stay usable: the external state is never dropped by the start-up.
  if (c.external_version) EXPECT_TRUE(db.sExternalSet->GetState(downloaded_md5)) << c.what;
  else EXPECT_TRUE(db.sExternalSet->file_state_.empty()) << c.what;
  // Either way the bundles load, from the external folder or the package.
  auto op = db.LoadAssetBundle("a.abd", 0);
  EXPECT_TRUE(op->IsDone()) << c.what;
  EXPECT_EQ(TextOf(op, "A"), "inner a") << c.what;
  db.ClearAll();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssetBundleDataBaseStartup,
    ::testing::Values(StartupCase{"first run", 0, true, 5, false}, StartupCase{"external equal", 5, true, 5, true},
                      StartupCase{"external lower", 4, true, 5, false},
                      StartupCase{"external higher", 6, true, 6, true},
                      // The inner list is written under the inner version, not the patch version it lacks.
                      StartupCase{"external set file unreadable", 6, false, 5, false}),
    [](const ::testing::TestParamInfo<StartupCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST(AssetBundleDataBase, StartUpWithoutAnyInnerSetThrows) {
  PipelineEnv env;
  LogLines log;
  AssetBundleDataBase db;
  engine::Routine init = db.CoInit();
  EXPECT_THROW(init.MoveNext(), std::runtime_error);
  EXPECT_TRUE(log.Contains("no inner set"));
}

TEST(AssetBundleDataBase, ExternalStateLoadsFromTheExternalFolderByItsOwnMD5) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), InnerSpecs(), 5);
  WriteCatalogue(env.external_dir(), {TextBundle("a.abd", {{"A", "patched a"}}), TextBundle("b.abd", {{"B", "inner b"}})},
                 6);
  AssetBundleDataBase db;
  RunInit(db);
  auto op = db.LoadAssetBundle("a.abd", 3);
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(op->priority, 3);
  EXPECT_EQ(TextOf(op, "A"), "patched a");
  auto unknown = db.LoadAssetBundle("nope.abd", 0);
  EXPECT_TRUE(unknown->IsDone());
  EXPECT_EQ(unknown->asset(), nullptr);
  db.ClearAll();
}

TEST(AssetBundleDataBase, PackedInnerSetLoadsFromItsPackFileAtTheItemOffset) {
  PipelineEnv env;
  PackInnerSpecs(env, 7, 1234);
  // No loose version file in the package: the start-up falls back to the pack index.
  LogLines log;
  AssetBundleDataBase db;
  RunInit(db);
  EXPECT_TRUE(log.Contains("_LoadInnerFromPack finish"));
  EXPECT_EQ(db.sInnerSet->svn_version_, 7);
  EXPECT_FALSE(db.sInnerSet->list_.Find("b.abd")->pack_name_.empty());
  auto op = db.LoadAssetBundle("b.abd", 0);
  EXPECT_EQ(TextOf(op, "B"), "inner b");
  EXPECT_FALSE(db.GetAllDependencies("b.abd").size());
  db.ClearAll();
}

// A bundle in neither state is downloaded into the external folder, resuming a partial file with a
// range request, and installed once its MD5 matches the catalogue entry.
TEST(AssetBundleDataBase, DownloadsAMissingBundleWithARangeRequestAndInstallsIt) {
  PipelineEnv env;
  auto specs = InnerSpecs();
  specs[1].in_state = false;  // b.abd is not in the package
  BuiltSet built = WriteCatalogue(env.inner_dir(), specs, 5);
  const std::string relative = AssetBundleSet::GetFileRelativePath(built.md5.at("b.abd"));
  const std::string file = BundleFileBytes(built.bytes.at("b.abd"));
  test_http::TestHttpServer server;
  server.SetFile("/cdn/" + relative, file);
  WriteAll(env.external_dir() + relative + ".dld", file.substr(0, 40));  // a transfer cut short earlier

  AssetBundleDataBase db;
  RunInit(db);
  db.download_url = server.Url("/cdn/");
  db.downloader.retry_base_delay = 0.01;
  auto op = db.LoadAssetBundle("b.abd", 20);
  EXPECT_FALSE(op->IsDone());
  ASSERT_NE(op->download_info, nullptr);
  ASSERT_TRUE(env.RunUntil([&] {
    db.Update();
    return op->IsDone();
  }));
  EXPECT_EQ(TextOf(op, "B"), "inner b");
  EXPECT_TRUE(db.sExternalSet->GetState(built.md5.at("b.abd")));
  auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().headers["range"], "bytes=40-");
  db.ClearAll();
}

TEST(AssetBundleDataBase, RefusesADownloadWhoseContentDiffersFromTheCatalogue) {
  PipelineEnv env;
  auto specs = InnerSpecs();
  specs[1].in_state = false;
  BuiltSet built = WriteCatalogue(env.inner_dir(), specs, 5);
  const std::string relative = AssetBundleSet::GetFileRelativePath(built.md5.at("b.abd"));
  std::string forged = BundleFileBytes(built.bytes.at("b.abd"));
  forged[forged.size() - 1] ^= 0x5a;  // same length, other bytes
  test_http::TestHttpServer server;
  server.SetFile("/cdn/" + relative, forged);
  LogLines log;
  AssetBundleDataBase db;
  RunInit(db);
  db.download_url = server.Url("/cdn/");
  db.downloader.retry_base_delay = 0.01;
  auto op = db.LoadAssetBundle("b.abd", 0);
  ASSERT_TRUE(env.RunUntil([&] {
    db.Update();
    return op->IsDone();
  }));
  EXPECT_EQ(op->asset(), nullptr);
  EXPECT_FALSE(db.sExternalSet->GetState(built.md5.at("b.abd")));
  EXPECT_FALSE(fs::exists(env.external_dir() + relative));
  EXPECT_EQ(server.Requests().size(), 3u) << "retried within the downloader's limit";
  EXPECT_TRUE(log.Contains("download failed: b.abd"));
  db.ClearAll();
}

TEST(AssetBundleDataBase, AFileLeftInTheExternalFolderIsCheckedBeforeItIsTaken) {
  PipelineEnv env;
  auto specs = InnerSpecs();
  specs[1].in_state = false;
  BuiltSet built = WriteCatalogue(env.inner_dir(), specs, 5);
  const std::string relative = AssetBundleSet::GetFileRelativePath(built.md5.at("b.abd"));
  const std::string good = BundleFileBytes(built.bytes.at("b.abd"));
  std::string bad = good;
  bad[40] ^= 1;
  WriteAll(env.external_dir() + relative, bad);  // present, but not in the state and not the right file
  test_http::TestHttpServer server;
  server.SetFile("/cdn/" + relative, good);
  AssetBundleDataBase db;
  RunInit(db);
  db.download_url = server.Url("/cdn/");
  auto op = db.LoadAssetBundle("b.abd", 0);
  ASSERT_TRUE(env.RunUntil([&] {
    db.Update();
    return op->IsDone();
  }));
  EXPECT_EQ(TextOf(op, "B"), "inner b");
  EXPECT_EQ(server.Requests().size(), 1u);
  db.ClearAll();
}

TEST(AssetBundleDataBase, LoadsWaitingForACancelledDownloadEndWithoutABundle) {
  PipelineEnv env;
  auto specs = InnerSpecs();
  specs[1].in_state = false;
  WriteCatalogue(env.inner_dir(), specs, 5);
  AssetBundleDataBase db;
  RunInit(db);
  db.download_url = "http://127.0.0.1:9/never/";
  auto op = db.LoadAssetBundle("b.abd", 0);
  ASSERT_FALSE(op->IsDone());
  auto joined = db.LoadAssetBundle("b.abd", 0);  // a second load joins the same download
  EXPECT_EQ(joined->download_info, op->download_info);
  db.ClearAll();
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(joined->IsDone());
  EXPECT_EQ(op->asset(), nullptr);
}

TEST(AssetBundleDataBase, ALoadWithoutADownloadURLEndsAtOnce) {
  PipelineEnv env;
  auto specs = InnerSpecs();
  specs[1].in_state = false;
  WriteCatalogue(env.inner_dir(), specs, 5);
  LogLines log;
  AssetBundleDataBase db;
  RunInit(db);
  auto op = db.LoadAssetBundle("b.abd", 0);
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(op->asset(), nullptr);
  EXPECT_TRUE(log.Contains("no download URL for b.abd"));
  db.ClearAll();
}

TEST(AssetBundleDataBase, AddLoadPriorityRaisesOnlyAWaitingDownload) {
  PipelineEnv env;
  auto specs = InnerSpecs();
  specs[1].in_state = false;
  WriteCatalogue(env.inner_dir(), specs, 5);
  AssetBundleDataBase db;
  RunInit(db);
  db.download_url = "http://127.0.0.1:9/never/";
  auto op = db.LoadAssetBundle("b.abd", 30);
  db.AddLoadPriority(op, 40);
  EXPECT_EQ(op->priority, 30);
  db.AddLoadPriority(op, 10);
  EXPECT_EQ(op->priority, 10);
  auto local = db.LoadAssetBundle("a.abd", 30);
  db.AddLoadPriority(local, 1);
  EXPECT_EQ(local->priority, 30);
  db.ClearAll();
}

TEST(AssetBundleDataBase, DependenciesComeFromTheManifest) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(),
                 {TextBundle("a.abd", {{"A", "a"}}, {"b.abd"}), TextBundle("b.abd", {{"B", "b"}}, {"c.abd"}),
                  TextBundle("c.abd", {{"C", "c"}})},
                 5);
  AssetBundleDataBase db;
  RunInit(db);
  EXPECT_EQ(db.GetAllDependencies("a.abd"), (std::vector<std::string>{"b.abd", "c.abd"}));
  EXPECT_TRUE(db.GetAllDependencies("c.abd").empty());
  db.ClearAll();
  EXPECT_TRUE(db.GetAllDependencies("a.abd").empty());
  EXPECT_EQ(db.sExternalSet, nullptr);
}

namespace {

// Flips one byte of `text` where it lies in `file` (inside the bundle's payload, which its header's
// CRC covers); whether it was found.
bool FlipTextIn(const std::string& file, const std::string& text) {
  std::string bytes = ReadAll(file);
  const auto at = bytes.find(text);
  if (at == std::string::npos) return false;
  bytes[at] ^= 0x20;
  WriteAll(file, bytes);
  return true;
}

}  // namespace

// A byte flipped inside a bundle file after it was built, in the package (loose or in a pack file) or in
// the data folder: the load is refused, and the log names the bundle and the file.
TEST(AssetBundleDataBase, ADamagedBundleFileIsRefusedNamingTheBundleAndTheFile) {
  enum class Where { kLoosePackage, kPackFile, kDataFolder };
  for (Where where : {Where::kLoosePackage, Where::kPackFile, Where::kDataFolder}) {
    SCOPED_TRACE(static_cast<int>(where));
    PipelineEnv env;
    std::string damaged;  // the file whose byte is flipped
    if (where == Where::kPackFile) {
      PackInnerSpecs(env, 5, 99);
      for (const auto& item : fs::directory_iterator(env.streaming_dir()))
        if (item.path().extension() == ".ast" && FlipTextIn(item.path().string(), "inner b")) damaged = item.path().string();
    } else {
      BuiltSet inner = WriteCatalogue(env.inner_dir(), InnerSpecs(), 5);
      damaged = env.inner_dir() + AssetBundleSet::GetFileRelativePath(inner.md5.at("b.abd"));
      if (where == Where::kDataFolder) {
        BuiltSet ext = WriteCatalogue(env.external_dir(), {InnerSpecs()[0], TextBundle("b.abd", {{"B", "patched b"}})}, 6);
        damaged = env.external_dir() + AssetBundleSet::GetFileRelativePath(ext.md5.at("b.abd"));
      }
      ASSERT_TRUE(FlipTextIn(damaged, where == Where::kDataFolder ? "patched b" : "inner b"));
    }
    ASSERT_FALSE(damaged.empty());
    AssetBundleDataBase db;
    RunInit(db);
    LogLines log;
    auto op = db.LoadAssetBundle("b.abd", 0);
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(TextOf(op, "B"), "<no bundle>");
    const auto lines = log.Matching("bundle \"b.abd\" is damaged: CRC mismatch");
    ASSERT_EQ(lines.size(), 1u) << log.All();
    EXPECT_NE(lines[0].find(fs::path(damaged).lexically_normal().string()), std::string::npos) << lines[0];
    EXPECT_TRUE(log.Contains("(bundle b.abd)")) << log.All();
    // An undamaged bundle of the same file or folder still loads.
    EXPECT_EQ(TextOf(db.LoadAssetBundle("a.abd", 0), "A"), "inner a");
    db.ClearAll();
  }
}

// A data-folder bundle file that the state lists but that was damaged after it arrived (start-up does not
// load it): its first load refuses it, the download finds the file on disk, refuses it by its MD5 and
// fetches it again, and the load gets the catalogue's bundle.
TEST(AssetBundleDataBase, ADamagedDataFolderBundleIsFetchedAgainAtItsFirstLoad) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), InnerSpecs(), 5);
  BuiltSet ext =
      WriteCatalogue(env.external_dir(), {InnerSpecs()[0], TextBundle("b.abd", {{"B", "patched b"}})}, 6);
  const std::string relative = AssetBundleSet::GetFileRelativePath(ext.md5.at("b.abd"));
  ASSERT_TRUE(FlipTextIn(env.external_dir() + relative, "patched b"));
  test_http::TestHttpServer server;
  server.SetFile("/cdn/" + relative, BundleFileBytes(ext.bytes.at("b.abd")));
  AssetBundleDataBase db;
  RunInit(db);
  db.download_url = server.Url("/cdn/");
  LogLines log;
  auto op = db.LoadAssetBundle("b.abd", 0);
  ASSERT_TRUE(env.RunUntil([&] {
    db.Update();
    return op->IsDone();
  }));
  EXPECT_EQ(TextOf(op, "B"), "patched b");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(log.Contains("Download exist but rejected")) << log.All();
  db.ClearAll();
}
