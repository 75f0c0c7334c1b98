/*
 * Tests labels that follow world objects on screen, and the helpers that keep them apart and
 * inside the layout. The grid index and the position shift are checked alone with plain numbers.
 * The follower tests share a camera and a target: they attach labels, move the target, run a frame
 * and project the label's world position back to pixels to compare. With several labels, an
 * avoidance component takes over their placement, working outward from the label nearest a given
 * centre. Positions settle during the frame, so a check after a move needs a loop step first.
 */
#include "ui/ui_follow_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"

namespace {

using engine::Camera;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// Collects the text of each message logged during run, whatever its type. The handler refers to
// the local vector, so it is removed before the function returns.
std::vector<std::string> CaptureErrors(const std::function<void()>& run) {
  std::vector<std::string> logs;
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType) { logs.push_back(text); });
  run();
  engine::Application::logMessageReceived().Remove(token);
  return logs;
}

TEST(GridIndex, OverlapCountsTouchingEdgesAndStaysExactAcrossSharedCellKeys) {
  // With cells of 40 the key works out as x + 4 y, so (4, 0) and (0, 1) both give 4. A shared key
  // may offer a wrong candidate, and the bounds comparison must then reject it.
  GridIndex grid(40, 4);  // a row of 4 cells: cell (4, 0) shares its key with (0, 1)
  grid.InstertRect(0, 0, 0, 59, 19);
  grid.InstertRect(1, 170, 0, 200, 10);
  const struct {
    float xmin, ymin, xmax, ymax;
    bool overlap;
  } cases[] = {
      {59, 19, 100, 40, true},     // corner touches corner
      {60, 0, 100, 19, false},     // one pixel right of the first
      {0, 20, 59, 39, false},      // just above it
      {10, 5, 20, 10, true},       // inside
      {0, 45, 30, 60, false},      // cell (0, 1): same key as (4, 0) where the second lies, bounds apart
      {150, 5, 170, 8, true},      // touches the second's left edge
      {-100, -100, -50, -50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.xmin) + "," + std::to_string(c.ymin));
    EXPECT_EQ(grid.IsRectOverlap(c.xmin, c.ymin, c.xmax, c.ymax), c.overlap);
  }
  // Coordinates round down, not toward zero: -0.5 / 40 gives cell -1, which keeps negative
  // positions out of cell 0.
  EXPECT_EQ(grid.GetCellCoord(-0.5f), -1);
  EXPECT_EQ(grid.GetCellCoord(79.9f), 1);
}

// The first rectangle under a key stays as it was; the later one is reported and dropped. Reset
// then empties the grid.
TEST(GridIndex, ARepeatedKeyIsLoggedAndNotInserted) {
  GridIndex grid(40, 10);
  grid.InstertRect(7, 0, 0, 10, 10);
  const auto logs = CaptureErrors([&] { grid.InstertRect(7, 200, 200, 210, 210); });
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "InstertRect: contains key 7");
  EXPECT_FALSE(grid.IsRectOverlap(200, 200, 210, 210));
  EXPECT_TRUE(grid.IsRectOverlap(5, 5, 6, 6));
  grid.Reset();
  EXPECT_FALSE(grid.IsRectOverlap(5, 5, 6, 6));
}

TEST(UIAdaptPos, ShiftsByTheMainRectBetweenTheReferenceSizes) {
  // Hand computation: dx = ((w - 1920) / 2 - w * 0.04 * (w - 1920) / 516) * sign, likewise dy over 1080..1125.
  const struct {
    float w, h;
    UIAdaptPos::XOffset x;
    UIAdaptPos::YOffset y;
    float dx, dy;
  } cases[] = {
      {1920, 1080, UIAdaptPos::XOffset::Right, UIAdaptPos::YOffset::Up, 0, 0},
      {2436, 1125, UIAdaptPos::XOffset::Right, UIAdaptPos::YOffset::None, 160.56f, 0},
      {3000, 1125, UIAdaptPos::XOffset::Left, UIAdaptPos::YOffset::Up, -160.56f, -22.5f},  // clamped to the max
      {2178, 1000, UIAdaptPos::XOffset::Right, UIAdaptPos::YOffset::Down, 85.44f, 0},
  };
  // Worked for width 2436: half the excess is 258, less 2436 * 0.04 = 97.44, which leaves 160.56.
  // Width 2178 is halfway through the range, so half of its 87.12 comes off 129, which leaves
  // 85.44. Width 3000 is treated as 2436 and height 1000 as 1080.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w));
    GameObject* main = GameObject::Create("Main");
    auto* main_rt = main->AddComponent<RectTransform>();
    main_rt->SetSizeDelta(Vector2(c.w, c.h));
    GameObject* go = GameObject::Create("Adapt");
    auto* rt = go->AddComponent<RectTransform>();
    auto* adapt = go->AddComponent<UIAdaptPos>();
    adapt->main_rect = main_rt;
    adapt->x_offset = c.x;
    adapt->y_offset = c.y;
    adapt->origin_pos = Vector2(5, 7);
    // This has to follow the field assignments, because the size change is what makes the
    // component compute its position from them.
    rt->SetSizeDelta(Vector2(100, 50));  // its own size changes: the shift is taken again
    EXPECT_NEAR(rt->anchoredPosition().x, c.dx + 5, 1e-3);
    EXPECT_NEAR(rt->anchoredPosition().y, c.dy + 7, 1e-3);
    GameObject::DestroyImmediate(main);
    GameObject::DestroyImmediate(go);
  }
}

