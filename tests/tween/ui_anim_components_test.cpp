// The interface animation behaviours: the curve family's runs and arcs, the press feedback, the look
// switch, the timed animator run, the show-hide progress over a built controller, the child effect
// scale, and the ways a game reaches them (a template built by bundletool, the scripts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "apps/registration/registration.h"
#include "engine/animation/animator.h"
#include "engine/content/asset_bundle.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/time.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/image.h"
#include "engine/gui/selectable.h"
#include "engine/gui/text.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/sprite.h"
#include "lua_api/lua_api.h"
#include "lua_api/tween_api.h"
#include "tests/command_run.h"
#include "tests/tween/tween_world.h"
#include "text/ui_out_line.h"
#include "tween/ui_anim_base.h"
#include "tween/ui_button_anim.h"
#include "tween/ui_control_anim.h"
#include "tween/ui_effect_scale.h"
#include "tween/ui_show_hide_anim.h"
#include "tween/ui_transition.h"

namespace {

namespace fs = std::filesystem;
using engine::Color;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using Tweening::testing::Logs;

// Compares each axis on its own with an absolute tolerance, so a failure names the axis that is
// off and the test carries on. The default 1e-4 leaves room for the rounding of summed frame
// times. A failure is reported at these lines, which is why the table-driven tests add a
// SCOPED_TRACE naming the case.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The cast is unchecked: call this only on an object that already had a RectTransform added, which
// then is its transform.
RectTransform* RectOf(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }

// Each test gets its own frame loop and its own "Panel" with a rectangle. loop_ is a member, so it
// exists before SetUp creates the object, and it outlives whatever a test body holds as a local.
// The time scale is global and not reset here; a test that changes it must put it back to 1.
class UIAnims : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    ui_ = GameObject::Create("Panel");
    ui_->AddComponent<RectTransform>();
  }
  // Runs n frames of dt seconds each, so Frames(3, 0.25f) moves a behaviour on by 0.75 s at time
  // scale 1. Behaviours advance only through this call; values set or methods called between calls
  // show their immediate effect.
  void Frames(int n, float dt) { loop_.RunFrames(n, dt); }
  engine::FrameLoop loop_;
  GameObject* ui_ = nullptr;
};

}  // namespace

// A run that is not the last ends by showing the start value of the next one, and only the last
// leaves the end value standing. With 1 s runs from 1 to 3, 0.75 s gives 1 + 2 x 0.75 = 2.5, 1 s
// gives 1 again, and 2 s gives 3 with the event raised once.
TEST_F(UIAnims, AScaleOfTwoRunsAppliesTheStartAfterTheFirstAndTheEndAfterTheSecondThenStops) {
  auto* s = ui_->AddComponent<UIAnimScale>();
  s->time_ = 1;
  s->repeat_count = 2;
  s->start_scale_ = {1, 1, 1};
  s->end_scale_ = {3, 3, 3};
  int fired = 0;
  s->OnTriggerEvent.Add([&] { ++fired; });
  Frames(3, 0.25f);
  ExpectNear(ui_->transform()->localScale(), {2.5f, 2.5f, 2.5f});
  Frames(1, 0.25f);  // 1 s: the first run ends, the second starts
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
  EXPECT_EQ(fired, 0);
  EXPECT_FLOAT_EQ(s->cur_count_, 1);
  Frames(3, 0.25f);
  ExpectNear(ui_->transform()->localScale(), {2.5f, 2.5f, 2.5f});
  Frames(1, 0.25f);  // 2 s
  ExpectNear(ui_->transform()->localScale(), {3, 3, 3});
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(s->is_finish_);
  // Two more run lengths pass after the finish: neither the scale nor the event count may move.
  Frames(8, 0.25f);
  ExpectNear(ui_->transform()->localScale(), {3, 3, 3});
  EXPECT_EQ(fired, 1);
  // Enabling again restarts from the beginning.
  s->SetEnabled(false);
  // The start value is written by the enabling itself; no frame runs before the checks.
  s->SetEnabled(true);
  EXPECT_FALSE(s->is_finish_);
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
}

// Zero means endless here, not "no runs". Forty frames of 0.25 s are 10 s, or 20 runs of 0.5 s,
// and the count keeps rising while the finish flag and the event stay untouched.
TEST_F(UIAnims, ARepeatCountOfZeroNeverFinishesNorRaisesItsEvent) {
  auto* s = ui_->AddComponent<UIAnimScale>();
  s->time_ = 0.5f;
  s->repeat_count = 0;
  s->end_scale_ = {2, 2, 2};
  int fired = 0;
  s->OnTriggerEvent.Add([&] { ++fired; });
  Frames(40, 0.25f);  // 20 runs
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(s->is_finish_);
  EXPECT_FLOAT_EQ(s->cur_count_, 20);
  ExpectNear(ui_->transform()->localScale(), {0, 0, 0});  // a run just ended: the next starts at 0
  // Half of the 0.5 s run from 0 to 2 gives 1, so run 21 goes on as the earlier ones did.
  Frames(1, 0.25f);
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
}

