// The event system: pointer order, drags, clicks, several touches, ray casts and handler execution.
#include "engine/gui/event_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/screen.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/mask.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using gui_test::GuiFixture;
using gui_test::Recorder;
using Log = std::vector<std::string>;

// One touch of finger 0, in screen pixels; each step is fed to the fixture by its own Touch call.
struct Step {
  float x, y;
  TouchPhase phase;
};

// A touch sequence and the exact log it must leave, in order, as "object:event" entries.
struct PointerCase {
  const char* name;
  std::vector<Step> steps;
  Log expected;
};

// A at (0, 0, 100, 100); nothing at (500, 500).
const PointerCase kPointerCases[] = {
    {"tap", {{50, 50, TouchPhase::Began}, {50, 50, TouchPhase::Ended}},
     {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit"}},
    {"short travel stays a tap",
     {{50, 50, TouchPhase::Began}, {55, 50, TouchPhase::Moved}, {55, 50, TouchPhase::Ended}},
     {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit"}},
    {"drag over the pressed object still clicks",
     {{50, 50, TouchPhase::Began}, {55, 50, TouchPhase::Moved}, {80, 50, TouchPhase::Moved}, {80, 50, TouchPhase::Ended}},
     {"A:enter", "A:down", "A:init", "A:begin", "A:drag", "A:up", "A:click", "A:end", "A:drop", "A:exit"}},
    {"release outside: no click, no drop",
     {{50, 50, TouchPhase::Began}, {500, 500, TouchPhase::Moved}, {500, 500, TouchPhase::Ended}},
     {"A:enter", "A:down", "A:init", "A:exit", "A:begin", "A:drag", "A:up", "A:end"}},
};

// The cases fix where a tap becomes a drag: 5 pixels of travel give no begin, 30 do. A drag
// released over the pressed object still clicks, and the click comes before the end. When the
// pointer leaves A in the same move that starts the drag, the exit comes before the begin.
TEST(EventSystem, PointerEventsComeInTheirOrder) {
  for (const auto& c : kPointerCases) {
    // A new fixture for each case gives an empty log and no pointer left over from the case
    // before.
    GuiFixture f;
    Recorder* a = f.Record(f.Hit("A", 0, 0, 100, 100));
    for (const Step& s : c.steps) f.Touch(0, s.x, s.y, s.phase);
    EXPECT_EQ(f.log, c.expected) << c.name;
    // The delta is the move of the step that started the drag, from 55 to 80, and not the 30
    // pixels since the press at 50.
    if (std::string(c.name).starts_with("drag")) EXPECT_EQ(a->begin_delta, Vector2(25, 0)) << "begin-drag carries its move";
  }
}

// The drag stays with A while the hover moves to B. On release A gets its up and end first, then B
// its drop, and B's exit comes last because a lifted finger no longer hovers.
TEST(EventSystem, DropGoesToTheObjectUnderTheRelease) {
  GuiFixture f;
  f.Record(f.Hit("A", 0, 0, 100, 100));
  f.Record(f.Hit("B", 200, 0, 100, 100));
  f.Touch(0, 50, 50, TouchPhase::Began);
  f.Touch(0, 250, 50, TouchPhase::Moved);
  f.Touch(0, 250, 50, TouchPhase::Ended);
  EXPECT_EQ(f.log, (Log{"A:enter", "A:down", "A:init", "A:exit", "B:enter", "A:begin", "A:drag", "A:up", "A:end",
                        "B:drop", "B:exit"}));
}

TEST(EventSystem, ClicksWithinAThirdOfASecondCountUp) {
  GuiFixture f;
  Recorder* a = f.Record(f.Hit("A", 0, 0, 100, 100));
  // The wait goes to the press and 0.05 s to the release, so releases are wait + 0.05 s apart:
  // 0.10 s keeps the count rising, while 0.55 s is past a third of a second and starts again at 1.
  auto tap = [&](float wait) {
    f.Touch(0, 50, 50, TouchPhase::Began, wait);
    f.Touch(0, 50, 50, TouchPhase::Ended, 0.05f);
    return a->last_click_count;
  };
  EXPECT_EQ(tap(0.05f), 1);
  EXPECT_EQ(tap(0.05f), 2);
  EXPECT_EQ(tap(0.05f), 3);
  EXPECT_EQ(tap(0.5f), 1);
}

// What a pointer hovers once touches have driven the mouse: a tap leaves the simulated mouse at its
// lift point, which is no pointer; a touch ends a real mouse's hover. The last step of each case is a
// touch held on nothing, during which no pointer may be over the interface.
struct HoverStep {
  // kTouch goes through the fixture's Touch, kMouse injects a mouse position and steps a frame,
  // and kIdle steps a frame with no new input.
  enum Kind { kTouch, kMouse, kIdle } kind;
  float x = 0, y = 0;
  TouchPhase phase = TouchPhase::Began;
};

// The log must match in full, so an extra enter from a stale mouse position would fail the case
// just as a missing exit would.
struct HoverCase {
  const char* name;
  std::vector<HoverStep> steps;
  Log expected;
};

TEST(EventSystem, APointerTheTouchesDroveDoesNotHoverAfterwards) {
  const HoverStep tap_a[] = {{HoverStep::kTouch, 50, 50, TouchPhase::Began},
                             {HoverStep::kTouch, 50, 50, TouchPhase::Ended}};
  const HoverStep idle{HoverStep::kIdle};
  // (500, 500) is clear of A. This press is never released, so the finger is still down when the
  // hover checks run.
  const HoverStep press_nothing{HoverStep::kTouch, 500, 500, TouchPhase::Began};
  const HoverCase cases[] = {
      {"tap, two idle frames, touch on nothing",
       {tap_a[0], tap_a[1], idle, idle, press_nothing},
       {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit"}},
      {"tap, then a second tap on the same object after two frames",
       {tap_a[0], tap_a[1], idle, idle, tap_a[0], tap_a[1], idle, press_nothing},
       {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit", "A:enter", "A:down", "A:init", "A:up",
        "A:click", "A:exit"}},
      {"a mouse hovering A, then a touch on nothing",
       {{HoverStep::kMouse, 50, 50}, idle, press_nothing},
       {"A:enter", "A:exit"}},
      {"a mouse moved after a tap hovers again",
       {tap_a[0], tap_a[1], idle, {HoverStep::kMouse, 60, 60}, press_nothing},
       {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit", "A:enter", "A:exit"}},
  };
  for (const HoverCase& c : cases) {
    GuiFixture f;
    f.Record(f.Hit("A", 0, 0, 100, 100));
    for (const HoverStep& s : c.steps) {
      if (s.kind == HoverStep::kTouch) {
        f.Touch(0, s.x, s.y, s.phase);
      } else {
        // The position has to be injected before the step below, since that frame is the one that
        // turns it into an enter or an exit.
        if (s.kind == HoverStep::kMouse) Input::InjectMousePosition(Vector3(s.x, s.y, 0));
        f.loop.Step(1.0f / 30);
      }
    }
    // A is the one object here that can be hovered, so a true answer would mean that some pointer
    // was still resting on it.
    EXPECT_FALSE(EventSystem::current()->IsPointerOverGameObject()) << c.name;
    EXPECT_FALSE(EventSystem::current()->IsPointerOverGameObject(-1)) << c.name;
    EXPECT_EQ(f.log, c.expected) << c.name;
  }
}

// Pointers are kept by finger id. Both presses arrive in one frame and are handled in the order of
// injection, A before B; then B is lifted while A stays held, which must not disturb A's press.
TEST(EventSystem, TwoTouchesAreTwoPointers) {
  GuiFixture f;
  f.Record(f.Hit("A", 0, 0, 100, 100));
  f.Record(f.Hit("B", 200, 0, 100, 100));
  Touch t0, t1;
  t0.fingerId = 0;
  t0.position = Vector2(50, 50);
  t1.fingerId = 1;
  t1.position = Vector2(250, 50);
  Input::InjectTouch(t0);
  Input::InjectTouch(t1);
  f.loop.Step(0.03f);
  // Each id counts as 0 or 1, so a sum of 2 means that both fingers have a pointer of their own.
  EXPECT_EQ(EventSystem::current()->pointers().count(0) + EventSystem::current()->pointers().count(1), 2u);
  // Only finger 1 is injected for this frame. Finger 0 sends nothing new and still counts as
  // pressed, as its later click shows.
  t1.phase = TouchPhase::Ended;
  Input::InjectTouch(t1);
  f.loop.Step(0.03f);
  t0.phase = TouchPhase::Ended;
  Input::InjectTouch(t0);
  f.loop.Step(0.03f);
  EXPECT_EQ(f.log, (Log{"A:enter", "A:down", "A:init", "B:enter", "B:down", "B:init", "B:up", "B:click", "B:exit",
                        "A:up", "A:click", "A:exit"}));
  // Lifting a finger removes its pointer, so a later touch with the same id starts afresh.
  EXPECT_EQ(EventSystem::current()->pointers().count(0) + EventSystem::current()->pointers().count(1), 0u);
}

// The view covers y 0 to 200 and the content -200 to 200, which puts the item at 50 to 100. The
// same 40 pixel drag is made twice, first with a drag handler on the item and then without one, so
// that the second reaches the scroll rect.
TEST(EventSystem, ADragHandedToAScrollRectTakesTheClickAway) {
  GuiFixture f;
  GameObject* view = f.Hit("View", 0, 0, 200, 200);
  auto* sr = view->AddComponent<ScrollRect>();
  GameObject* content = f.Box("Content", 0, -200, 200, 400, view->transform());
  sr->SetContent(dynamic_cast<RectTransform*>(content->transform()));
  sr->SetHorizontal(false);
  // Without inertia the content rests where the drag leaves it, which the final tap depends on.
  sr->SetInertia(false);
  GameObject* item = f.Hit("Item", 0, 250, 200, 50, content->transform());
  int clicks = 0;
  auto* btn = item->AddComponent<Button>();
  btn->onClick.Add([&] { ++clicks; });
  Recorder* r = f.Record(item);
  (void)r;
  f.Touch(0, 100, 75, TouchPhase::Began);
  f.Touch(0, 100, 115, TouchPhase::Moved);
  f.Touch(0, 100, 115, TouchPhase::Ended);
  EXPECT_EQ(clicks, 0);
  // The item's own recorder is a drag handler too: it is the nearer one and takes the drag itself.
  EXPECT_EQ(f.log.front(), "Item:enter");
  // With the recorder gone the item has no drag handler of its own, so the next drag goes up to
  // the scroll rect on the view.
  Object::DestroyImmediate(r);
  f.log.clear();
  f.Touch(0, 100, 75, TouchPhase::Began);
  f.Touch(0, 100, 115, TouchPhase::Moved);
  // Asked before the release, while the drag is still running.
  EXPECT_TRUE(sr->dragging());
  // The content follows the finger: -200 + (115 - 75) = -160. The item now covers y 90 to 140.
  EXPECT_FLOAT_EQ(dynamic_cast<RectTransform*>(content->transform())->anchoredPosition().y, -160.0f);
  // The item moved with the finger, so this release lands on the pressed button. The missing click
  // is therefore due to the drag and not to a release outside.
  f.Touch(0, 100, 115, TouchPhase::Ended);
  EXPECT_EQ(clicks, 0) << "the scroll rect took the drag";
  // A plain tap at 95, inside the item's new place, shows that the button still works after the
  // drag.
  f.Touch(0, 100, 95, TouchPhase::Began);
  f.Touch(0, 100, 95, TouchPhase::Ended);
  EXPECT_EQ(clicks, 1);
}

// The point (20, 20) lies in all four graphics. Popup leads through its canvas's sorting order of
// 5; within the other canvas the later sibling comes before the earlier one, and a child before
// its parent.
TEST(EventSystem, RaycastAllAnswersTopmostFirst) {
  GuiFixture f;
  GameObject* back = f.Hit("Back", 0, 0, 300, 300);
  f.Hit("Child", 10, 10, 100, 100, back->transform());
  f.Hit("Later", 0, 0, 50, 50);
  GameObject* over = GameObject::Create("Over");
  over->AddComponent<Canvas>()->SetSortingOrder(5);
  over->AddComponent<GraphicRaycaster>();
  f.Hit("Popup", 0, 0, 400, 400, over->transform());
  f.loop.Step(0.0f);
  PointerEventData data;
  data.position = Vector2(20, 20);
  std::vector<RaycastResult> hits;
  EventSystem::current()->RaycastAll(data, hits);
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.gameObject->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Popup", "Later", "Child", "Back"}));
  // hits still holds the four earlier results, so this also shows that RaycastAll empties the list
  // when the position is not a number.
  data.position = Vector2(std::nanf(""), 20);
  EventSystem::current()->RaycastAll(data, hits);
  EXPECT_TRUE(hits.empty());
}

TEST(EventSystem, CanvasGroupsAndRaycastTargetDecideWhatIsHit) {
  struct Case {
    const char* name;
    // Changes the plain panel and child before the cast; whatever it leaves alone keeps its
    // default.
    std::function<void(GameObject* panel, GameObject* child)> setup;
    bool hit;
  };
  const Case cases[] = {
      {"plain", [](GameObject*, GameObject*) {}, true},
      {"raycastTarget off", [](GameObject*, GameObject* c) { c->GetComponent<Image>()->SetRaycastTarget(false); }, false},
      {"group blocks", [](GameObject* p, GameObject*) { p->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); }, false},
      {"disabled group counts as absent",
       [](GameObject* p, GameObject*) {
         auto* g = p->AddComponent<CanvasGroup>();
         g->SetBlocksRaycasts(false);
         g->SetEnabled(false);
       },
       true},
      {"ignoreParentGroups shields the child",
       [](GameObject* p, GameObject* c) {
         p->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
         c->AddComponent<CanvasGroup>()->SetIgnoreParentGroups(true);
       },
       true},
      {"inactive child", [](GameObject*, GameObject* c) { c->SetActive(false); }, false},
  };
  for (const auto& c : cases) {
    GuiFixture f;
    // The panel is a plain Box that carries groups, while the child is the target, so any hit
    // stands for the child.
    GameObject* panel = f.Box("Panel", 0, 0, 300, 300);
    GameObject* child = f.Hit("Child", 0, 0, 100, 100, panel->transform());
    c.setup(panel, child);
    PointerEventData data;
    data.position = Vector2(50, 50);
    std::vector<RaycastResult> hits;
    // The loop is not stepped between the setup and this cast, so group and target changes have to
    // count at once.
    EventSystem::current()->RaycastAll(data, hits);
    EXPECT_EQ(!hits.empty(), c.hit) << c.name;
  }
}

// Remembers the cameras a click came through.
class CameraProbe : public Behaviour, public PointerClickHandler {
 public:
  // Both stay null when the click came through no camera, as on an overlay canvas. The pointers
  // are not owned.
  const Camera* press = nullptr;
  const Camera* enter = nullptr;
  int clicks = 0;
  void OnPointerClick(PointerEventData& e) override {
    press = e.pressEventCamera();
    enter = e.enterEventCamera();
    ++clicks;
  }
};

// A world canvas of 4 x 4 units 10 ahead of the camera at the origin, turned by `euler`, with "A" over
// its right half; the tap point is where the camera sees the middle of A.
Vector2 WorldCanvas(GuiFixture& f, Camera* cam, Vector3 position, Vector3 euler, bool event_camera = false) {
  GameObject* root = GameObject::Create("World");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetRenderMode(RenderMode::WorldSpace);
  // Without this the canvas has no camera of its own, and the cast falls back on the camera tagged
  // MainCamera.
  if (event_camera) canvas->SetWorldCamera(cam);
  root->AddComponent<GraphicRaycaster>();
  auto* rt = root->GetComponent<RectTransform>();
  rt->SetSizeDelta(Vector2(4, 4));
  rt->SetPosition(position);
  rt->SetEulerAngles(euler);
  // Measured from the canvas's lower-left corner, so A covers x 0 to 2 around the canvas's centre
  // and its middle is the local point (1, 0, 0) used below.
  f.Hit("A", 2, 0, 2, 4, root->transform());
  // Worked out last, because the result depends on the position and rotation just set, and on the
  // camera and screen size the caller set up before.
  return RectTransformUtility::WorldToScreenPoint(cam, rt->TransformPoint(Vector3(1, 0, 0)));
}

// A camera canvas on `cam` with "name" over screen pixels (x, y, w, h) (scale factor 1).
GameObject* CameraCanvas(GuiFixture& f, Camera* cam, const char* name, float x, float y, float w, float h) {
  GameObject* root = GameObject::Create(std::string(name) + "Canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  root->AddComponent<GraphicRaycaster>();
  // Fits the canvas to the camera's view before the graphic is placed in it, so that x and y come
  // out as screen pixels.
  canvas->UpdatePlacement();
  // This is the graphic and not the canvas; callers that need the canvas go through the
  // transform's parent.
  return f.Hit(name, x, y, w, h, root->transform());
}

struct CameraCastCase {
  // Names the case in failure messages.
  const char* name;
  // Builds the canvases (the main camera "Cam" at the origin looks along +Z) and gives the tap point.
  std::function<Vector2(GuiFixture&, Camera*)> build;
  // An empty list means that nothing is hit, and the click part of the test is then skipped.
  std::vector<std::string> hits;  // RaycastAll at the tap point, topmost first
  const char* camera;             // the camera the click came through ("" for none)
};

const CameraCastCase kCameraCastCases[] = {
    {"camera canvas", [](GuiFixture& f, Camera* cam) { CameraCanvas(f, cam, "A", 100, 100, 100, 100); return Vector2(150, 150); },
     {"A"}, "Cam"},
    {"camera canvas, beside the graphic",
     [](GuiFixture& f, Camera* cam) { CameraCanvas(f, cam, "A", 100, 100, 100, 100); return Vector2(250, 150); }, {}, ""},
    {"camera canvas, the camera's viewport elsewhere",
     [](GuiFixture& f, Camera* cam) {
       // The camera draws to the right half of the 800 pixel wide screen, x 400 to 800, so a tap
       // at x 100 is outside its view although the graphic is 400 wide.
       cam->SetRect(Rect(0.5f, 0, 0.5f, 1));
       CameraCanvas(f, cam, "A", 0, 0, 400, 600);
       return Vector2(100, 100);
     },
     {}, ""},
    {"world canvas through the main camera",
     [](GuiFixture& f, Camera* cam) { return WorldCanvas(f, cam, Vector3(0, 0, 10), Vector3(0, 0, 0)); }, {"A"}, "Cam"},
    {"world canvas rotated 50 degrees",
     [](GuiFixture& f, Camera* cam) { return WorldCanvas(f, cam, Vector3(0, 0, 10), Vector3(0, 50, 0)); }, {"A"}, "Cam"},
    {"world canvas rotated, its left half",
     [](GuiFixture& f, Camera* cam) {
       WorldCanvas(f, cam, Vector3(0, 0, 10), Vector3(0, 50, 0));
       // The local point (-1, 0, 0) is the middle of the left half, which has no graphic. It
       // follows the rotation, as the point on A does in the case before.
       return RectTransformUtility::WorldToScreenPoint(cam, GameObject::Find("World")->transform()->TransformPoint(Vector3(-1, 0, 0)));
     },
     {}, ""},
    {"world canvas with its own event camera",
     [](GuiFixture& f, Camera* cam) {
       // With the tag gone no main camera can be found, so the hit must come through the camera
       // set on the canvas itself.
       cam->gameObject()->SetTag("Untagged");
       return WorldCanvas(f, cam, Vector3(0, 0, 10), Vector3(0, 0, 0), true);
     },
     {"A"}, "Cam"},
    {"world canvas without any camera is an overlay",
     [](GuiFixture& f, Camera* cam) {
       // No tag and no canvas camera leave nothing to cast through, so world units are read as
       // pixels: the canvas spans x 298 to 302, A its right half from 300, and the tap at 301
       // hits.
       cam->gameObject()->SetTag("Untagged");
       WorldCanvas(f, cam, Vector3(300, 300, 10), Vector3(0, 0, 0));
       return Vector2(301, 300);
     },
     {"A"}, ""},
    {"world canvas behind the camera",
     [](GuiFixture& f, Camera* cam) {
       WorldCanvas(f, cam, Vector3(0, 0, -10), Vector3(0, 0, 0));
       // The middle of the screen, straight along the camera's axis, where the canvas would be hit
       // if it were in front.
       return Vector2(400, 300);
     },
     {}, ""},
    {"world canvas turned away",
     [](GuiFixture& f, Camera* cam) { return WorldCanvas(f, cam, Vector3(0, 0, 10), Vector3(0, 180, 0)); }, {}, ""},
    {"world canvas turned away, reversed graphics allowed",
     [](GuiFixture& f, Camera* cam) {
       const Vector2 p = WorldCanvas(f, cam, Vector3(0, 0, 10), Vector3(0, 180, 0));
       // The same layout as the case before, which is refused by default because A is seen from
       // behind; turning the check off lets it through.
       GameObject::Find("World")->GetComponent<GraphicRaycaster>()->SetIgnoreReversedGraphics(false);
       return p;
     },
     {"A"}, "Cam"},
    {"camera looking down on a masked list",
     [](GuiFixture& f, Camera* cam) {
       // The canvas plane turns with the camera, so the mask and the hit test must work in the
       // canvas's own space and not along world axes.
       cam->transform()->SetEulerAngles(Vector3(90, 0, 0));
       GameObject* list = CameraCanvas(f, cam, "List", 100, 100, 300, 300);
       list->AddComponent<RectMask2D>();
       f.Hit("Item", 10, 10, 50, 50, list->transform());
       // The list starts at 100 and the item 10 further in, so the item covers 110 to 160 on both
       // axes and the tap lies in both.
       return Vector2(130, 130);
     },
     {"Item", "List"}, "Cam"},
    {"overlay over a camera canvas",
     [](GuiFixture& f, Camera* cam) {
       // Even a sorting order of 9 does not lift a camera canvas above an overlay, so Over still
       // comes first.
       CameraCanvas(f, cam, "Far", 0, 0, 200, 200)->transform()->parent()->GetComponent<Canvas>()->SetSortingOrder(9);
       f.Hit("Over", 0, 0, 200, 200);
       return Vector2(50, 50);
     },
     {"Over", "Far"}, ""},
    {"the deeper camera's canvas first, then the nearer plane",
     [](GuiFixture& f, Camera* cam) {
       GameObject* top_cam = GameObject::Create("Top");
       auto* top = top_cam->AddComponent<Camera>();
       // The higher depth puts this camera's canvas first. The other two share the main camera,
       // where the plane at distance 5 beats the default one.
       top->SetDepth(1);
       CameraCanvas(f, cam, "Near", 0, 0, 200, 200)->transform()->parent()->GetComponent<Canvas>()->SetPlaneDistance(5);
       CameraCanvas(f, cam, "Far", 0, 0, 200, 200);
       CameraCanvas(f, top, "OnTop", 0, 0, 200, 200);
       return Vector2(50, 50);
     },
     {"OnTop", "Near", "Far"}, "Top"},
};

TEST(EventSystem, CameraAndWorldCanvasesAreCastThroughTheirEventCamera) {
  for (const auto& c : kCameraCastCases) {
    GuiFixture f;
    // Set before the build step, because tap points and camera canvases are worked out from the
    // screen size.
    Screen::SetResolution(800, 600);
    GameObject* cam_go = GameObject::Create("Cam");
    // The tag makes this the camera for world canvases that name none; some cases take it away
    // again.
    cam_go->SetTag("MainCamera");
    auto* cam = cam_go->AddComponent<Camera>();
    const Vector2 p = c.build(f, cam);
    f.loop.Step(0.0f);
    PointerEventData data;
    data.position = p;
    std::vector<RaycastResult> hits;
    EventSystem::current()->RaycastAll(data, hits);
    std::vector<std::string> names;
    for (const auto& h : hits) names.push_back(h.gameObject->name());
    EXPECT_EQ(names, c.hits) << c.name;
    for (const auto& h : hits) {
      EXPECT_TRUE(std::isfinite(h.distance) && h.distance >= 0) << c.name;
      // A hit's distance is measured from its camera. Cam's position serves for Top as well, since
      // neither camera is moved from where it was created.
      if (h.eventCamera) EXPECT_NEAR((h.worldPosition - cam_go->transform()->position()).magnitude(), h.distance, 0.5f) << c.name;
    }
    if (c.hits.empty()) continue;
    GameObject* first = GameObject::Find(c.hits.front());
    ASSERT_TRUE(first) << c.name;
    // Added after the cast and to the topmost object only, so the click count shows that the tap
    // reached the same object that the cast put first.
    auto* probe = first->AddComponent<CameraProbe>();
    f.Touch(0, p.x, p.y, TouchPhase::Began);
    f.Touch(0, p.x, p.y, TouchPhase::Ended);
    EXPECT_EQ(probe->clicks, 1) << c.name;
    // A null camera is compared as "", the value the table uses for overlays.
    EXPECT_EQ(probe->press ? probe->press->gameObject()->name() : "", c.camera) << c.name;
    EXPECT_EQ(probe->enter, probe->press) << c.name;
  }
}

// Destroys a sibling component during dispatch; the destroyed one must be skipped.
class Destroyer : public Behaviour, public PointerClickHandler {
 public:
  // Set by the test once both components exist; it must be set before a click is dispatched.
  Component* victim = nullptr;
  void OnPointerClick(PointerEventData&) override { Object::DestroyImmediate(victim); }
};

// The Destroyer is added before the Recorder, so its handler runs first and removes the Recorder
// while the dispatch is still going on. With the order reversed, the log would already hold a
// click.
TEST(ExecuteEvents, RunsEveryHandlerOnTheObjectAndSurvivesChangesMidDispatch) {
  GuiFixture f;
  GameObject* go = f.Hit("A", 0, 0, 10, 10);
  auto* d = go->AddComponent<Destroyer>();
  Recorder* r = f.Record(go);
  d->victim = r;
  PointerEventData data;
  EXPECT_TRUE(ExecuteEvents::Execute(go, data, &PointerClickHandler::OnPointerClick));
  EXPECT_TRUE(f.log.empty()) << "the recorder was destroyed before its turn";
  GameObject* child = f.Box("Child", 0, 0, 1, 1, go->transform());
  // The child has no click handler, so the search goes up to the parent, where the Destroyer is
  // still in place.
  EXPECT_EQ(ExecuteEvents::GetEventHandler<PointerClickHandler>(child), go);
  // The Recorder was the parent's drop handler and is gone, so the search reaches the top without
  // a match.
  EXPECT_EQ(ExecuteEvents::GetEventHandler<DropHandler>(child), nullptr);
  // A null target is accepted and answers false, as no handler ran.
  EXPECT_FALSE(ExecuteEvents::Execute(nullptr, data, &PointerClickHandler::OnPointerClick));
}

}  // namespace
}  // namespace engine
