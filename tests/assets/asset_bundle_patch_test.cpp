// The patch passes against a patch server on 127.0.0.1 (nginx), and the verification pass.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_data_base.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_entry_services.h"
#include "assets/asset_log.h"
#include "assets/catalogue_io.h"
#include "assets/data_files.h"
#include "assets/game_resource_mgr.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/text_asset.h"
#include "engine/core/log_text.h"
#include "host/script_pack.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/assets/assets_test_util.h"
#include "tests/engine/web/nginx_server.h"

using AssetBundles::AssetBundleManager;
using AssetBundles::AssetBundleSet;
using namespace assets_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kChs = "ui.language.text.abd.chs";
constexpr const char* kEn = "ui.language.text.abd.en";

// Version 1 in the package (a, b) and in use externally (a, b and a downloaded e); version 2 on the
// server and in the download catalogue: a unchanged, b and e gone, c and the two language bundles at
// priority 5, d at priority 500.
class Patch {
 public:
  Patch()
      : Patch({TextBundle("a.abd", {{"A", "a1"}}), TextBundle("b.abd", {{"B", "b1"}})},
              {TextBundle("a.abd", {{"A", "a1"}}), TextBundle("b.abd", {{"B", "b1"}}), TextBundle("e.abd", {{"E", "e1"}})},
              {TextBundle("a.abd", {{"A", "a1"}}), TextBundle("c.abd", {{"C", "c2"}}, {}, 5),
               TextBundle("d.abd", {{"D", "d2"}}, {}, 500), TextBundle(kChs, {{"T", "chs"}}, {}, 5),
               TextBundle(kEn, {{"T", "en"}}, {}, 5)}) {}
  // Version 1 in the package and in use, version 2 on the server and in the download catalogue.
  Patch(const std::vector<BundleSpec>& inner, const std::vector<BundleSpec>& external,
        const std::vector<BundleSpec>& server)
      : server_(server_dir_.path().string()) {
    WriteCatalogue(env.inner_dir(), inner, 1);
    v1 = WriteCatalogue(env.external_dir(), external, 1);
    v2 = WriteCatalogue(server_dir_.dir(), server, 2);
    fs::create_directories(env.download_dir());
    for (const char* f : {AssetBundles::AssetBundleConst::set_filename, AssetBundles::AssetBundleConst::set_version_filename})
      fs::copy_file(server_dir_.path() / f, env.download_dir() + f);
  }
  bool Start() {
    if (!server_.ok()) return false;
    env.Initialize();
    GameResourceMgr::SetDownloadURL(server_.Url("/"));
    db().downloader.retry_base_delay = 0.01;
    return true;
  }
  std::string failure() const { return server_.failure(); }
  AssetBundles::AssetBundleDataBase& db() { return AssetBundleManager::database(); }
  std::int64_t FileSize(const std::string& name) const { return static_cast<std::int64_t>(v2.bytes.at(name).size()) + 32; }
  std::string ExternalFile(const BuiltSet& set, const std::string& name) {
    return env.external_dir() + AssetBundleSet::GetFileRelativePath(set.md5.at(name));
  }
  // Starts a minimum-patch pass for "chs" up to priority 100; the record counts its callbacks and keeps
  // the last result.
  struct PassCalls {
    int calls = 0;
    bool ok = false;
  };
  std::shared_ptr<PassCalls> StartMinPatch(int limit = 100) {
    auto pass = std::make_shared<PassCalls>();
    GameResourceMgr::DownloadMinPatch("chs", limit, [pass](bool result) {
      ++pass->calls;
      pass->ok = result;
    });
    return pass;
  }
  // The server's catalogue folder ("/"-terminated).
  std::string server_dir() const { return server_dir_.dir(); }
  // What the game's patch step does: the server's version and set files read into the download set.
  void OfferServerVersion() {
    AssetBundleSet& dl = *db().sDownloadSet;
    dl.ReadVersion(ReadAll(server_dir_.path() / AssetBundles::AssetBundleConst::set_version_filename));
    dl.ReadSet(ReadAll(server_dir_.path() / AssetBundles::AssetBundleConst::set_filename));
  }
  // A new start of the client: catalogues read again, the download URL set again.
  void Restart() {
    AssetBundleManager::ClearAll();
    env.Initialize();
    GameResourceMgr::SetDownloadURL(server_.Url("/"));
  }
  void RemoveFromServer(const std::string& name) {
    fs::remove(server_dir_.path() / AssetBundleSet::GetFileRelativePath(v2.md5.at(name)));
  }

  PipelineEnv env;
  BuiltSet v1, v2;

 private:
  TempDir server_dir_;
  test_http::NginxServer server_;
};

}  // namespace

TEST(AssetBundleDataBase, GetPatchSizeCountsTheMissingFilesOfTheLanguageUpToTheLimit) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  const std::int64_t manifest = p.FileSize("Android");  // version 2's manifest bundle is new too
  EXPECT_EQ(GameResourceMgr::GetPatchSize("chs", 100), manifest + p.FileSize("c.abd") + p.FileSize(kChs) + 1);
  EXPECT_EQ(GameResourceMgr::GetPatchSize("en", 100), manifest + p.FileSize("c.abd") + p.FileSize(kEn) + 1);
  EXPECT_EQ(GameResourceMgr::GetPatchSize("chs", 10000),
            manifest + p.FileSize("c.abd") + p.FileSize(kChs) + p.FileSize("d.abd") + 1);
  EXPECT_EQ(GameResourceMgr::GetPatchSize("chs", 4), manifest + 1) << "the pending switch alone counts 1";
}

TEST(AssetBundleDataBase, MinimumPatchDownloadsMovesAndSwitchesThenTheRestFollowsInTheBackground) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  LogLines log;
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
  EXPECT_TRUE(pass->ok);
  EXPECT_EQ(pass->calls, 1);
  EXPECT_TRUE(log.Contains("_OnDownloadMinPatch update sExternalSet"));
  AssetBundleSet& ext = *p.db().sExternalSet;
  EXPECT_EQ(ext.svn_version_, 2);
  EXPECT_TRUE(ext.list_.Contains("c.abd"));
  EXPECT_FALSE(ext.list_.Contains("e.abd"));
  for (const char* name : {"c.abd", kChs, "Android"}) {
    EXPECT_TRUE(ext.GetState(p.v2.md5.at(name))) << name;
    EXPECT_TRUE(fs::exists(p.ExternalFile(p.v2, name))) << name;
  }
  EXPECT_FALSE(ext.GetState(p.v2.md5.at(kEn))) << "another language";
  EXPECT_FALSE(ext.GetState(p.v2.md5.at("d.abd"))) << "above the limit";
  // The files the new version no longer lists stay while it is on trial: a give-up runs them again.
  for (const char* name : {"b.abd", "e.abd"}) {
    EXPECT_TRUE(fs::exists(p.ExternalFile(p.v1, name))) << name;
    EXPECT_TRUE(ext.GetState(p.v1.md5.at(name))) << name;
  }
  AssetBundleSet on_disk(p.env.external_dir(), "Android");
  ASSERT_TRUE(on_disk.ReadState());
  EXPECT_EQ(on_disk.file_state_, ext.file_state_);
  EXPECT_TRUE(p.db().sDownloadSet->file_state_.empty());
  EXPECT_TRUE(p.db().trial().trial.has_value());
  // The switch reset the loading manager: loads are refused until the next start-up.
  EXPECT_FALSE(AssetBundleManager::IsInitialized());
  EXPECT_EQ(GameResourceMgr::LoadAssetAsync("C/c", "TextAsset", [](const auto&) {}), nullptr);
  EXPECT_EQ(GameResourceMgr::GetPatchSize("chs", 100), 0) << "nothing left below the limit, no switch pending";

  // The restart reads the switched catalogues; once it has run, the unused files go, from the state
  // file first. The rest comes straight into the external folder.
  AssetBundleManager::ClearAll();
  p.env.Initialize();
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
  EXPECT_TRUE(p.db().OnTrial());
  p.db().OnStartupRan("");
  EXPECT_FALSE(p.db().trial().trial.has_value());
  for (const char* name : {"b.abd", "e.abd"}) {
    EXPECT_FALSE(fs::exists(p.ExternalFile(p.v1, name))) << name;
    EXPECT_FALSE(p.db().sExternalSet->GetState(p.v1.md5.at(name))) << name;
  }
  EXPECT_TRUE(fs::exists(p.ExternalFile(p.v1, "a.abd")));
  AssetBundleSet swept(p.env.external_dir(), "Android");
  ASSERT_TRUE(swept.ReadState());
  EXPECT_EQ(swept.file_state_, p.db().sExternalSet->file_state_);
  EXPECT_EQ(GameResourceMgr::GetPatchSize("chs", 10000), p.FileSize("d.abd"));
  int calls = 0;
  bool ok = false;
  GameResourceMgr::DownloadOtherPatch("chs", 10000, [&](bool result) {
    ++calls;
    ok = result;
  });
  ASSERT_TRUE(p.env.RunUntil([&] { return calls > 0; })) << log.All();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(p.db().sExternalSet->GetState(p.v2.md5.at("d.abd")));
  EXPECT_TRUE(fs::exists(p.ExternalFile(p.v2, "d.abd")));
  EXPECT_TRUE(AssetBundleManager::IsInitialized()) << "no switch";
  EXPECT_EQ(GameResourceMgr::GetPatchSize("chs", 10000), 0);
}

TEST(AssetBundleDataBase, MinimumPatchWithNothingMissingSwitchesAtOnce) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  // Every file of version 2 below the limit is in the download folder already.
  for (const char* name : {"c.abd", kChs, "Android"}) {
    std::string relative = AssetBundleSet::GetFileRelativePath(p.v2.md5.at(name));
    WriteAll(p.env.download_dir() + relative, BundleFileBytes(p.v2.bytes.at(name)));
  }
  bool called = false;
  GameResourceMgr::DownloadMinPatch("chs", 100, [&](bool ok) { called = ok; });
  EXPECT_TRUE(called) << "completed inside the call";
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
}