// Each case is sampled after 0.5 s of a 1 s run, so its curve is read at 0.5. The size then is 10
// + 20 x 0.5 = 20 by 10 + 40 x 0.5 = 30. The start and end values differ per axis, so swapped axes
// would show.
TEST_F(UIAnims, EachMemberOfTheFamilyWritesItsPropertyThroughItsCurve) {
  struct Case {
    const char* what;
    std::function<UIAnimBase*(GameObject*)> add;
    std::function<void(GameObject*)> check;
  };
  const Case cases[] = {
      {"alpha at half, curve 1 to 0",
       [](GameObject* go) {
         go->AddComponent<engine::CanvasGroup>();
         auto* a = go->AddComponent<UIAnimAlpha>();
         a->curve_ = engine::AnimationCurve::Linear(0, 1, 1, 0);
         return a;
       },
       [](GameObject* go) { EXPECT_NEAR(go->GetComponent<engine::CanvasGroup>()->alpha(), 0.5f, 1e-5f); }},
      {"size at half",
       [](GameObject* go) {
         auto* a = go->AddComponent<UIAnimSize>();
         a->start_size_ = {10, 10};
         a->end_size_ = {30, 50};
         return a;
       },
       [](GameObject* go) {
         EXPECT_NEAR(RectOf(go)->sizeDelta().x, 20, 1e-4f);
         EXPECT_NEAR(RectOf(go)->sizeDelta().y, 30, 1e-4f);
       }},
      {"scale at half, a curve rising to 1.5 is held at the end",
       [](GameObject* go) {
         auto* a = go->AddComponent<UIAnimScale>();
         a->start_scale_ = {1, 1, 1};
         a->end_scale_ = {2, 4, 1};
         // This curve reaches 1.5 at time 0.5. Unheld, the scale would overshoot to {2.5, 5.5, 1};
         // the expected {2, 4, 1} shows that the blend stops at the end value.
         a->curve_ = engine::AnimationCurve::Linear(0, 0, 0.5f, 1.5f);
         return a;
       },
       [](GameObject* go) { ExpectNear(go->transform()->localScale(), {2, 4, 1}); }},
      {"position at half",
       [](GameObject* go) {
         auto* a = go->AddComponent<UIAnimPosition>();
         a->start_pos_ = {0, 0, 4};
         a->end_pos_ = {10, -20, 8};
         return a;
       },
       [](GameObject* go) { ExpectNear(RectOf(go)->anchoredPosition3D(), {5, -10, 6}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* go = GameObject::Create("One");
    go->AddComponent<RectTransform>();
    UIAnimBase* a = c.add(go);
    a->time_ = 1;
    a->SetEnabled(false);  // the values above count from the next enable
    a->SetEnabled(true);
    Frames(2, 0.25f);
    c.check(go);
    // The frame loop is shared by the cases, so each object goes before the next one is built and
    // does not run on in its frames.
    engine::Object::DestroyImmediate(go);
  }
}

// The behaviour does not supply the component it needs: the frames pass without a CanvasGroup
// appearing on the object.
TEST_F(UIAnims, AlphaOnAnObjectWithoutACanvasGroupWritesNothingAndAddsNone) {
  auto* a = ui_->AddComponent<UIAnimAlpha>();
  a->time_ = 1;
  Frames(3, 0.25f);
  EXPECT_EQ(ui_->GetComponent<engine::CanvasGroup>(), nullptr);
}

// time_ keeps its default of 0, where dividing elapsed time by run time would give no usable
// number. Each frame counts as one whole run instead, so three repeats finish on the third frame.
// Between runs the end value {2, 2, 2} shows, unlike runs with a positive time, which show the
// start value there.
TEST_F(UIAnims, ARunTimeThatIsNotAboveZeroEndsARunEveryFrameWithTheEndValue) {
  auto* s = ui_->AddComponent<UIAnimScale>();
  s->repeat_count = 3;
  s->start_scale_ = {1, 1, 1};
  s->end_scale_ = {2, 2, 2};
  int fired = 0;
  s->OnTriggerEvent.Add([&] { ++fired; });
  // Listens only from here, after the component was added, so the message about time_ has to come
  // from the frames that follow.
  Logs logs;
  Frames(2, 0.25f);
  ExpectNear(ui_->transform()->localScale(), {2, 2, 2});  // not NaN
  EXPECT_EQ(fired, 0);
  Frames(1, 0.25f);
  EXPECT_EQ(fired, 1);
  EXPECT_NE(logs.text.find("UIAnimBase on Panel: time_ 0"), std::string::npos) << logs.text;
}

// The first listener destroys the very object whose component is raising the event, and the second
// is still waiting in the list at that moment. The raise and the rest of the frame must get by
// without touching the dead component; the reference then tests false.
TEST_F(UIAnims, AListenerThatDestroysTheObjectEndsTheFrameSafely) {
  auto* go = GameObject::Create("Gone");
  go->AddComponent<RectTransform>();
  auto* s = go->AddComponent<UIAnimScale>();
  s->time_ = 0.25f;
  s->OnTriggerEvent.Add([go] { engine::Object::DestroyImmediate(go); });
  s->OnTriggerEvent.Add([] {});
  engine::Ref<GameObject> ref(go);
  Frames(2, 0.25f);
  EXPECT_FALSE(ref);
}

// s climbs from 0 to 1 while the process goes from 0 to arc_pct_, as process / pct, and falls back
// to 0 by the end, as (1 - process) / (1 - pct). For process 0.25 and pct 0.5, s is 0.5 and the
// bulge is 20 sin(pi / 4), about 14.14. Only a negative height bends the path, and for motion
// along +x left is +y.
TEST_F(UIAnims, APositionArcBulgesToTheLeftOfTheMotionByItsHeight) {
  struct Case {
    Vector3 start, end;
    float height, pct, process;
    Vector3 expected;  // by hand: lerp + |h| sin(s pi / 2) to the left
  };
  const float r = 20 * std::sqrt(0.5f);  // 20 sin(pi / 4)
  const Case cases[] = {
      {{0, 0, 0}, {100, 0, 0}, -20, 0.5f, 0.5f, {50, 20, 0}},
      {{0, 0, 0}, {100, 0, 0}, 20, 0.5f, 0.5f, {50, 0, 0}},  // a positive height is straight
      {{0, 0, 0}, {100, 0, 0}, 0, 0.5f, 0.5f, {50, 0, 0}},
      {{0, 0, 0}, {100, 0, 0}, -20, 0.5f, 0.25f, {25, r, 0}},
      {{0, 0, 0}, {100, 0, 0}, -20, 0.25f, 0.625f, {62.5f, r, 0}},  // s = 0.375 / 0.75
      {{0, 0, 0}, {100, 0, 0}, -20, 0.5f, 0, {0, 0, 0}},
      {{0, 0, 0}, {100, 0, 0}, -20, 0.5f, 1, {100, 0, 0}},
      {{0, 0, 3}, {0, 100, 3}, -10, 0.5f, 0.5f, {-10, 50, 3}},  // moving up, left is -x
      {{10, 10, 0}, {10, 10, 0}, -10, 0.5f, 0.5f, {10, 10, 0}},  // no motion, no direction
      // A peak at the start: only the falling side, never 0 / 0.
      {{0, 0, 0}, {100, 0, 0}, -20, 0, 0, {0, 20, 0}},
  };
  // One component serves all the cases and no frame runs, so each result depends only on the
  // values set in the loop and the process passed in. Height and peak must be set before
  // UpdateAnim, which writes the position at once.
  auto* p = ui_->AddComponent<UIAnimPosition>();
  for (const Case& c : cases) {
    p->arc_height_ = c.height;
    p->arc_pct_ = c.pct;
    p->SetStartPos(c.start);
    p->SetEndPos(c.end);
    p->UpdateAnim(c.process);
    SCOPED_TRACE(testing::Message() << "height " << c.height << " pct " << c.pct << " process " << c.process);
    ExpectNear(RectOf(ui_)->anchoredPosition3D(), c.expected);
  }
}

// A lookup that finds no rectangle must not be remembered as the answer: the next update looks
// again, finds the new one and keeps it in _rect_. Half of the way to 100 then gives 50.
TEST_F(UIAnims, APositionOnAnObjectThatGainsItsRectangleLaterWritesToTheNewRectangle) {
  auto* go = GameObject::Create("Plain");
  auto* p = go->AddComponent<UIAnimPosition>();
  p->SetEndPos({100, 0, 0});
  p->UpdateAnim(0.5f);  // no rectangle: nothing written
  EXPECT_EQ(p->rect(), nullptr);
  auto* r = go->AddComponent<RectTransform>();
  p->UpdateAnim(0.5f);
  EXPECT_EQ(p->rect(), r);
  EXPECT_EQ(p->_rect_.Get(), r);
  ExpectNear(r->anchoredPosition3D(), {50, 0, 0});
}

// The rectangle is remembered until some object is destroyed: destructions between frames, and a copy made
// after the original found its rectangle, still write each run to the object's own rectangle.
TEST_F(UIAnims, APositionWritesItsOwnRectangleAcrossDestructionsAndCopies) {
  auto* p = ui_->AddComponent<UIAnimPosition>();
  p->time_ = 1;
  p->repeat_count = 0;
  p->SetEndPos({100, 0, 0});
  Frames(1, 0.25f);  // starts: the run time is 0 again, the frame applies 0.25
  ExpectNear(RectOf(ui_)->anchoredPosition3D(), {25, 0, 0});
  for (int k = 2; k <= 3; ++k) {
    // Destroying an unrelated object makes the remembered rectangle out of date, so the next frame
    // has to look it up again. The run goes on regardless: 50 after the second frame, 75 after the
    // third.
    engine::Object::DestroyImmediate(GameObject::Create("Gone"));
    Frames(1, 0.25f);
    ExpectNear(RectOf(ui_)->anchoredPosition3D(), {25.0f * static_cast<float>(k), 0, 0});
  }
  // The copy is taken at 0.75 s of the run, with the original's rectangle already found. Were that
  // reference used as it stands, the copy would move the original; were the elapsed time kept, the
  // copy would not begin at its own 0.25, which is 10 of 40.
  GameObject* copy = engine::Object::Instantiate(ui_);
  ASSERT_NE(copy, nullptr);
  auto* q = copy->GetComponent<UIAnimPosition>();
  q->SetEndPos({0, 40, 0});
  Frames(1, 0.25f);  // the original ends its run (applies 0); the copy starts and applies 0.25
  EXPECT_EQ(q->rect(), RectOf(copy));
  ExpectNear(RectOf(ui_)->anchoredPosition3D(), {0, 0, 0});
  ExpectNear(RectOf(copy)->anchoredPosition3D(), {0, 10, 0});
}

// The press runs from the scale 2 down to 0.9 times it, 1.8, over 0.15 s. The release takes as
// long as the press was held, here 0.05 s, rather than the full length. The scale must be set
// before the component is added, since the end scale is worked out from it then.
TEST_F(UIAnims, APressHeldAThirdOfItsLengthReachesOutCubicOfAThirdAndTheReleaseReturnsInAsLong) {
  ui_->AddComponent<engine::Button>();
  ui_->transform()->SetLocalScale({2, 2, 2});
  auto* b = ui_->AddComponent<UIButtonAnim>();
  ExpectNear(b->end_scale_, {1.8f, 1.8f, 1.8f});
  engine::Time::SetTimeScale(0);  // the feedback runs by unscaled time
  engine::PointerEventData e;
  b->OnPointerDown(e);
  Frames(3, 1.0f / 60);  // 0.05 s
  // OutCubic at 1/3: 1 - (2/3)^3 = 19/27.
  const float pressed = 2 - 0.2f * 19.0f / 27.0f;
  ExpectNear(ui_->transform()->localScale(), {pressed, pressed, pressed}, 1e-5f);
  // The release eases from 1.8 to 2 on a curve of its own, read at 1 - left / 0.15, where left is
  // the press time still to undo. After one frame left is 1/30, giving 1 - 2/9 = 7/9 and a scale
  // of about 1.9978.
  b->OnPointerUp(e);
  Frames(1, 1.0f / 60);
  // 1/30 s of press left: OutCubic at 7/9 = 1 - (2/9)^3 = 721/729, within 4 % of the way back.
  const float first = 1.8f + 0.2f * 721.0f / 729.0f;
  ExpectNear(ui_->transform()->localScale(), {first, first, first}, 1e-5f);
  EXPECT_LT((2 - first) / 0.2f, 0.04f);
  Frames(2, 1.0f / 60);
  ExpectNear(ui_->transform()->localScale(), {2, 2, 2}, 1e-5f);
  Frames(1, 1.0f / 60);  // whatever the sums of 1/60 left over
  EXPECT_EQ(b->is_playing_, 0);
  ExpectNear(ui_->transform()->localScale(), {2, 2, 2}, 1e-6f);
  // A long press stops at 0.9 times the scale; enabling again puts the start back.
  b->OnPointerDown(e);
  // A third of a second is more than twice the press length, so both the scale and the press time
  // must be held at their limits.
  Frames(20, 1.0f / 60);
  ExpectNear(ui_->transform()->localScale(), {1.8f, 1.8f, 1.8f}, 1e-5f);
  EXPECT_FLOAT_EQ(b->cur_time_, 0.15f);
  b->SetEnabled(false);
  b->SetEnabled(true);
  ExpectNear(ui_->transform()->localScale(), {2, 2, 2});
  // The time scale is shared by the whole process; left at 0, it would stop the scaled time of the
  // tests that follow.
  engine::Time::SetTimeScale(1);
}

// Three frames of 0.05 s make up a full press of 0.15 s, so a press that was wrongly accepted
// would show a scale of 0.9. The set step runs after the component is added, which means the
// button's state and the custom flag count as they are at the press.
TEST_F(UIAnims, PressesAreIgnoredWithoutAnInteractableButtonOrWithCustomFeedback) {
  struct Case {
    const char* what;
    std::function<void(GameObject*, UIButtonAnim*)> set;
    bool with_button;
  };
  const Case cases[] = {
      {"no button", [](GameObject*, UIButtonAnim*) {}, false},
      {"button not interactable",
       [](GameObject* go, UIButtonAnim*) { go->GetComponent<engine::Button>()->SetInteractable(false); }, true},
      {"custom feedback", [](GameObject*, UIButtonAnim* b) { b->use_custom_ = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* go = GameObject::Create("Btn");
    go->AddComponent<RectTransform>();
    if (c.with_button) go->AddComponent<engine::Button>();
    auto* b = go->AddComponent<UIButtonAnim>();
    c.set(go, b);
    engine::PointerEventData e;
    b->OnPointerDown(e);
    Frames(3, 0.05f);
    ExpectNear(go->transform()->localScale(), {1, 1, 1});
    EXPECT_EQ(b->is_playing_, 0);
    engine::Object::DestroyImmediate(go);
  }
}

// One flag drives the sprite, the text colour, the outline colour and the Button on the same
// object. The parts sit on two different children, so they are reached through the references
// rather than by a search on the object. The call applies the look at once; no frame runs in this
// test.
TEST_F(UIAnims, ATransitionSwitchesSpriteColoursAndTheButtonsFlag) {
  auto* button = ui_->AddComponent<engine::Button>();
  auto* t = ui_->AddComponent<UITransition>();
  auto* icon = GameObject::Create("Icon");
  icon->transform()->SetParent(ui_->transform());
  auto* image = icon->AddComponent<engine::Image>();
  auto* label = GameObject::Create("Label");
  label->transform()->SetParent(ui_->transform());
  auto* text = label->AddComponent<engine::Text>();
  auto* outline = label->AddComponent<UIOutLine>();
  auto normal = std::make_shared<engine::Sprite>();
  auto disabled = std::make_shared<engine::Sprite>();
  t->img_comp = image;
  t->text_comp = text;
  t->outline_comp = outline;
  t->normal_sprite = normal;
  t->disabled_sprite = disabled;
  t->normal_color = Color(1, 1, 1, 1);
  t->disabled_color = Color(0.5f, 0.5f, 0.5f, 1);
  t->normal_outline_color = Color(0, 0, 1, 1);
  t->disabled_outline_color = Color(0.2f, 0.2f, 0.2f, 0.5f);
  t->SetInteractable(false);
  EXPECT_FALSE(t->interactable());
  EXPECT_EQ(image->sprite(), disabled);
  EXPECT_EQ(text->color(), Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(outline->color, Color(0.2f, 0.2f, 0.2f, 0.5f));
  EXPECT_FALSE(button->interactable());
  t->SetInteractable(true);
  EXPECT_EQ(image->sprite(), normal);
  EXPECT_EQ(text->color(), Color(1, 1, 1, 1));
  EXPECT_EQ(outline->color, Color(0, 0, 1, 1));
  EXPECT_TRUE(button->interactable());
  // Each missing part is skipped; the button still follows.
  t->img_comp = nullptr;
  t->text_comp = nullptr;
  t->outline_comp = nullptr;
  t->SetInteractable(false);
  // The image keeps the sprite of the last switch that still reached it, although the look is now
  // the disabled one.
  EXPECT_EQ(image->sprite(), normal);
  EXPECT_FALSE(button->interactable());
}

// The log is opened after the component is added, so the message must come from the frames. The
// component takes itself off the object within two of them.
TEST_F(UIAnims, ControlAnimWithoutAnAnimatorLogsAndRemovesItself) {
  ui_->AddComponent<UIControlAnim>();
  Logs logs;
  Frames(2, 0.1f);
  EXPECT_NE(logs.text.find("Panel don't have Animator component"), std::string::npos) << logs.text;
  EXPECT_EQ(ui_->GetComponent<UIControlAnim>(), nullptr);
}

// The animator starts disabled, so finding it enabled after one frame shows that the behaviour
// switched it on. The speed of 2 changes the playback but not the running time: it still takes
// four frames of 0.125 s, a step whose sum of 0.5 is exact in floating point.
TEST_F(UIAnims, ControlAnimRunsTheAnimatorForItsTimeAtItsSpeedThenDisablesIt) {
  auto* animator = ui_->AddComponent<engine::Animator>();
  animator->SetEnabled(false);
  auto* c = ui_->AddComponent<UIControlAnim>();
  c->runing_time_ = 0.5f;
  c->anim_speed_ = 2;
  Frames(1, 0.125f);
  EXPECT_TRUE(animator->enabled());
  EXPECT_FLOAT_EQ(animator->speed(), 2);
  Frames(2, 0.125f);
  EXPECT_TRUE(animator->enabled());
  Frames(1, 0.125f);  // 0.5 s
  EXPECT_FALSE(animator->enabled());
  EXPECT_TRUE(c->_is_anim_end_);
  animator->SetEnabled(true);  // it runs once: later frames leave the animator alone
  Frames(4, 0.125f);
  EXPECT_TRUE(animator->enabled());
}

TEST_F(UIAnims, ARectangleAtTwiceItsDefaultWidthDoublesItsRecordedChildrensXScale) {
  RectOf(ui_)->SetSizeDelta({100, 50});
  auto* a = GameObject::Create("A");
  a->AddComponent<RectTransform>();
  a->transform()->SetParent(ui_->transform());
  auto* b = GameObject::Create("B");
  b->AddComponent<RectTransform>();
  b->transform()->SetParent(ui_->transform());
  b->transform()->SetLocalScale({0.5f, 2, 3});
  // The children and their scales are recorded when the component is added, which is why A and B
  // are parented before this line and "Late" after it. "Late" then keeps its scale of 1 through
  // the resize.
  auto* e = ui_->AddComponent<UIEffectScale>();
  e->default_width_ = 100;
  e->default_height_ = 50;
  auto* late = GameObject::Create("Late");
  late->AddComponent<RectTransform>();
  late->transform()->SetParent(ui_->transform());
  // The resize itself rescales the children, with no frame in between. The width is 200 / 100 = 2
  // times the default, so B's x goes from 0.5 to 1, while the height is unchanged and keeps y at
  // 2.
  RectOf(ui_)->SetSizeDelta({200, 50});
  ExpectNear(a->transform()->localScale(), {2, 1, 1});
  ExpectNear(b->transform()->localScale(), {1, 2, 3});
  ExpectNear(late->transform()->localScale(), {1, 1, 1});
  // The factors apply to the recorded scales, not to the current ones, so resizes do not pile up:
  // x is 0.5 x 50 / 100 = 0.25 and y is 2 x 75 / 50 = 3.
  RectOf(ui_)->SetSizeDelta({50, 75});
  ExpectNear(b->transform()->localScale(), {0.25f, 3, 3});
  // A default height of 0 keeps the recorded y.
  e->default_height_ = 0;
  RectOf(ui_)->SetSizeDelta({100, 10});
  ExpectNear(b->transform()->localScale(), {0.5f, 2, 3});
}

// --- through a bundle built by bundletool, as a game has them ---

namespace {

// A bundle with two clips ("panel_show" 0.5 s, "panel_hide" 0.8 s), a controller with the states "show"
// and "hide", and the template `name` given as JSON; built by bundletool, the template copied.
struct AnimBundle {
  // The process id in the name keeps test processes running side by side apart. Within one process
  // the same path is used again, so it is cleared both before the build and on destruction.
  fs::path root;
  std::shared_ptr<engine::AssetBundle> bundle;
  GameObject* copy = nullptr;
  std::string error;

  // Does not throw or assert on a failed build or load: it leaves copy null and puts the reason in
  // error. Each user therefore starts with ASSERT_TRUE(b.copy) << b.error before touching the
  // copy.
  AnimBundle(const std::string& name, const std::string& json) {
    root = fs::temp_directory_path() / ("ui_anims_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src");
    auto clip = [](float length) {
      return R"({"length": )" + std::to_string(length) +
             R"(, "frameRate": 30, "wrapMode": "Once", "curves": [{"path": "", "type": "Transform",)"
             R"( "property": "localPosition.z", "curve": {"keys": [[0, 0], [1, 0]]}}]})";
    };
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before the tool reads them.
    std::ofstream(root / "src" / "show.anim.json") << clip(0.5f);
    std::ofstream(root / "src" / "hide.anim.json") << clip(0.8f);
    // The default state is "hide" on purpose for the checks: when a test finds "show" playing
    // right after the load, the behaviour must have started it.
    std::ofstream(root / "src" / "panel.controller.json")
        << R"({"layers": [{"name": "Base", "defaultState": "hide", "states": [)"
           R"({"name": "show", "clip": {"$asset": "panel_show", "type": "AnimationClip"}},)"
           R"({"name": "hide", "clip": {"$asset": "panel_hide", "type": "AnimationClip"}}]}]})";
    std::ofstream(root / "src" / "template.json") << json;
    std::ofstream(root / "src" / "bundles.json")
        << R"({"bundles": [{"name": "ui.anims.abd", "assets": [)"
           R"({"file": "show.anim.json", "type": "AnimationClip", "name": "panel_show"},)"
           R"({"file": "hide.anim.json", "type": "AnimationClip", "name": "panel_hide"},)"
           R"({"file": "panel.controller.json", "type": "AnimatorController", "name": "PanelController"},)"
           R"({"file": "template.json", "type": "GameObject", "name": ")" +
               name + R"("}]}]})";
    const test_support::CommandRun r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) +
                                                                "/apps/bundletool/bundletool build " +
                                                                (root / "src").string() + " " + (root / "out").string());
    // A zero exit status is not enough. An unknown component type or a warning in the output also
    // fails the build, so a misspelt name in a template stops here instead of surfacing later as a
    // missing component.
    if (r.status != 0 || r.output.find("unknown component type") != std::string::npos ||
        r.output.find("warning") != std::string::npos) {
      error = r.output;
      return;
    }
    bundle = engine::AssetBundle::LoadFromFile((root / "out" / "ui.anims.abd").string());
    auto tmpl = bundle ? std::dynamic_pointer_cast<GameObject>(bundle->LoadAsset(name, "GameObject")) : nullptr;
    // The tests work on a copy and leave the loaded template as the bundle gave it.
    if (tmpl) copy = engine::Object::Instantiate(tmpl.get());
    if (!copy) error = "no copy of " + name;
  }
  // The copy goes first because its animator plays the bundle's controller and clips, which the
  // unload takes away. Both pointers may be null after a failed build.
  ~AnimBundle() {
    if (copy) engine::Object::DestroyImmediate(copy);
    if (bundle) bundle->Unload(true);  // the next test loads a bundle of the same name
    fs::remove_all(root);
  }
};

