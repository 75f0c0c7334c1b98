// The dither fade on objects with real renderers and materials: the levels it steps through, the long
// frame, the turn of direction, the zero-time cases, and renderers that go away mid-fade.
#include "units/game_dither_fade_control.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "lua_api/lua_api.h"
#include "lua_api/units_api.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using engine::GameObject;
using engine::Material;
using engine::MeshRenderer;

// Starts fades through the static calls of GameDitherFadeControl, advances the frame loop by
// chosen times and reads the result back from the renderers' materials. A call puts a component on
// the object; the component moves a level on each stretch of time / 15 and writes level / 16 to
// the materials. A fade-out runs from 15 down past 0, a fade-in from 0 up to 16, and at the end
// the component removes itself and the shared materials return. Each test builds its own
// FadeWorld, so no fade carries over into the next.
constexpr const char* kKeyword = "GAME_DITHER_FADE";
constexpr const char* kValue = "_GameDitherValue";

// An object with a renderer of its own and one on a child, each with its own shared material.
struct FadeWorld {
  // Declared first, so it is constructed before the objects are created and destroyed after the
  // other members.
  engine::FrameLoop loop;
  GameObject* go = nullptr;
  MeshRenderer* body = nullptr;
  MeshRenderer* hat = nullptr;
  std::shared_ptr<Material> body_mat = std::make_shared<Material>();
  std::shared_ptr<Material> hat_mat = std::make_shared<Material>();

  FadeWorld() {
    registration::RegisterAllTypes();
    go = GameObject::Create("Tree");
    body = go->AddComponent<MeshRenderer>();
    body->SetSharedMaterial(body_mat);
    GameObject* child = GameObject::Create("Hat", go->transform());
    hat = child->AddComponent<MeshRenderer>();
    hat->SetSharedMaterial(hat_mat);
  }
  // Looked up afresh on each call, because the component removes itself when the fade ends and a
  // kept pointer would dangle. Null therefore means that no fade is running.
  GameDitherFadeControl* control() const { return go->GetComponent<GameDitherFadeControl>(); }
  // The dither value on the renderer's first material (its own copy while a fade runs).
  static float Value(MeshRenderer* r) { return r->sharedMaterial()->GetFloat(kValue); }
  static bool Keyword(MeshRenderer* r) { return r->sharedMaterial()->IsKeywordEnabled(kKeyword); }
};

TEST(GameDitherFadeControl, FadeOutStepsEveryTwentiethOfASecondDownToZeroThenDeactivatesAndRestores) {
  FadeWorld w;
  GameDitherFadeControl::SetGoFadeOut(w.go, 0.75f, true, false);
  // An ASSERT, since the checks below make sense only on a running fade.
  ASSERT_TRUE(GameDitherFadeControl::IsGoFadeOut(w.go));
  EXPECT_NE(w.body->sharedMaterial(), w.body_mat) << "the dither goes to the renderer's own copy";
  EXPECT_TRUE(w.body->OwnsMaterial(w.body->sharedMaterial().get()));
  EXPECT_TRUE(FadeWorld::Keyword(w.body));
  EXPECT_FALSE(w.body_mat->IsKeywordEnabled(kKeyword)) << "the shared material is never touched";
  // A fade-out starts at level 15, not 16, so the first value is 15 / 16 = 0.9375, and it is
  // written by the call itself, before any frame has run.
  EXPECT_FLOAT_EQ(FadeWorld::Value(w.body), 0.9375f);
  EXPECT_FLOAT_EQ(FadeWorld::Value(w.hat), 0.9375f);
  // 0.75 / 15 = 0.05 s a level: level 15 - k after k frames, the value that level / 16.
  for (int k = 1; k <= 15; ++k) {
    // Each frame lasts exactly one level. After frame 15 the level is 0 and the value 0, yet the
    // object is still active; it takes one more frame to end the fade.
    w.loop.Step(0.05f);
    ASSERT_TRUE(w.go->activeSelf()) << "frame " << k;
    EXPECT_FLOAT_EQ(FadeWorld::Value(w.body), (15 - k) / 16.0f) << "frame " << k;
    EXPECT_FLOAT_EQ(FadeWorld::Value(w.hat), (15 - k) / 16.0f) << "frame " << k;
  }
  w.loop.Step(0.05f);  // level -1
  EXPECT_FALSE(w.go->activeSelf());
  // Comparing the pointers shows that the original material itself is back, not a copy with the
  // keyword switched off.
  EXPECT_EQ(w.body->sharedMaterial(), w.body_mat);
  EXPECT_EQ(w.hat->sharedMaterial(), w.hat_mat);
  EXPECT_TRUE(w.body->enabled()) << "deactivating leaves the renderers on";
  EXPECT_EQ(w.control(), nullptr) << "the component removed itself";
  EXPECT_FALSE(GameDitherFadeControl::IsGoFadeOut(w.go));
}