TEST(AssetBundleDataBase, APatchPassThatCannotHaveAFileEndsAndSaysSo) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  p.RemoveFromServer("c.abd");
  LogLines log;
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
  EXPECT_FALSE(pass->ok);
  EXPECT_TRUE(log.Contains("DownloadMinPatch failed: c.abd"));
  EXPECT_FALSE(log.Contains("_OnDownloadMinPatch")) << "no switch";
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
  EXPECT_TRUE(AssetBundleManager::IsInitialized());
  p.env.RunUntil([&] { return p.db().downloader.Running().empty(); }, 10);
  EXPECT_EQ(pass->calls, 1);
  // What did arrive is staged: the next pass does not fetch it again.
  EXPECT_TRUE(p.db().sDownloadSet->GetState(p.v2.md5.at(kChs)));
}

// A download address holding secrets (user information, a path parameter): the downloader's and the
// pass's lines name it, and what is written of them shows neither secret.
TEST(AssetBundleDataBase, TheDownloadersLinesAreWrittenWithoutTheAddressesSecrets) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  const std::string url = *p.db().download_url;
  ASSERT_EQ(url.rfind("http://", 0), 0u) << url;
  GameResourceMgr::SetDownloadURL("http://bob:S3CR3T@" + url.substr(7) + ";sid=S3CR3T/");
  LogLines log;
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
  EXPECT_FALSE(pass->ok);
  EXPECT_FALSE(log.Matching("DownloadMinPatch failed: ").empty()) << log.All();
  EXPECT_FALSE(log.Matching("AssetBundleDownloader").empty()) << log.All();
  const std::vector<std::string> lines = log.Matching("S3CR3T");
  EXPECT_FALSE(lines.empty()) << "the lines themselves hold the address whole";
  for (const std::string& line : lines) {
    const std::string written = engine::PrintableLogText(line);
    EXPECT_EQ(written.find("S3CR3T"), std::string::npos) << written;
    EXPECT_NE(written.find("http://<redacted>@"), std::string::npos) << written;
  }
}

// A folder in the way of a move: the pass calls back false with the error logged, and the version in
// use stays, serving loads.
TEST(AssetBundleDataBase, AFileSystemErrorDuringTheSwitchFailsThePassAndKeepsTheVersion) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  fs::create_directories(p.ExternalFile(p.v2, "c.abd") + "/in-the-way");
  LogLines log;
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
  EXPECT_FALSE(pass->ok);
  EXPECT_TRUE(log.Contains("_OnDownloadMinPatch error: ")) << log.All();
  EXPECT_FALSE(log.Contains("_OnDownloadMinPatch update sExternalSet"));
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
  EXPECT_TRUE(AssetBundleManager::IsInitialized());
  std::string text;
  GameResourceMgr::LoadAssetAsync("A/A", "TextAsset", [&](const std::shared_ptr<engine::Object>& o) {
    text = o ? std::dynamic_pointer_cast<engine::TextAsset>(o)->text() : "none";
  });
  ASSERT_TRUE(p.env.RunUntil([&] { return !text.empty(); }));
  EXPECT_EQ(text, "a1");
  // Once the way is clear, the next pass switches.
  fs::remove_all(p.ExternalFile(p.v2, "c.abd"));
  const auto again = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return again->calls > 0; })) << log.All();
  EXPECT_TRUE(again->ok);
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
}

// A kill after a staged file was moved and before the state recorded it: the next switch finds the
// file at its destination, checks it and records it.
TEST(AssetBundleDataBase, TheSwitchRecordsAStagedFileThatAKilledRunMovedAlready) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  const std::string c_md5 = p.v2.md5.at("c.abd");
  p.db().sDownloadSet->AddState(c_md5);
  WriteAll(p.ExternalFile(p.v2, "c.abd"), BundleFileBytes(p.v2.bytes.at("c.abd")));
  // A file of the wrong bytes at its destination is not taken.
  p.db().sDownloadSet->AddState(p.v2.md5.at(kChs));
  WriteAll(p.ExternalFile(p.v2, kChs), "damaged");
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; }));
  EXPECT_TRUE(pass->ok);
  AssetBundleSet on_disk(p.env.external_dir(), "Android");
  ASSERT_TRUE(on_disk.ReadState());
  EXPECT_TRUE(on_disk.GetState(c_md5));
  EXPECT_FALSE(on_disk.GetState(p.v2.md5.at(kChs)));
}

// A load joining a running minimum-patch download gets its bundle from the download folder.
TEST(AssetBundleDataBase, ALoadThatJoinsAMinimumPatchDownloadEndsWithTheBundle) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  // The version in use lists c.abd too (same file), but has no copy of it.
  const std::string c_md5 = p.v2.md5.at("c.abd");
  p.db().sExternalSet->Add("c.abd", c_md5, static_cast<std::int32_t>(p.v2.bytes.at("c.abd").size()), 5);
  const auto pass = p.StartMinPatch();
  auto op = p.db().LoadAssetBundle("c.abd", 5);
  ASSERT_FALSE(op->IsDone()) << "joined the pass's download";
  ASSERT_TRUE(p.env.RunUntil([&] { return op->IsDone(); }));
  auto bundle = std::dynamic_pointer_cast<engine::AssetBundle>(op->asset());
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("C")->text(), "c2");
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; }));
}

// A state member that is no MD5 (written past every check) never names a file to delete.
TEST(AssetBundleDataBase, TheSweepDeletesNothingOutsideTheSetsFolder) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  // "data/" + "../" + "/../outside.abd": the folder above the set's.
  const std::string outside = p.env.external_dir() + "../outside.abd";
  ASSERT_EQ(fs::path(p.env.external_dir() + AssetBundleSet::GetFileRelativePath("../outside")).lexically_normal(),
            fs::path(outside).lexically_normal());
  WriteAll(outside, "keep me");
  p.db().sExternalSet->file_state_.insert("../outside");
  LogLines log;
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; }));
  EXPECT_TRUE(pass->ok);
  p.db().SweepUnused();  // nothing while the new version is on trial
  EXPECT_FALSE(log.Contains("no file touched")) << log.All();
  p.Restart();
  p.db().OnStartupRan("");
  p.db().sExternalSet->file_state_.insert("../outside");
  p.db().SweepUnused();
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(log.Contains("not an MD5, no file touched: ../outside")) << log.All();
}

// Sizes are added in 64 bits: the largest one a catalogue can hold.
TEST(AssetBundleDataBase, ALargestSizeIsCountedIn64Bits) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  const std::int64_t before = GameResourceMgr::GetPatchSize("chs", 100);
  p.db().sDownloadSet->Add("huge.abd", "0123456789ABCDEF0123456789ABCDEF", 2147483647, 1);
  EXPECT_EQ(GameResourceMgr::GetPatchSize("chs", 100), before + 2147483647LL + 32);
}

TEST(AssetBundleDataBase, LoadsWaitingOnDownloadsThatAPassCancelsCompleteWithNone) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  // e.abd is listed externally and in its state, but its file is gone: it must be downloaded.
  fs::remove(p.ExternalFile(p.v1, "e.abd"));
  p.db().sExternalSet->file_state_.erase(p.v1.md5.at("e.abd"));
  GameResourceMgr::SetDownloadURL("http://127.0.0.1:9/nothing-here/");
  std::vector<std::string> answers;
  GameResourceMgr::LoadAssetAsync("E/E", "TextAsset", [&](const auto& o) { answers.push_back(o ? "asset" : "none"); });
  p.env.Frames(2);
  ASSERT_TRUE(answers.empty());
  GameResourceMgr::DownloadOtherPatch("chs", 0, [](bool) {});
  p.env.Frames(3);
  EXPECT_EQ(answers, (std::vector<std::string>{"none"}));
}

TEST(AssetBundleDataBase, VerificationChecks50EntriesInTheFirstFrameThen51PerFrame) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {TextBundle("a.abd", {{"A", "a"}})}, 1);
  env.Initialize();
  AssetBundleSet& dl = *AssetBundleManager::database().sDownloadSet;
  for (int i = 0; i < 120; ++i) {
    std::string md5 = UpperMD5("entry " + std::to_string(i));
    dl.Add("bundle" + std::to_string(1000 + i) + ".abd", md5, 100 + i, 0);
  }
  dl.list_.Remove("a.abd");
  dl.list_.Remove("Android");
  LogLines log;
  std::int64_t error_bytes = -1, missing_bytes = -1;
  GameResourceMgr::VeritySet([&](std::int64_t e, std::int64_t m) {
    error_bytes = e;
    missing_bytes = m;
  }, false);
  EXPECT_TRUE(log.Contains("VeritySet False"));
  std::vector<int> per_frame;
  for (int frame = 0; frame < 4; ++frame) {
    int before = log.Count("VeritySet missing ");
    env.Frame();
    per_frame.push_back(log.Count("VeritySet missing ") - before);
  }
  EXPECT_EQ(per_frame, (std::vector<int>{50, 51, 19, 0}));
  EXPECT_EQ(error_bytes, 0);
  std::int64_t all = 0;
  for (int i = 0; i < 120; ++i) all += 100 + i + 32;
  EXPECT_EQ(missing_bytes, all);
  EXPECT_TRUE(log.Contains("VeritySet summary: 0 " + std::to_string(all)));
}

