// Sliders, toggles and scroll rects: notifications, elastic return and inertia.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/screen.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "engine/gui/slider.h"
#include "engine/render/camera.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using gui_test::GuiFixture;

// The cases run in order on one slider, so each starts from the value the previous one left. That
// order matters: "same value again" expects silence just because 0.5 is already set.
TEST(Slider, NotifiesOncePerChangeFromCodeAndFromThePointer) {
  GuiFixture f;
  GameObject* go = f.Hit("Slider", 0, 0, 200, 20);
  auto* s = go->AddComponent<Slider>();
  std::vector<float> seen;
  s->onValueChanged.Add([&](float v) { seen.push_back(v); });
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<float> expect;
  };
  const Case cases[] = {
      {"set", [&] { s->SetValue(0.5f); }, {0.5f}},
      {"same value again", [&] { s->SetValue(0.5f); }, {}},
      {"clamped above", [&] { s->SetValue(7.0f); }, {1.0f}},
      {"without notify", [&] { s->SetValueWithoutNotify(0.25f); }, {}},
      {"NaN refused", [&] { s->SetValue(std::nanf("")); }, {}},
      {"whole numbers round the value", [&] {
         // The maximum goes up first, since with the old one 2.5 would be clamped to 1. The
         // current 0.25 still fits the new range, so that call adds no notice. SetWholeNumbers
         // then rounds the stored 2.5 to 2 and reports it, giving two notices in all.
         s->SetMaxValue(10);
         s->SetValue(2.5f);
         s->SetWholeNumbers(true);
       }, {2.5f, 2.0f}},
      {"press sets from the position", [&] {
         // 150 of 200 pixels is 0.75 of the range, or 7.5 of 10, which whole numbers turn into 8.
         // Together with 2.5 becoming 2, this pins halves to the even neighbour. The single
         // expected notice also shows that the release adds none.
         f.Touch(0, 150, 10, TouchPhase::Began);
         f.Touch(0, 150, 10, TouchPhase::Ended);
       }, {8.0f}},
  };
  for (const auto& c : cases) {
    // Emptied before the action, so the comparison sees just this case's notices and not those of
    // earlier cases.
    seen.clear();
    c.act();
    EXPECT_EQ(seen, c.expect) << c.what;
  }
  EXPECT_EQ(s->value(), 8.0f);
}

// A subclass overriding the one place every change goes through.
class EvenSlider : public Slider {
 protected:
  // Rounds down to an even number before the base class does its own work: 5 gives 2 * 2 = 4, and
  // 9 gives 4 * 2 = 8. The send flag is passed on untouched, so silent changes stay silent.
  void Set(float input, bool send) override { Slider::Set(std::floor(input / 2) * 2, send); }
};

TEST(Slider, EveryChangeGoesThroughTheOverridableSet) {
  FrameLoop loop;
  auto* s = GameObject::Create("s")->AddComponent<EvenSlider>();
  // The range is widened before the listener is added, so the count covers the two setters below
  // and nothing from the setup.
  s->SetMaxValue(10);
  int calls = 0;
  s->onValueChanged.Add([&](float) { ++calls; });
  s->SetValue(5);
  // 0.9 of the range 0 to 10 is about 9, which the override lowers to 8. A normalized setter that
  // bypassed Set would leave 9 here.
  s->SetNormalizedValue(0.9f);
  EXPECT_EQ(s->value(), 8.0f);
  EXPECT_EQ(calls, 2);
}

