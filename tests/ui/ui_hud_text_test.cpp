/*
 * Checks two short-lived text effects frame by frame: a label that follows a world point through
 * the main camera, and a tip whose content rises while the tip itself can be pushed up. Both are
 * started by a call and then driven by the frame loop, which moves the rectangle, scales it and
 * fades the canvas group along curves. Both report their end once through the listener on the same
 * object. The label can also end early, hiding itself when its target, its camera or its place on
 * screen is lost; the tip advances in fixed steps.
 */
#include "ui/ui_hud_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "ui/tip_msg_item.h"

namespace {

using engine::AnimationCurve;
using engine::Camera;
using engine::CanvasGroup;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// An overlay canvas over 1920 x 1080 (no "/UICamera": world units are screen pixels) and a main camera at
// the origin looking along +Z with a field of view of 30, half the common 60.
class UIHudTextTest : public ::testing::Test {
 public:
  void SetUp() override { Build(); }
  // The scene anew (a table case starts from a fresh one).
  void Build() {
    // The old scene goes first, so that only one object carries the main camera tag. References
    // are used because a case may have destroyed its target or camera already; they then yield
    // null, as on the first call. The label goes with its parent canvas.
    for (const engine::Ref<GameObject>& old : {cam_ref, canvas_ref, target_ref}) GameObject::DestroyImmediate(old.Get());
    // Cleared after the destruction, so a report made while the old label is torn down does not
    // count for the new case.
    reports.clear();
    engine::Screen::SetResolution(1920, 1080);
    GameObject* cam_go = GameObject::Create("MainCamera");
    cam_go->SetTag("MainCamera");
    cam = cam_go->AddComponent<Camera>();
    cam_ref = cam_go;
    cam->SetFieldOfView(30);
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<RectTransform>()->SetSizeDelta(Vector2(1920, 1080));
    canvas->AddComponent<engine::Canvas>();
    canvas_ref = canvas;
    target = GameObject::Create("Target");
    target_ref = target;
    target->transform()->SetPosition(Vector3(0, 0, 10));
    label = GameObject::Create("Label", canvas->transform());
    rect = label->AddComponent<RectTransform>();
    group = label->AddComponent<CanvasGroup>();
    label->AddComponent<CustomEventTrigger>()->event_listerner_ = [this](const std::string& n) { reports.push_back(n); };
    hud = label->AddComponent<UIHudText>();
    hud->offset_ = Vector2(100, 50);
    // A frame of zero length lets the new components start without using up any of the label's
    // life.
    loop.Step(0);
  }