// A second call while a pass runs waits for it and runs whole: each caller gets its own answer, in order.
TEST(AssetBundleDataBase, EachVerificationCallIsAnsweredEvenWhileAnotherRuns) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {TextBundle("a.abd", {{"A", "a"}})}, 1);
  env.Initialize();
  AssetBundleSet& dl = *AssetBundleManager::database().sDownloadSet;
  dl.list_.Remove("a.abd");
  dl.list_.Remove("Android");
  std::int64_t all = 0;
  for (int i = 0; i < 70; ++i) {  // two frames a pass
    dl.Add("bundle" + std::to_string(1000 + i) + ".abd", UpperMD5("entry " + std::to_string(i)), 10 + i, 0);
    all += 10 + i + 32;
  }
  std::vector<std::string> answers;
  auto answer = [&](const char* who) {
    return [&answers, who](std::int64_t e, std::int64_t m) {
      answers.push_back(std::string(who) + " " + std::to_string(e) + " " + std::to_string(m));
    };
  };
  LogLines log;
  GameResourceMgr::VeritySet(answer("first"), false);
  GameResourceMgr::VeritySet(answer("second"), true);
  GameResourceMgr::VeritySet(answer("third"), false);
  EXPECT_EQ(log.Count("VeritySet: queued behind the running pass"), 2);
  for (int frame = 0; frame < 12 && answers.size() < 3; ++frame) env.Frame();
  const std::string expected = " 0 " + std::to_string(all);
  EXPECT_EQ(answers, (std::vector<std::string>{"first" + expected, "second" + expected, "third" + expected}));
  EXPECT_FALSE(AssetBundleManager::database().IsVerifying());
  // ClearAll stops the running pass and drops the queued ones, calling none back.
  answers.clear();
  GameResourceMgr::VeritySet(answer("dropped"), false);
  GameResourceMgr::VeritySet(answer("dropped too"), false);
  AssetBundleManager::ClearAll();
  env.Initialize();
  env.Frames(6);
  EXPECT_EQ(answers, std::vector<std::string>{});
}

TEST(AssetBundleDataBase, VerificationFindsBadAndMissingFilesAndRepairsOnRequest) {
  for (bool repair : {false, true}) {
    PipelineEnv env;
    std::vector<BundleSpec> specs = {TextBundle("a.abd", {{"A", "a"}}), TextBundle("good.abd", {{"G", "good"}}),
                                     TextBundle("lower.abd", {{"L", "lower"}}), TextBundle("bad.abd", {{"B", "bad"}}),
                                     TextBundle("short.abd", {{"S", "short"}}), TextBundle("gone.abd", {{"X", "gone"}})};
    WriteCatalogue(env.inner_dir(), {specs[0]}, 1);
    BuiltSet ext = WriteCatalogue(env.external_dir(), specs, 2);
    auto file = [&](const char* name) { return env.external_dir() + AssetBundleSet::GetFileRelativePath(ext.md5.at(name)); };
    std::string bad = ReadAll(file("bad.abd"));
    bad[bad.size() - 1] ^= 1;
    WriteAll(file("bad.abd"), bad);
    std::string shortened = ReadAll(file("short.abd"));
    WriteAll(file("short.abd"), shortened.substr(0, shortened.size() - 3));
    fs::remove(file("gone.abd"));
    env.Initialize();
    AssetBundleSet& dl = *AssetBundleManager::database().sDownloadSet;
    // A catalogue that writes an MD5 in lower case still names the same file.
    std::string lower_md5 = ext.md5.at("lower.abd");
    for (char& c : lower_md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dl.Add("lower.abd", lower_md5, dl.GetSize("lower.abd"), 0);
    const std::string lower_file = env.external_dir() + AssetBundleSet::GetFileRelativePath(lower_md5);
    fs::create_directories(fs::path(lower_file).parent_path());
    fs::rename(file("lower.abd"), lower_file);
    LogLines log;
    std::int64_t error_bytes = -1, missing_bytes = -1;
    GameResourceMgr::VeritySet([&](std::int64_t e, std::int64_t m) {
      error_bytes = e;
      missing_bytes = m;
    }, repair);
    env.Frames(2);
    AssetBundleSet& state = *AssetBundleManager::database().sExternalSet;
    const std::int64_t bad_size = static_cast<std::int64_t>(ext.bytes.at("bad.abd").size()) + 32;
    const std::int64_t short_size = static_cast<std::int64_t>(ext.bytes.at("short.abd").size()) + 32;
    const std::int64_t gone_size = static_cast<std::int64_t>(ext.bytes.at("gone.abd").size()) + 32;
    EXPECT_EQ(error_bytes, bad_size + short_size) << "repair " << repair;
    EXPECT_EQ(missing_bytes, gone_size) << "repair " << repair;
    EXPECT_FALSE(log.Contains("VeritySet error lower.abd")) << log.All();
    EXPECT_FALSE(log.Contains("VeritySet error good.abd"));
    EXPECT_TRUE(log.Contains("VeritySet error bad.abd " + std::to_string(bad_size)));
    EXPECT_TRUE(log.Contains("VeritySet missing gone.abd " + std::to_string(gone_size)));
    EXPECT_EQ(fs::exists(file("bad.abd")), !repair);
    EXPECT_EQ(fs::exists(file("short.abd")), !repair);
    EXPECT_EQ(state.GetState(ext.md5.at("bad.abd")), !repair);
    EXPECT_EQ(state.GetState(ext.md5.at("gone.abd")), !repair);
    EXPECT_TRUE(state.GetState(ext.md5.at("good.abd")));
    AssetBundleSet on_disk(env.external_dir(), "Android");
    ASSERT_TRUE(on_disk.ReadState());
    EXPECT_EQ(on_disk.file_state_, state.file_state_) << "the state file is written either way";
  }
}

namespace {

// The game's start-up bundles as the entry services name them, for the time of one test.
class StartupBundlesInstalled {
 public:
  StartupBundlesInstalled() { AssetBundles::AssetBundleDataBase::startup_bundles = &AssetEntryServices::StartupBundles; }
  ~StartupBundlesInstalled() { AssetBundles::AssetBundleDataBase::startup_bundles = nullptr; }
};

const char* const kPackBundles[] = {"sctexture_s.ast", "sctexture_c.ast", "sctexture_d.ast", "sctexture_u.ast",
                                    "sctexture_m.ast"};

// A script pack of one script, "<pack>/main.lua", whose data is `text`.
std::string PackOf(const std::string& pack, const std::string& text) {
  const auto bytes =
      ScriptPack::Write({{pack + "/main.lua", std::vector<uint8_t>(text.begin(), text.end())}});
  return std::string(bytes.begin(), bytes.end());
}

// The data of a pack's one script; "unreadable" when the bytes are no pack of one script.
std::string ScriptOf(const std::vector<uint8_t>& pack) {
  std::vector<ScriptPackRecord> records;
  if (!ScriptPack::Parse(pack, &records) || records.size() != 1) return "unreadable";
  return std::string(records[0].data.begin(), records[0].data.end());
}

// The five script packs and the emoji data, `version` in sctexture_m's script and the emoji's text, the
// packs at `priority` (the emoji too); a.abd beside them.
std::vector<BundleSpec> GameBundles(const std::string& version, int priority) {
  std::vector<BundleSpec> specs;
  for (const char* pack : kPackBundles) {
    const std::string name(pack);
    const bool changed = name == "sctexture_m.ast";
    specs.push_back(
        TextBundle(name, {{name.substr(0, 11), PackOf(name.substr(0, 11), changed ? "m" + version : "same")}},
                   {}, changed ? priority : 0));
  }
  specs.push_back(TextBundle("emoji.abd", {{"EmojiInfo", "e" + version}}, {}, priority));
  specs.push_back(TextBundle("a.abd", {{"A", "a1"}}));
  return specs;
}

// What the client's start-up loads before a script runs, with no way to download: each bundle must be
// at hand. The text of each bundle's asset, "none" for one that did not load at once.
std::map<std::string, std::string> StartUpWithoutServer(Patch& p) {
  AssetBundleManager::ClearAll();
  engine::AssetBundle::UnloadAllAssetBundles(true);  // what an earlier call loaded: a new start has none
  p.env.Initialize();
  p.db().download_url.reset();
  std::map<std::string, std::string> texts;
  std::vector<std::string> names(std::begin(kPackBundles), std::end(kPackBundles));
  names.push_back("emoji.abd");
  for (const std::string& name : names) {
    auto op = p.db().LoadAssetBundle(name, 0);
    auto bundle = op->IsDone() ? std::dynamic_pointer_cast<engine::AssetBundle>(op->asset()) : nullptr;
    auto text = bundle ? bundle->LoadAsset<engine::TextAsset>(name == "emoji.abd" ? "EmojiInfo" : name.substr(0, 11))
                       : nullptr;
    texts[name] = !text ? "none" : name == "emoji.abd" ? text->text() : ScriptOf(text->bytes());
  }
  p.db().OnStartupRan("");  // the start reached the end of GameInit
  return texts;
}

}  // namespace

TEST(AssetBundleDataBase, TheStartUpBundlesAreTheScriptPacksAndThePreloads) {
  const auto b = AssetEntryServices::StartupBundles();
  EXPECT_EQ(b.required, std::vector<std::string>(std::begin(kPackBundles), std::end(kPackBundles)));
  // By the path rules: "Emoji/EmojiInfo" shares its folder's bundle, "UI/..." has one of its own.
  for (const char* name : {"emoji.abd", "ui.prefab.emojigo.ast", "shader.builtin.abd", "shader.effect.abd"})
    EXPECT_NE(std::find(b.if_listed.begin(), b.if_listed.end(), name), b.if_listed.end()) << name;
}

// A catalogue may give the script packs and the preloads any priority: a minimum pass that says ok
// leaves a version whose start-up finds every one of them without a server; ordinary entries keep
// their limit.
TEST(AssetBundleDataBase, AMinimumPassBringsTheStartUpBundlesWhateverTheirPriority) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    int priority;
    int limit;
  };
  const Case cases[] = {{101, 100}, {10001, 100}, {kMax, 100}, {100, 100}, {-1, 100},
                        {kMin, 100}, {0, kMin},   {kMax, kMin}, {kMax, kMax}};
  for (const Case& c : cases) {
    SCOPED_TRACE("priority " + std::to_string(c.priority) + ", limit " + std::to_string(c.limit));
    StartupBundlesInstalled installed;
    std::vector<BundleSpec> server = GameBundles("2", c.priority);
    server.push_back(TextBundle("later.abd", {{"L", "l2"}}, {}, 500));  // ordinary, above the lower limits
    Patch p(GameBundles("1", 0), GameBundles("1", 0), server);
    if (!p.Start()) GTEST_SKIP() << p.failure();
    LogLines log;
    const auto pass = p.StartMinPatch(c.limit);
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
    EXPECT_TRUE(pass->ok) << log.All();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
    EXPECT_EQ(p.db().sExternalSet->GetState(p.v2.md5.at("later.abd")), c.limit >= 500) << "ordinary entries keep the limit";
    const auto texts = StartUpWithoutServer(p);
    for (const char* pack : kPackBundles) EXPECT_NE(texts.at(pack), "none") << pack;
    EXPECT_EQ(texts.at("sctexture_m.ast"), "m2");
    EXPECT_EQ(texts.at("emoji.abd"), "e2");
  }
}

