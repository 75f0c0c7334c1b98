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

// Gives a test a Lua state with the engine and tween APIs registered and one object whose
// transform scripts reach as the global mover. A test runs a chunk with Run, steps loop to let
// time pass, then reads results back through Number and Text. These look up globals, so a chunk
// must not declare a result it wants checked as local.
struct ScriptWorld {
  engine::FrameLoop loop;
  lua::LuaState L;
  engine::GameObject* go = nullptr;

  ScriptWorld() {
    // The manager's state is static and outlives any one world. Tweens left from an earlier test
    // would otherwise be counted in totals such as total_active_tween().
    Tweening::TweenManager::ClearAll();
    lua_api::RegisterEngine(L);
    RegisterTweenApi(L);
    go = engine::GameObject::Create("Mover");
    lua::PushValue(L.handle(), go->transform());
    lua_setglobal(L, "mover");
  }
  // The destructor body runs before the members are destroyed, so the tweens and the script
  // handlers they hold are cleared while L is still open.
  ~ScriptWorld() { Tweening::TweenManager::ClearAll(); }

  bool Run(const char* code) { return L.DoString(code); }
  // lua_tonumber gives 0 for nil and for booleans, so an unset global reads as 0 and a script must
  // turn a boolean into 1 or 0 before it is read here.
  double Number(const char* global) {
    lua_getglobal(L, global);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  std::string Text(const char* global) {
    lua_getglobal(L, global);
    // lua_isstring also accepts numbers, which come back as text; anything else gives an empty
    // string. The copy is made before the pop because Lua's pointer is good only while the value
    // stays on the stack.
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
    // Each step is a quarter of a one-second linear move from 0 to 8, so x grows by 2. The fourth
    // step reaches the end, and completes and kills the tween within that same step, after its
    // update handler has been counted.
    w.loop.Step(0.25f);
    xs.push_back(w.go->transform()->localPosition().x);
  }
  EXPECT_EQ(xs, (std::vector<float>{2, 4, 6, 8}));
  EXPECT_EQ(w.Text("events"), "start complete kill");
  EXPECT_EQ(w.Number("updates"), 4);
  // The script still holds t after the kill, and reading a field of a dead tween must work.
  ASSERT_TRUE(w.Run("active = t.is_active_ and 1 or 0"));
  EXPECT_EQ(w.Number("active"), 0);
}

TEST(TweenApi, CanvasGroupAndImageTweenThroughTheirMethodsAndTheStatics) {
  ScriptWorld w;
  engine::GameObject* other = engine::GameObject::Create("Other");
  lua::PushValue(w.L.handle(), other);
  lua_setglobal(w.L, "other");
  // The value of same is taken before any frame has run, so alpha is still 1 (clamped from 2) and
  // fillAmount 0: creating a tween writes nothing yet. Asking for "Graphic" finds the component
  // that was added as "Image".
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
  // Two steps reach the halfway point. The fade from 1 to 0 and the fill from 0 to 1 both stand at
  // 0.5, while the other image, going from 1 to 0.5, stands at 0.75. The tweens given no ease
  // therefore run linearly.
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
  // The second SetLoops replaces the count and type of the first. Adding g and then subtracting
  // the same function value must leave f alone on the callback, and setting loops_ back to 1 makes
  // the tween end after a single forward run.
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
  // The global ease holds type1_, the type of the tweened value: ScaleTween takes the single
  // number 2 but still tweens a Vector3.
  EXPECT_EQ(w.Text("ease"), "Vector3");
  // The delay of 0.5 s and one loop of 1 s take six steps, and the seventh goes past the end. Had
  // g stayed registered, count would be 101.
  for (int i = 0; i < 7; ++i) w.loop.Step(0.25f);
  EXPECT_EQ(w.Number("count"), 1);
  EXPECT_FLOAT_EQ(w.go->transform()->localScale().x, 2.0f);
  // The tween is dead; the script's handle still answers and ignores calls.
  ASSERT_TRUE(w.Run("held:SetDelay(3); held:Kill(); dead_delay = held.delay_time_"));
  // The delay is still the one set while the tween was alive, so SetDelay(3) on the dead tween
  // changed nothing.
  EXPECT_EQ(w.Number("dead_delay"), 0.5);
}

TEST(TweenApi, BadArgumentsFailWithAScriptErrorAndLoseNothing) {
  ScriptWorld w;
  // A string where a Vector3 is expected must raise the error without leaving a half-made tween in
  // the manager, hence the count of 0.
  EXPECT_FALSE(w.Run("mover:MoveTween('far', 1)"));
  EXPECT_EQ(Tweening::TweenManager::total_active_tween(), 0);
  ASSERT_TRUE(w.Run("t = mover:MoveTween(Vector3(1, 1, 1), 1)"));
  // Here the tween already exists, so a refused setting must leave it registered and the count at
  // 1.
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
  // The handler fails on this very step, yet the value is written: 4 × 0.25 = 1. The next step
  // reaching 2 shows that the error did not kill the tween.
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 1.0f);
  w.loop.Step(0.25f);
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 2.0f);
}