// A main camera at the origin looking along +Z, 60 degrees high, over a 1920 x 1080 screen.
class FollowTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1920, 1080);
    GameObject* cam_go = GameObject::Create("MainCamera");
    // The labels are given no camera, so this tag is how the main one is found.
    cam_go->SetTag("MainCamera");
    cam = cam_go->AddComponent<Camera>();
    target = GameObject::Create("Target");
    target->transform()->SetPosition(Vector3(0, 0, 10));
    // Runs a first frame with no time passing, so the scene is set up and no fade or motion has
    // advanced.
    loop.Step(0);
  }
  // The RectTransform with its 60 x 20 size goes on before the follower, which needs a rectangle
  // to work with.
  UIFollowTarget* Label(const std::string& name) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<RectTransform>()->SetSizeDelta(Vector2(60, 20));
    return go->AddComponent<UIFollowTarget>();
  }
  // Returns pixels in x and y and the depth in front of the camera in z. The screen centre is
  // (960, 540).
  Vector3 Screen(UIFollowTarget* l) { return cam->WorldToScreenPoint(l->transform()->position()); }

  engine::FrameLoop loop;
  Camera* cam = nullptr;
  GameObject* target = nullptr;
};

TEST_F(FollowTargetTest, ALabelSitsAtItsTargetPlusOffsetScaledToOneScreenHeight) {
  UIFollowTarget* l = Label("L");
  l->SetTarget(target->transform(), Vector2(100, 50));
  // No frame has run since SetTarget, so that call places the label at once.
  const Vector3 s = Screen(l);
  EXPECT_NEAR(s.x, 960 + 100, 1e-2);
  EXPECT_NEAR(s.y, 540 + 50, 1e-2);
  EXPECT_NEAR(s.z, 10, 1e-4);
  // One screen height at depth 10 under 60 degrees: 2 * 10 * tan(30 deg); k = 60 / 60.
  EXPECT_NEAR(l->transform()->localScale().x, 20 * std::tan(M_PI / 6), 1e-3);
  // Both the side position and the depth change, and one frame must be enough to catch up.
  target->transform()->SetPosition(Vector3(1, 0, 20));
  loop.Step(0.1f);
  EXPECT_NEAR(Screen(l).z, 20, 1e-3) << "followed in the frame's interface pass";
  l->SetTarget(nullptr, Vector2(0, 0));
  EXPECT_EQ(l->GetTargetPoint(), target->transform()) << "an empty target is ignored";
}

// The fade takes 0.4 s, so 0.2 s gives half. A value set meanwhile is clamped and stored, but the
// group's alpha keeps to the fade's progress.
TEST_F(FollowTargetTest, FadesInOverPointFourSecondsAndSetAlphaClamps) {
  UIFollowTarget* l = Label("L");
  engine::CanvasGroup* g = l->canvas_group.Get();
  ASSERT_NE(g, nullptr) << "added at initialisation";
  EXPECT_EQ(g->alpha(), 0);
  loop.Step(0.2f);
  EXPECT_NEAR(g->alpha(), 0.5f, 1e-5);
  l->SetAlpha(2);  // during the fade: taken through it
  EXPECT_EQ(l->alpha(), 1);
  EXPECT_NEAR(g->alpha(), 0.5f, 1e-5);
  loop.Step(0.2f);
  EXPECT_NEAR(g->alpha(), 1, 1e-5);
  // One more step past the full 0.4 s lets the fade finish. Its timer is then back at 0, and
  // SetAlpha writes straight to the group.
  loop.Step(0.2f);
  EXPECT_EQ(l->curTime(), 0);
  l->SetAlpha(0.25f);
  EXPECT_EQ(g->alpha(), 0.25f) << "no fade running: at once";
}