// The switch itself refuses a version whose start-up bundles are not here: a required one it does not
// list, or one staged earlier whose file is gone. The version in use stays and keeps serving; the lost
// file leaves the download state, so the next pass fetches it and switches.
TEST(AssetBundleDataBase, TheSwitchKeepsTheVersionWhenAStartUpBundleIsMissing) {
  StartupBundlesInstalled installed;
  {
    std::vector<BundleSpec> server = GameBundles("2", 0);
    std::erase_if(server, [](const BundleSpec& b) { return b.name == "sctexture_m.ast"; });
    Patch p(GameBundles("1", 0), GameBundles("1", 0), server);
    if (!p.Start()) GTEST_SKIP() << p.failure();
    LogLines log;
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
    EXPECT_FALSE(pass->ok);
    EXPECT_TRUE(log.Contains("the new version cannot start, the version in use stays: " +
                             p.env.download_dir() + "_AssetBundleSet.txt lists no sctexture_m.ast"))
        << log.All();
    EXPECT_FALSE(log.Contains("_OnDownloadMinPatch update sExternalSet"));
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    EXPECT_TRUE(AssetBundleManager::IsInitialized()) << "the version in use serves again";
    EXPECT_EQ(StartUpWithoutServer(p).at("sctexture_m.ast"), "m1");
  }
  {
    Patch p(GameBundles("1", 0), GameBundles("1", 0), GameBundles("2", 0));
    if (!p.Start()) GTEST_SKIP() << p.failure();
    const std::string m2 = p.v2.md5.at("sctexture_m.ast");
    p.db().sDownloadSet->AddState(m2);  // staged by an earlier pass, its file lost since
    LogLines log;
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
    EXPECT_FALSE(pass->ok);
    EXPECT_TRUE(log.Contains("the version in use stays: " + p.env.download_dir() +
                             AssetBundleSet::GetFileRelativePath(m2) +
                             " is no readable bundle of sctexture_m.ast"))
        << log.All();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    AssetBundleSet staged(p.env.download_dir(), "Android");
    ASSERT_TRUE(staged.ReadState());
    EXPECT_FALSE(staged.GetState(m2));
    const auto again = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return again->calls > 0; })) << log.All();
    EXPECT_TRUE(again->ok) << log.All();
    EXPECT_EQ(StartUpWithoutServer(p).at("sctexture_m.ast"), "m2");
  }
}

// More downloads than run at once, all at the highest priority a catalogue can give: the queued ones
// are promoted as the others finish, and the pass ends.
TEST(AssetBundleDataBase, APassOfManyDownloadsAtTheHighestPriorityEnds) {
  constexpr int kMax = std::numeric_limits<int>::max();
  std::vector<BundleSpec> server;
  for (int i = 0; i < 12; ++i)
    server.push_back(TextBundle("x" + std::to_string(i) + ".abd", {{"X", "x" + std::to_string(i)}}, {}, kMax));
  Patch p({TextBundle("a.abd", {{"A", "a1"}})}, {TextBundle("a.abd", {{"A", "a1"}})}, server);
  if (!p.Start()) GTEST_SKIP() << p.failure();
  LogLines log;
  const auto pass = p.StartMinPatch(kMax);
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
  EXPECT_TRUE(pass->ok);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(p.db().sExternalSet->GetState(p.v2.md5.at("x" + std::to_string(i) + ".abd"))) << i;
}

// A catalogue that points a script pack at a file that is not the pack's: a second record of the pack
// naming another bundle's file (so two names share it), the same with that bundle unlisted, or the
// pack's own file damaged after it arrived. The minimum pass refuses to switch, the version in use stays,
// and its start-up still reads the pack.
TEST(AssetBundleDataBase, TheSwitchRefusesAScriptPackFileThatStartUpCannotRead) {
  StartupBundlesInstalled installed;
  enum class Fault { kSharesAnotherFile, kPointsAtAnotherFile, kDamaged };
  struct Case {
    Fault fault;
    const char* logged;
  };
  const Case cases[] = {
      {Fault::kSharesAnotherFile,
       "names one bundle file under two names, the version in use stays: a.abd and sctexture_c.ast"},
      {Fault::kPointsAtAnotherFile, "is the bundle a.abd, not sctexture_c.ast that the set names it"},
      {Fault::kDamaged,
       "is no readable bundle of sctexture_m.ast (it does not open, or its content fails its CRC)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Patch p(GameBundles("1", 0), GameBundles("1", 0), GameBundles("2", 0));
    if (!p.Start()) GTEST_SKIP() << p.failure();
    AssetBundleSet& dl = *p.db().sDownloadSet;
    const std::string a_md5 = p.v2.md5.at("a.abd");
    const auto a_size = static_cast<std::int32_t>(p.v2.bytes.at("a.abd").size());
    if (c.fault != Fault::kDamaged) dl.Add("sctexture_c.ast", a_md5, a_size, 0);
    if (c.fault == Fault::kPointsAtAnotherFile) dl.list_.Remove("a.abd");
    dl.md5_ = AssetBundleSet::MD5Text(dl.SetFileBytes());  // a catalogue that says what it lists
    if (c.fault == Fault::kDamaged) {
      // Version 2's sctexture_m is in the data folder and its state, a byte of its text flipped since.
      const std::string m2 = p.v2.md5.at("sctexture_m.ast");
      std::string file = BundleFileBytes(p.v2.bytes.at("sctexture_m.ast"));
      file[file.find("m2")] ^= 0x20;
      WriteAll(p.ExternalFile(p.v2, "sctexture_m.ast"), file);
      p.db().sExternalSet->AddState(m2);
    }
    LogLines log;
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
    EXPECT_FALSE(pass->ok);
    EXPECT_TRUE(log.Contains(c.logged)) << log.All();
    if (c.fault != Fault::kSharesAnotherFile)
      EXPECT_TRUE(log.Contains("the new version cannot start, the version in use stays: ")) << log.All();
    EXPECT_FALSE(log.Contains("_OnDownloadMinPatch update sExternalSet"));
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    EXPECT_TRUE(AssetBundleManager::IsInitialized()) << "the version in use serves again";
    const auto texts = StartUpWithoutServer(p);
    EXPECT_EQ(texts.at("sctexture_c.ast"), "same");
    EXPECT_EQ(texts.at("sctexture_m.ast"), "m1");
  }
}

// A data folder's set (a patched version) whose script pack file cannot give start-up its text, however
// it got there: the start-up takes the shipped set instead and says why, and the packs read. A damaged
// copy of a pack the shipped set has too is no reason: the package's copy serves.
TEST(AssetBundleDataBase, StartUpFallsBackToTheShippedSetWhenTheDataFoldersPackFileIsUnusable) {
  StartupBundlesInstalled installed;
  enum class Fault { kPointsAtAnotherFile, kDamaged, kShippedPackDamagedCopy };
  struct Case {
    Fault fault;
    const char* named;  // the reason logged, none: no fallback
  };
  const Case cases[] = {{Fault::kPointsAtAnotherFile, "is the bundle a.abd, not sctexture_c.ast"},
                        {Fault::kDamaged, "is no readable bundle of sctexture_m.ast"},
                        {Fault::kShippedPackDamagedCopy, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    PipelineEnv env;
    WriteCatalogue(env.inner_dir(), GameBundles("1", 0), 1);
    const BuiltSet v2 = WriteCatalogue(env.external_dir(), GameBundles("2", 0), 2);
    auto flip = [&](const char* pack, const char* text) {
      const std::string file = env.external_dir() + AssetBundleSet::GetFileRelativePath(v2.md5.at(pack));
      std::string bytes = ReadAll(file);
      bytes[bytes.find(text)] ^= 0x20;
      WriteAll(file, bytes);
    };
    if (c.fault == Fault::kDamaged) flip("sctexture_m.ast", "m2");
    if (c.fault == Fault::kShippedPackDamagedCopy) flip("sctexture_s.ast", "same");  // version 1's file too
    if (c.fault == Fault::kPointsAtAnotherFile) {
      AssetBundleSet ext(env.external_dir(), "Android");
      ASSERT_TRUE(ext.ReadSet());
      ext.Add("sctexture_c.ast", v2.md5.at("a.abd"), static_cast<std::int32_t>(v2.bytes.at("a.abd").size()), 0);
      ext.WriteSet();
      ASSERT_TRUE(ext.ReadVersion());
      ext.GenerateVersion(ext.svn_version_, ext.time_);  // a catalogue that says what it lists
      ext.WriteVersion();
    }
    LogLines log;
    env.Initialize();
    auto& db = AssetBundleManager::database();
    const std::string line = "the data folder's set cannot start: ";
    const std::string shipped = "; the shipped set (data version 1) is used instead";
    if (c.named)
      EXPECT_TRUE(log.Contains(line) && log.Contains(c.named) && log.Contains(shipped)) << log.All();
    else
      EXPECT_FALSE(log.Contains("set cannot start")) << log.All();
    EXPECT_EQ(db.sExternalSet->svn_version_, c.named ? 1 : 2);
    for (const char* pack : kPackBundles) {
      auto op = db.LoadAssetBundle(pack, 0);
      auto bundle = op->IsDone() ? std::dynamic_pointer_cast<engine::AssetBundle>(op->asset()) : nullptr;
      ASSERT_NE(bundle, nullptr) << pack;
      EXPECT_NE(bundle->LoadAsset<engine::TextAsset>(std::string(pack).substr(0, 11)), nullptr) << pack;
    }
  }
}

namespace {

// The data folder after a good pass to version 2, damaged in one way; `file` is the damaged file as the
// fallback line names it (relative to the data folder's set folder).
struct DataFolderDamage {
  const char* what;
  const char* file;
  const char* why;
  std::function<void(Patch&)> damage;
};

void FlipByteAt(const std::string& path, std::size_t at, char mask) {
  std::string bytes = ReadAll(path);
  ASSERT_LT(at, bytes.size()) << path;
  bytes[at] ^= mask;
  WriteAll(path, bytes);
}

}  // namespace

// Whatever damage the data folder's patched set takes, the next start runs the shipped set, says which
// file stopped it and why, and a later correct pass installs version 2 again.
TEST(AssetBundleDataBase, StartUpTakesTheShippedSetWhenTheDataFoldersSetCannotStartAndALaterPassMendsIt) {
  StartupBundlesInstalled installed;
  const std::string set = AssetBundles::AssetBundleConst::set_filename;
  const std::string state = AssetBundles::AssetBundleConst::state_filename;
  const std::string version = AssetBundles::AssetBundleConst::set_version_filename;
  const DataFolderDamage cases[] = {
      {"state emptied", "_AssetBundleState.txt", "does not list the file of sctexture_m.ast",
       [&](Patch& p) { WriteAll(p.env.external_dir() + state, ""); }},
      {"state deleted", "_AssetBundleState.txt", "is missing, so it lists no file of sctexture_m.ast",
       [&](Patch& p) { fs::remove(p.env.external_dir() + state); }},
      {"state's first length byte flipped", "_AssetBundleState.txt", "does not read (record at byte ",
       [&](Patch& p) { FlipByteAt(p.env.external_dir() + state, 0, 0x01); }},
      {"a digit of sctexture_m's MD5 in the state flipped", "_AssetBundleState.txt",
       "does not list the file of sctexture_m.ast",
       [&](Patch& p) {
         const std::string path = p.env.external_dir() + state;
         FlipByteAt(path, ReadAll(path).find(p.v2.md5.at("sctexture_m.ast")) + 4, 0x01);
       }},
      {"set emptied", "_AssetBundleSet.txt", "is empty",
       [&](Patch& p) { WriteAll(p.env.external_dir() + set, ""); }},
      {"a bit of a script pack's name in the set flipped", "_AssetBundleSet.txt", "has MD5 ",
       [&](Patch& p) {
         const std::string path = p.env.external_dir() + set;
         FlipByteAt(path, ReadAll(path).find("sctexture_m.ast") + 10, 0x01);
       }},
      {"version deleted", "_AssetBundleSetVersion.txt", "is missing",
       [&](Patch& p) { fs::remove(p.env.external_dir() + version); }},
      {"version not a number", "_AssetBundleSetVersion.txt",
       "does not read (first line is not a version number)",
       [&](Patch& p) { WriteAll(p.env.external_dir() + version, "two\nX\nY\n"); }},
      // A run killed between the two renames of the switch: version 1's version file over version 2's set.
      {"version 1's version over version 2's set", "_AssetBundleSet.txt", "has MD5 ",
       [&](Patch& p) {
         fs::copy_file(p.env.inner_dir() + version, p.env.external_dir() + version,
                       fs::copy_options::overwrite_existing);
       }},
      {"a byte of the patched script pack flipped", nullptr, "is no readable bundle of sctexture_m.ast",
       [&](Patch& p) {
         const std::string path = p.ExternalFile(p.v2, "sctexture_m.ast");
         FlipByteAt(path, ReadAll(path).find("m2"), 0x20);
       }},
  };
  for (const DataFolderDamage& c : cases) {
    SCOPED_TRACE(c.what);
    Patch p(GameBundles("1", 0), GameBundles("1", 0), GameBundles("2", 0));
    if (!p.Start()) GTEST_SKIP() << p.failure();
    const auto good = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return good->calls > 0; }));
    ASSERT_TRUE(good->ok);
    ASSERT_EQ(StartUpWithoutServer(p).at("sctexture_m.ast"), "m2");
    c.damage(p);

    LogLines log;
    const auto texts = StartUpWithoutServer(p);
    const std::string named =
        c.file ? p.env.external_dir() + c.file : p.ExternalFile(p.v2, "sctexture_m.ast");
    EXPECT_EQ(log.Count("the data folder's set cannot start: "), 1) << log.All();
    EXPECT_TRUE(log.Contains("the data folder's set cannot start: " + named + " " + std::string(c.why)))
        << log.All();
    EXPECT_TRUE(log.Contains("; the shipped set (data version 1) is used instead")) << log.All();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    for (const char* pack : kPackBundles) EXPECT_NE(texts.at(pack), "none") << pack;
    EXPECT_EQ(texts.at("sctexture_m.ast"), "m1");
    // A start after the fallback is a clean one.
    log.Clear();
    StartUpWithoutServer(p);
    EXPECT_FALSE(log.Contains("cannot start")) << log.All();

    p.Restart();
    p.OfferServerVersion();
    const auto again = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return again->calls > 0; })) << log.All();
    EXPECT_TRUE(again->ok) << log.All();
    log.Clear();
    EXPECT_EQ(StartUpWithoutServer(p).at("sctexture_m.ast"), "m2");
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
    EXPECT_FALSE(log.Contains("cannot start")) << log.All();
  }
}