TEST(GameDitherFadeControl, ALongFrameMovesSeveralLevelsAndDropsTheRest) {
  FadeWorld w;
  GameDitherFadeControl::SetGoFadeOut(w.go, 0.75f, true, false);
  // Two levels use 0.10 s of the 0.12 s: 15 - 2 = 13. The remaining 0.02 s does not count towards
  // the next level.
  w.loop.Step(0.12f);  // floor(0.12 / 0.05) = 2 levels
  EXPECT_EQ(w.control()->ditherLevel(), 13);
  EXPECT_FLOAT_EQ(FadeWorld::Value(w.body), 13 / 16.0f);
  w.loop.Step(0.035f);  // with the 0.02 s kept this would make a level; it was dropped
  EXPECT_EQ(w.control()->ditherLevel(), 13);
  // Time that has not yet made a level does add up across frames: 0.035 + 0.035 = 0.07 s, which is
  // one level of 0.05 s, so 13 becomes 12.
  w.loop.Step(0.035f);
  EXPECT_EQ(w.control()->ditherLevel(), 12);
}

TEST(GameDitherFadeControl, AFadeInDuringAFadeOutClimbsFromTheRunningLevel) {
  FadeWorld w;
  GameDitherFadeControl::SetGoFadeOut(w.go, 0.75f, true, false);
  // Six levels down from 15 leaves 9, a level that neither direction starts from, so a restart
  // would show at once.
  for (int k = 0; k < 6; ++k) w.loop.Step(0.05f);
  ASSERT_EQ(w.control()->ditherLevel(), 9);
  GameDitherFadeControl::SetGoFadeIn(w.go, 0.75f);
  EXPECT_TRUE(GameDitherFadeControl::IsGoFadeIn(w.go));
  EXPECT_FALSE(GameDitherFadeControl::IsGoFadeOut(w.go));
  // The turn keeps the level and its value; starting again at 0 would make a half-visible object
  // vanish for a moment.
  EXPECT_EQ(w.control()->ditherLevel(), 9);
  EXPECT_FLOAT_EQ(FadeWorld::Value(w.body), 9 / 16.0f);
  w.loop.Step(0.05f);
  EXPECT_EQ(w.control()->ditherLevel(), 10);
  // From 10, six frames reach 16, one past the highest level drawn. That ends a fade-in as -1 ends
  // a fade-out, but leaves the object active.
  for (int k = 0; k < 6; ++k) w.loop.Step(0.05f);  // 16: the end
  EXPECT_EQ(w.control(), nullptr);
  EXPECT_TRUE(w.go->activeSelf());
  EXPECT_EQ(w.body->sharedMaterial(), w.body_mat);
}

TEST(GameDitherFadeControl, ARepeatedFadeInKeepsTheFirstSpeed) {
  FadeWorld w;
  GameDitherFadeControl::SetGoFadeIn(w.go, 1.5f);  // 0.1 s a level
  // Had this call taken effect, a level would last 0.15 / 15 = 0.01 s and the next frame of 0.05 s
  // would move five levels. With the first speed it is only half a level.
  GameDitherFadeControl::SetGoFadeIn(w.go, 0.15f);
  EXPECT_FLOAT_EQ(FadeWorld::Value(w.body), 0);
  w.loop.Step(0.05f);
  EXPECT_EQ(w.control()->ditherLevel(), 0);
  // The second half of the 0.1 s level: 0.05 + 0.05 moves the level from 0 to 1.
  w.loop.Step(0.05f);
  EXPECT_EQ(w.control()->ditherLevel(), 1);
}