TEST_F(FollowTargetTest, ThreeLabelsAtOnePointStepAwayFromTheNearestInTwentyPixelSteps) {
  // Target right of the centre: the push is along screen +x. Rectangles 60 x 20 (3 h x h), touching edges
  // overlap, so the second lands at 80 (20..60 overlap the first) and the third at 160.
  const Vector3 centre(-5, 0, 10);
  GameObject* av = GameObject::Create("Avoid");
  auto* avoid = av->AddComponent<UIInfoAvoid>();
  std::vector<UIFollowTarget*> labels;
  for (int i = 0; i < 3; ++i) labels.push_back(Label("L" + std::to_string(i)));
  // With the centre at x = -5 these put the labels 7, 5 and 6 away from it, so the order of
  // placement differs from the order of adding.
  const float dist_offset[] = {2, 0, 1};  // the second is nearest its centre, then the third, then the first
  for (int i = 0; i < 3; ++i) {
    labels[i]->SetTarget(target->transform(), Vector2(0, 0));
    // Comes after SetTarget, which has already placed the label on the target and would overwrite
    // this position.
    labels[i]->transform()->SetPosition(Vector3(dist_offset[i], 0, 10));
    avoid->AddItem(labels[i], centre);
  }
  loop.Step(0.1f);
  // The first label covers -30 to 30. A push of 60 gives 30 to 90, which still touches, so the
  // second stops at 80 and covers 50 to 110. For the third, 140 starts exactly at 110, so it goes
  // on to 160.
  const float expected_dx[] = {160, 0, 80};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(Screen(labels[i]).x - 960, expected_dx[i], 1e-2);
    EXPECT_NEAR(Screen(labels[i]).y, 540, 1e-2);
  }
  avoid->RemoveItem(labels[0]);
  EXPECT_FALSE(labels[0]->is_avoid_overlap);
  // The avoidance component is not told about this label's destruction and must cope with it on
  // the next frame.
  GameObject::DestroyImmediate(labels[2]->gameObject());
  loop.Step(0.1f);  // a destroyed label is dropped, the rest placed again
  EXPECT_NEAR(Screen(labels[1]).x - 960, 0, 1e-2);
  EXPECT_NEAR(Screen(labels[0]).x - 960, 0, 1e-2) << "removed: follows by itself again";
}

TEST_F(FollowTargetTest, APushDownNeverPlacesALabelBelowItsTarget) {
  // The centre lies beyond the target: the push runs down the screen, clamped at the target's height.
  GameObject* av = GameObject::Create("Avoid");
  auto* avoid = av->AddComponent<UIInfoAvoid>();
  UIFollowTarget* a = Label("A");
  UIFollowTarget* b = Label("B");
  for (UIFollowTarget* l : {a, b}) l->SetTarget(target->transform(), Vector2(0, 0));
  // Sets the two labels at different distances from the centre at depth 12, 2 for the first and 1
  // for this one, so their order does not rest on a tie.
  b->transform()->SetPosition(Vector3(0, 0, 11));
  avoid->AddItem(a, Vector3(0, 0, 12));
  avoid->AddItem(b, Vector3(0, 0, 12));
  loop.Step(0.1f);
  EXPECT_NEAR(a->transform()->position().y, 0, 1e-4);
  EXPECT_NEAR(b->transform()->position().y, 0, 1e-4) << "pushed 40 px down on screen, held at the target's y";
}

// The push uses the horizontal direction from the centre to the target. With none, the labels may
// stay on top of each other, but their positions must remain finite: a NaN from normalising a zero
// vector would fail these checks.
TEST_F(FollowTargetTest, AZeroPushDirectionLeavesTheLabelUnpushed) {
  GameObject* av = GameObject::Create("Avoid");
  auto* avoid = av->AddComponent<UIInfoAvoid>();
  UIFollowTarget* a = Label("A");
  UIFollowTarget* b = Label("B");
  for (UIFollowTarget* l : {a, b}) {
    l->SetTarget(target->transform(), Vector2(0, 0));
    avoid->AddItem(l, Vector3(0, 3, 10));  // straight above the target: no horizontal component
  }
  loop.Step(0.1f);
  EXPECT_NEAR(Screen(b).x, 960, 1e-2);
  EXPECT_NEAR(Screen(b).y, 540, 1e-2);
}

TEST_F(FollowTargetTest, WorldFollowerKeepsItsOffsetAnd2DFollowerStaysWhenTheTargetIsBehind) {
  GameObject* w = GameObject::Create("World");
  auto* world = w->AddComponent<UIFollowTargetWorld>();
  // The offset is in world units here, not pixels, and it takes effect in the call itself.
  world->SetTarget(target->transform(), Vector3(0, 2, 0));
  EXPECT_EQ(w->transform()->position(), Vector3(0, 2, 10));
  target->transform()->SetPosition(Vector3(3, 0, 10));
  loop.Step(0.1f);
  EXPECT_EQ(w->transform()->position(), Vector3(3, 2, 10));

  GameObject* panel = GameObject::Create("Panel");
  panel->AddComponent<RectTransform>()->SetSizeDelta(Vector2(1920, 1080));
  GameObject* e = GameObject::Create("E", panel->transform());
  e->AddComponent<RectTransform>();
  auto* f2d = e->AddComponent<UIFollowTarget2D>();
  // Brings the target back in front of the camera, so the first placement is a valid one to
  // compare with.
  target->transform()->SetPosition(Vector3(0, 0, 10));
  f2d->SetTarget(target->transform(), Vector2(5, 6), cam);
  const Vector3 placed = e->transform()->localPosition();
  // A point behind the camera still projects to some screen position, a mirrored one, so the
  // follower must keep its last place instead of jumping there.
  target->transform()->SetPosition(Vector3(0, 0, -10));
  loop.Step(0.1f);
  EXPECT_EQ(e->transform()->localPosition(), placed) << "behind the camera: stays";
}

}  // namespace