namespace {

// A hostile version 2 on the server; `why` is what the refusal says.
struct HostileCatalogue {
  const char* what;
  const char* why;
  // Changes the server's version 2 (its bundles, p.v2) before the pass.
  std::function<void(Patch&)> make;
};

// Lists `bundle` (built under its own name) in the server's catalogue under `listed_as`, the version
// file rewritten to match: a catalogue that says what it lists, only not the bundle it names.
void ServeUnder(Patch& p, const BundleSpec& bundle, const std::string& listed_as) {
  const BuiltSet built = BuildBundles({bundle});
  const std::vector<uint8_t>& bytes = built.bytes.at(bundle.name);
  const std::string md5 = built.md5.at(bundle.name);
  WriteAll(p.server_dir() + AssetBundleSet::GetFileRelativePath(md5), BundleFileBytes(bytes));
  AssetBundleSet server(p.server_dir(), "Android");
  ASSERT_TRUE(server.ReadSet() && server.ReadVersion());
  server.Add(listed_as, md5, static_cast<std::int32_t>(bytes.size()), 0);
  server.WriteSet();
  server.GenerateVersion(server.svn_version_, server.time_);
  server.WriteVersion();
}

}  // namespace

// A version 2 whose start-up would not run is refused by the switch: the pass says false, version 1
// stays in use and its start-up reads every pack, the log says why; once the server has a correct
// version 2, the next pass installs it.
TEST(AssetBundleDataBase, TheSwitchRefusesAVersionThatStartUpCouldNotRun) {
  StartupBundlesInstalled installed;
  std::string noise(20000, '\0');
  unsigned x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const HostileCatalogue cases[] = {
      {"a script pack of random bytes", "holds script pack sctexture_c that does not read: record 0 at byte ",
       [&](Patch& p) {
         ServeUnder(p, TextBundle("sctexture_c.ast", {{"sctexture_c", noise}}), "sctexture_c.ast");
       }},
      {"a script pack holding another pack's scripts",
       "gives the script sctexture_m/main.lua that sctexture_",
       [&](Patch& p) {
         ServeUnder(p, TextBundle("sctexture_c.ast", {{"sctexture_c", PackOf("sctexture_m", "m2")}}),
                    "sctexture_c.ast");
       }},
      // Refused as it arrives: a downloaded file must carry its record's name.
      {"a preload's record at a script pack's file", "is the bundle sctexture_c.ast, not shader.builtin.abd",
       [&](Patch& p) {
         ServeUnder(p, TextBundle("sctexture_c.ast", {{"sctexture_c", PackOf("sctexture_c", "other")}}),
                    "shader.builtin.abd");
       }},
  };
  for (const HostileCatalogue& c : cases) {
    SCOPED_TRACE(c.what);
    Patch p(GameBundles("1", 0), GameBundles("1", 0), GameBundles("2", 0));
    c.make(p);
    if (!p.Start()) GTEST_SKIP() << p.failure();
    p.OfferServerVersion();
    LogLines log;
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
    EXPECT_FALSE(pass->ok);
    EXPECT_TRUE(log.Contains("the new version cannot start, the version in use stays: ") ||
                log.Contains("DownloadMinPatch failed: "))
        << log.All();
    EXPECT_TRUE(log.Contains(c.why)) << log.All();
    EXPECT_FALSE(log.Contains("_OnDownloadMinPatch update sExternalSet"));
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    EXPECT_TRUE(AssetBundleManager::IsInitialized()) << "the version in use serves again";
    log.Clear();
    const auto texts = StartUpWithoutServer(p);
    EXPECT_EQ(texts.at("sctexture_m.ast"), "m1");
    EXPECT_EQ(texts.at("sctexture_c.ast"), "same");
    EXPECT_FALSE(log.Contains("cannot start")) << log.All();

    // The server mends its catalogue: the refused file is not kept as good, so the pass ends on version 2.
    p.v2 = WriteCatalogue(p.server_dir(), GameBundles("2", 0), 2);
    p.Restart();
    p.OfferServerVersion();
    const auto again = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return again->calls > 0; })) << log.All();
    EXPECT_TRUE(again->ok) << log.All();
    EXPECT_EQ(StartUpWithoutServer(p).at("sctexture_m.ast"), "m2");
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
  }
}

