// The ordinary frame of a float tween takes a short path through the update pass; these tests hold it to the
// same results as the full position update, and to the same kills.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "tests/tween/tween_world.h"
#include "tween/tween_extensions.h"

namespace Tweening {
namespace {

using testing::TweenWorld;
using S = TweenSettingExtensions;

struct Config {
  Ease ease;
  int32_t loops;
  LoopType loop_type;
  bool snapping;
  bool relative;
  float start_position = 0.0f;  // as a script may write it
  float step = 0.07f;
  bool step_callback = false;
};

TEST(TweenFastPath, GivesTheSameValuesPositionsAndEndsAsTheFullUpdate) {
  const Config configs[] = {
      {Ease::Linear, 1, LoopType::Restart, false, false},  {Ease::OutQuad, 3, LoopType::Restart, false, false},
      {Ease::InOutBack, 2, LoopType::Yoyo, false, true},   {Ease::OutElastic, -1, LoopType::Yoyo, false, false},
      {Ease::InBounce, 4, LoopType::Yoyo, true, false},    {Ease::InOutSine, -1, LoopType::Restart, true, true},
      {static_cast<Ease>(200), 2, LoopType::Restart, false, false},  // not an ease: Linear
      {static_cast<Ease>(257), 3, LoopType::Restart, false, false},  // 32-bit: not InSine
      {Ease::OutQuad, 4, static_cast<LoopType>(3), false, false},    // not a loop type: restart
      {Ease::OutQuad, 4, static_cast<LoopType>(-1), false, false, 0.0f, 0.25f},
      {Ease::OutQuad, 2, LoopType::Restart, false, false, -1.0f},
      // Steps that end loops exactly, or pass more than one loop in a frame; a step callback to fire.
      {Ease::OutQuad, 6, LoopType::Yoyo, false, false, 0.0f, 0.25f},
      {Ease::InOutQuad, -1, LoopType::Yoyo, false, false, 0.0f, 0.125f},
      {Ease::Linear, 9, LoopType::Restart, false, false, 0.0f, 1.3f},
      {Ease::OutQuad, -1, LoopType::Yoyo, false, false, 0.0f, 0.07f, true},
  };
  for (const Config& c : configs) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    TweenWorld w;
    float fast = 10, full = 10;
    auto make = [&](float* v) {
      auto t = w.Float(v, 100, 0.5f);
      S::SetEase(S::SetLoops(t.get(), c.loops, c.loop_type), c.ease);
      S::SetRelative(t.get(), c.relative);
      t->plug_options_.snapping = c.snapping;
      t->ease_period_ = c.ease == Ease::OutElastic ? 0.2f : 0.0f;
      return t;
    };
    auto a = make(&fast);
    auto b = make(&full);
    b->onUpdate = [] {};  // an onUpdate handler always takes the full update
    int steps_a = 0, steps_b = 0;
    if (c.step_callback) {
      a->onStepComplete = [&steps_a] { ++steps_a; };
      b->onStepComplete = [&steps_b] { ++steps_b; };
    }
    for (int pass = 0; pass < 3; ++pass) TweenWorld::Pass(c.step);  // start-up, then steady frames
    ASSERT_EQ(fast, full);
    if (c.start_position != 0.0f) a->position_ = b->position_ = c.start_position;
    for (int pass = 0; pass < 40; ++pass) {
      TweenWorld::Pass(c.step);
      ASSERT_EQ(fast, full) << "pass " << pass;
      ASSERT_EQ(a->position_, b->position_) << "pass " << pass;
      ASSERT_EQ(a->complete_loops_, b->complete_loops_) << "pass " << pass;
      ASSERT_EQ(a->is_active_, b->is_active_) << "pass " << pass;
      ASSERT_EQ(steps_a, steps_b) << "pass " << pass;
    }
  }
}

TEST(TweenFastPath, NoticesATargetThatIsDestroyedOrReplacedMidRun) {
  struct Case {
    const char* name;
    void (*change)(Tween& t, engine::GameObject* target, engine::GameObject* other);
    bool killed;
  };
  const Case cases[] = {
      {"target destroyed", [](Tween&, engine::GameObject* g, engine::GameObject*) { engine::Object::DestroyImmediate(g); },
       true},
      {"target cleared", [](Tween& t, engine::GameObject*, engine::GameObject*) { t.target_ = nullptr; }, true},
      {"target replaced", [](Tween& t, engine::GameObject*, engine::GameObject* o) { t.target_ = o; }, false},
      {"other object destroyed",
       [](Tween&, engine::GameObject*, engine::GameObject* o) { engine::Object::DestroyImmediate(o); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int writes = 0, kills = 0;  // before the world: its end kills the tween
    TweenWorld w;
    engine::GameObject* other = engine::GameObject::Create("Other");
    auto t = TweenManager::To([] { return 0.0f; }, [&writes](float) { ++writes; }, 1, 1);
    t->target_ = w.go;
    t->onKill = [&kills] { ++kills; };
    TweenWorld::Pass(0.1f);
    TweenWorld::Pass(0.1f);  // a steady frame
    ASSERT_EQ(writes, 2);
    c.change(*t, w.go, other);
    TweenWorld::Pass(0.1f);
    EXPECT_EQ(kills, c.killed ? 1 : 0);
    EXPECT_EQ(writes, c.killed ? 2 : 3);
    EXPECT_EQ(t->is_active_, !c.killed);
  }
}

TEST(TweenFastPath, SetterExceptionKillsOnlyThatTween) {
  TweenWorld w;
  std::vector<std::string> errors;
  auto token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) errors.push_back(text);
      });
  bool fail = false;
  auto bad = TweenManager::To(
      [] { return 0.0f; },
      [&fail](float) {
        if (fail) throw std::runtime_error("setter failed");
      },
      1, 1);
  bad->target_ = w.go;
  float v = 0;
  auto good = w.Float(&v, 1, 1);
  TweenWorld::Pass(0.25f);
  fail = true;
  TweenWorld::Pass(0.25f);
  EXPECT_FALSE(bad->is_active_);
  EXPECT_TRUE(good->is_active_);
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_EQ(TweenManager::total_active_tween(), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "TweenManager.UpdateTweens: setter failed");
  engine::Application::logMessageReceived().Remove(token);
}