// The behaviour is given no fields, so the durations of 0.5 and 0.8 s that the tests read can only
// come from the controller's clips.
const char* kPanel = R"({"name": "Panel", "rectTransform": {}, "components": [)"
                     R"({"type": "Animator", "fields": {"controller": {"$asset": "PanelController", "type": "AnimatorController"}}},)"
                     R"({"type": "UIShowHideAnim"}]})";

}  // namespace

TEST_F(UIAnims, ShowHideFromABuiltControllerCrossFadesIntoHideWhereTheShowStood) {
  AnimBundle b("Panel", kPanel);
  ASSERT_TRUE(b.copy) << b.error;
  auto* a = b.copy->GetComponent<UIShowHideAnim>();
  auto* animator = b.copy->GetComponent<engine::Animator>();
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->show_duration, 0.5f);
  EXPECT_FLOAT_EQ(a->hide_duration, 0.8f);
  // Speed is progress per second, the inverse of the duration: 1 / 0.5 = 2 for the show and -1 /
  // 0.8 = -1.25 for the hide, negative because the hide runs the progress back to 0.
  EXPECT_FLOAT_EQ(a->speed, 2);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("show"));
  int shown = 0, hidden = 0;
  a->onShowFinish = [&] { ++shown; };
  a->onHideFinish = [&] { ++hidden; };
  // 0.2 s at speed 2 brings the progress to 0.4, a point in mid-show from which the hide has to
  // take over.
  Frames(4, 0.05f);
  EXPECT_NEAR(a->process, 0.4f, 1e-5f);
  a->PlayShowAnim();  // already showing: nothing
  EXPECT_FALSE(animator->IsInTransition(0));
  a->PlayHideAnim();
  EXPECT_FLOAT_EQ(a->speed, -1.25f);
  ASSERT_TRUE(animator->IsInTransition(0));
  const engine::AnimatorStateInfo next = animator->GetNextAnimatorStateInfo(0);
  EXPECT_TRUE(next.IsName("hide"));
  // A progress of 0.4 means the hide is already 0.6 done, so its clip is entered at 0.6 x 0.8 =
  // 0.48 s. The 0.4 left at 1.25 a second takes 0.32 s, which falls within the seventh frame
  // below.
  EXPECT_NEAR(next.normalizedTime * next.length, 0.6f * 0.8f, 1e-4f);
  a->PlayHideAnim();  // already hiding: nothing
  EXPECT_FLOAT_EQ(a->speed, -1.25f);
  Frames(6, 0.05f);  // 0.3 s of 0.32
  EXPECT_EQ(hidden, 0);
  Frames(1, 0.05f);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(shown, 0);
  EXPECT_FLOAT_EQ(a->process, 0);
  EXPECT_FLOAT_EQ(a->speed, 0);
  // From hidden the show plays from its start and reaching 1 fires only onShowFinish.
  a->PlayShowAnim();
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("show"));
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
  // Ten frames would add up to exactly the 0.5 s needed; the eleventh makes sure that rounding
  // does not leave the progress just under 1.
  Frames(11, 0.05f);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);
  EXPECT_FLOAT_EQ(a->process, 1);
  // From shown the hide plays from its start.
  a->PlayHideAnim();
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("hide"));
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
}