// A set file that does not read leaves the download set with version 2 over the list of version 1: the
// pass refuses it before it downloads anything, and the version in use stays.
TEST(AssetBundleDataBase, AMinimumPassRefusesATargetSetThatDidNotRead) {
  StartupBundlesInstalled installed;
  auto record = [](const std::string& name, const std::string& md5, std::int32_t size) {
    AssetBundles::CatalogueWriter w;
    w.WriteText(name);
    w.WriteText(md5);
    w.WriteInt(size);
    w.WriteInt(0);
    return w.Take();
  };
  const std::string md5(32, 'A');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"an MD5 of 31 digits", record("a.abd", md5.substr(1), 10)},
      {"a negative size", record("a.abd", md5, -1)},
      {"a record cut short", record("a.abd", md5, 10).substr(0, 20)},
      {"garbage", std::string("\xff\xff\xff\xff\xff\xff garbage", 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Patch p(GameBundles("1", 0), GameBundles("1", 0), GameBundles("2", 0));
    if (!p.Start()) GTEST_SKIP() << p.failure();
    // As the game's patch step finds it: the download set a copy of version 1 until it reads the server's.
    AssetBundleSet& dl = *p.db().sDownloadSet;
    ASSERT_TRUE(dl.ReadSet(ReadAll(p.env.external_dir() + AssetBundles::AssetBundleConst::set_filename)));
    ASSERT_TRUE(
        dl.ReadVersion(ReadAll(p.server_dir() + AssetBundles::AssetBundleConst::set_version_filename)));
    EXPECT_FALSE(dl.ReadSet(c.bytes));
    LogLines log;
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
    EXPECT_FALSE(pass->ok);
    EXPECT_TRUE(
        log.Contains("the download set cannot be switched to, the version in use stays: its list (set MD5 "))
        << log.All();
    EXPECT_TRUE(log.Contains("is not the list its version 2 names")) << log.All();
    EXPECT_FALSE(log.Contains("AssetBundleDownloader Download: ")) << "nothing is downloaded";
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    EXPECT_EQ(StartUpWithoutServer(p).at("sctexture_m.ast"), "m1");
  }
}

namespace {

std::string UpperMD5ofText(std::string md5) {
  for (char& ch : md5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return md5;
}

// Version 2 of the Patch fixture made another version on the server: the same files, another version file.
void ServeVersion(Patch& p, int version) {
  AssetBundleSet served(p.server_dir(), "Android");
  ASSERT_TRUE(served.ReadVersion() && served.ReadSet());
  served.GenerateVersion(version, served.time_);
  served.WriteVersion();
}

// Every file of `set`'s list that the data folder holds has the bytes of its record's MD5.
void ExpectWhole(const AssetBundleSet& set) {
  for (const auto& e : set.list_) {
    if (!set.GetState(e.md5_)) continue;
    const std::string file = set.path_ + AssetBundleSet::GetFileRelativePath(e.md5_);
    ASSERT_TRUE(fs::exists(file)) << e.name_;
    EXPECT_EQ(AssetBundles::AssetBundleDataBase::_CalcFileMD5(file, 32), UpperMD5ofText(std::string(e.md5_)))
        << e.name_;
  }
}

// The bundle files of the data folder that neither the version in use nor the download set lists, and
// temporary catalogue files left anywhere in the data folders.
std::vector<std::string> UnusedFiles(Patch& p) {
  std::vector<std::string> out;
  auto listed = [&](const std::string& md5) {
    for (const AssetBundleSet* set : {p.db().sExternalSet.get(), p.db().sDownloadSet.get()})
      for (const auto& e : set->list_)
        if (UpperMD5ofText(std::string(e.md5_)) == UpperMD5ofText(md5)) return true;
    return false;
  };
  for (const auto& f : fs::recursive_directory_iterator(p.env.root() + "/data")) {
    if (!f.is_regular_file()) continue;
    const std::string name = f.path().filename().string();
    if (name.ends_with(".tmp")) out.push_back(f.path().string());
    if (name.ends_with(".abd") && f.path().string().starts_with(p.env.external_dir() + "data/") &&
        !listed(name.substr(0, 32)))
      out.push_back(f.path().string());
  }
  return out;
}

}  // namespace

// A switched-to version is on trial: a start that fails (a script error, or two starts that never reach
// the end of GameInit) has the next start give it up and run the last version that ran, whole; the same
// version is then refused, once per pass, while the server offers it, and a later version installs.
TEST(AssetBundleDataBase, AVersionOnTrialIsGivenUpWhenItsStartFailsAndKeptOnceAStartRanIt) {
  struct Case {
    const char* what;
    int starts_before_give_up;  // starts on version 2 before the one that gives it up
    std::string fault;          // what the host says at the end of GameInit of each of those starts
    const char* why;            // what the give-up line says failed
  };
  const Case cases[] = {
      {"GameInit raised", 1, "GameInit raised: boom", "GameInit raised: boom"},
      {"the main script did not run", 1, "the main script GameEntry did not run (see the error above)",
       "the main script GameEntry did not run"},
      {"two starts ended from outside", 2, "", "2 starts on it ended before they had run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    const std::string v1_set = ReadAll(p.env.external_dir() + "_AssetBundleSet.txt");
    const std::string v1_version = ReadAll(p.env.external_dir() + "_AssetBundleSetVersion.txt");
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; }));
    ASSERT_TRUE(pass->ok);
    const std::string v2_md5 = p.db().sDownloadSet->md5_;
    for (int start = 1; start <= c.starts_before_give_up; ++start) {
      p.Restart();
      ASSERT_EQ(p.db().sExternalSet->svn_version_, 2) << "start " << start;
      ASSERT_TRUE(p.db().OnTrial());
      if (!c.fault.empty()) p.db().OnStartupRan(c.fault);  // else: ended before it had run
    }
    LogLines log;
    p.Restart();
    EXPECT_EQ(log.Count(" is given up: "), 1) << log.All();
    EXPECT_TRUE(
        log.Contains("AssetBundleDataBase: data version 2 (set MD5 " + v2_md5 + ") is given up: " + c.why))
        << log.All();
    EXPECT_TRUE(log.Contains("; the last version that ran (data version 1) is used instead")) << log.All();
    EXPECT_FALSE(p.db().OnTrial());
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    EXPECT_EQ(ReadAll(p.env.external_dir() + "_AssetBundleSet.txt"), v1_set);
    EXPECT_EQ(ReadAll(p.env.external_dir() + "_AssetBundleSetVersion.txt"), v1_version);
    EXPECT_TRUE(p.db().sExternalSet->list_.Contains("e.abd"));
    ASSERT_NO_FATAL_FAILURE(ExpectWhole(*p.db().sExternalSet));
    EXPECT_TRUE(fs::exists(p.ExternalFile(p.v1, "e.abd")))
        << "the old version's files stayed for the give-up";
    p.db().OnStartupRan("");
    EXPECT_FALSE(fs::exists(p.ExternalFile(p.v2, "c.abd"))) << "the given-up version's files go once version 1 ran";
    EXPECT_TRUE(fs::exists(p.ExternalFile(p.v1, "e.abd")));

    // The same version offered again: refused before anything is downloaded, one line for the pass.
    log.Clear();
    p.OfferServerVersion();
    const auto refused = p.StartMinPatch();
    EXPECT_EQ(refused->calls, 1);
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(log.Count("was given up, the version in use stays: "), 1) << log.All();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    EXPECT_TRUE(AssetBundleManager::IsInitialized()) << "the version in use keeps serving";

    // A later version installs and, once it has run, is kept.
    ASSERT_NO_FATAL_FAILURE(ServeVersion(p, 3));
    p.OfferServerVersion();
    const auto later = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return later->calls > 0; })) << log.All();
    EXPECT_TRUE(later->ok) << log.All();
    p.Restart();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 3);
    p.db().OnStartupRan("");
    p.Restart();
    p.Restart();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 3) << "kept: later starts need not reach GameInit";
    EXPECT_FALSE(p.db().OnTrial());
    p.db().OnStartupRan("");
    EXPECT_FALSE(fs::exists(p.ExternalFile(p.v1, "e.abd"))) << "swept once version 3 ran";
  }
}

// A version given up when the version before it was the shipped set: the shipped set runs again.
TEST(AssetBundleDataBase, AGiveUpAfterTheShippedSetRunsTheShippedSet) {
  const std::vector<BundleSpec> v1 = {TextBundle("a.abd", {{"A", "a1"}}), TextBundle("b.abd", {{"B", "b1"}})};
  Patch p(v1, v1, {TextBundle("a.abd", {{"A", "a2"}})});
  if (!p.Start()) GTEST_SKIP() << p.failure();
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; }));
  ASSERT_TRUE(pass->ok);
  p.Restart();
  p.db().OnStartupRan("GameInit raised: boom");
  LogLines log;
  p.Restart();
  EXPECT_TRUE(
      log.Contains("is given up: GameInit raised: boom; the shipped set (data version 1) is used instead"))
      << log.All();
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
  EXPECT_EQ(p.db().sExternalSet->md5_, p.db().sInnerSet->md5_);
}

// The switch refuses a version below the shipped one and a version without a preload the shipped set
// starts with, in one line.
TEST(AssetBundleDataBase, TheSwitchRefusesAVersionBelowTheShippedOneOrWithoutAShippedPreload) {
  {
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    ASSERT_NO_FATAL_FAILURE(ServeVersion(p, 0));
    p.OfferServerVersion();
    LogLines log;
    const auto pass = p.StartMinPatch();
    EXPECT_EQ(pass->calls, 1);
    EXPECT_FALSE(pass->ok);
    EXPECT_EQ(
        log.Count("DownloadMinPatch: the download set's data version 0 is below the shipped data version 1, "
                  "the version in use stays"),
        1)
        << log.All();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
  }
  {
    StartupBundlesInstalled installed;
    Patch p(GameBundles("1", 0), GameBundles("1", 0), GameBundles("2", 0));
    if (!p.Start()) GTEST_SKIP() << p.failure();
    // Version 2 without the emoji preload.
    AssetBundleSet& dl = *p.db().sDownloadSet;
    ASSERT_TRUE(dl.list_.Remove("emoji.abd"));
    dl.md5_ = AssetBundleSet::MD5Text(dl.SetFileBytes());
    LogLines log;
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
    EXPECT_FALSE(pass->ok);
    EXPECT_EQ(log.Count("lists no emoji.abd, which the shipped set starts with"), 1) << log.All();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
  }
}