TEST(Toggle, ClickFlipsAndAGroupKeepsOneOn) {
  GuiFixture f;
  GameObject* group_go = f.Box("Group", 0, 0, 400, 100);
  auto* group = group_go->AddComponent<ToggleGroup>();
  auto* a = f.Hit("A", 0, 0, 100, 100, group_go->transform())->AddComponent<Toggle>();
  auto* b = f.Hit("B", 200, 0, 100, 100, group_go->transform())->AddComponent<Toggle>();
  // B goes off before both join the group, so the group starts with A alone on. The expected "A
  // off" depends on that.
  b->SetIsOnWithoutNotify(false);
  a->SetGroup(group);
  b->SetGroup(group);
  std::vector<std::string> seen;
  a->onValueChanged.Add([&](bool on) { seen.push_back(on ? "A on" : "A off"); });
  b->onValueChanged.Add([&](bool on) { seen.push_back(on ? "B on" : "B off"); });
  // x = 250 lies inside B, which spans 200 to 300, and outside A, which ends at 100.
  f.Touch(0, 250, 50, TouchPhase::Began);
  f.Touch(0, 250, 50, TouchPhase::Ended);
  // The order is part of the check: A reports that it went off before B reports that it went on.
  EXPECT_EQ(seen, (std::vector<std::string>{"A off", "B on"}));
  seen.clear();
  b->SetIsOn(false);  // the last one on stays on
  EXPECT_TRUE(b->isOn());
  EXPECT_TRUE(seen.empty());
}

// A 200 by 200 view over content 1000 high. With the content at y = -800 its top edge is at -800 +
// 1000 = 200, the view's top; at y = 0 the bottom edges meet. The bounds for y are therefore -800
// (scrolled to the top) and 0 (scrolled to the bottom).
class ScrollFixture : public GuiFixture {
 public:
  ScrollFixture() {
    GameObject* view = Hit("View", 0, 0, 200, 200);
    sr = view->AddComponent<ScrollRect>();
    content = dynamic_cast<RectTransform*>(Box("Content", 0, -800, 200, 1000, view->transform())->transform());
    sr->SetContent(content);
    // With the horizontal axis off, the tests need to follow y alone.
    sr->SetHorizontal(false);
    loop.Step(1.0f / 60);
  }
  float y() const { return content->anchoredPosition().y; }
  ScrollRect* sr = nullptr;
  RectTransform* content = nullptr;
};

TEST(ScrollRect, ElasticContentReturnsCriticallyDampedWithoutOvershoot) {
  ScrollFixture f;
  // Content top at the view top (y = -800); pull it down by 100 px past the bound.
  f.Touch(0, 100, 100, TouchPhase::Began, 1.0f / 60);
  f.Touch(0, 100, 60, TouchPhase::Moved, 1.0f / 60);
  f.Touch(0, 100, 0, TouchPhase::Moved, 1.0f / 60);
  // The finger went down by 100 pixels, so undamped content would be at -900. The pulled position
  // must lie strictly between that and the bound at -800.
  const float pulled = f.y();
  EXPECT_LT(pulled, -800.0f);
  EXPECT_GT(pulled, -900.0f) << "elastic drag is damped";
  f.Touch(0, 100, 0, TouchPhase::Ended, 1.0f / 60);
  float last = f.y();
  // Sixty steps of 1/60 make one second. Checking each frame, rather than the end position alone,
  // catches an overshoot that would have settled again by then.
  for (int i = 0; i < 60; ++i) {
    f.loop.Step(1.0f / 60);
    EXPECT_GE(f.y(), last) << "moves towards the bound only";
    EXPECT_LE(f.y(), -800.0f + 0.01f) << "never past it";
    last = f.y();
  }
  EXPECT_NEAR(f.y(), -800.0f, 0.5f) << "back within a second for elasticity 0.1";
}

TEST(ScrollRect, InertiaDecaysByTheRatePerSecondAndStopsBelowOnePixelPerSecond) {
  ScrollFixture f;
  // Without bounds nothing pulls the content back, so the velocity changes through the decay
  // alone.
  f.sr->SetMovementType(ScrollRect::MovementType::Unrestricted);
  f.sr->SetVelocity(Vector2(0, 1000));
  f.loop.Step(0.5f);
  // After half a second the speed is 1000 * 0.135^0.5, about 367.
  EXPECT_NEAR(f.sr->velocity().y, 1000 * std::pow(0.135f, 0.5f), 0.5f);
  // One-second steps bring 367 to about 50, then 6.7, then 0.9, which is below one pixel per
  // second and becomes exactly 0. The cap of 20 keeps the test from hanging if the speed never
  // gets there.
  for (int i = 0; i < 20 && f.sr->velocity().y != 0; ++i) f.loop.Step(1.0f);
  EXPECT_EQ(f.sr->velocity().y, 0.0f);
  const float stopped = f.y();
  f.loop.Step(1.0f);
  EXPECT_EQ(f.y(), stopped);
}

