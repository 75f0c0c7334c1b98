// The video player as the scripts drive it: properties, its own notifications and the queue's 40 to 42.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using lua_test::Eval;

// Each step of playback is heard twice: by listeners on the player, which append to the Lua global
// `seen`, and by the queue, to which the script subscribes `go` for three codes. The globals `go`,
// `vp` and `seen` live on in the state, so the later chunks go on with the same player.
TEST(VideoPlayerScript, PlaysLoopsAndReportsThroughItsEventsAndTheQueue) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  // The event manager is one instance for the whole process, so events left by an earlier test are
  // drained here; otherwise they would turn up in the list compared at the end.
  GameEventMgr::GetInstance()->GetAllEvents();
  EXPECT_EQ(Eval(state, R"(
    go = GameObject("Intro")
    vp = go:AddComponent("VideoPlayer")
    vp.url = "https://cdn.example.invalid/intro.mp4"
    vp.isLooping = true
    seen = {}
    vp.loopPointReached:Add(function(p) seen[#seen + 1] = "loop " .. tostring(p == vp) end)
    vp.errorReceived:Add(function(p, message) seen[#seen + 1] = "error " .. message end)
    local mgr = GameEventMgr.GetInstance()
    for _, code in ipairs({GameEventMgr.VideoPlayer_PrepareCompleted, GameEventMgr.VideoPlayer_LoopPointReached,
                           GameEventMgr.VideoPlayer_ErrorReceived}) do
      mgr:RegisterUIEvent(go, code)
    end
    vp:Play()
    return tostring(vp.isPrepared) .. " " .. tostring(vp.isPlaying) .. " " .. vp.length)"),
            "false true 0.0");
  loop.RunFrames(2, 0.1f);  // prepared; then the clip (length 0) reaches its end at once
  // The missing file lies in the temporary folder, so setting the url is accepted and the failure
  // comes only from playing it. `isPlaying` is even true right after Play, and turns false in the
  // next step.
  const std::string missing = engine::lua::BareTemporaryFolder() + "/no_such_file.mp4";
  lua_pushstring(state, missing.c_str());
  lua_setglobal(state, "MISSING");
  EXPECT_EQ(Eval(state, R"(
    vp.url = MISSING
    vp:Play()
    return tostring(vp.isPlaying))"),
            "true");
  loop.Step(0.1f);
  // A `?` after a code would show an event whose tag is not the id of `go`. Only 42 carries a
  // first argument, the same message that the listener received.
  EXPECT_EQ(Eval(state, R"(
    local out = {}
    for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
      out[#out + 1] = e.event_type .. (e.event_tag == go:GetInstanceID() and "" or "?") .. (e[1] and (" " .. e[1]) or "")
    end
    return table.concat(seen, ", ") .. " | " .. table.concat(out, ", ") .. " | " .. tostring(vp.isPlaying))"),
            "loop true, error VideoPlayer cannot play url \"" + missing + "\": file not found | 40, 41, "
            "42 VideoPlayer cannot play url \"" + missing + "\": file not found | false");
}

// The url is a source judged as it is set: a file outside the game's folders is refused whether it
// exists or not, so isPrepared tells nothing of the machine's files; one inside is looked at beneath
// its folder.
TEST(VideoPlayerScript, TheUrlIsAJudgedSourceAndTellsNothingOfFilesOutside) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  const std::string inside = engine::lua::BareTemporaryFolder();
  { std::ofstream(inside + "/clip.mp4") << "x"; }
  lua_pushstring(state, inside.c_str());
  lua_setglobal(state, "INSIDE");
  // `pcall` turns the error into a value and `select(2, ...)` returns its message, so a refusal
  // can be compared as text. `vp` is a global because the chunks below use it again.
  EXPECT_EQ(Eval(state, "vp = GameObject('v'):AddComponent('VideoPlayer') "
                        "return select(2, pcall(function() vp.url = '/etc/passwd' end))"),
            "test:1: VideoPlayer.url: /etc/passwd is outside the game's folders");
  EXPECT_EQ(Eval(state, "return select(2, pcall(function() vp.url = '/etc/no_such_file' end))"),
            "test:1: VideoPlayer.url: /etc/no_such_file is outside the game's folders");
  EXPECT_EQ(Eval(state, "return select(2, pcall(function() vp.url = 'file:///etc/passwd' end))"),
            "test:1: VideoPlayer.url: /etc/passwd is outside the game's folders");
  EXPECT_EQ(Eval(state, "vp.url = INSIDE .. '/clip.mp4' vp:Prepare() return vp.url"), inside + "/clip.mp4");
  loop.Step(0.1f);
  // `a` is read before the url changes, so the "true" belongs to clip.mp4, prepared by the step
  // above. The missing none.mp4 raises no error here, being inside the folder; it shows only after
  // the next step, as `isPrepared` false.
  EXPECT_EQ(Eval(state, "local a = vp.isPrepared vp.url = 'file://' .. INSIDE .. '/none.mp4' vp:Prepare() "
                        "return tostring(a)"),
            "true");
  loop.Step(0.1f);
  EXPECT_EQ(Eval(state, "return tostring(vp.isPrepared)"), "false");
  std::remove((inside + "/clip.mp4").c_str());
}

}  // namespace
