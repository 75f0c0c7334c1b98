// The tween engine as the scripts see it (lua_api/tween_api.cpp).
#include "lua_api/tween_api.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/image.h"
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

TEST(TweenApi, CanvasGroupAndImageTweenThroughTheirMethodsAndTheStatics) {
  ScriptWorld w;
  engine::GameObject* other = engine::GameObject::Create("Other");
  lua::PushValue(w.L.handle(), other);
  lua_setglobal(w.L, "other");
  ASSERT_TRUE(w.Run(R"(
    local go = mover.gameObject
    group = go:AddComponent("CanvasGroup")
    image = go:AddComponent("Image")
    group.alpha = 2                       -- clamped on set
    clamped = group.alpha
    image.fillAmount = 0
    image.type = Image.Type.Filled
    fade = group:FadeTween(0, 1)
    fill = image:FillAmountTween(1, 1):SetEase(Tweening.Ease.Linear)
    same = go:GetComponent("CanvasGroup").alpha == 1 and go:GetComponent("Graphic").fillAmount == 0
    local g2 = other:AddComponent("CanvasGroup")
    local i2 = other:AddComponent("Image")
    Tweening.TweenExtensions.FadeTween(g2, 0.5, 1)
    Tweening.TweenExtensions.FillAmountTween(i2, 0.5, 1)
  )"));
  EXPECT_EQ(w.Number("clamped"), 1);
  ASSERT_TRUE(w.Run("ok = same and 1 or 0"));
  EXPECT_EQ(w.Number("ok"), 1);
  auto* group = w.go->GetComponent<engine::CanvasGroup>();
  auto* image = w.go->GetComponent<engine::Image>();
  ASSERT_TRUE(group && image);
  EXPECT_EQ(image->type(), engine::Image::Type::Filled);
  w.loop.Step(0.25f);
  w.loop.Step(0.25f);
  EXPECT_FLOAT_EQ(group->alpha(), 0.5f);
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.5f);
  EXPECT_FLOAT_EQ(other->GetComponent<engine::Image>()->fillAmount(), 0.75f);
  w.loop.Step(0.25f);
  w.loop.Step(0.25f);
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
  EXPECT_FLOAT_EQ(other->GetComponent<engine::CanvasGroup>()->alpha(), 0.5f);
  EXPECT_FLOAT_EQ(other->GetComponent<engine::Image>()->fillAmount(), 0.5f);
  ASSERT_TRUE(w.Run("done = (fade.is_active_ or fill.is_active_) and 0 or 1"));
  EXPECT_EQ(w.Number("done"), 1);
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

namespace {

TEST(TweenApi, PerFrameFieldsReadAndWriteFromScripts) {
  ScriptWorld w;
  ASSERT_TRUE(w.Run(R"(
    t = mover:MoveXTween(4, 1):SetEase(Tweening.Ease.OutQuad)
    t.loops_ = 3
    t.loop_type_ = Tweening.LoopType.Yoyo
  )"));
  w.loop.Step(0.25f);
  ASSERT_TRUE(w.Run(R"(
    summary = string.format("%g %d %d %s %s %s", t.position_, t.loops_, t.complete_loops_,
                            tostring(t.is_playing_), tostring(t.ease_type_ == Tweening.Ease.OutQuad),
                            tostring(t.loop_type_ == Tweening.LoopType.Yoyo))
    t.is_playing_ = false
  )"));
  EXPECT_EQ(w.Text("summary"), "0.25 3 0 true true true");
  w.loop.Step(0.25f);
  ASSERT_TRUE(w.Run("after = t.position_"));
  EXPECT_EQ(w.Number("after"), 0.25);
}

}  // namespace

namespace {

TEST(TweenApi, ScriptCurvesEaseATween) {
  ScriptWorld w;
  ASSERT_TRUE(w.Run(R"(
    curve = AnimationCurve.Linear(0, 0, 1, 2)
    t = mover:MoveXTween(4, 1):SetEase(curve)
    k = curve.keys
    shape = string.format("%d %g %g", curve.length, k[2].value, curve:Evaluate(0.5))
    bumpy = AnimationCurve({Keyframe(0, 0), Keyframe(1, 1)})
    bumpy:AddKey(0.5, 3)
  )"));
  EXPECT_EQ(w.Text("shape"), "2 2 1");
  w.loop.Step(0.25f);
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 2.0f);
  ASSERT_TRUE(w.Run("n = bumpy.length; ease = t.ease_type_ == Tweening.Ease.CustomEase"));
  EXPECT_EQ(w.Number("n"), 3);
}

}  // namespace
