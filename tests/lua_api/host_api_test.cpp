/*
 * Runs short Lua chunks against the host's functions and compares what comes back as text. RunLua
 * turns a chunk's result or its error into one string; HostApiScripts adds a state with the
 * engine's classes, a scratch folder and a record of logged messages, and its Check reads a table
 * row as either an exact result or an expected error. Tests that need none of that build their own
 * frame loop and state. In both forms the loop exists before the state, and the host API is
 * registered before the first chunk runs.
 */
#include "lua_api/host_api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/gui/font.h"
#include "engine/lua/script_path.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "host/int_value.h"
#include "lua_api/lua_api.h"

namespace {

// Runs a chunk and gives its last return value as text, or "error: " and the message when it fails
// to compile or run. The stack is emptied on both ways out, so calls on one state don't pile up
// values.
std::string RunLua(lua_State* L, const char* chunk) {
  if (luaL_dostring(L, chunk) != LUA_OK) {
    // The text is copied into a std::string before the stack is cleared, because Lua's pointer is
    // only good while the value is still on the stack.
    std::string err = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, 0);
    return err;
  }
  // `lua_isstring` also accepts numbers, but nil, booleans and tables come out as "". That is why
  // chunks wrap such results in `tostring`.
  std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_settop(L, 0);
  return out;
}

}  // namespace

