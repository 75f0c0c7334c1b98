/*
 * Runs Lua chunks and direct C++ calls against the AssetBundles script API and checks what scripts
 * may do with catalogue sets, constants and load operations. The first tests round-trip a set
 * through its files, then try refused writes and hidden members. The last three guard the file
 * system: a set is made on a temporary folder, a decoy folder outside it is watched, loads that
 * could lead out are attempted, and the decoy must record no events. Results come back through Lua
 * globals, which outlive the chunk that set them.
 */
#include "lua_api/assets_api.h"

#include <gtest/gtest.h>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_set.h"
#include "assets/catalogue_io.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/text_asset.h"
#include "engine/core/application.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/assets/assets_test_util.h"
#include "tests/host/decoy_support.h"

using namespace assets_test;
using AssetBundles::AssetBundleSet;

namespace {

// One Lua state per test. Each Run is a separate chunk, so a script's locals end with it while
// globals such as `set` stay for the next Run. Run gives false when the chunk raises, which covers
// a failed Lua assert as well as an error from the API, so tests assert inside the script and
// check only this result.
class ScriptState {
 public:
  ScriptState() {
    lua_api::RegisterEngine(state);
    RegisterAssetsApi(state);
  }
  bool Run(const std::string& code) { return state.DoString(code); }
  engine::lua::LuaState state;
};

}  // namespace

