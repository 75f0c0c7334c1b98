// The pointer relays over a real canvas and event system, driven by injected touches with fixed frame
// steps: the long press and click of UIEventTrigger, the drag sharing of UIDragEventTrigger, the
// pass-through of UIPassEvent, UIPolygonImage's hit area, UIEventListener and CustomEventTrigger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/input.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "engine/physics/polygon_collider_2d.h"
#include "host/game_event_mgr.h"
#include "tests/engine/gui/gui_test_support.h"
#include "text/text_pic.h"
#include "ui/custom_event_trigger.h"
#include "ui/ui_drag_event_trigger.h"
#include "ui/ui_event_listener.h"
#include "ui/ui_event_trigger.h"
#include "ui/ui_pass_event.h"
#include "ui/ui_polygon_image.h"

namespace {

using engine::GameObject;
using engine::TouchPhase;
using engine::Vector2;
using M = GameEventMgr;

class PointerRelayTest : public ::testing::Test {
 protected:
  // The event manager is a single shared instance, so events left by an earlier test are drained
  // here and cannot show up in this one's results.
  void SetUp() override {
    registration::RegisterAllTypes();
    M::GetInstance()->GetAllEvents();
  }
  // Injected touches are global state and would otherwise reach the next test.
  void TearDown() override { engine::Input::Clear(); }
  // Taking the events also empties the queue, so a second call returns just what came after the
  // first.
  std::vector<GameEvent> Take() { return M::GetInstance()->GetAllEvents(); }
  static std::vector<int> Codes(const std::vector<GameEvent>& events) {
    std::vector<int> out;
    for (const GameEvent& e : events) out.push_back(e.event_type_);
    return out;
  }
  // A tap: press and release in two frames.
  void Tap(float x, float y, float dt = 0.1f) {
    // Each Touch call also runs one frame of dt seconds, so a tap with the default step takes 0.2
    // s.
    f.Touch(0, x, y, TouchPhase::Began, dt);
    f.Touch(0, x, y, TouchPhase::Ended, dt);
  }
  void Hold(float x, float y, int frames, float dt = 0.1f) {
    for (int i = 0; i < frames; ++i) f.Touch(0, x, y, TouchPhase::Stationary, dt);
  }
  // A trigger over screen pixels (0, 0, 100, 100) with the given codes registered for the scripts.
  UIEventTrigger* Trigger(std::initializer_list<int> codes) {
    GameObject* go = f.Hit("Trigger", 0, 0, 100, 100);
    auto* t = go->AddComponent<UIEventTrigger>();
    for (int code : codes) M::GetInstance()->RegisterUIEvent(go, code);
    return t;
  }

