#include "lua_api/assets_api.h"

#include <gtest/gtest.h>

#include "assets/asset_bundle_const.h"
#include "engine/core/application.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "tests/assets/assets_test_util.h"

using namespace assets_test;

namespace {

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
  ScriptState lua;
  TempDir dir;
  ASSERT_TRUE(lua.Run(R"(
    set = AssetBundles.AssetBundleSet(")" + dir.dir() + R"(x/", "Android")
    set.file_state_ = {["0123456789ABCDEF0123456789ABCDEF"] = true}
  )"));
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
  EXPECT_EQ(AssetBundles::AssetBundleConst::lang_abname, "lang.");
  AssetBundles::AssetBundleConst::lang_abname = "language.";
}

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