// Two sets share one folder: the first writes the set, state and version files, the second starts
// empty and must get the same entries from disk. The state writer is closed before the second set
// reads.
TEST(AssetsApi, ScriptsKeepCataloguesWithAssetBundleSet) {
  TempDir dir;
  ScriptState lua;
  std::string d = dir.dir();
  ASSERT_TRUE(lua.Run(R"(
    local set = AssetBundles.AssetBundleSet(")" + d + R"(", "Android")
    assert(set.path_ == ")" + d + R"(" and set.platform_ == "Android")
    set:Add("ui.a.abd", "0123456789ABCDEF0123456789ABCDEF", 12, 3)
    set:Add("ui.b.abd", "FEDCBA9876543210FEDCBA9876543210", 7, 1)
    assert(set:GetMD5("ui.a.abd") == "0123456789ABCDEF0123456789ABCDEF")
    assert(set:GetSize("ui.b.abd") == 7 and set:GetSize("none") == 0 and set:GetMD5("none") == "")
    set:WriteSet()
    set:AddState("0123456789ABCDEF0123456789ABCDEF")
    assert(set:GetState("0123456789ABCDEF0123456789ABCDEF"))
    set:GenerateVersion(9, "today")
    assert(#set.md5_ == 32 and set.svn_version_ == 9 and set.time_ == "today")
    set:WriteVersion()
    set:CloseStateWriter()

    local again = AssetBundles.AssetBundleSet(")" + d + R"(")
    assert(again:ReadVersion() and again:ReadSet() and again:ReadState())
    assert(again.svn_version_ == 9 and again.url_ == "9")
    local list = again:GetList()
    assert(list["ui.a.abd"].md5 == "0123456789ABCDEF0123456789ABCDEF" and list["ui.a.abd"].size == 12)
    assert(list["ui.b.abd"].priority == 1 and list["ui.b.abd"].name == "ui.b.abd")
    assert(again:GetStates()["0123456789ABCDEF0123456789ABCDEF"] == true)
    assert(again.file_state_["0123456789ABCDEF0123456789ABCDEF"] == true)
    again.file_state_ = {}
    assert(not again:GetState("0123456789ABCDEF0123456789ABCDEF"))
    assert(again:ReadVersion("5\nMD5\ntime\nhttp://x/\n") and again.url_ == "http://x/")
    assert(not again:ReadSet("\5ab"))
    assert(AssetBundles.AssetBundleSet.GetFileRelativePath("0A1B2C3D4E5F60718293A4B5C6D7E8F9") ==
           "data/0A/0A1B2C3D4E5F60718293A4B5C6D7E8F9.abd")
    local ok, err = pcall(function() return again:GetFilePath("none.abd") end)
    assert(not ok and tostring(err):find("GetFilePath not in set: none.abd", 1, true))
    ok, err = pcall(function() again:Add("x.abd", "../../etc", 1, 1) end)
    assert(not ok)
    again.svn_version_ = 11
    assert(again.svn_version_ == 11)
  )"));
}

// State members and entry MD5s become file paths (and deletions): a script can write only MD5s.
TEST(AssetsApi, CatalogueFieldsWrittenByScriptsAreValidatedAsTheReadersDo) {
  // The set is a global, not a local, because the refused writes and the final check run as later
  // chunks on the same object.
  ScriptState lua;
  TempDir dir;
  ASSERT_TRUE(lua.Run(R"(
    set = AssetBundles.AssetBundleSet(")" + dir.dir() + R"(x/", "Android")
    set.file_state_ = {["0123456789ABCDEF0123456789ABCDEF"] = true}
  )"));
  // The second entry pairs a valid key with one that has the right length, 32, but ends in "/": a
  // length check alone would let it through, and taking the valid key first would leave a
  // half-applied table. The last entry has a good MD5 and fails only for its negative size.
  const char* refused[] = {
      R"(set.file_state_ = {["../../../../home/user/.profile"] = true})",
      R"(set.file_state_ = {["0123456789ABCDEF0123456789ABCDEF"] = true, ["0123456789abcdef0123456789abcde/"] = true})",
      R"(set.file_state_ = {[""] = true})",
      R"(set:AddState("../secret"))",
      R"(set:Add("a.abd", "../../x", 1, 0))",
      R"(set:Add("a.abd", "0123456789ABCDEF0123456789ABCDEF", -1, 0))",
  };
  for (const char* code : refused) EXPECT_FALSE(lua.Run(code)) << code;
  // Nothing of a refused write was taken.
  EXPECT_TRUE(lua.Run(R"(
    local n = 0
    for md5 in pairs(set.file_state_) do n = n + 1 assert(md5 == "0123456789ABCDEF0123456789ABCDEF") end
    assert(n == 1 and set:GetSize("a.abd") == 0)
  )"));
}

// Looking up a member that is not bound may either raise or give nil, so the lookup runs in pcall
// and both outcomes pass.
TEST(AssetsApi, PackAndReadPackAreNotExposed) {
  ScriptState lua;
  TempDir dir;
  ASSERT_TRUE(lua.Run(R"(
    local set = AssetBundles.AssetBundleSet(")" + dir.dir() + R"(")
    for _, name in ipairs({"Pack", "ReadPack"}) do
      local ok, v = pcall(function() return set[name] end)
      assert(not ok or v == nil, name)
    end
    assert(AssetBundles.EncryptUtil == nil)
  )"));
}

// Platform and persistent path are set before the script runs because the constants it reads
// derive from them: "/data/p" becomes "/data/p/Android/" and "/data/p/download/". A Linux player
// still reports "Android" as its platform name.
TEST(AssetsApi, ConstantsAndPlatform) {
  engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
  engine::Application::SetPersistentDataPath("/data/p");
  ScriptState lua;
  ASSERT_TRUE(lua.Run(R"(
    local C = AssetBundles.AssetBundleConst
    assert(C.set_filename == "_AssetBundleSet.txt" and C.max_priority == 10000 and C.encrypt == false)
    assert(C.GetPlatformName() == "Android")
    assert(C.external_path == "/data/p/Android/" and C.download_path == "/data/p/download/")
    assert(C.file_offset == 32)
    assert(C.GetLangABName() == "language.")
    C.lang_abname = "lang."
    assert(C.GetLangABName() == "lang.")
    assert(C.builtin_black_list[1] == "unit.unit4_ride." and C.builtin_black_list[2] == "video.creatrole.")
  )"));
  // The script's assignment reached the C++ static, which outlives this Lua state. It is put back
  // so that tests run later in the same process start from "language." again.
  EXPECT_EQ(AssetBundles::AssetBundleConst::lang_abname, "lang.");
  AssetBundles::AssetBundleConst::lang_abname = "language.";
}

// Covers the two ends of an operation's life: the simulated one is done at once, so MoveNext is
// false, while the base one is not done and keeps asking to be waited for. Assigning
// allowSceneActivation on the base raises nothing, yet it still reads false.
TEST(AssetsApi, LoadOperationsFromScripts) {
  ScriptState lua;
  ASSERT_TRUE(lua.Run(R"(
    local sim = AssetBundles.ABLoadSimulationOpt(nil, true)
    assert(sim.isDone and sim:IsDone() and sim.progress == 1 and sim.asset == nil and not sim:MoveNext())
    local op = AssetBundles.ABLoadOptBase()
    assert(not op:IsDone() and op.progress == 0 and op:MoveNext() and op.Current == nil)
    op.allowSceneActivation = true
    assert(op.allowSceneActivation == false)
    local sub = AssetBundles.ABLoadSubAssetOpt("Icon", "Sprite")
    assert(not sub.isDone)
  )"));
}

// A set a script makes holds its folder as it was judged and reaches every file of it beneath that
// folder, never by the text again: once the folder's name leads elsewhere through a link, every
// reader, writer and load fails and the place the link points to sees nothing.
TEST(AssetsApi, ASetMadeByAScriptReachesItsFilesBeneathTheFolderItWasMadeWith) {
  PipelineEnv env;
  TempDir dir;
  decoy_support::Decoy decoy("assets_api");
  const std::string sets = dir.dir() + "sets/";
  WriteCatalogue(sets, {TextBundle("lone.abd", {{"Lone", "lone text"}})}, 4);
  ScriptState lua;
  LogLines log;
  // Each kind of call first succeeds with the folder in place, so the failures further down can
  // only come from the swapped folder.
  ASSERT_TRUE(lua.Run("set = AssetBundles.AssetBundleSet('" + sets + "', 'Android') "
                      "assert(set:ReadVersion() and set:ReadSet() and set:ReadState() and set:ReadManifest()) "
                      "assert(set.svn_version_ == 4 and set.path_ == '" + sets + "') "
                      "local b = set:LoadAssetBundle('lone.abd') assert(b and b.name == 'lone.abd') "
                      "set:WriteSet() set:WriteState() set:WriteVersion() set:AddState(set:GetMD5('lone.abd')) "
                      "set:CloseStateWriter()"))
      << log.All();
  // The load went through a descriptor opened beneath the folder, and the bundle is whole.
  const auto loaded = engine::AssetBundle::FindLoaded("lone.abd");
  ASSERT_NE(loaded, nullptr);
  const auto text = loaded->LoadAsset<engine::TextAsset>("Lone");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "lone text");
  // Unloaded before the swap, so no loaded copy of lone.abd is left when the later load is
  // expected to give nil.
  loaded->Unload(true);
  // Taken after the script's own writes, since these bytes are compared with the moved folder at
  // the end.
  const auto kept = decoy_support::Snapshot(dir.path() / "sets");
  // The rename frees the name for the link. The set's path text stays the same but now resolves to
  // the decoy, while the real files live on under "moved".
  fs::rename(dir.path() / "sets", dir.path() / "moved");
  fs::create_directory_symlink(decoy.path(), dir.path() / "sets");
  // The snapshot comes before Watch, and at the end the events are collected before the second
  // snapshot, so the test's own reads of the decoy don't count as events.
  const auto before = decoy_support::Snapshot(decoy.path());
  ASSERT_TRUE(decoy.Watch());
  // Readers report failure as false and the load as nil, whereas calls that write raise a script
  // error.
  const struct {
    const char* call;
    const char* form;  // "error", or the result as text
  } cases[] = {
      {"set:ReadSet()", "false"},
      {"set:ReadState()", "false"},
      {"set:ReadVersion()", "false"},
      {"set:ReadManifest()", "false"},
      {"set:LoadAssetBundle('lone.abd')", "nil"},
      {"set:GenerateVersion(5, 'later')", "error"},
      {"set:WriteSet()", "error"},
      {"set:WriteState()", "error"},
      {"set:WriteVersion()", "error"},
      {"set:AddState('0123456789ABCDEF0123456789ABCDEF')", "error"},
  };
  for (const auto& c : cases) {
    // tostring turns a false or nil result into a non-empty string, which Lua counts as true, so
    // 'error' is chosen only when the call raised. Without it, a plain false would be reported as
    // 'error' too.
    ASSERT_TRUE(lua.Run(std::string("local ok, r = pcall(function() return ") + c.call +
                        " end) RESULT = ok and tostring(r) or 'error'"));
    lua_getglobal(lua.state, "RESULT");
    EXPECT_STREQ(lua_tostring(lua.state, -1), c.form) << c.call;
    lua_pop(lua.state, 1);
  }
  // The folder's text now leads outside: a new set is refused at once.
  EXPECT_FALSE(lua.Run("AssetBundles.AssetBundleSet('" + sets + "')"));
  const std::vector<std::string> events = decoy.Events();
  // front() on an empty vector would be undefined, but the message is built only when the
  // expectation fails, which means there is at least one event.
  EXPECT_TRUE(events.empty()) << events.size() << " events, first: " << events.front();
  EXPECT_EQ(decoy_support::Snapshot(decoy.path()), before);
  EXPECT_EQ(decoy_support::Snapshot(dir.path() / "moved"), kept);
}

// The names a set file holds are a script's when it hands the bytes to ReadSet: "../..", absolute,
// NUL, long and empty names stay names, and a load of any of them opens the file its MD5 names inside
// the set's folder (a hand-made path), nothing else.
TEST(AssetsApi, NamesInASetFileAScriptReadNeverLeadOutOfTheSetsFolder) {
  PipelineEnv env;
  TempDir dir;
  decoy_support::Decoy decoy("assets_names");
  const std::string md5 = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  // The explicit length keeps what follows the first NUL; built from the plain literal, the name
  // would be just "a".
  const std::vector<std::string> names = {"../../../../secret.txt", (decoy.path() / "secret.txt").string(),
                                          std::string("a\0../b", 7), std::string(300, 'n'), ""};
  // Entries are written as name, MD5, size 1, priority 0. They share one MD5, so whatever the
  // name, the only path a load may use is data/0A/ plus that MD5.
  AssetBundles::CatalogueWriter writer;
  for (const std::string& name : names) {
    writer.WriteText(name);
    writer.WriteText(md5);
    writer.WriteInt(1);
    writer.WriteInt(0);
  }
  ScriptState lua;
  lua_pushlstring(lua.state, writer.bytes().data(), writer.bytes().size());
  lua_setglobal(lua.state, "BYTES");
  ASSERT_TRUE(lua.Run("set = AssetBundles.AssetBundleSet('" + dir.dir() + "', 'Android') assert(set:ReadSet(BYTES))"));
  ASSERT_TRUE(decoy.Watch());
  LogLines log;
  for (const std::string& name : names) {
    // Pushed with its length rather than pasted into the script text, because a name may hold a
    // NUL.
    lua_pushlstring(lua.state, name.data(), name.size());
    lua_setglobal(lua.state, "NAME");
    ASSERT_TRUE(lua.Run("assert(set:LoadAssetBundle(NAME) == nil) FILE = set:GetFilePath(NAME)"));
    lua_getglobal(lua.state, "FILE");
    EXPECT_EQ(lua_tostring(lua.state, -1), dir.dir() + "data/0A/" + md5 + ".abd");
    lua_pop(lua.state, 1);
  }
  // No bundle file exists at that path, so each load fails there. Five matching lines for five
  // names show that each load tried the MD5's path and not one made from its name.
  EXPECT_EQ(log.Count("LoadAssetBundle failed: " + dir.dir() + "data/0A/" + md5 + ".abd (bundle "),
            static_cast<int>(names.size()));
  const std::vector<std::string> events = decoy.Events();
  EXPECT_TRUE(events.empty()) << events.size() << " events, first: " << events.front();
}

// Pack names (a packed set's entries name the pack file that holds them) are judged beneath the set's
// folder too: one that would lead out is a script error naming the cause, and nothing outside is opened.
// No script can name a pack (set files carry none), so the entries are made here, on a set a script holds.
TEST(AssetsApi, APackNameThatWouldLeadOutOfTheSetsFolderIsAScriptErrorNamingTheCause) {
  PipelineEnv env;
  TempDir dir;
  decoy_support::Decoy decoy("assets_packs");
  fs::create_symlink(decoy.path() / "secret.txt", dir.path() / "link.ast");
  // Shared ownership lets the script's `set` and this test use the same object, so entries added
  // here between runs are seen by the next script call.
  auto set = std::make_shared<AssetBundleSet>(std::string());
  set->SetJudgedFolder(engine::lua::WritePath::Judge(dir.dir()));
  const std::string md5 = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  const std::string folder = dir.dir();
  const struct {
    std::string pack;
    std::string error;  // after "AssetBundles.AssetBundleSet.LoadAssetBundle: "; "" = loads nothing, no error
  } cases[] = {
      {"../../secret.txt", "../../secret.txt is outside the folder " + folder},
      {(decoy.path() / "secret.txt").string(), (decoy.path() / "secret.txt").string() + " is outside the folder " + folder},
      {"sub/../../x.ast", "sub/../../x.ast is outside the folder " + folder},
      {std::string(300, 'p'), std::string(300, 'p') + ": name too long"},
      {std::string("a\0b", 3), "a: path contains a NUL byte"},
      {"link.ast", ""},  // a link inside: the open beneath the folder refuses to follow it
  };
  ScriptState lua;
  engine::lua::PushValue(lua.state, set);
  lua_setglobal(lua.state, "set");
  ASSERT_TRUE(decoy.Watch());
  int n = 0;
  for (const auto& c : cases) {
    // A fresh name per case (b0.abd, b1.abd and so on) gives each pack its own entry, so no case
    // meets the pack of an earlier one.
    const std::string name = "b" + std::to_string(n++) + ".abd";
    set->Add(name, md5, 1, 0);
    set->list_.SetPack(name, c.pack, 0);
    // On an error the text is cut to start at 'AssetBundles.', dropping any position Lua puts in
    // front. The `or 1` keeps the whole message when the marker is absent, and also trims find to
    // its first result; otherwise its end index would reach sub and cut the message off after the
    // marker.
    ASSERT_TRUE(lua.Run("local ok, r = pcall(set.LoadAssetBundle, set, '" + name +
                        "') RESULT = ok and tostring(r) or r:sub(r:find('AssetBundles.', 1, true) or 1)"));
    lua_getglobal(lua.state, "RESULT");
    // Copied into a std::string before the pop, because Lua may free the string once it has left
    // the stack.
    const std::string got = lua_tostring(lua.state, -1);
    lua_pop(lua.state, 1);
    EXPECT_EQ(got, c.error.empty() ? "nil" : "AssetBundles.AssetBundleSet.LoadAssetBundle: " + c.error)
        << c.pack.substr(0, 60);
  }
  const std::vector<std::string> events = decoy.Events();
  EXPECT_TRUE(events.empty()) << events.size() << " events, first: " << events.front();
}
