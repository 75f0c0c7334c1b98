// What a booted client's scripts reach, as a game's scripts call it: the receiver of every method is
// checked at one place, the binding's function set, before any bound code runs (hand-written methods
// are given their object from there); a refused path of a call with a failure form of its own takes
// that form.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/lua/lua_eval.h"
#include "tests/host/booted_client.h"
#include "tests/host/host_test_support.h"

namespace {

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScriptReachClientTest : public ::testing::Test {
 protected:
  void SetUp() override { L_ = client_.Boot(); }
  // The error of `call`, after the position, or "no error: <result>".
  std::string Error(const std::string& call) {
    const std::string got = lua_test::Eval(L_, "return select(2, pcall(function() " + call + " end))");
    const size_t at = got.find(": ");
    return got == "nil" ? "no error" : got.substr(at == std::string::npos ? 0 : at + 2);
  }

  BootedClient client_{"script_reach_client"};
  std::unique_ptr<HostTestEnv>& env_ = client_.env;
  lua_State* L_ = nullptr;
};

// The hand-written ones that used to take a nil receiver as a null reference, and the bound forms.
TEST_F(ScriptReachClientTest, ABadReceiverIsAScriptErrorNamingTheMethod) {
  ASSERT_NE(L_, nullptr);
  ASSERT_EQ(lua_test::Eval(L_, "dead = GameObject('dead') Object.DestroyImmediate(dead) "
                               "other = GameObject('other') return IsNull(dead)"),
            "true");
  const struct {
    const char* call;
    const char* error;
  } cases[] = {
      {"GameObject.PlayAnim(nil, 'idle', 1, 0)", "calling 'GameObject.PlayAnim' on bad self (GameObject expected, got nil)"},
      {"Animator.IsStateExist(nil, 'x', 0)", "calling 'Animator.IsStateExist' on bad self (Animator expected, got nil)"},
      {"Animator.GetAllAnimLength(nil)", "calling 'Animator.GetAllAnimLength' on bad self (Animator expected, got nil)"},
      {"CharacterController.MoveOffset(nil, Vector3(1, 0, 0))",
       "calling 'CharacterController.MoveOffset' on bad self (CharacterController expected, got nil)"},
      {"Animator.GetAllAnimLength(other)",
       "calling 'Animator.GetAllAnimLength' on bad self (Animator expected, got GameObject)"},
      {"Animator.GetAnimDict(Vector3(1, 2, 3))",
       "calling 'Animator.GetAnimDict' on bad self (Animator expected, got Vector3)"},
      {"CharacterController.MoveOffset(7, Vector3(1, 0, 0))",
       "calling 'CharacterController.MoveOffset' on bad self (CharacterController expected, got number)"},
      {"dead:PlayAnim('idle', 1, 0)", "attempt to use a destroyed GameObject (in 'GameObject.PlayAnim')"},
      {"dead:GetOrAddComponent('Animator')", "attempt to use a destroyed GameObject (in 'GameObject.GetOrAddComponent')"},
      {"GameObject.GetColliderInfo({})", "calling 'GameObject.GetColliderInfo' on bad self (GameObject expected, got table)"},
      {"ModelCombine.Release(nil)", "calling 'ModelCombine.Release' on bad self (ModelCombine expected, got nil)"},
      {"TextPic.GetHrefText(io.stdout)", "calling 'TextPic.GetHrefText' on bad self (TextPic expected, got userdata)"},
      {"GameEventMgr.GetAllEvents()", "calling 'GameEventMgr.GetAllEvents' on bad self (GameEventMgr expected, got no value)"},
      // Bound (not hand-written) methods pass the same check, a pointer receiver included.
      {"GameObject.SetActive(nil, true)", "calling 'GameObject.SetActive' on bad self (GameObject expected, got nil)"},
      {"GameObject.SetParent(coroutine.create(print))",
       "calling 'GameObject.SetParent' on bad self (GameObject expected, got thread)"},
      {"dead:SetActive(true)", "attempt to use a destroyed GameObject (in 'GameObject.SetActive')"},
      {"dead.name = 'x'", "attempt to use a destroyed GameObject (in 'Object.name')"},
  };
  for (const auto& c : cases) EXPECT_EQ(Error(c.call), c.error) << c.call;
  // A good receiver still works, through the same door.
  EXPECT_EQ(lua_test::Eval(L_, "local go = GameObject('a') local ok = pcall(go.PlayAnim, go, 'idle', 1, 0) "
                               "return tostring(ok) .. ' ' .. go.name"),
            "true a");
}

// BeginRecord and BeginStreamRecord of a path the folders rule refuses answer as a start the SDK
// refused: a non-zero code, the failed completion before the call returns, and a line naming the call
// and the cause.
TEST_F(ScriptReachClientTest, ARefusedRecordingPathTakesTheStartsFailureForm) {
  ASSERT_NE(L_, nullptr);
  LogCapture log;
  const char* code = R"LUA(
    local go = GameObject('voice') go:GetOrAddComponent('VoiceChatMgr')
    local v, mgr = VoiceChatMgr.instance, GameEventMgr.GetInstance()
    mgr:GetAllEvents()
    local out = {}
    for _, call in ipairs({
        function() return v:BeginRecord('') end,
        function() return v:BeginRecord('/etc/x.amr') end,
        function() return v:BeginStreamRecord('', 'en') end}) do
      local r = call()
      local evs = mgr:GetAllEvents()
      local e = evs[1]
      local params = {}
      for i = 1, e.n or #e do params[#params + 1] = tostring(e[i]) end
      out[#out + 1] = r .. ' ' .. #evs .. ' ' .. e.event_type .. ' ' .. table.concat(params, ',')
    end
    return table.concat(out, ' | ')
  )LUA";
  EXPECT_EQ(lua_test::Eval(L_, code),
            "4101 1 751 OnRecordFileComplete,-1, | 4101 1 751 OnRecordFileComplete,-1, | "
            "4101 1 751 OnStreamingSpeechComplete,-1,,,");
  EXPECT_EQ(log.Count("VoiceChatMgr:BeginRecord refused: empty path 4101"), 1u);
  EXPECT_EQ(log.Count("VoiceChatMgr:BeginRecord refused: /etc/x.amr is outside the game's folders 4101"), 1u);
  EXPECT_EQ(log.Count("VoiceChatMgr:BeginStreamRecord refused: empty path 4101"), 1u);
}

// Every other call that takes a path and has a failure form of its own takes that form on a path the
// folders rule refuses (empty, outside, a name too long, a write into the read-only game folder), with
// one line naming the call and the cause; a call without one keeps the script error.
TEST_F(ScriptReachClientTest, ARefusedPathOfACallWithAFailureFormTakesThatForm) {
  ASSERT_NE(L_, nullptr);
  namespace fs = std::filesystem;
  const std::string data = fs::canonical(env_->data_dir()).string();
  const std::string game = fs::canonical(env_->game_dir()).string();
  const std::string long_name = data + "/" + std::string(300, 'n');
  lua_pushstring(L_, data.c_str());
  lua_setglobal(L_, "DATA");
  ASSERT_EQ(lua_test::Eval(L_, "local go = GameObject('voice') go:GetOrAddComponent('VoiceChatMgr') "
                               "VoiceChatMgr.instance:Login('1001', 'me') GameEventMgr.GetInstance():GetAllEvents() "
                               "return 'ok'"),
            "ok");
  struct Refused {
    std::string path, why;
  };
  const std::vector<Refused> reads = {{"", "empty path"},
                                      {"/etc/passwd", "/etc/passwd is outside the game's folders"},
                                      {long_name, long_name + ": name too long"}};
  std::vector<Refused> writes = reads;
  writes.push_back({game + "/w.amr", game + "/w.amr is in a read-only folder"});
  const struct {
    const char* call;    // P: the refused path
    const char* result;  // what the call gives, then the events it raised (kind and first value)
    const char* line;    // the line before the cause
    bool write;
  } cases[] = {
      {"NativeAppUtils.ReadFile(P)", "''", "NativeAppUtils.ReadFile refused: ", false},
      {"NativeAppUtils.ReadBinaryFile(P)", "nil", "NativeAppUtils.ReadBinaryFile refused: ", false},
      {"NativeAppUtils.CompressImage(P, DATA .. '/small.jpg', 80, 8, 8)", "false",
       "NativeAppUtils.CompressImage refused: ", false},
      {"SDK.Instance:UploadFile(P, 'bucket', 'key', 'name')", "nil 750 CallLua", "SDK.UploadFile refused: ", false},
      {"VoiceChatMgr.instance:UploadRecord(P)", "4101", "VoiceChatMgr:UploadRecord refused: ", false},
      {"VoiceChatMgr.instance:PlayRecord(P)", "4101", "VoiceChatMgr:PlayRecord refused: ", false},
      {"VoiceChatMgr.instance:GetRecordDuration(P)", "0", "VoiceChatMgr:GetRecordDuration refused: ", false},
      {"VoiceChatMgr.instance:DownloadRecord('file-1', P)", "4101", "VoiceChatMgr:DownloadRecord refused: ", true},
      {"VoiceChatMgr.instance:BeginRecord(P)", "4101 751 OnRecordFileComplete", "VoiceChatMgr:BeginRecord refused: ",
       true},
      {"VoiceChatMgr.instance:BeginStreamRecord(P, 'en')", "4101 751 OnStreamingSpeechComplete",
       "VoiceChatMgr:BeginStreamRecord refused: ", true},
  };
  const char* shape = R"LUA(
    local r = %s
    local out = {type(r) == 'string' and ("'" .. r .. "'") or tostring(r)}
    for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
      out[#out + 1] = e.event_type .. ' ' .. tostring(e[1])
      if e.event_type == 750 then WHY = tostring(e[2]) end
    end
    return table.concat(out, ' ')
  )LUA";
  for (const auto& c : cases) {
    for (const Refused& p : c.write ? writes : reads) {
      LogCapture log;
      lua_pushlstring(L_, p.path.data(), p.path.size());
      lua_setglobal(L_, "P");
      char code[1024];
      std::snprintf(code, sizeof code, shape, c.call);
      EXPECT_EQ(lua_test::Eval(L_, code), c.result) << c.call << " of '" << p.path << "'";
      EXPECT_EQ(log.Count(std::string(c.line) + p.why), 1u) << c.call << " of '" << p.path << "'";
      if (std::string(c.call).find("UploadFile") != std::string::npos) {
        EXPECT_NE(lua_test::Eval(L_, "return WHY").find("\"error\":\"UploadFile: " + p.why + "\""), std::string::npos)
            << lua_test::Eval(L_, "return WHY");
      }
    }
  }
  // Calls whose failure form is not a refused argument's keep the script error: CompressImage's target.
  EXPECT_EQ(Error("NativeAppUtils.CompressImage(DATA .. '/none.png', '/etc/x.jpg', 80, 8, 8)"),
            "NativeAppUtils.CompressImage: /etc/x.jpg is outside the game's folders");
  EXPECT_EQ(Error("NativeAppUtils.MD5File('/etc/passwd')"), "NativeAppUtils.MD5File: /etc/passwd is outside the game's folders");
}

// The client's own files in the data folder are out of the scripts' reach for writes, removal and
// replacement, through every function that writes; a removal of the whole data folder leaves them (and
// the folders that hold them) and takes the rest.
TEST_F(ScriptReachClientTest, TheClientsOwnFilesAreOutOfTheScriptsReach) {
  ASSERT_NE(L_, nullptr);
  namespace fs = std::filesystem;
  const fs::path data = fs::canonical(env_->data_dir());
  fs::create_directories(data / "download");
  fs::create_directories(data / "kept");
  fs::create_directories(data / "logs");
  fs::create_directories(data / "tmp");
  fs::create_directories(data / "saves" / "deep");
  const char* own[] = {"gamelog.txt", "logs/gamelog_old.txt", "download/_AssetBundleSet.txt",
                       "download/_AssetBundleState.txt", "download/_AssetBundleSetVersion.txt",
                       "_AssetBundleTrial.txt", "kept/_AssetBundleSet.txt"};
  for (const char* f : own) std::ofstream(data / f) << "own " << f;
  std::ofstream(data / "saves" / "deep" / "a.txt") << "a";
  std::ofstream(data / "save.txt") << "s";
  std::ofstream(data / "tmp" / "scratch.txt") << "t";
  lua_pushstring(L_, data.c_str());
  lua_setglobal(L_, "DATA");
  const struct {
    const char* call;
    const char* error;  // after the position; "" = no error
  } cases[] = {
      {"NativeAppUtils.WriteFile(DATA .. '/gamelog.txt', 'x')",
       "NativeAppUtils.WriteFile: %/gamelog.txt is one of the client's own files"},
      {"NativeAppUtils.DeleteFile(DATA .. '/download/_AssetBundleSet.txt')",
       "NativeAppUtils.DeleteFile: %/download/_AssetBundleSet.txt is one of the client's own files"},
      {"NativeAppUtils.MoveFile(DATA .. '/save.txt', DATA .. '/_AssetBundleTrial.txt')",
       "NativeAppUtils.MoveFile: %/_AssetBundleTrial.txt is one of the client's own files"},
      {"NativeAppUtils.CopyFile(DATA .. '/save.txt', DATA .. '/kept/x')",
       "NativeAppUtils.CopyFile: %/kept/x is one of the client's own files"},
      {"NativeAppUtils.CreateDirectory(DATA .. '/logs/new')",
       "NativeAppUtils.CreateDirectory: %/logs/new is one of the client's own files"},
      {"NativeAppUtils.DeleteDirectory(DATA .. '/tmp')",
       "NativeAppUtils.DeleteDirectory: %/tmp is one of the client's own files"},
      {"assert(io.open(DATA .. '/logs/gamelog_old.txt', 'w'))",
       "io.open: %/logs/gamelog_old.txt is one of the client's own files"},
      {"assert(os.remove(DATA .. '/gamelog.txt'))", "os.remove: %/gamelog.txt is one of the client's own files"},
      {"assert(os.rename(DATA .. '/download', DATA .. '/elsewhere'))", "Device or resource busy"},
      {"assert(os.rename(DATA .. '/save.txt', DATA .. '/tmp'))", "os.rename: %/tmp is one of the client's own files"},
      // A set a script makes over the downloaded set's folder may read the client's catalogues, never
      // write them: its files are judged beneath the folder it was made with.
      {"AssetBundles.AssetBundleSet(DATA .. '/download/'):WriteSet()",
       "AssetBundles.AssetBundleSet.WriteSet: %/download/_AssetBundleSet.txt is one of the client's own files"},
      {"AssetBundles.AssetBundleSet(DATA .. '/download/'):AddState('0123456789ABCDEF0123456789ABCDEF')",
       "AssetBundles.AssetBundleSet.AddState: %/download/_AssetBundleState.txt is one of the client's own files"},
      {"local s = AssetBundles.AssetBundleSet(DATA .. '/saves/') s:WriteVersion(DATA .. '/download/')",
       "AssetBundles.AssetBundleSet.WriteVersion: %/download/_AssetBundleSetVersion.txt is one of the client's own "
       "files"},
      {"assert(not AssetBundles.AssetBundleSet(DATA .. '/download/'):ReadSet())", ""},
      // The temporary folder's contents are the scripts' own.
      {"NativeAppUtils.WriteFile(DATA .. '/tmp/scratch.txt', 'mine')", ""},
      {"NativeAppUtils.DeleteDirectory(DATA)", ""},
  };
  for (const auto& c : cases) {
    std::string expected = c.error;
    if (const size_t at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, data.string());
    EXPECT_EQ(Error(c.call), expected.empty() ? "no error" : expected) << c.call;
  }
  for (const char* f : own) {
    EXPECT_EQ(ReadText(data / f), std::string("own ") + f) << f;
  }
  EXPECT_TRUE(fs::is_directory(data / "tmp"));
  EXPECT_FALSE(fs::exists(data / "tmp" / "scratch.txt"));
  EXPECT_FALSE(fs::exists(data / "save.txt"));
  EXPECT_FALSE(fs::exists(data / "saves"));
  EXPECT_FALSE(fs::exists(data / "elsewhere"));
}

}  // namespace
