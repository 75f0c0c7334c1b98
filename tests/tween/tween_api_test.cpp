// The tween engine as the scripts see it (lua_api/tween_api.cpp).
#include "lua_api/tween_api.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "tween/tween_manager.h"

namespace {

namespace lua = engine::lua;

struct ScriptWorld {
  engine::FrameLoop loop;
  lua::LuaState L;
  engine::GameObject* go = nullptr;

  ScriptWorld() {
    Tweening::TweenManager::ClearAll();
    lua_api::RegisterEngine(L);
    RegisterTweenApi(L);
    go = engine::GameObject::Create("Mover");
    lua::PushValue(L.handle(), go->transform());
    lua_setglobal(L, "mover");
  }
  ~ScriptWorld() { Tweening::TweenManager::ClearAll(); }

  bool Run(const char* code) { return L.DoString(code); }
  double Number(const char* global) {
    lua_getglobal(L, global);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  std::string Text(const char* global) {
    lua_getglobal(L, global);
    std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return v;
  }
};

TEST(TweenApi, ScriptTweenMovesATransformFrameByFrameAndRunsItsCallbacks) {
  ScriptWorld w;
  ASSERT_TRUE(w.Run(R"(
    events = ""
    updates = 0
    t = mover:LocalMoveTween(Vector3(8, 0, 0), 1):SetEase(Tweening.Ease.Linear)
    t:OnStart(function() events = events .. "start " end)
    t:OnComplete(function() events = events .. "complete " end)
    t:OnKill(function() events = events .. "kill" end)
    t.onUpdate = function() updates = updates + 1 end
  )"));
  std::vector<float> xs;
  for (int i = 0; i < 4; ++i) {
    w.loop.Step(0.25f);
    xs.push_back(w.go->transform()->localPosition().x);
  }
  EXPECT_EQ(xs, (std::vector<float>{2, 4, 6, 8}));
  EXPECT_EQ(w.Text("events"), "start complete kill");
  EXPECT_EQ(w.Number("updates"), 4);
  ASSERT_TRUE(w.Run("active = t.is_active_ and 1 or 0"));
  EXPECT_EQ(w.Number("active"), 0);
}

TEST(TweenApi, SettingsChainFieldsReadAndCallbacksAddAndRemove) {
  ScriptWorld w;
  ASSERT_TRUE(w.Run(R"(
    local t = Tweening.TweenExtensions.ScaleTween(mover, 2, 1):SetDelay(0.5):SetLoops(0)
    t:SetLoops(3, Tweening.LoopType.Yoyo)
    loops, kind, delay, ease = t.loops_, t.loop_type_, t.delay_time_, t.type1_
    count = 0
    local f = function() count = count + 1 end
    local g = function() count = count + 100 end
    t.onStepComplete = f
    t.onStepComplete = t.onStepComplete + g
    t.onStepComplete = t.onStepComplete - g
    t.loops_ = 1
    held = t
  )"));
  EXPECT_EQ(w.Number("loops"), 3);
  EXPECT_EQ(w.Number("kind"), 1);
  EXPECT_EQ(w.Number("delay"), 0.5);
  EXPECT_EQ(w.Text("ease"), "Vector3");
  for (int i = 0; i < 7; ++i) w.loop.Step(0.25f);
  EXPECT_EQ(w.Number("count"), 1);
  EXPECT_FLOAT_EQ(w.go->transform()->localScale().x, 2.0f);
  // The tween is dead; the script's handle still answers and ignores calls.
  ASSERT_TRUE(w.Run("held:SetDelay(3); held:Kill(); dead_delay = held.delay_time_"));
  EXPECT_EQ(w.Number("dead_delay"), 0.5);
}

TEST(TweenApi, BadArgumentsFailWithAScriptErrorAndLoseNothing) {
  ScriptWorld w;
  EXPECT_FALSE(w.Run("mover:MoveTween('far', 1)"));
  EXPECT_EQ(Tweening::TweenManager::total_active_tween(), 0);
  ASSERT_TRUE(w.Run("t = mover:MoveTween(Vector3(1, 1, 1), 1)"));
  EXPECT_FALSE(w.Run("t:SetEase('fast')"));
  EXPECT_EQ(Tweening::TweenManager::total_active_tween(), 1);
}

TEST(TweenApi, FailingScriptCallbackIsLoggedAndTheTweenGoesOn) {
  ScriptWorld w;
  ASSERT_TRUE(w.Run(R"(
    t = mover:MoveXTween(4, 1)
    t.onUpdate = function() error("boom") end
  )"));
  w.loop.Step(0.25f);
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 1.0f);
  w.loop.Step(0.25f);
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 2.0f);
}

TEST(TweenApi, ClosingTheStateClearsEveryTween) {
  engine::FrameLoop loop;
  Tweening::TweenManager::ClearAll();
  engine::GameObject* go = engine::GameObject::Create("Mover");
  Tweening::TweenPtr<Tweening::Tween> kept;
  {
    lua::LuaState L;
    lua_api::RegisterEngine(L);
    RegisterTweenApi(L);
    lua::PushValue(L.handle(), go->transform());
    lua_setglobal(L, "mover");
    ASSERT_TRUE(L.DoString(R"(
      killed = 0
      local t = mover:MoveTween(Vector3(1, 0, 0), 5)
      t:OnKill(function() killed = killed + 1 end)
    )"));
    kept = Tweening::TweenManager::active_tweens()[0];
    ASSERT_TRUE(kept);
  }
  EXPECT_FALSE(kept->is_active_);
  EXPECT_FALSE(kept->onKill);
  EXPECT_EQ(Tweening::TweenManager::total_active_tween(), 0);
  EXPECT_EQ(engine::GameObject::Find("TweenGo"), nullptr);
  loop.Step(0.25f);
  EXPECT_EQ(go->transform()->position().x, 0.0f);
}

}  // namespace
