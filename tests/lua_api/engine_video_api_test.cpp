// The video player as the scripts drive it: properties, its own notifications and the queue's 40 to 42.
#include <gtest/gtest.h>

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

TEST(VideoPlayerScript, PlaysLoopsAndReportsThroughItsEventsAndTheQueue) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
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
  EXPECT_EQ(Eval(state, R"(
    vp.url = "/no/such/file.mp4"
    vp:Play()
    return tostring(vp.isPlaying))"),
            "true");
  loop.Step(0.1f);
  EXPECT_EQ(Eval(state, R"(
    local out = {}
    for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
      out[#out + 1] = e.event_type .. (e.event_tag == go:GetInstanceID() and "" or "?") .. (e[1] and (" " .. e[1]) or "")
    end
    return table.concat(seen, ", ") .. " | " .. table.concat(out, ", ") .. " | " .. tostring(vp.isPlaying))"),
            "loop true, error VideoPlayer cannot play url \"/no/such/file.mp4\": file not found | 40, 41, "
            "42 VideoPlayer cannot play url \"/no/such/file.mp4\": file not found | false");
}

}  // namespace