TEST_F(UIAnims, ShowHideFollowsTheAnimatorsUnscaledTimeAndRunsWithoutAnAnimator) {
  AnimBundle b("Panel", kPanel);
  ASSERT_TRUE(b.copy) << b.error;
  auto* a = b.copy->GetComponent<UIShowHideAnim>();
  b.copy->GetComponent<engine::Animator>()->SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
  // With scaled time stopped, only unscaled time can move the progress: two frames of 0.05 s at
  // speed 2 give 0.2. The behaviour takes this choice from the animator's update mode and has no
  // setting of its own here.
  engine::Time::SetTimeScale(0);
  Frames(2, 0.05f);
  EXPECT_NEAR(a->process, 0.2f, 1e-5f);
  engine::Time::SetTimeScale(1);

  auto* bare = GameObject::Create("Bare");
  // Opened before the component is added, because the message about the missing animator comes
  // from the adding itself.
  Logs logs;
  auto* plain = bare->AddComponent<UIShowHideAnim>();
  EXPECT_NE(logs.text.find("UIShowHideAnim on Bare: no Animator component"), std::string::npos) << logs.text;
  int shown = 0;
  plain->onShowFinish = [&] { ++shown; };
  // Without clips to measure, the show lasts one second. Twenty frames make that up and the extra
  // one covers rounding.
  Frames(21, 0.05f);  // one second of progress
  EXPECT_EQ(shown, 1);
}