// Builds its own state instead of using ScriptWorld, so that the Lua state closes at the end of
// the inner block while the loop, the object and the kept tween live on to be examined.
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
    // ClearAll ran first and the script made one tween, so slot 0 is that tween. Holding it in
    // kept lets its fields be read after the manager has dropped it.
    kept = Tweening::TweenManager::active_tweens()[0];
    ASSERT_TRUE(kept);
  }
  EXPECT_FALSE(kept->is_active_);
  // The handler is a function of the closed Lua state, so the tween must no longer hold it.
  EXPECT_FALSE(kept->onKill);
  EXPECT_EQ(Tweening::TweenManager::total_active_tween(), 0);
  EXPECT_EQ(engine::GameObject::Find("TweenGo"), nullptr);
  // A frame after the state has closed must run without the driver object and leave the transform
  // where it was.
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
  // The position is progress before easing: 0.25 after one step, whereas OutQuad would give 0.4375
  // there. Clearing is_playing_ pauses the tween, so the next step leaves the position at 0.25.
  EXPECT_EQ(w.Text("summary"), "0.25 3 0 true true true");
  w.loop.Step(0.25f);
  ASSERT_TRUE(w.Run("after = t.position_"));
  EXPECT_EQ(w.Number("after"), 0.25);
}

}  // namespace

namespace {

TEST(TweenApi, ScriptCurvesEaseATween) {
  ScriptWorld w;
  // The curve rises from 0 to 2 over one second, so it evaluates to 1 at 0.5. Its keys form a Lua
  // table counted from 1, which makes k[2] the last key.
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
  // At a quarter of the time the curve gives 0.5, and 0.5 × 4 = 2, twice what a linear ease would
  // reach.
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 2.0f);
  ASSERT_TRUE(w.Run("n = bumpy.length; ease = t.ease_type_ == Tweening.Ease.CustomEase"));
  EXPECT_EQ(w.Number("n"), 3);
}

}  // namespace