TEST(ScrollRect, NormalizedPositionRunsFromBottomToTopAndRefusesNaN) {
  ScrollFixture f;
  EXPECT_NEAR(f.sr->verticalNormalizedPosition(), 1.0f, 1e-4f);  // content top at the view top
  std::vector<Vector2> seen;
  f.sr->onValueChanged.Add([&](Vector2 v) { seen.push_back(v); });
  f.sr->SetVerticalNormalizedPosition(0.0f);
  EXPECT_NEAR(f.y(), 0.0f, 0.01f);
  // NaN must leave the position at the bottom, where the previous call put it.
  f.sr->SetVerticalNormalizedPosition(std::nanf(""));
  EXPECT_NEAR(f.y(), 0.0f, 0.01f);
  f.loop.Step(1.0f / 60);
  // The listener was added after the fixture's own frame, so the count covers the two setter calls
  // and the step above.
  ASSERT_EQ(seen.size(), 1u) << "one notice for the frame's change";
  EXPECT_NEAR(seen[0].y, 0.0f, 1e-4f);
}

// On a camera canvas scaled by 2 (one canvas unit covers two screen pixels) under a turned camera, the
// widgets turn the pointer's screen points into their own space through the press's camera.
TEST(Widgets, SliderAndScrollRectFollowThePointerThroughACameraCanvas) {
  GuiFixture f;
  Screen::SetResolution(800, 600);
  GameObject* cam_go = GameObject::Create("Ui");
  cam_go->transform()->SetEulerAngles(Vector3(10, -20, 0));
  auto* cam = cam_go->AddComponent<Camera>();
  GameObject* root = GameObject::Create("CameraCanvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  canvas->SetScaleFactor(2);
  root->AddComponent<GraphicRaycaster>();
  canvas->UpdatePlacement();
  auto* slider = f.Hit("Slider", 0, 0, 100, 10, root->transform())->AddComponent<Slider>();  // pixels 0..200
  slider->SetMaxValue(10);
  slider->SetWholeNumbers(true);
  GameObject* view = f.Hit("View", 200, 0, 100, 100, root->transform());  // pixels 400..600
  // The content is 300 units high at y = -200, so its top is at 100, level with the view's top. It
  // can travel up by 200 units before reaching the other bound.
  auto* content = dynamic_cast<RectTransform*>(f.Box("Content", 0, -200, 100, 300, view->transform())->transform());
  auto* sr = view->AddComponent<ScrollRect>();
  sr->SetContent(content);
  sr->SetHorizontal(false);
  // Without inertia the content stays where the drag left it, so the final position measures the
  // drag alone.
  sr->SetInertia(false);
  f.loop.Step(0.0f);
  f.Touch(0, 160, 10, TouchPhase::Began);  // four fifths along
  f.Touch(0, 160, 10, TouchPhase::Ended);
  // Pixel 160 is canvas unit 80 at scale 2, which is 0.8 of the 100 unit slider and so 8 of 10.
  // Reading the pixel as a unit would run past the end and give 10.
  EXPECT_EQ(slider->value(), 8.0f);
  f.Touch(1, 500, 50, TouchPhase::Began);  // 100 pixels up, the first move past the threshold too: 50 units
  f.Touch(1, 500, 100, TouchPhase::Moved);
  f.Touch(1, 500, 150, TouchPhase::Moved);
  f.Touch(1, 500, 150, TouchPhase::Ended);
  // 100 pixels are 50 units, so y goes from -200 to -150. That is inside the bounds, so no elastic
  // damping enters the result.
  EXPECT_NEAR(content->anchoredPosition().y, -150.0f, 0.05f);
}

}  // namespace
}  // namespace engine