TEST(GameDitherFadeControl, AFadeInOfAnInactiveObjectDithersItsRenderers) {
  FadeWorld w;
  // Switched off before the fade starts, so the call has to activate the object as well as start
  // the dither.
  w.go->SetActive(false);
  GameDitherFadeControl::SetGoFadeIn(w.go, 0.75f);
  EXPECT_TRUE(w.go->activeSelf());
  ASSERT_TRUE(GameDitherFadeControl::IsGoFadeIn(w.go));
  EXPECT_TRUE(FadeWorld::Keyword(w.body)) << "collected after the activation, so it does not pop in";
  EXPECT_FLOAT_EQ(FadeWorld::Value(w.hat), 0);
}

// One zero-time call and what it leaves.
struct ZeroTimeCase {
  const char* name;
  bool running_fade_out;  // a 0.75 s fade-out (deactivating) runs first, 3 frames in
  bool fade_in;           // else a fade-out with the two flags
  bool deactivate, destroy;
  bool active, destroyed, renderers_on;
};

TEST(GameDitherFadeControl, ZeroTimeCallsEndAtOnce) {
  // A time of 0 gives no level length to divide by, so these calls have to finish within the call.
  // The rows cover both directions, with and without a running fade, and the flag combinations of
  // a fade-out.
  const ZeroTimeCase cases[] = {
      {"fade-in without a component only activates", false, true, false, false, true, false, true},
      {"fade-in during a fade-out ends it shown", true, true, false, false, true, false, true},
      {"fade-out destroying", false, false, false, true, true, true, true},
      {"fade-out deactivating", false, false, true, false, false, false, true},
      {"fade-out without flags switches the renderers off", false, false, false, false, true, false, false},
      {"fade-out without flags on a fading object too", true, false, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row, because the calls leave objects deactivated, destroyed or with
    // their renderers off.
    FadeWorld w;
    // Every row with this flag starts a fade-in and runs one frame. If the zero-time call is
    // itself a fade-in, a fade-out is started on top and runs a frame too, so the call under test
    // always meets a fade going the other way.
    if (c.running_fade_out) {
      GameDitherFadeControl::SetGoFadeIn(w.go, 0.75f);  // a fade-in running, so the fade-out below is a turn
      w.loop.Step(0.05f);
      if (!c.fade_in) {
        // the zero-time fade-out turns the running fade-in
      } else {
        GameDitherFadeControl::SetGoFadeOut(w.go, 0.75f, true, false);
        w.loop.Step(0.05f);
      }
    } else if (c.fade_in) {
      // Starts inactive so that the expected active state can only come from the call.
      w.go->SetActive(false);
    }
    // Taken before the call, because w.go is a raw pointer that says nothing about destruction,
    // while the Ref yields null once the object is gone.
    const engine::Ref<GameObject> ref(w.go);
    if (c.fade_in) GameDitherFadeControl::SetGoFadeIn(w.go, 0);
    else GameDitherFadeControl::SetGoFadeOut(w.go, 0, c.deactivate, c.destroy);
    w.loop.Step(0.05f);  // deferred destruction happens at the frame's end
    EXPECT_EQ(ref.Get() == nullptr, c.destroyed);
    // After destruction w.go, w.body and w.hat dangle, so the checks below must not run for that
    // row.
    if (c.destroyed) continue;
    EXPECT_EQ(w.go->activeSelf(), c.active);
    EXPECT_EQ(w.body->enabled(), c.renderers_on);
    // The renderer on the child must follow the object's own one, as the switch covers the whole
    // tree.
    EXPECT_EQ(w.hat->enabled(), c.renderers_on);
    EXPECT_EQ(w.control(), nullptr);
    EXPECT_EQ(w.body->sharedMaterial(), w.body_mat) << "materials restored";
    EXPECT_FALSE(w.body->sharedMaterial()->IsKeywordEnabled(kKeyword));
  }
}

TEST(GameDitherFadeControl, ARendererDestroyedMidFadeIsSkippedByTheStepsAndTheRestore) {
  FadeWorld w;
  GameDitherFadeControl::SetGoFadeOut(w.go, 0.3f, true, false);  // 0.02 s a level
  // 0.025 s is a little more than one level of 0.02 s, so each frame moves one level and the extra
  // 0.005 s is dropped.
  w.loop.Step(0.025f);
  // The fade started with this renderer in its tree, so both the later steps and the restore at
  // the end meet one that no longer exists.
  engine::Object::DestroyImmediate(w.hat->gameObject());
  w.loop.Step(0.025f);  // the next frame frees the buried object
  // Two frames have brought the level to 13, so -1 is 14 frames away. The limit of 20 keeps a fade
  // that never ends from hanging the test.
  for (int k = 0; k < 20 && w.go->activeSelf(); ++k) w.loop.Step(0.025f);
  EXPECT_FALSE(w.go->activeSelf());
  EXPECT_EQ(w.body->sharedMaterial(), w.body_mat);
}

TEST(GameDitherFadeControl, TimesThatAreNoNumberEndAtOnceAndTinyOnesInOneFrame) {
  FadeWorld w;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Every ordered comparison with NaN is false, so a check that merely asks whether the time is
  // zero or less would let it through to the division.
  GameDitherFadeControl::SetGoFadeOut(w.go, nan, true, false);
  EXPECT_FALSE(w.go->activeSelf());
  GameDitherFadeControl::SetGoFadeIn(w.go, nan);
  EXPECT_TRUE(w.go->activeSelf());
  GameDitherFadeControl::SetGoFadeOut(w.go, 1e-30f, true, false);
  ASSERT_TRUE(GameDitherFadeControl::IsGoFadeOut(w.go));
  // A level lasts about 6.7e-32 s, so the quotient is near 7.5e29. That is far beyond int, where a
  // plain float-to-int cast is undefined in C++, yet this frame must end the fade.
  w.loop.Step(0.05f);  // some 1e29 levels' worth of time
  EXPECT_FALSE(w.go->activeSelf());
  EXPECT_EQ(w.body->sharedMaterial(), w.body_mat);
}

TEST(GameDitherFadeControl, NoComponentMeansNoFadeEitherWay) {
  FadeWorld w;
  EXPECT_FALSE(GameDitherFadeControl::IsGoFadeIn(w.go));
  EXPECT_FALSE(GameDitherFadeControl::IsGoFadeOut(w.go));
  // A null object is answered with false rather than dereferenced.
  EXPECT_FALSE(GameDitherFadeControl::IsGoFadeOut(nullptr));
  GameDitherFadeControl::SetGoFadeIn(nullptr, 1);  // ignored
}

TEST(GameDitherFadeControl, ScriptsFadeThroughTheStaticEntryPoints) {
  FadeWorld w;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterUnitsApi(state);
  engine::lua::PushValue(state, w.go);
  // Pops the pushed object off the Lua stack and makes it the global that the script below calls
  // tree.
  lua_setglobal(state, "tree");
  EXPECT_EQ(lua_test::Eval(state, R"(
    GameDitherFadeControl.SetGoFadeOut(tree, 0.75, true, false)
    return tostring(GameDitherFadeControl.IsGoFadeOut(tree)) .. " " .. tostring(GameDitherFadeControl.IsGoFadeIn(tree))
        .. " " .. GameDitherFadeControl.kDitherLevelCount)"),
            "true false 15");
  EXPECT_FLOAT_EQ(FadeWorld::Value(w.body), 0.9375f);
  // Sixteen frames: fifteen take the level from 15 to 0, the last takes it to -1 and deactivates
  // the object.
  for (int k = 0; k < 16; ++k) w.loop.Step(0.05f);
  EXPECT_FALSE(w.go->activeSelf());
  EXPECT_EQ(lua_test::Eval(state, "return tostring(GameDitherFadeControl.IsGoFadeOut(tree))"), "false");
}

}  // namespace