TEST(TweenFastPath, TweenKilledByAnEarlierSetterIsNotWrittenInThatPass) {
  int kills = 0;
  TweenPtr<FloatTweener> later;
  bool kill_later = false;
  TweenWorld w;
  auto first = TweenManager::To(
      [] { return 0.0f; },
      [&](float) {
        if (kill_later) S::Kill(later.get());
      },
      1, 1);
  first->target_ = w.go;
  float v = 0;
  later = w.Float(&v, 1, 1);
  later->onKill = [&kills] { ++kills; };
  TweenWorld::Pass(0.25f);
  kill_later = true;
  TweenWorld::Pass(0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(TweenManager::total_active_tween(), 1);
}

// The pass reads the destroy epoch again after every write: a target that an earlier setter destroyed is caught
// in the same pass, for a float on the shortest frame as for a vector on the plain one.
TEST(TweenFastPath, TargetDestroyedByAnEarlierSetterIsNotWrittenInThatPass) {
  int float_kills = 0, vector_kills = 0;  // before the world: its end kills the tweens
  TweenWorld w;
  engine::GameObject* doomed_float = engine::GameObject::Create("DoomedFloat");
  engine::GameObject* doomed_vector = engine::GameObject::Create("DoomedVector");
  bool destroy = false;
  auto first = TweenManager::To(
      [] { return 0.0f; },
      [&](float) {
        if (!destroy) return;
        destroy = false;
        engine::Object::DestroyImmediate(doomed_float);
        engine::Object::DestroyImmediate(doomed_vector);
      },
      1, 1);
  first->target_ = w.go;
  float f = 0;
  engine::Vector3 v;
  auto later_float = TweenManager::To([&f] { return f; }, [&f](float x) { f = x; }, 1, 1);
  later_float->target_ = doomed_float;
  later_float->onKill = [&float_kills] { ++float_kills; };
  auto later_vector =
      TweenManager::To([&v] { return v; }, [&v](engine::Vector3 x) { v = x; }, engine::Vector3(1, 1, 1), 1);
  later_vector->target_ = doomed_vector;
  later_vector->onKill = [&vector_kills] { ++vector_kills; };
  TweenWorld::Pass(0.25f);
  TweenWorld::Pass(0.25f);  // steady frames from here on
  ASSERT_FLOAT_EQ(f, 0.5f);
  ASSERT_FLOAT_EQ(v.x, 0.5f);
  destroy = true;
  TweenWorld::Pass(0.25f);
  EXPECT_FLOAT_EQ(f, 0.5f);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_EQ(float_kills, 1);
  EXPECT_EQ(vector_kills, 1);
  EXPECT_TRUE(first->is_active_);
  EXPECT_EQ(TweenManager::total_active_tween(), 1);
}

// The shortcuts (floats, vectors and rotations) write through their direct writers on the short path: each
// gives what the same shortcut gives through the full update (a twin with an onUpdate handler), frame by frame,
// with the settings the short path declines as well (snapping, an axis, the other rotate modes), and stops
// writing its object once that is destroyed.
TEST(TweenFastPath, ShortcutsOfEveryKindMatchTheFullUpdate) {
  struct Shot {
    engine::Vector3 position, scale, euler;
    engine::Vector2 anchored;
    float alpha;
    bool operator==(const Shot&) const = default;
  };
  struct Case {
    const char* name;
    TweenPtr<Tween> (*make)(engine::GameObject* go);
  };
  using engine::Vector2;
  using engine::Vector3;
  const Case cases[] = {
      {"LocalMoveTween", [](engine::GameObject* go) {
         return TweenPtr<Tween>(TweenExtensions::LocalMoveTween(go->transform(), {4, -2, 1}, 0.5f).get());
       }},
      {"MoveXTween (an axis)", [](engine::GameObject* go) {
         return TweenPtr<Tween>(TweenExtensions::MoveXTween(go->transform(), 3, 0.5f).get());
       }},
      {"ScaleTween snapping", [](engine::GameObject* go) {
         auto t = TweenExtensions::ScaleTween(go->transform(), 5, 0.5f);
         S::SetOptions(t.get(), true);
         return TweenPtr<Tween>(t.get());
       }},
      {"AnchorPosTween", [](engine::GameObject* go) {
         return TweenPtr<Tween>(
             TweenExtensions::AnchorPosTween(static_cast<engine::RectTransform*>(go->transform()), {7, 3}, 0.5f).get());
       }},
      {"LocalRotateTween Fast", [](engine::GameObject* go) {
         return TweenPtr<Tween>(TweenExtensions::LocalRotateTween(go->transform(), {0, 350, 20}, 0.5f).get());
       }},
      {"RotateTween FastBeyond360", [](engine::GameObject* go) {
         return TweenPtr<Tween>(
             TweenExtensions::RotateTween(go->transform(), {30, 400, 0}, 0.5f, RotateMode::FastBeyond360).get());
       }},
      {"LocalRotateTween LocalAxisAdd", [](engine::GameObject* go) {
         return TweenPtr<Tween>(
             TweenExtensions::LocalRotateTween(go->transform(), {0, 90, 0}, 0.5f, RotateMode::LocalAxisAdd).get());
       }},
      {"RotationTween (ROT axis)", [](engine::GameObject* go) {
         return TweenPtr<Tween>(
             TweenExtensions::RotationTween(static_cast<engine::RectTransform*>(go->transform()), {0, 90, 0}, 0.5f)
                 .get());
       }},
      {"FadeTween", [](engine::GameObject* go) {
         return TweenPtr<Tween>(TweenExtensions::FadeTween(go->AddComponent<engine::CanvasGroup>(), 0.25f, 0.5f).get());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TweenWorld w;
    engine::GameObject* objects[2];
    TweenPtr<Tween> tweens[2];
    for (int k = 0; k < 2; ++k) {
      objects[k] = engine::GameObject::Create(k == 0 ? "Fast" : "Full");
      objects[k]->AddComponent<engine::RectTransform>();
      objects[k]->transform()->SetLocalPosition({1, 1, 1});
      tweens[k] = c.make(objects[k]);
      S::SetEase(S::SetLoops(tweens[k].get(), -1, LoopType::Yoyo), Ease::InOutQuad);
    }
    tweens[1]->onUpdate = [] {};  // an onUpdate handler always takes the full update
    auto shot = [](engine::GameObject* go) {
      auto* rt = static_cast<engine::RectTransform*>(go->transform());
      auto* group = go->GetComponent<engine::CanvasGroup>();
      return Shot{rt->position(), rt->localScale(), rt->localEulerAngles(), rt->anchoredPosition(),
                  group ? group->alpha() : 1.0f};
    };
    for (int pass = 0; pass < 40; ++pass) {
      TweenWorld::Pass(0.07f);
      ASSERT_TRUE(shot(objects[0]) == shot(objects[1])) << "pass " << pass;
      ASSERT_EQ(tweens[0]->position_, tweens[1]->position_) << "pass " << pass;
      ASSERT_EQ(tweens[0]->complete_loops_, tweens[1]->complete_loops_) << "pass " << pass;
    }
    int kills = 0;
    tweens[0]->onKill = [&kills] { ++kills; };
    engine::Object::DestroyImmediate(objects[0]);
    TweenWorld::Pass(0.07f);
    EXPECT_EQ(kills, 1);
    EXPECT_FALSE(tweens[0]->is_active_);
    EXPECT_TRUE(tweens[1]->is_active_);
  }
}

// A shortcut whose own object is destroyed while its target field names another, live, object keeps running
// (the target decides the kill) but writes nothing: the short path's direct writer is not used without the
// object, the setter finds it gone.
TEST(TweenFastPath, ShortcutWritesNothingOnceItsOwnObjectIsGone) {
  TweenWorld w;
  engine::GameObject* moved = engine::GameObject::Create("Moved");
  auto t = TweenExtensions::LocalMoveTween(moved->transform(), {8, 0, 0}, 1);
  TweenWorld::Pass(0.25f);
  TweenWorld::Pass(0.25f);  // a steady frame on the short path
  EXPECT_FLOAT_EQ(moved->transform()->localPosition().x, 4.0f);
  S::SetTarget(t.get(), w.go);
  engine::Object::DestroyImmediate(moved);
  TweenWorld::Pass(0.25f);
  TweenWorld::Pass(0.1f);
  EXPECT_TRUE(t->is_active_);
  EXPECT_FLOAT_EQ(t->position_, 0.85f);
}

}  // namespace
}  // namespace Tweening