// A set file whose records are in another order than the writer's is the list its version names when its
// MD5 is the version's; the switch writes it as it came, and a refusal quotes the file's own MD5.
TEST(AssetBundleDataBase, ASetFileInAnyRecordOrderIsTheListItsVersionNames) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  AssetBundleSet served(p.server_dir(), "Android");
  ASSERT_TRUE(served.ReadSet() && served.ReadVersion());
  std::vector<const AssetBundles::AssetBundleInfo*> records;
  for (const auto& e : served.list_) records.push_back(&e);
  AssetBundles::CatalogueWriter writer;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    writer.WriteText((*it)->name_);
    writer.WriteText((*it)->md5_);
    writer.WriteInt((*it)->size_);
    writer.WriteInt((*it)->priority_);
  }
  const std::string reversed = writer.Take();
  const std::string md5 = AssetBundleSet::MD5Text(reversed);
  WriteAll(p.server_dir() + "_AssetBundleSet.txt", reversed);
  served.md5_ = md5;
  served.WriteVersion();
  p.OfferServerVersion();
  EXPECT_EQ(AssetBundleSet::MD5Text(p.db().sDownloadSet->SetFileBytes()), md5);
  LogLines log;
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
  EXPECT_TRUE(pass->ok) << log.All();
  EXPECT_EQ(ReadAll(p.env.external_dir() + "_AssetBundleSet.txt"), reversed);
  p.Restart();
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 2) << log.All();
  EXPECT_FALSE(log.Contains("cannot start")) << log.All();

  // A file that is not the version's list is refused quoting its own MD5.
  std::string damaged = reversed;
  damaged[damaged.size() - 1] ^= 1;  // the last record's priority
  ASSERT_TRUE(p.db().sDownloadSet->ReadSet(damaged));
  p.db().sDownloadSet->svn_version_ = 4;
  log.Clear();
  p.StartMinPatch();
  EXPECT_TRUE(log.Contains("its list (set MD5 " + AssetBundleSet::MD5Text(damaged) +
                           ") is not the list its version 4 names"))
      << log.All();
}

namespace {
int g_steps = 0;
int g_stop_at = 0;
std::vector<std::string> g_step_names;
int CountStep(std::string_view what) {
  ++g_steps;
  g_step_names.emplace_back(what);
  return 0;
}
int StopAtStep(std::string_view) {
  if (++g_steps == g_stop_at) ::_exit(0);
  return 0;
}
// A kill is no power loss: the steps' fsync calls are skipped (their seam points stay), which keeps a run
// per step short on a busy disk.
struct SyncsOff {
  SyncsOff() { AssetBundles::DataFiles::SetSyncs(false); }
  ~SyncsOff() { AssetBundles::DataFiles::SetSyncs(true); }
};
struct StepHookScope {
  explicit StepHookScope(AssetBundles::StepHook hook) {
    g_steps = 0;
    AssetBundles::SetStepHook(hook);
  }
  ~StepHookScope() { AssetBundles::SetStepHook(nullptr); }
};

// The Patch fixture's version 2 with every file staged: the switch, the start on it and its sweep.
void SwitchStartAndSweep(Patch& p) {
  for (const char* name : {"c.abd", kChs, "Android"}) {
    WriteAll(p.env.download_dir() + AssetBundleSet::GetFileRelativePath(p.v2.md5.at(name)),
             BundleFileBytes(p.v2.bytes.at(name)));
    p.db().sDownloadSet->AddState(p.v2.md5.at(name));
  }
  GameResourceMgr::DownloadMinPatch("chs", 100, [](bool) {});
  p.Restart();
  p.db().OnStartupRan("");
}
}  // namespace

// A kill at each write, rename and delete of the switch, of the start after it and of the sweep: the next
// start runs version 1 or version 2 whole, and once a pass and a start have run, version 2 is in use and no
// file that no version uses is left.
TEST(AssetBundleDataBase, AKillAtAnyStepOfTheSwitchOrTheSweepLeavesAWholeVersion) {
  SyncsOff syncs_off;
  {
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    StepHookScope hook(&CountStep);
    g_step_names.clear();
    SwitchStartAndSweep(p);
    ASSERT_EQ(p.db().sExternalSet->svn_version_, 2);
  }
  const int points = g_steps;
  const std::vector<std::string> names = g_step_names;
  ASSERT_GT(points, 10);
  for (int at = 1; at <= points; ++at) {
    SCOPED_TRACE("killed at step " + std::to_string(at) + " (" + names[at - 1] + ")");
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StepHookScope hook(&StopAtStep);
      g_stop_at = at;
      SwitchStartAndSweep(p);
      ::_exit(1);  // the kill never came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    LogLines log;
    p.Restart();
    const AssetBundleSet& ext = *p.db().sExternalSet;
    ASSERT_TRUE(ext.svn_version_ == 1 || ext.svn_version_ == 2) << log.All();
    const BuiltSet& expected = ext.svn_version_ == 2 ? p.v2 : p.v1;
    EXPECT_FALSE(log.Contains("cannot start")) << log.All();
    for (const auto& [name, md5] : expected.md5) {
      const auto* e = ext.list_.Find(name);
      ASSERT_NE(e, nullptr) << name;
      EXPECT_EQ(UpperMD5ofText(std::string(e->md5_)), md5) << name;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectWhole(ext));
    for (const char* name : {"a.abd", ext.svn_version_ == 2 ? "c.abd" : "e.abd"}) {
      auto op = p.db().LoadAssetBundle(name, 0);
      ASSERT_TRUE(p.env.RunUntil([&] { return op->IsDone(); }));
      EXPECT_NE(op->asset(), nullptr) << name << "\n" << log.All();
    }
    p.db().OnStartupRan("");
    if (p.db().sExternalSet->svn_version_ == 1) {
      p.OfferServerVersion();
      const auto pass = p.StartMinPatch();
      ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
      ASSERT_TRUE(pass->ok) << log.All();
      p.Restart();
      p.db().OnStartupRan("");
    }
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
    EXPECT_EQ(UnusedFiles(p), std::vector<std::string>{}) << log.All();
  }
}

namespace {

int g_fail_at = 0;
int g_fail_errno = 0;
std::set<int> g_ran;  // the versions whose starts the host told of as having run
int FailAtStep(std::string_view) { return ++g_steps == g_fail_at ? g_fail_errno : 0; }

// What the game and the host do in one scenario; each start ends with the host's word.
struct FaultScenario {
  const char* what;
  // The versions whose starts the host reports as failed (their GameInit raises).
  std::vector<int> bad;
  std::function<void(Patch&, std::vector<int>* calls)> run;
};

// One start as the client makes it: start-up, then the host's word for the version that runs.
void StartAndRun(Patch& p, const std::vector<int>& bad) {
  p.Restart();
  const int v = p.db().sExternalSet->svn_version_;
  const bool fails = std::find(bad.begin(), bad.end(), v) != bad.end();
  p.db().OnStartupRan(fails ? "GameInit raised: boom" : "");
  if (!fails) g_ran.insert(v);
}

// A minimum pass as the game's patch step makes it: the pass's callbacks are counted.
void Pass(Patch& p, std::vector<int>* calls) {
  p.OfferServerVersion();
  calls->push_back(0);
  const std::size_t at = calls->size() - 1;
  GameResourceMgr::DownloadMinPatch("chs", 100, [calls, at](bool) { ++(*calls)[at]; });
  p.env.RunUntil([&] { return (*calls)[at] > 0; });
}

const FaultScenario kFaultScenarios[] = {
    {"version 1 takes version 2 and runs it", {}, [](Patch& p, std::vector<int>* calls) {
       Pass(p, calls);
       StartAndRun(p, {});
     }},
    {"version 2 takes version 3, runs it and sweeps", {}, [](Patch& p, std::vector<int>* calls) {
       AssetBundles::SetStepHook(nullptr);  // the road to version 2 is not this row's
       Pass(p, calls);
       StartAndRun(p, {});
       ServeVersion(p, 3);
       AssetBundles::SetStepHook(&FailAtStep);
       Pass(p, calls);
       StartAndRun(p, {});
     }},
    {"a switch to a version whose GameInit raises, and the starts that give it up", {2},
     [](Patch& p, std::vector<int>* calls) {
       Pass(p, calls);
       StartAndRun(p, {2});
       StartAndRun(p, {2});
     }},
};

// Checks one start after the faulted scenario: the version that runs is whole, and is the last one that
// ran, the shipped set, or a version the switch committed and not given up; a given-up version never runs.
void ExpectSoundStart(Patch& p, const FaultScenario& s, const std::set<int>& ran, const std::string& log) {
  const AssetBundleSet& ext = *p.db().sExternalSet;
  const int v = ext.svn_version_;
  ASSERT_NO_FATAL_FAILURE(ExpectWhole(ext));
  EXPECT_TRUE(ran.count(v) || v == 1 || p.db().OnTrial()) << v << "\n" << log;
  for (const auto& g : p.db().trial().given_up) {
    EXPECT_NE(g.version.version, v) << "a given-up version runs\n" << log;
    EXPECT_NE(std::find(s.bad.begin(), s.bad.end(), g.version.version), s.bad.end())
        << "a good version (" << g.version.version << ") was given up: " << g.why << "\n" << log;
  }
  for (const char* name : {"a.abd"}) {
    auto op = p.db().LoadAssetBundle(name, 0);
    ASSERT_TRUE(p.env.RunUntil([&] { return op->IsDone(); }));
    EXPECT_NE(op->asset(), nullptr) << name << "\n" << log;
    // Unloaded again: a later start loads it once more.
    if (auto bundle = std::dynamic_pointer_cast<engine::AssetBundle>(op->asset())) bundle->Unload(true);
  }
}

void RunFaultTable(const FaultScenario& s) {
  SyncsOff syncs_off;
  int points = 0;
  {
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    std::vector<int> calls;
    StepHookScope hook(&CountStep);
    s.run(p, &calls);
    points = g_steps;
  }
  ASSERT_GT(points, 10);
  for (int at = 1; at <= points; ++at) {
    g_fail_errno = at % 2 ? EIO : ENOSPC;
    SCOPED_TRACE(std::string(s.what) + ": " + std::strerror(g_fail_errno) + " at point " + std::to_string(at));
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    LogLines log;
    std::vector<int> calls;
    g_ran = {1};
    {
      StepHookScope hook(&FailAtStep);
      g_fail_at = at;
      s.run(p, &calls);
    }
    for (int c : calls) EXPECT_EQ(c, 1) << "every pass is answered once\n" << log.All();
    std::set<int> ran = g_ran;
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start + 1) + " after the fault");
      log.Clear();
      p.Restart();
      ASSERT_NO_FATAL_FAILURE(ExpectSoundStart(p, s, ran, log.All()));
      const int v = p.db().sExternalSet->svn_version_;
      const bool fails = std::find(s.bad.begin(), s.bad.end(), v) != s.bad.end();
      p.db().OnStartupRan(fails ? "GameInit raised: boom" : "");
      if (!fails) ran.insert(v);
    }
  }
}

}  // namespace