TEST_F(UIAnims, AShowOfZeroLengthWaitsForAFrameWithTimeThenFinishes) {
  auto* go = GameObject::Create("Instant");
  // The object is inactive while the duration is set, so the behaviour first wakes with the 0 in
  // place instead of its default.
  go->SetActive(false);
  auto* a = go->AddComponent<UIShowHideAnim>();
  a->show_duration = 0;
  int shown = 0;
  a->onShowFinish = [&] { ++shown; };
  go->SetActive(true);
  engine::Time::SetTimeScale(0);  // a frame without scaled time: 0 x infinity moves nothing
  Frames(2, 0.05f);
  EXPECT_EQ(shown, 0);
  EXPECT_FLOAT_EQ(a->process, 0);
  engine::Time::SetTimeScale(1);
  Frames(1, 0.05f);
  EXPECT_EQ(shown, 1);
  EXPECT_FLOAT_EQ(a->process, 1);
}

TEST_F(UIAnims, ABuiltTemplateCarriesTheDesignerValuesOfEveryBehaviour) {
  // The "$ref" values name children of the template. Icon's scale behaviour has no run time and
  // ends at {1, 1, 1}. Its position curve has slope 1 at both keys, which makes it a straight
  // line.
  const std::string json =
      R"({"name": "Card", "rectTransform": {"sizeDelta": [100, 40]}, "components": [)"
      R"({"type": "Button"},)"
      R"({"type": "UITransition", "fields": {"m_interactable": false, "img_comp": {"$ref": "Icon"},)"
      R"( "text_comp": {"$ref": "Label"}, "outline_comp": {"$ref": "Label"}, "disabled_color": [0.5, 0.5, 0.5, 1],)"
      R"( "disabled_outline_color": [1, 0, 0, 1]}},)"
      R"({"type": "UIButtonAnim", "fields": {"use_custom_": true}},)"
      R"({"type": "UIEffectScale", "fields": {"default_width_": 50, "default_height_": 40}}],)"
      R"( "children": [)"
      R"({"name": "Icon", "rectTransform": {}, "components": [{"type": "Image"},)"
      R"( {"type": "UIAnimPosition", "fields": {"time_": 1, "repeat_count": 0, "start_pos_": [0, 0, 0],)"
      R"( "end_pos_": [100, 0, 0], "arc_height_": -20, "arc_pct_": 0.5, "curve_": {"$curve": {"keys": [[0, 0, 0, 1], [1, 1, 1, 0]]}}}},)"
      R"( {"type": "UIAnimAlpha", "fields": {"time_": 2}}, {"type": "UIAnimScale", "fields": {"end_scale_": [1, 1, 1]}},)"
      R"( {"type": "UIAnimSize", "fields": {"end_size_": [4, 4]}}]},)"
      R"({"name": "Label", "rectTransform": {}, "components": [{"type": "Text"}, {"type": "UIOutLine"}, {"type": "Animator"},)"
      R"( {"type": "UIControlAnim", "fields": {"runing_time_": 2, "anim_speed_": 3}}]}]})";
  AnimBundle b("Card", json);
  ASSERT_TRUE(b.copy) << b.error;
  auto* icon = b.copy->transform()->Find("Icon")->gameObject();
  auto* label = b.copy->transform()->Find("Label")->gameObject();
  auto* t = b.copy->GetComponent<UITransition>();
  ASSERT_NE(t, nullptr);
  // Applied when it awoke, on the copy's own parts.
  EXPECT_EQ(t->img_comp.Get(), icon->GetComponent<engine::Image>());
  EXPECT_FALSE(b.copy->GetComponent<engine::Button>()->interactable());
  EXPECT_EQ(label->GetComponent<engine::Text>()->color(), Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(label->GetComponent<UIOutLine>()->color, Color(1, 0, 0, 1));
  EXPECT_TRUE(b.copy->GetComponent<UIButtonAnim>()->use_custom_);
  auto* pos = icon->GetComponent<UIAnimPosition>();
  ASSERT_NE(pos, nullptr);
  EXPECT_FLOAT_EQ(pos->repeat_count, 0);
  // Half of the 1 s run puts the position at 50 along x, at the peak of the arc, so y is the full
  // 20.
  Frames(2, 0.25f);
  ExpectNear(RectOf(icon)->anchoredPosition3D(), {50, 20, 0});
  EXPECT_FLOAT_EQ(icon->GetComponent<UIAnimAlpha>()->time_, 2);
  ExpectNear(icon->GetComponent<UIAnimScale>()->end_scale_, {1, 1, 1});
  EXPECT_FLOAT_EQ(icon->GetComponent<UIAnimSize>()->end_size_.x, 4);
  auto* control = label->GetComponent<UIControlAnim>();
  ASSERT_NE(control, nullptr);
  EXPECT_FLOAT_EQ(control->runing_time_, 2);
  EXPECT_FLOAT_EQ(control->anim_speed_, 3);
  EXPECT_FLOAT_EQ(label->GetComponent<engine::Animator>()->speed(), 3);
  auto* e = b.copy->GetComponent<UIEffectScale>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->scale_list_.size(), 2u);
  // The recorded children are Icon and Label. The new size is 100 / 50 = 2 and 80 / 40 = 2 times
  // the default, so Icon's x and y double and z stays. No frame follows, so Icon's own scale
  // behaviour cannot write over the result.
  RectOf(b.copy)->SetSizeDelta({100, 80});
  ExpectNear(icon->transform()->localScale(), {2, 2, 1});
}