  // The test framework makes a new fixture object for each test, so each one has its own canvas,
  // frame loop and log.
  engine::gui_test::GuiFixture f;
};

using UIEventTriggerTest = PointerRelayTest;

TEST_F(UIEventTriggerTest, AHoldOfOnePointTwoSecondsGivesOneLongPressAndNoClick) {
  Trigger({M::ET_UILongPress, M::ET_UIRelease, M::ET_UIPointerClick});
  f.Touch(0, 50, 50, TouchPhase::Began, 0.1f);
  // The press frame counts as well: 0.1 + 11 * 0.1 = 1.2 s.
  Hold(50, 50, 11);  // 1.2 s of frames
  f.Touch(0, 50, 50, TouchPhase::Ended, 0.1f);
  EXPECT_EQ(Codes(Take()), (std::vector<int>{M::ET_UILongPress, M::ET_UIRelease}));

  // The next short press clicks again; it comes 1.3 s after the first press, so it counts 1; one more
  // within 0.3 s counts 2.
  for (int count : {1, 2}) {
    Tap(50, 50);
    const std::vector<GameEvent> e = Take();
    ASSERT_EQ(Codes(e), (std::vector<int>{M::ET_UIRelease, M::ET_UIPointerClick})) << count;
    // The click is the second event, after the release, and its first parameter is the click
    // count. The second press comes one tap, 0.2 s, after the first, inside the 0.3 s window.
    EXPECT_EQ(std::get<int32_t>(e[1].params_[0]), count);
  }
}

TEST_F(UIEventTriggerTest, LeavingTheObjectRestartsTheHold) {
  Trigger({M::ET_UILongPress});
  f.Touch(0, 50, 50, TouchPhase::Began, 0.1f);
  Hold(50, 50, 6);
  f.Touch(0, 300, 300, TouchPhase::Moved, 0.1f);  // out: the hold goes back to 0 and stops
  Hold(300, 300, 5);
  f.Touch(0, 50, 50, TouchPhase::Moved, 0.1f);  // back over it
  // Seven frames have passed since the pointer came back, too few for a long press. Had the seven
  // frames before it left been kept, the sum would be 1.4 s and the press would have been
  // reported.
  Hold(50, 50, 6);
  EXPECT_TRUE(Take().empty()) << "0.7 s since coming back; 1.9 s since the press";
  // Four more frames bring the hold since the return to eleven, which is enough for exactly one
  // report.
  Hold(50, 50, 4);
  EXPECT_EQ(Codes(Take()), (std::vector<int>{M::ET_UILongPress}));
  f.Touch(0, 50, 50, TouchPhase::Ended, 0.1f);
}

TEST_F(UIEventTriggerTest, AThresholdOfZeroFiresOnTheFirstFrameOverTheObject) {
  struct Case {
    bool over;
    int long_presses;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    // The handlers are called directly, without touches or a hit area, so the pointer is over the
    // object only if OnPointerEnter was called.
    auto* t = GameObject::Create("t")->AddComponent<UIEventTrigger>();
    int long_presses = 0;
    t->SetLongPressFunc([&] { ++long_presses; });
    t->SetLongPressTime(0);
    engine::PointerEventData e;
    if (c.over) t->OnPointerEnter(e);
    t->OnPointerDown(e);
    EXPECT_EQ(long_presses, 0) << "not before a frame";
    f.loop.Step(1.0f / 30);
    // A second frame shows that the press fires once and not again on each later frame.
    f.loop.Step(1.0f / 30);
    EXPECT_EQ(long_presses, c.long_presses) << (c.over ? "over" : "not over");
    // The delegate refers to this round's counter, so the trigger has to go before the counter
    // leaves scope.
    engine::Object::DestroyImmediate(t->gameObject());
  }
}

TEST_F(UIEventTriggerTest, WithoutALongPressDelegateEveryClickIsReported) {
  Trigger({M::ET_UIPointerClick});
  f.Touch(0, 50, 50, TouchPhase::Began, 0.1f);
  // The press lasts 1.6 s, longer than the hold that swallowed the click in the first test. Here
  // no long press is registered, so nothing marks the press as one.
  Hold(50, 50, 15);
  f.Touch(0, 50, 50, TouchPhase::Ended, 0.1f);
  EXPECT_EQ(Codes(Take()), (std::vector<int>{M::ET_UIPointerClick}));
}

TEST_F(UIEventTriggerTest, ALongPressSwallowsClicksUntilAPressMeetsALongPressDelegate) {
  auto* t = GameObject::Create("t")->AddComponent<UIEventTrigger>();
  int clicks = 0;
  t->SetPointerClickFunc([&](int) { ++clicks; });
  t->SetLongPressFunc([] {});
  engine::PointerEventData e;
  t->OnPointerEnter(e);
  t->OnPointerDown(e);
  // Twelve frames of 0.1 s let the long press fire, and from then on the trigger carries the mark
  // that suppresses clicks.
  f.loop.RunFrames(12, 0.1f);
  t->OnPointerUp(e);
  t->OnPointerClick(e);
  EXPECT_EQ(clicks, 0);
  t->SetLongPressFunc(nullptr);
  t->OnPointerDown(e);  // finds no long-press delegate: the mark stays
  t->OnPointerUp(e);
  t->OnPointerClick(e);
  EXPECT_EQ(clicks, 0);
  t->SetLongPressFunc([] {});
  // This press finds a long-press delegate again and clears the mark. It is released before any
  // frame runs, so no new long press can set it.
  t->OnPointerDown(e);
  t->OnPointerUp(e);
  t->OnPointerClick(e);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UIEventTriggerTest, ADelegateMayDestroyTheObject) {
  UIEventTrigger* t = Trigger({});
  GameObject* go = t->gameObject();
  // The object pointer is captured by value because the delegate destroys the very trigger that is
  // calling it.
  t->SetPressFunc([go](Vector2, GameObject*) { engine::Object::DestroyImmediate(go); });
  t->SetLongPressFunc([] {});
  Tap(50, 50);
  // Both t and go are dangling by now, so the check looks the object up by its path. The tap's
  // second frame has also sent a release where the object used to be.
  EXPECT_EQ(GameObject::Find("Canvas/Trigger"), nullptr);
}

using UIDragEventTriggerTest = PointerRelayTest;

TEST_F(UIDragEventTriggerTest, TheDragsFirstStepDecidesBetweenTheObjectAndItsScrollView) {
  // A drag goes to the object itself only when its first step is longer across the scroll view's
  // axis than along it; a tie goes to the view. For a vertical view, (30, 5) is the object's own
  // and (20, 20) is the view's.
  struct Case {
    const char* what;
    bool scroll_view, vertical;
    Vector2 first_step;
    bool is_drag_self;
  };
  const Case cases[] = {
      {"vertical view, a diagonal tie", true, true, {20, 20}, false},
      {"vertical view, mainly horizontal", true, true, {30, 5}, true},
      {"vertical view, mainly vertical", true, true, {5, 30}, false},
      {"horizontal view, a diagonal tie", true, false, {20, 20}, false},
      {"horizontal view, mainly vertical", true, false, {5, 30}, true},
      {"no scroll view", false, true, {20, 20}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* view = f.Hit("View", 0, 0, 200, 200);
    GameObject* content = f.Box("Content", 0, 0, 200, 600, view->transform());
    auto* sr = view->AddComponent<engine::ScrollRect>();
    sr->SetContent(content->GetComponent<engine::RectTransform>());
    sr->SetVertical(c.vertical);
    sr->SetHorizontal(!c.vertical);
    // Without limits or inertia the content moves exactly as far as the pointer does, so its
    // position can be compared with the travel directly.
    sr->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
    sr->SetInertia(false);
    GameObject* item = f.Hit("Item", 0, 0, 200, 100, content->transform());
    auto* drag = item->AddComponent<UIDragEventTrigger>();
    // In the last case the field stays unset although a ScrollRect sits further up, and the
    // content must then not move at all.
    if (c.scroll_view) drag->scroll_rect = sr;
    M::GetInstance()->RegisterUIEvent(item, M::ET_UIDrag);
    auto* content_rt = content->GetComponent<engine::RectTransform>();

    f.Touch(0, 100, 50, TouchPhase::Began);
    f.Touch(0, 100 + c.first_step.x, 50 + c.first_step.y, TouchPhase::Moved);
    // The second step is a diagonal tie, yet both reports must carry the same flag: the first step
    // decides for the whole drag. The release happens at the same point, so it adds no third step.
    f.Touch(0, 100 + c.first_step.x + 10, 50 + c.first_step.y + 10, TouchPhase::Moved);
    f.Touch(0, 100 + c.first_step.x + 10, 50 + c.first_step.y + 10, TouchPhase::Ended);
    const std::vector<GameEvent> e = Take();
    ASSERT_EQ(e.size(), 2u) << "one report per drag step";
    for (const GameEvent& ev : e) EXPECT_EQ(std::get<bool>(ev.params_[2]), c.is_drag_self);
    EXPECT_EQ(std::get<Vector2>(e[1].params_[0]), Vector2(10, 10));
    // The scroll view moved its content by the pointer's whole travel (the engine's scroll view counts the
    // move that began the drag), along its own axis.
    const Vector2 moved = content_rt->anchoredPosition();
    const Vector2 travel = c.first_step + Vector2(10, 10);
    // For the vertical view with a first step of (5, 30), the travel is (15, 40) and the content
    // moves by (0, 40).
    const Vector2 expect = c.is_drag_self || !c.scroll_view ? Vector2(0, 0) : c.vertical ? Vector2(0, travel.y) : Vector2(travel.x, 0);
    EXPECT_EQ(moved, expect);
    engine::Object::DestroyImmediate(view);
  }
}

using UIPassEventTest = PointerRelayTest;

TEST_F(UIPassEventTest, ATapOnTheOverlayReachesTheButtonBeneath) {
  struct Case {
    const char* what;
    bool switch_pass;
    bool button_enabled;
    bool label;  // the hit beneath is a child of the button
    std::vector<std::string> log;
    int clicks;
  };
  // The release arrives twice: once among the events passed to the button, and once sent straight
  // to the raw hit beneath. With a label on top of the button, that second release goes to the
  // label instead. A disabled button gets none of the passed events and so no click.
  const Case cases[] = {
      {"button beneath", true, true, false,
       {"Button:enter", "Button:down", "Button:up", "Button:up", "Button:click", "Button:exit"}, 1},
      {"label on the button", true, true, true,
       {"Button:enter", "Button:down", "Button:up", "Label:up", "Button:click", "Button:exit"}, 1},
      {"disabled button: only the raw hit's release", true, false, false, {"Button:up"}, 0},
      {"switch_pass off", false, true, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, so the log is emptied before each of them.
    f.log.clear();
    GameObject* button_go = f.Hit("Button", 0, 0, 100, 100);
    auto* button = button_go->AddComponent<engine::Button>();
    button->SetEnabled(c.button_enabled);
    int clicks = 0;
    button->onClick.Add([&] { ++clicks; });
    f.Record(button_go);
    if (c.label) f.Record(f.Hit("Label", 0, 0, 100, 100, button_go->transform()));
    // Created last and larger than the button, the overlay lies on top and is the first hit of the
    // tap.
    GameObject* overlay = f.Hit("Overlay", 0, 0, 200, 200);
    overlay->AddComponent<UIPassEvent>()->SetSwitchPass(c.switch_pass);
    Tap(50, 50);
    EXPECT_EQ(f.log, c.log);
    EXPECT_EQ(clicks, c.clicks);
    // Both objects go at once, since leftovers would lie beneath the next case's overlay and take
    // its passed events.
    engine::Object::DestroyImmediate(overlay);
    engine::Object::DestroyImmediate(button_go);
  }
}

TEST_F(UIPassEventTest, InlinePictureTextTakesOnlyTheClick) {
  GameObject* text_go = f.Hit("Pic", 0, 0, 100, 100);
  text_go->AddComponent<TextPic>();
  f.Record(text_go);
  f.Hit("Overlay", 0, 0, 200, 200)->AddComponent<UIPassEvent>();
  Tap(50, 50);
  // No enter, down or exit is passed to the text. The release in front of the click is the direct
  // one to the raw hit.
  EXPECT_EQ(f.log, (std::vector<std::string>{"Pic:up", "Pic:click"}));
}

TEST_F(UIPassEventTest, APassThatWouldReachItsOwnRelayAgainIsIgnored) {
  // The overlay carries a button too and its child is hit first: the second hit is the overlay itself.
  GameObject* overlay = f.Hit("Overlay", 0, 0, 200, 200);
  overlay->AddComponent<engine::Button>();
  overlay->AddComponent<UIPassEvent>();
  f.Record(overlay);
  f.Hit("Inner", 0, 0, 100, 100, overlay->transform());
  // The tap hits Inner, which handles nothing, so the event goes up to the overlay. Its relay then
  // passes the press to the next hit, which is the overlay again, and without a guard that would
  // go on without end.
  Tap(50, 50);
  int downs = 0, ups = 0;
  for (const std::string& s : f.log) {
    downs += s == "Overlay:down";
    ups += s == "Overlay:up";
  }
  EXPECT_EQ(downs, 2) << "the event system's, and the one pass (which did not pass again)";
  EXPECT_EQ(ups, 2) << "no direct release to the relay's own object";
}

TEST(UIPolygonImage, TheColliderIsTheHitArea) {
  // This test has no fixture class to register the types for it, so it does so itself before
  // building the canvas.
  registration::RegisterAllTypes();
  engine::gui_test::GuiFixture f;
  struct Case {
    Vector2 at;
    bool with_collider, hit;
  };
  // The collider is the triangle below the line x + y = 100. The point (90, 90) sums to 180 and
  // misses, while (50, 50) lies on the line and counts as a hit. Without a collider the full 100
  // by 100 rectangle is the hit area, so (90, 90) hits and (150, 50) does not.
  const Case cases[] = {
      {{10, 10}, true, true},  {{90, 90}, true, false}, {{50, 50}, true, true},  // on the long edge
      {{90, 90}, false, true}, {{150, 50}, false, false},
  };
  for (const Case& c : cases) {
    GameObject* go = f.Box("Poly", 0, 0, 100, 100);
    if (c.with_collider) go->AddComponent<engine::PolygonCollider2D>()->SetPoints({{0, 0}, {100, 0}, {0, 100}});
    go->AddComponent<UIPolygonImage>();
    engine::PointerEventData e;
    e.position = c.at;
    std::vector<engine::RaycastResult> hits;
    engine::EventSystem::current()->RaycastAll(e, hits);
    EXPECT_EQ(!hits.empty() && hits[0].gameObject.Get() == go, c.hit) << c.at.x << "," << c.at.y << " " << c.with_collider;
    // The object is removed in each round, so a later ray cannot meet an earlier shape.
    engine::Object::DestroyImmediate(go);
  }
}

TEST(UIEventListener, ClickAndDragCallTheirDelegatesWithTheOwnObject) {
  engine::gui_test::GuiFixture f;
  GameObject* go = f.Hit("Listener", 0, 0, 100, 100);
  auto* l = go->AddComponent<UIEventListener>();
  std::vector<std::string> seen;
  l->onClick = [&](GameObject* g) { seen.push_back("click:" + g->name()); };
  l->onDrag = [&](GameObject* g) { seen.push_back("drag:" + g->name()); };
  f.Touch(0, 10, 10, TouchPhase::Began);
  f.Touch(0, 40, 10, TouchPhase::Moved);
  f.Touch(0, 40, 10, TouchPhase::Ended);
  f.Touch(0, 10, 10, TouchPhase::Began);
  f.Touch(0, 10, 10, TouchPhase::Ended);
  // The drag was the listener's own, so its release still clicks.
  EXPECT_EQ(seen, (std::vector<std::string>{"drag:Listener", "click:Listener", "click:Listener"}));
  // After ClearAll the same tap calls neither delegate, so the list stays at three entries.
  l->ClearAll();
  f.Touch(0, 10, 10, TouchPhase::Began);
  f.Touch(0, 10, 10, TouchPhase::Ended);
  EXPECT_EQ(seen.size(), 3u);
  // There is no TearDown in this test, so it clears the injected touches itself.
  engine::Input::Clear();
}

TEST(CustomEventTrigger, TheOneListenerIsReplacedAndMayDestroyTheObject) {
  engine::FrameLoop loop;
  GameObject* go = GameObject::Create("custom");
  auto* t = go->AddComponent<CustomEventTrigger>();
  t->TriggerEvent("nobody");  // no listener: nothing
  std::vector<std::string> seen;
  t->AddListener([&](const std::string& n) { seen.push_back("first:" + n); });
  // Adding a listener replaces the one before it, so event A reaches only the second.
  t->AddListener([&](const std::string& n) { seen.push_back("second:" + n); });
  t->TriggerEvent("A");
  t->AddListener([&, go](const std::string& n) {
    seen.push_back("last:" + n);
    // The destroy comes last in the closure, after its captures have been used, because the
    // trigger that holds the closure goes with the object. After the call the test reads only the
    // list, not t or go.
    engine::Object::DestroyImmediate(go);
  });
  t->TriggerEvent("B");
  EXPECT_EQ(seen, (std::vector<std::string>{"second:A", "last:B"}));
}

}  // namespace