  engine::Ref<GameObject> cam_ref, canvas_ref, target_ref;
  Camera* cam = nullptr;
  GameObject* target = nullptr;
  GameObject* label = nullptr;
  RectTransform* rect = nullptr;
  CanvasGroup* group = nullptr;
  UIHudText* hud = nullptr;
  std::vector<std::string> reports;
  engine::FrameLoop loop;  // last: its teardown may still call the listeners
};

TEST_F(UIHudTextTest, FollowsTheCurvesOverItsLifeAndReportsItsEnd) {
  // The target is on the camera's axis and so projects to the canvas centre. The label's position
  // is then just the curve offset plus the ui offset of (0, 30).
  hud->ShowHud(target->transform(), 0, Vector2(0, 30));
  ASSERT_TRUE(hud->isBegin());
  // The default curves are straight lines 0..1: at t = 0 no offset, scale 0, alpha 0.
  EXPECT_EQ(rect->anchoredPosition(), Vector2(0, 30));
  EXPECT_EQ(group->alpha(), 0);
  loop.Step(0.25f);
  loop.Step(0.25f);
  // t = 0.5: offset (50, 25) + ui offset; scale 0.5 of the start scale 1 x 30 / 60.
  EXPECT_NEAR(rect->anchoredPosition().x, 50, 1e-4);
  EXPECT_NEAR(rect->anchoredPosition().y, 55, 1e-4);
  EXPECT_NEAR(label->transform()->localScale().x, 0.25f, 1e-6);
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-6);
  EXPECT_TRUE(reports.empty());
  loop.Step(0.25f);
  loop.Step(0.25f);
  EXPECT_EQ(reports, std::vector<std::string>{""});
  EXPECT_FALSE(hud->isBegin());
  // A label that lives out its time keeps its last alpha; only the early endings tested below set
  // it to 0.
  EXPECT_NEAR(group->alpha(), 1, 1e-6) << "the last frame is shown";
  loop.Step(0.25f);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(UIHudTextTest, TheTargetOffsetLiftsThePointItFollows) {
  // The offset is in world units and is added before projection. At distance 10 with a half angle
  // of 15 degrees the view reaches 2.679 up, which is the canvas's upper edge, 1080 / 2 = 540.
  hud->ShowHud(target->transform(), 10 * 0.267949192f, Vector2(0, 0));  // 10 tan 15: the top of the view
  EXPECT_NEAR(rect->anchoredPosition().y, 540, 1e-2);
}

TEST_F(UIHudTextTest, WithoutAMainCameraItIsHiddenAndEndsAtOnce) {
  GameObject::DestroyImmediate(cam->gameObject());
  // Set to 1 so that the 0 below must come from ShowHud itself.
  group->SetAlpha(1);
  hud->ShowHud(target->transform(), 0, Vector2(0, 0));
  EXPECT_FALSE(hud->isBegin());
  EXPECT_EQ(group->alpha(), 0);
  EXPECT_EQ(reports, std::vector<std::string>{""});
}

// Each case starts a label, breaks one condition and expects the same end: stopped, hidden,
// reported once. The last needs no change in the scene: its target is in the centre, but an offset
// of 2000 puts the label beyond the half width of 960, so ShowHud itself ends it.
TEST_F(UIHudTextTest, ALostTargetAPointBehindTheCameraOrALabelOffScreenEndsIt) {
  const struct {
    const char* what;
    std::function<void(UIHudTextTest&)> after_start;
    Vector2 ui_offset;
    bool ends_at_start;
  } cases[] = {
      {"target destroyed", [](UIHudTextTest& t) { GameObject::DestroyImmediate(t.target); }, {0, 0}, false},
      {"behind the camera", [](UIHudTextTest& t) { t.target->transform()->SetPosition(Vector3(0, 0, -10)); }, {0, 0}, false},
      {"camera gone mid-way",
       [](UIHudTextTest& t) {
         GameObject::DestroyImmediate(t.cam->gameObject());
       },
       {0, 0}, false},
      {"off screen", [](UIHudTextTest&) {}, {2000, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases destroy or move parts of the scene, so none can run in what the one before left.
    Build();
    hud->ShowHud(target->transform(), 0, c.ui_offset);
    EXPECT_EQ(hud->isBegin(), !c.ends_at_start);
    if (!c.ends_at_start) {
      loop.Step(0.25f);
      group->SetAlpha(1);
      c.after_start(*this);
      loop.Step(0.25f);
    }
    EXPECT_FALSE(hud->isBegin());
    EXPECT_EQ(group->alpha(), 0);
    EXPECT_EQ(reports, std::vector<std::string>{""});
  }
}

// A tip whose content rises 10 units a step, scale 1..2 and alpha 0..1 over a life of 1 s, in fixed steps
// of 0.25 s; pushed up 30 units at 80 units a second.
TEST(TipMsgItem, RisesScalesAndFadesInFixedStepsAndMovesUpWhenPushed) {
  engine::FrameLoop loop;
  // Equal to the length of each loop step below, so one Step runs one fixed step.
  engine::Time::SetFixedDeltaTime(0.25f);
  GameObject* go = GameObject::Create("Tip");
  auto* rt = go->AddComponent<RectTransform>();
  GameObject* content_go = GameObject::Create("Content", go->transform());
  auto* content = content_go->AddComponent<RectTransform>();
  // A start away from zero, so that the check after Show proves the content was put back to (0,
  // 0).
  content->SetAnchoredPosition(Vector2(5, 5));
  std::vector<std::string> reports;
  go->AddComponent<CustomEventTrigger>()->event_listerner_ = [&](const std::string& n) { reports.push_back(n); };
  auto* tip = go->AddComponent<TipMsgItem>();
  tip->total_time = 1;
  tip->speed = AnimationCurve::Constant(0, 1, 10);
  tip->scale = AnimationCurve::Linear(0, 1, 1, 2);
  tip->alpha = AnimationCurve::Linear(0, 0, 1, 1);
  tip->Show(80);
  auto* group = go->GetComponent<CanvasGroup>();
  ASSERT_NE(group, nullptr) << "added";
  EXPECT_FALSE(group->blocksRaycasts());
  EXPECT_FALSE(group->interactable());
  EXPECT_EQ(content->anchoredPosition(), Vector2(0, 0));
  tip->SetTargetOffset(30);
  // The push covers 80 x 0.25 = 20 in the first step and stops at its target of 30 in the second,
  // not at 40. Scale and alpha are read at the time before each step, 0, 0.25, 0.5, 0.75, so the
  // end values 2 and 1 are not reached.
  const struct {
    float own_y, content_y, scale, alpha;
  } steps[] = {{20, 10, 1, 0}, {30, 20, 1.25f, 0.25f}, {30, 30, 1.5f, 0.5f}, {30, 40, 1.75f, 0.75f}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    loop.Step(0.25f);
    EXPECT_NEAR(rt->anchoredPosition().y, steps[i].own_y, 1e-4);
    EXPECT_NEAR(content->anchoredPosition().y, steps[i].content_y, 1e-4);
    EXPECT_NEAR(go->transform()->localScale().y, steps[i].scale, 1e-5);
    EXPECT_NEAR(group->alpha(), steps[i].alpha, 1e-5);
    EXPECT_EQ(reports.size(), i + 1 == std::size(steps) ? 1u : 0u);
  }
  EXPECT_EQ(reports, std::vector<std::string>{""});
  EXPECT_FALSE(tip->isBegin());
  loop.Step(0.25f);
  EXPECT_NEAR(content->anchoredPosition().y, 40, 1e-4) << "stopped";
}

}  // namespace