// A fault (EIO or ENOSPC, in turn) at each file operation of the download, the switch, the trial's record,
// the keep, the sweep, the give-up and the rollback: the next two starts each run a whole version that ran
// before, the shipped set, or the committed version on trial; a good version is never given up and a
// given-up one never runs; every pass was answered once.
TEST(AssetBundleDataBaseFaults, AFaultAtEachStepOfTakingAVersion) { RunFaultTable(kFaultScenarios[0]); }
TEST(AssetBundleDataBaseFaults, AFaultAtEachStepOfTakingTheNextVersionAndTheSweep) {
  RunFaultTable(kFaultScenarios[1]);
}
TEST(AssetBundleDataBaseFaults, AFaultAtEachStepOfAGiveUpAndItsRollback) { RunFaultTable(kFaultScenarios[2]); }

// Offers that are no version to take are refused before anything is downloaded, in one line a pass: a
// version file that did not read (beside a good set file), and the shipped data version with another set.
TEST(AssetBundleDataBase, OffersThatAreNoVersionToTakeAreRefusedInOneLine) {
  struct Case {
    const char* what;
    std::function<void(Patch&)> offer;
    const char* line;
  };
  const Case cases[] = {
      {"a version file that does not read",
       [](Patch& p) {
         AssetBundleSet& dl = *p.db().sDownloadSet;
         EXPECT_FALSE(dl.ReadVersion(std::string("not a version\n")));
         dl.ReadSet(ReadAll(fs::path(p.server_dir()) / AssetBundles::AssetBundleConst::set_filename));
       },
       "DownloadMinPatch: the download set's version file did not read (fewer than 3 lines), the version in use "
       "stays"},
      {"the shipped data version with another set",
       [](Patch& p) {
         ServeVersion(p, 1);
         p.OfferServerVersion();
       },
       "), the shipped data version with another set (set MD5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    c.offer(p);
    for (int pass_number = 0; pass_number < 2; ++pass_number) {
      LogLines log;
      const auto pass = p.StartMinPatch();
      EXPECT_EQ(pass->calls, 1);
      EXPECT_FALSE(pass->ok);
      EXPECT_EQ(log.Count(c.line), 1) << log.All();
      EXPECT_EQ(log.Count("AssetBundleDownloader Download: "), 0) << log.All();
    }
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
    EXPECT_TRUE(AssetBundleManager::IsInitialized()) << "the version in use keeps serving";
  }
}

// A kill between a staged file's move into the data folder and the switch's commit: the file is named only
// by the download state, and the sweep leaves it; the next pass switches with it.
TEST(AssetBundleDataBase, TheSweepKeepsAFileThatOnlyTheDownloadStateNames) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  // Version 2's c.abd, moved into the data folder before the kill; the download catalogue on disk is still
  // version 1's (the game's patch step reads the new one into memory only).
  const std::string c_md5 = p.v2.md5.at("c.abd");
  WriteAll(p.ExternalFile(p.v2, "c.abd"), BundleFileBytes(p.v2.bytes.at("c.abd")));
  p.db().sDownloadSet->AddState(c_md5);
  for (const char* f : {AssetBundles::AssetBundleConst::set_filename, AssetBundles::AssetBundleConst::set_version_filename})
    fs::copy_file(p.env.external_dir() + f, p.env.download_dir() + f, fs::copy_options::overwrite_existing);
  p.Restart();
  ASSERT_FALSE(p.db().sDownloadSet->list_.Contains("c.abd"));
  p.db().OnStartupRan("");
  EXPECT_TRUE(fs::exists(p.ExternalFile(p.v2, "c.abd"))) << "swept although the download state names it";
  p.OfferServerVersion();
  LogLines log;
  const auto pass = p.StartMinPatch();
  ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; })) << log.All();
  EXPECT_TRUE(pass->ok) << log.All();
  p.Restart();
  EXPECT_EQ(p.db().sExternalSet->svn_version_, 2);
  auto op = p.db().LoadAssetBundle("c.abd", 0);
  ASSERT_TRUE(p.env.RunUntil([&] { return op->IsDone(); }));
  EXPECT_NE(op->asset(), nullptr) << log.All();
}

namespace {
const char* g_fail_step = "";
bool g_armed = false;
// Fails the first file write after the step named g_fail_step.
int FailNamedStep(std::string_view what) {
  if (what == g_fail_step) g_armed = true;
  if (!g_armed || what != "write") return 0;
  g_armed = false;
  return ENOSPC;
}
}  // namespace

// A full disk where the trial must write: the start runs what it can vouch for, says so in one line, and
// gives no version up; once the disk has room the version on trial runs and is kept.
TEST(AssetBundleDataBase, AStartThatCannotRecordItsTrialRunsTheLastVersionThatRanAndSaysSo) {
  struct Case {
    const char* step;
    const char* line;
  };
  const Case cases[] = {
      {"count",
       ") is on trial, but this start cannot be counted (AssetBundleSet.WriteTrial: cannot write "},
      {"catalogue set", ") cannot be finished (AssetBundleSet.WriteSet: cannot write "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Patch p;
    if (!p.Start()) GTEST_SKIP() << p.failure();
    const auto pass = p.StartMinPatch();
    ASSERT_TRUE(p.env.RunUntil([&] { return pass->calls > 0; }));
    ASSERT_TRUE(pass->ok);
    if (std::string(c.step) == "catalogue set") {
      // The switch's catalogue writes after the commit did not happen (a kill): the start finishes them.
      fs::copy_file(p.env.external_dir() + "kept/_AssetBundleSet.txt", p.env.external_dir() + "_AssetBundleSet.txt",
                    fs::copy_options::overwrite_existing);
      fs::copy_file(p.env.external_dir() + "kept/_AssetBundleSetVersion.txt",
                    p.env.external_dir() + "_AssetBundleSetVersion.txt", fs::copy_options::overwrite_existing);
    }
    for (int start = 0; start < 3; ++start) {
      LogLines log;
      {
        g_fail_step = c.step;
        g_armed = false;
        StepHookScope hook(&FailNamedStep);
        p.Restart();
      }
      EXPECT_EQ(log.Count(c.line), 1) << log.All();
      EXPECT_EQ(log.Count("this start runs the last version that ran (data version 1) from memory, and a later "
                          "start tries data version 2 (set MD5 "),
                1)
          << log.All();
      EXPECT_EQ(log.Count(" is given up"), 0) << log.All();
      EXPECT_EQ(p.db().sExternalSet->svn_version_, 1);
      EXPECT_FALSE(p.db().OnTrial());
      ASSERT_NO_FATAL_FAILURE(ExpectWhole(*p.db().sExternalSet));
      p.db().OnStartupRan("");
      EXPECT_TRUE(fs::exists(p.ExternalFile(p.v2, "c.abd"))) << "nothing swept while a start runs from memory";
      // No switch either: the data folder's catalogue is not the one that runs.
      ServeVersion(p, 3);
      p.OfferServerVersion();
      log.Clear();
      const auto refused = p.StartMinPatch();
      EXPECT_EQ(refused->calls, 1);
      EXPECT_FALSE(refused->ok);
      EXPECT_EQ(log.Count("DownloadMinPatch: this start could not record what it runs (see the line at start-up), "
                          "the version in use stays until a start can"),
                1)
          << log.All();
    }
    LogLines log;
    p.Restart();
    EXPECT_EQ(p.db().sExternalSet->svn_version_, 2) << log.All();
    EXPECT_TRUE(p.db().OnTrial());
    p.db().OnStartupRan("");
    EXPECT_TRUE(log.Contains("has run and is kept")) << log.All();
  }
}

// A pass that a later one cancels is answered at once, false, with a line; the later pass runs on.
TEST(AssetBundleDataBase, APassCancelledByALaterOneIsAnsweredFalseOnce) {
  Patch p;
  if (!p.Start()) GTEST_SKIP() << p.failure();
  LogLines log;
  const auto first = p.StartMinPatch();
  EXPECT_EQ(first->calls, 0) << "its files are still to come";
  const auto second = p.StartMinPatch();
  EXPECT_EQ(first->calls, 1);
  EXPECT_FALSE(first->ok);
  EXPECT_EQ(log.Count("DownloadMinPatch failed: cancelled by a later DownloadMinPatch"), 1) << log.All();
  ASSERT_TRUE(p.env.RunUntil([&] { return second->calls > 0; })) << log.All();
  EXPECT_TRUE(second->ok) << log.All();
  for (int i = 0; i < 20; ++i) p.db().Update();
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 1);
}