TEST_F(UIAnims, ScriptsDriveAPositionATransitionAndAShowHide) {
  AnimBundle b("Panel", kPanel);
  ASSERT_TRUE(b.copy) << b.error;
  engine::lua::LuaState L;
  lua_api::RegisterEngine(L);
  RegisterTweenApi(L);
  auto* p = ui_->AddComponent<UIAnimPosition>();
  auto* button = ui_->AddComponent<engine::Button>();
  ui_->AddComponent<UITransition>();
  engine::lua::PushValue(L.handle(), ui_);
  lua_setglobal(L, "go");
  engine::lua::PushValue(L.handle(), b.copy->GetComponent<UIShowHideAnim>());
  lua_setglobal(L, "panel");
  // Runs in one go without a frame, so the position and the button checked below were changed by
  // the calls themselves. Assigning t.interactable has to perform the whole switch, not just store
  // a flag. The callback can be set from a script but reads back as nil.
  ASSERT_TRUE(L.DoString(R"(
    local p = go:GetComponent("UIAnimPosition")
    p.arc_height_ = -20
    p.arc_pct_ = 0.5
    p:SetStartPos(Vector3(0, 0, 0))
    p:SetEndPos(Vector3(100, 0, 0))
    p:UpdateAnim(0.5)
    local t = go:GetComponent("UITransition")
    t.disabled_color = Color(0.25, 0.25, 0.25, 1)
    t.interactable = false
    flag = t.interactable
    shown, hidden = 0, 0
    panel.onHideFinish = function() hidden = hidden + 1 end
    panel:PlayHideAnim()
    readBack = panel.onHideFinish
  )"));
  ExpectNear(RectOf(ui_)->anchoredPosition3D(), {50, 20, 0});
  EXPECT_FALSE(button->interactable());
  lua_getglobal(L, "flag");
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_getglobal(L, "readBack");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 2);
  // The hide was requested before the show had made any progress, so there is nothing to run back.
  // It still has to report its finish, and only once over the two frames.
  Frames(2, 0.05f);
  lua_getglobal(L, "hidden");
  EXPECT_EQ(lua_tointeger(L, -1), 1);
  lua_pop(L, 1);
  // The enable handler restarts the run.
  p->time_ = 1;
  // Calls the handler directly on a component that is already enabled. The elapsed time returns to
  // 0 and the start position is written without waiting for a frame.
  ASSERT_TRUE(L.DoString(R"(go:GetComponent("UIAnimPosition"):OnEnable())"));
  ExpectNear(RectOf(ui_)->anchoredPosition3D(), {0, 0, 0});
  EXPECT_FLOAT_EQ(p->cur_time_, 0);
}