TEST(HostApi, ScriptsDrainTheQueueAsOneTable) {
  engine::FrameLoop loop;
  engine::lua::LuaState state;
  RegisterHostApi(state.handle());
  auto* mgr = GameEventMgr::GetInstance();
  // Empties the process-wide queue first, so that `#ev` below counts only the two events generated
  // here.
  mgr->GetAllEvents();
  auto* go = engine::GameObject::Create("cell");
  mgr->GenerateEvent(GameEventMgr::ET_UISwipeViewChange, int32_t(5), {EventObject(go), int32_t(2)});
  mgr->GenerateEvent(GameEventMgr::ET_Timeline, {}, {});
  // The first event gives type 110, tag 5, a userdata for the object, then 2, with `n` = 2
  // arguments. The second has no tag, so it reads nil and needs `tostring`, as `table.concat`
  // rejects nil. `again` has length 0 because the first call took everything.
  EXPECT_EQ(RunLua(state.handle(), R"(
    local mgr = GameEventMgr.GetInstance()
    local ev = mgr:GetAllEvents()
    local again = mgr:GetAllEvents()
    return table.concat({#ev, ev[1].event_type, ev[1].event_tag, type(ev[1][1]), ev[1][2], ev[1].n,
                         tostring(ev[2].event_tag), ev[2].n, #again, GameEventMgr.ET_UIOnClicked}, " "))"),
            "2 110 5 userdata 2 2 nil 0 0 101");
}

TEST(HostApi, NativeAppUtilsGetSizeTakesSixIntegers) {
  engine::FrameLoop loop;
  engine::lua::LuaState state;
  RegisterHostApi(state.handle());
  // The first pair is the target and the second the current size. The smaller ratio wins, so the
  // shape is kept: 100/400 = 0.25 and 40/200 = 0.2, and 400x200 times 0.2 is 80x40.
  EXPECT_EQ(RunLua(state.handle(), "local w, h = NativeAppUtils.GetSize(100, 40, 400, 200, 0, 0) return w .. 'x' .. h"),
            "80x40");
  EXPECT_NE(RunLua(state.handle(), "return NativeAppUtils.GetSize(1, 2, 3)").find("No matched override function to call"),
            std::string::npos);
  // A float with an integer value is an integer; sizes below 1, fractions, NaN and values past int are errors.
  EXPECT_EQ(RunLua(state.handle(), "local w, h = NativeAppUtils.GetSize(200 / 2, 40.0, 400, 200, 0, 0) return w .. 'x' .. h"),
            "80x40");
  // Each row pairs a call with a fragment of its error. 2^32 + 20 is there because cutting it to
  // 32 bits would leave 20, a valid size, and the call would pass with the wrong number.
  const struct {
    const char* call;
    const char* error;
  } bad[] = {
      {"NativeAppUtils.GetSize(100, 100, 0, 0, 0, 0)", "NativeAppUtils.GetSize: sizes must be at least 1"},
      {"NativeAppUtils.GetSize(-5, 10, 0, 0, 0, 0)", "sizes must be at least 1 (target -5x10, current 0x0)"},
      {"NativeAppUtils.GetSize(0, 10, 20, 20, 0, 0)", "sizes must be at least 1"},
      {"NativeAppUtils.GetSize(0/0, 10, 20, 20, 0, 0)", "bad argument #1 to 'NativeAppUtils.GetSize' (number has no integer"},
      {"NativeAppUtils.GetSize(10, 10.5, 20, 20, 0, 0)", "bad argument #2"},
      {"NativeAppUtils.GetSize(10, 10, 2^32 + 20, 20, 0, 0)", "bad argument #3 to 'NativeAppUtils.GetSize' (integer"},
  };
  for (const auto& b : bad) {
    // These chunks return nothing, so a call that wrongly succeeds gives "" and the search for the
    // fragment fails.
    const std::string got = RunLua(state.handle(), b.call);
    EXPECT_NE(got.find(b.error), std::string::npos) << b.call << " -> " << got;
  }
  EXPECT_EQ(RunLua(state.handle(), "return NativeAppUtils.ToBase64hmac('', 'key')"), "9Cuw7rAY671Fl65yE3EexgdghD8=");
}

namespace {

struct Case {
  const char* chunk;
  const char* expected;  // exact result, or with a leading '~' a text the error must contain
};

// A state with the engine's classes and host's, and a scratch folder `P` for file cases.
class HostApiScripts {
 public:
  HostApiScripts() {
    // Inside the bare state's own temporary folder, the one its scripts may use.
    dir_ = std::filesystem::path(engine::lua::BareTemporaryFolder()) /
           ("host_api_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that never reached its destructor may have left, so "missing.dat" really
    // is missing.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "abc.txt", std::ios::binary) << "abc";
    // The length is given because the data holds a zero byte, at which writing it as a C string
    // would stop. The four bytes are 97, 0, 98 and 255.
    std::ofstream(dir_ / "bin.dat", std::ios::binary).write("a\0b\xff", 4);
    lua_api::RegisterEngine(state_.handle());
    RegisterHostApi(state_.handle());
    lua_pushstring(state_.handle(), dir_.string().c_str());
    lua_setglobal(state_.handle(), "P");
    // The listener captures `this`, so it must not outlive the fixture; the id is kept for the
    // destructor to remove it.
    log_id_ = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType) { logged_.push_back(text); });
  }
  // The listener is removed before any member dies. `logged_` is declared last and so destroyed
  // first; a message logged while the Lua state closes would otherwise be pushed into a dead
  // vector.
  ~HostApiScripts() {
    engine::Application::logMessageReceived().Remove(log_id_);
    std::filesystem::remove_all(dir_);
  }
  lua_State* L() { return state_.handle(); }
  const std::vector<std::string>& logged() const { return logged_; }

  // Runs one row. With a leading '~' the result must begin with "error: " and contain the rest of
  // the text, so a chunk that merely returns similar words does not pass.
  void Check(const Case& c) {
    SCOPED_TRACE(c.chunk);
    const std::string got = RunLua(L(), c.chunk);
    // `rfind` with position 0 can match only at the start, which makes it a prefix test.
    if (c.expected[0] == '~') {
      EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
      EXPECT_NE(got.find(c.expected + 1), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }

 private:
  // Members are built in this order and destroyed in reverse, so the frame loop is there before
  // the Lua state and outlasts it.
  engine::FrameLoop loop_;
  engine::lua::LuaState state_;
  std::filesystem::path dir_;
  int log_id_ = 0;
  std::vector<std::string> logged_;
};

}  // namespace

TEST(HostApi, NativeAppUtilsByteArraysCrossAsLuaStrings) {
  HostApiScripts s;
  // `\\0` in these literals reaches Lua as the escape `\0`, so the zero byte is made there and the
  // C string is not cut short. Lua counts bytes from 1: in bin.dat `byte(2)` is the zero and
  // `byte(4)` the 255. The binary digest's 144 and 114 are 0x90 and 0x72, the first and last bytes
  // of the hex digest of "abc" in the row above.
  const Case cases[] = {
      {"local b = NativeAppUtils.ReadBinaryFile(P .. '/bin.dat') return #b .. ' ' .. b:byte(2) .. ' ' .. b:byte(4)",
       "4 0 255"},
      {"return tostring(NativeAppUtils.ReadBinaryFile(P .. '/missing.dat'))", "nil"},
      {"NativeAppUtils.WriteBinaryFile(P .. '/w.dat', 'x\\0y') "
       "return NativeAppUtils.GetFileSize(P .. '/w.dat') .. ' ' .. "
       "tostring(NativeAppUtils.ReadBinaryFile(P .. '/w.dat') == 'x\\0y')",
       "3 true"},
      {"return NativeAppUtils.MD5('')", "d41d8cd98f00b204e9800998ecf8427e"},
      {"return NativeAppUtils.MD5('abc') .. ' ' .. NativeAppUtils.MD5File(P .. '/abc.txt')",
       "900150983cd24fb0d6963f7d28e17f72 900150983cd24fb0d6963f7d28e17f72"},
      {"local d = NativeAppUtils.BinaryMD5('abc') return #d .. ' ' .. d:byte(1) .. ' ' .. d:byte(16)", "16 144 114"},
      {"return tostring(NativeAppUtils.BinaryMD5File(P .. '/abc.txt') == NativeAppUtils.BinaryMD5('abc'))", "true"},
      {"return NativeAppUtils.Base64Encode('\\0\\1\\2\\255')", "AAEC/w=="},
      {"local b = NativeAppUtils.Base64Decode('AAEC/w==') return #b .. ' ' .. b:byte(1) .. ' ' .. b:byte(4)",
       "4 0 255"},
      // Bad input: a clear error naming the function or the failure, never a crash.
      {"return NativeAppUtils.MD5(nil)", "~bad argument #1 to 'NativeAppUtils.MD5' (string expected, got nil)"},
      {"return NativeAppUtils.Base64Decode('@@@@')", "~NativeAppUtils.Base64Decode: invalid character"},
      {"return NativeAppUtils.BinaryMD5File(P .. '/missing.dat')", "~md5file() fail, error:"},
      {"return NativeAppUtils.WriteBinaryFile(P .. '/w.dat', {1, 2})",
       "~bad argument #2 to 'NativeAppUtils.WriteBinaryFile' (string expected, got table)"},
      // Paths outside the game's folders (a bare state's: the temporary folder), however they are named.
      {"return NativeAppUtils.WriteBinaryFile('/proc/self/mem', 'x')",
       "~NativeAppUtils.WriteBinaryFile: /proc/self/mem is outside the game's folders"},
      // ReadBinaryFile's failure form, nil, for a file it may not read as for a missing one.
      {"return tostring(NativeAppUtils.ReadBinaryFile('file:///etc/passwd'))", "nil"},
      {"return NativeAppUtils.CopyFile(P .. '/abc.txt', P .. '/../../../etc/copied')", "~is outside the game's folders"},
  };
  for (const Case& c : cases) s.Check(c);
}

// A script's read of a file opens it once: the room under the scripts' memory limit is asked for the
// size of the file already open, not by a look of its own before the read.
TEST(HostApi, AScriptsReadOfAFileOpensItOnce) {
  HostApiScripts s;
  for (const char* call : {"return NativeAppUtils.ReadFile(P .. '/abc.txt')",
                           "return NativeAppUtils.ReadBinaryFile(P .. '/abc.txt')"}) {
    // The counter runs on across calls, so the test compares the difference around one read
    // instead of the total.
    const std::uint64_t before = engine::lua::OpensBeneathForTests();
    EXPECT_EQ(RunLua(s.L(), call), "abc") << call;
    EXPECT_EQ(engine::lua::OpensBeneathForTests() - before, 1u) << call;
  }
}

TEST(HostApi, DebuggerTakesTheValuesAfterTheTextAsFormatArguments) {
  HostApiScripts s;
  const Case cases[] = {
      {"Debugger.Log('plain {0}') return 'ok'", "ok"},
      {"Debugger.Log('loaded {0} of {1}', 3, 5.0) return 'ok'", "ok"},
      {"Debugger.LogWarning('{0}|{1}|{2}', true, nil, 'x') return 'ok'", "ok"},
      {"Debugger.LogError('{0,-3}]', 1.5) return 'ok'", "ok"},
      {"Debugger.DrawLine(Vector3(0, 0, 0), Vector3(1, 1, 1), Color(1, 0, 0, 1), 1.5, true) return 'ok'", "ok"},
      {"Debugger.Log()", "~bad argument #1 to 'Debugger.Log' (string expected, got no value)"},
      {"Debugger.Log('{1}', 'only one')", "~format index 1 past the 1 arguments"},
      {"Debugger.DrawLine(1, 2)", "~No matched override function to call"},
      // Numbers reach the format as numbers, so format strings shape them; widths have a limit.
      {"Debugger.Log('{1:F2} of {0:D3}', 7, 2.5) return 'ok'", "ok"},
      {"Debugger.Log('[{0,1001}]', 1)", "~width 1001 past the limit of 1000"},
      {"Debugger.Log('{0:D}', 2.5)", "~needs an integer"},
  };
  for (const Case& c : cases) s.Check(c);
  // Only successful log calls leave an entry, in call order; the failing rows add none. Without
  // arguments the text is logged as it stands, braces included. 5.0 prints as 5, nil as nothing,
  // and 1.5 already fills its width of 3, so no padding appears before the bracket. F2 makes 2.5
  // into 2.50 and D3 makes 7 into 007.
  EXPECT_EQ(s.logged(), (std::vector<std::string>{"plain {0}", "loaded 3 of 5", "true||x", "1.5]", "2.50 of 007"}));
}

TEST(HostApi, ScriptsReadAndWriteIntValue) {
  HostApiScripts s;
  auto* go = engine::GameObject::Create("holder");
  IntValue* iv = go->AddComponent<IntValue>();
  // The script gets the component itself, not a copy: the -7 it writes is read back below through
  // the native pointer.
  engine::lua::PushValue(s.L(), *iv);
  lua_setglobal(s.L(), "iv");
  s.Check({"local before = iv.value iv.value = -7 return before .. ' ' .. iv.value", "0 -7"});
  EXPECT_EQ(iv->value, -7);
  // A value of the wrong type raises an error before anything is stored, so the field still holds
  // -7 afterwards.
  s.Check({"iv.value = 'many'", "~bad value for 'IntValue.value'"});
  EXPECT_EQ(iv->value, -7);
}

TEST(HostApi, ScaleTextureGivesANewTextureThatOutlivesTheCall) {
  engine::FrameLoop loop;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state.handle());
  RegisterHostApi(state.handle());
  // `scaled` is a global so that it stays reachable through the collection below, while `source`
  // is local and may be collected. 400x200 fitted into 100x100 takes the smaller ratio, 100/400 =
  // 0.25, hence 100x50.
  EXPECT_EQ(RunLua(state.handle(), R"(
    local source = Texture2D(400, 200)
    scaled = NativeAppUtils.ScaleTexture(source, 100, 100)
    return scaled.width .. "x" .. scaled.height .. " " .. source.width .. "x" .. source.height)"),
            "100x50 400x200");
  // A full collection and then a frame give both the Lua side and the engine a chance to drop the
  // texture; it must still be alive and readable after them.
  lua_gc(state.handle(), LUA_GCCOLLECT, 0);
  loop.Step(1.0f / 30);
  EXPECT_EQ(RunLua(state.handle(), "return tostring(IsNull(scaled)) .. ' ' .. scaled.width"), "false 100");
  EXPECT_NE(RunLua(state.handle(), "return NativeAppUtils.ScaleTexture(Texture2D(4, 4), 0, 4)").find("at least 1"),
            std::string::npos);
}

TEST(HostApi, CheckStringVisibleInFontTakesAnEngineFont) {
  engine::FrameLoop loop;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state.handle());
  RegisterHostApi(state.handle());
  // Needs the DejaVu font installed at this path; without it the test stops at the assertion
  // below.
  auto font = engine::Font::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_NE(font, nullptr);
  // The script receives a raw pointer, so the local `font` must keep its share for as long as
  // chunks use the global.
  engine::lua::PushValue(state.handle(), font.get());
  lua_setglobal(state.handle(), "font");
  // The answer covers the whole string: "ab" alone would pass, but U+4E2D is a Chinese character
  // that this font lacks, and one missing glyph makes the result false.
  EXPECT_EQ(RunLua(state.handle(), R"(
    return table.concat({tostring(NativeAppUtils.CheckStringVisibleInFont("", font)),
                         tostring(NativeAppUtils.CheckStringVisibleInFont("Hello", font)),
                         tostring(NativeAppUtils.CheckStringVisibleInFont("ab\u{4E2D}", font))}, " "))"),
            "true true false");
}
