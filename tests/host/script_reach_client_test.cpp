// What a booted client's scripts reach, as a game's scripts call it: the receiver of every method is
// checked at one place, the binding's function set, before any bound code runs (hand-written methods
// are given their object from there); a refused path of a call with a failure form of its own takes
// that form.
#include <gtest/gtest.h>

#include <string>

#include "host/game_entry.h"
#include "lua_api/lua_binders.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/host/entry_support.h"
#include "tests/host/host_test_support.h"

namespace {

class ScriptReachClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<HostTestEnv>("script_reach_client");
    BuildGame(TestGameSource(), env_->game_dir());
    InstallRecordingServices(&steps_);
    LuaBinders::Install();
    entry_ = BuildBoot();
    env_->Step(1);
    L_ = EntryState(entry_);
  }
  void TearDown() override { env_.reset(); }
  // The error of `call`, after the position, or "no error: <result>".
  std::string Error(const std::string& call) {
    const std::string got = lua_test::Eval(L_, "return select(2, pcall(function() " + call + " end))");
    const size_t at = got.find(": ");
    return got == "nil" ? "no error" : got.substr(at == std::string::npos ? 0 : at + 2);
  }

  std::unique_ptr<HostTestEnv> env_;
  std::vector<std::string> steps_;
  GameEntry* entry_ = nullptr;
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

}  // namespace