namespace {

// The manager's own fields of a tween: its slot, its registration, the update type its counters follow and
// the sequence it belongs to. Writing any of them would break the manager's arrays or counts.
TEST(TweenApi, ManagerFieldsAreReadOnlyForScripts) {
  ScriptWorld w;
  ASSERT_TRUE(w.Run(R"(
    a = mover:MoveXTween(4, 1)
    b = mover:ScaleTween(2, 1)
    id_a, id_b = a.active_id_, b.active_id_
  )"));
  // Both an out-of-range slot and a plausible one are tried: the write must be refused whatever
  // the value is.
  const char* writes[] = {
      "a.active_id_ = -100000", "a.active_id_ = 5", "a.update_type_ = 2", "a.is_active_ = false",
      "a.sequence_parent_ = nil",
  };
  for (const char* code : writes) {
    SCOPED_TRACE(code);
    // Run reports only success or failure, so pcall catches the error inside the script and keeps
    // its message in err. This tells a read-only refusal from some other error.
    const std::string wrapped = std::string("ok, err = pcall(function() ") + code + " end)";
    ASSERT_TRUE(w.Run(wrapped.c_str()));
    // In a Lua pattern a bare hyphen is a repetition mark, so it is escaped with % to match
    // "read-only" literally.
    ASSERT_TRUE(w.Run("failed = (not ok and err:find('is read%-only') ~= nil) and 1 or 0"));
    EXPECT_EQ(w.Number("failed"), 1) << w.Text("err");
  }
  ASSERT_TRUE(w.Run("same = (a.active_id_ == id_a and b.active_id_ == id_b and a.is_active_) and 1 or 0"));
  EXPECT_EQ(w.Number("same"), 1);
  // The count by update type still holds both tweens, so the refused write to update_type_ did not
  // shift it.
  EXPECT_EQ(Tweening::TweenManager::normal_tween_count(), 2);
  // Both still run, and a kill after the refused writes removes exactly its own slot.
  w.loop.Step(0.25f);
  w.loop.Step(0.25f);
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 2.0f);
  EXPECT_FLOAT_EQ(w.go->transform()->localScale().x, 1.5f);
  ASSERT_TRUE(w.Run("a:Kill()"));
  EXPECT_EQ(Tweening::TweenManager::total_active_tween(), 1);
  EXPECT_EQ(Tweening::TweenManager::normal_tween_count(), 1);
  w.loop.Step(0.25f);
  // The killed move stays at 2 while the scale goes on from 1.5 to 1.75, so the kill took the
  // right slot.
  EXPECT_FLOAT_EQ(w.go->transform()->position().x, 2.0f);
  EXPECT_FLOAT_EQ(w.go->transform()->localScale().x, 1.75f);
}

// Ease and loop type are 32-bit: a value the enumeration does not name is kept as written, an ease outside
// 1..31 runs as Linear and any loop type but Yoyo restarts, on the short float path (a plain fade) and on
// the full update (the same fade with an onUpdate handler) alike.
TEST(TweenApi, EaseAndLoopTypeOutsideTheirMembersAreLinearAndRestart) {
  struct Case {
    const char* setup;
    const char* read_back;
    float alpha_at[4];  // after 0.25, 0.5, 0.75 and 1.0 s of a 0.5 s fade from 1 to 0, two loops
  };
  // Every step is half a loop, so alpha goes 0.5, 0 in the first loop. A restart repeats that,
  // while Yoyo runs back through 0.5 to 1, which makes the last value the one that tells them
  // apart.
  const Case cases[] = {
      {"t:SetEase(257)", "257", {0.5f, 0.0f, 0.5f, 0.0f}},  // not InSine (257 mod 256)
      {"t.ease_type_ = -1", "-1", {0.5f, 0.0f, 0.5f, 0.0f}},
      {"t.loop_type_ = 3", "3", {0.5f, 0.0f, 0.5f, 0.0f}},  // restart, not yoyo
      {"t.loop_type_ = 257", "257", {0.5f, 0.0f, 0.5f, 0.0f}},
      {"t.loop_type_ = Tweening.LoopType.Yoyo", "1", {0.5f, 0.0f, 0.5f, 1.0f}},
  };
  for (const Case& c : cases) {
    for (bool full_update : {false, true}) {
      SCOPED_TRACE(std::string(c.setup) + (full_update ? " (full update)" : " (short path)"));
      ScriptWorld w;
      // The read-back yields ease_type_ unless it is 0 and loop_type_ otherwise, so it relies on
      // the loop type cases leaving the ease at 0. The comparison is spelled out because 0 counts
      // as true in Lua.
      const std::string code = std::string(R"(
        group = mover.gameObject:AddComponent("CanvasGroup")
        t = group:FadeTween(0, 0.5):SetLoops(2)
      )") + c.setup + (full_update ? "\nt.onUpdate = function() end" : "") +
                               "\nback = tostring(t.ease_type_ ~= 0 and t.ease_type_ or t.loop_type_)";
      ASSERT_TRUE(w.Run(code.c_str()));
      EXPECT_EQ(w.Text("back"), c.read_back);
      auto* group = w.go->GetComponent<engine::CanvasGroup>();
      for (float expected : c.alpha_at) {
        w.loop.Step(0.25f);
        EXPECT_NEAR(group->alpha(), expected, 1e-6f);
      }
    }
  }
}

// A custom ease is not asked for a tween of no length: the end value is written, as for the other eases.
TEST(TweenApi, CustomEaseIsNotCalledForAZeroDuration) {
  ScriptWorld w;
  // Dividing by the duration of t would be a division by zero. The tween u has a length but waits
  // out a delay of one second, so it does not ask for its ease during the single 0.25 step either.
  ASSERT_TRUE(w.Run(R"(
    calls = 0
    group = mover.gameObject:AddComponent("CanvasGroup")
    t = group:FadeTween(0.25, 0)
    t.custom_ease_ = function(time, duration) calls = calls + 1; return time / duration end
    t:SetEase(Tweening.Ease.CustomEase)
    u = group:FadeTween(0.25, 1)
    u.custom_ease_ = function(time, duration) calls = calls + 1; return 0 end
    u:SetEase(Tweening.Ease.CustomEase):SetDelay(1)
  )"));
  w.loop.Step(0.25f);
  EXPECT_EQ(w.Number("calls"), 0);
  EXPECT_FLOAT_EQ(w.go->GetComponent<engine::CanvasGroup>()->alpha(), 0.25f);
  ASSERT_TRUE(w.Run("done = t.is_active_ and 0 or 1"));
  EXPECT_EQ(w.Number("done"), 1);
}

}  // namespace
