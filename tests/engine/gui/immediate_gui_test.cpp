// The immediate-mode interface: passes per frame, the button's click rule under pointer sequences,
// behaviours destroyed inside OnGUI and unbalanced Begin/End calls.
#include "engine/gui/immediate_gui.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/engine_registration.h"

namespace engine {
namespace {

// The toggle of a tenfold speed: an area in the lower right corner, a vertical group, one button.
class SpeedButton : public Behaviour {
 public:
  // Flips between 1 and 10, so its value also tells whether the number of clicks so far is even or
  // odd.
  float speed_multi = 1;
  int clicks = 0;
  std::vector<int> click_frames;
  // Gets one entry for each pass, not for each frame: a quiet frame adds Layout and Repaint.
  std::vector<GuiEventType> seen;
  std::vector<std::string>* order = nullptr;

  void OnGUI() override {
    if (order) order->push_back("OnGUI");
    seen.push_back(GuiEvent::current()->type);
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // On a 1920 x 1080 screen this is (1824, 1026, 384, 1080). The area runs past the right and
    // bottom edges, while the button of 96 x 54 ends exactly at them: 1824 + 96 = 1920 and 1026 +
    // 54 = 1080.
    ImmediateGui::BeginArea(Rect(0.95f * w, 0.95f * h, 0.2f * w, h));
    ImmediateGui::BeginVertical();
    // True only in the pass that completes a click, so the toggle flips once per click although
    // OnGUI runs several times in a frame.
    if (ImmediateGui::Button("加速", 0.05f * w, 0.05f * h)) {
      speed_multi = speed_multi > 1 ? 1 : 10;
      ++clicks;
      click_frames.push_back(Time::frameCount());
    }
    ImmediateGui::EndVertical();
    ImmediateGui::EndArea();
  }
};

// Runs a function as its OnGUI.
class Scripted : public Behaviour {
 public:
  std::function<void(Scripted*)> body;
  int calls = 0;
  void OnGUI() override {
    // Counted before the body runs, because a body may destroy this behaviour and may read the
    // count to recognise its first pass.
    ++calls;
    if (body) body(this);
  }
};

// The coroutine has no end of its own and adds one mark per frame. It keeps only the pointer, so
// the vector must live as long as the coroutine is resumed.
Routine EndOfFrameMarks(std::vector<std::string>* order) {
  for (;;) {
    co_yield WaitForEndOfFrame{};
    order->push_back("EndOfFrame");
  }
}

// Overrides Update but not OnGUI, so it stands for the behaviours that should cost the interface
// nothing, while the update count shows that it still runs.
class Plain : public Behaviour {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

class ImmediateGuiTest : public ::testing::Test {
 protected:
  ImmediateGuiTest() {
    RegisterEngineTypes();  // installs the passes, as the client's registration does
    Restart();
  }
  // A fresh engine: input, objects and the held press start cleared.
  void Restart() {
    // The old loop must go first. A plain assignment from make_unique would build the new loop
    // while the old one still existed and destroy the old one only afterwards.
    loop_ptr.reset();
    loop_ptr = std::make_unique<FrameLoop>();
    // The expected rectangles and pointer positions in these tests are worked out for this size.
    Screen::SetResolution(1920, 1080);
    errors.clear();
    Application::logMessageReceived().Add([this](const std::string& text, const std::string&, LogType type) {
      // Warnings and plain messages are left out, so a check on the size of `errors` counts errors
      // and exceptions only.
      if (type == LogType::Error || type == LogType::Exception) errors.push_back(text);
    });
  }
  template <class T>
  T* Add(const std::string& name) {
    // Each behaviour gets an object of its own. The order of the calls matters to tests in which
    // one behaviour's controls must be met before another's.
    return GameObject::Create(name)->AddComponent<T>();
  }
  // Counts the passes of the latest frame by type.
  std::vector<GuiEventType> PassTypes() const {
    // Keeps the order and the repeats, so a comparison checks the whole sequence of passes and not
    // only which types occurred.
    std::vector<GuiEventType> types;
    for (const auto& p : ImmediateGui::lastFrame()) types.push_back(p.type);
    return types;
  }

  std::unique_ptr<FrameLoop> loop_ptr;
  FrameLoop& loop() { return *loop_ptr; }
  std::vector<std::string> errors;
};

using T = GuiEventType;

TEST_F(ImmediateGuiTest, RunsALayoutAndARepaintPassEachFrameAndAPairPerPointerChange) {
  auto* b = Add<SpeedButton>("Hero");
  loop().Step(0.02f);  // Start
  // Drops the passes of the starting frame, so that the next comparison sees exactly one frame.
  b->seen.clear();
  loop().Step(0.02f);
  EXPECT_EQ(b->seen, (std::vector<T>{T::Layout, T::Repaint}));
  EXPECT_EQ(PassTypes(), (std::vector<T>{T::Layout, T::Repaint}));

  struct Case {
    const char* name;
    std::vector<bool> buttons;  // injected before the frame, in order (true: down)
    std::vector<T> passes;
  };
  // Each button change brings a Layout pass and its own event pass, and the frame closes with
  // Layout and Repaint. That makes 2n + 2 passes for n changes: 2 when quiet, 4 for a press, 6 for
  // a press and a release.
  const std::vector<Case> cases = {
      {"press", {true}, {T::Layout, T::MouseDown, T::Layout, T::Repaint}},
      {"release", {false}, {T::Layout, T::MouseUp, T::Layout, T::Repaint}},
      {"press and release", {true, false}, {T::Layout, T::MouseDown, T::Layout, T::MouseUp, T::Layout, T::Repaint}},
      {"quiet", {}, {T::Layout, T::Repaint}},
  };
  // Far from the speed button, which starts at x 1824, so the presses below add passes without
  // toggling anything.
  Input::InjectMousePosition(Vector3(10, 10, 0));
  // The cases share one engine and depend on their order: "release" lets go of the button that
  // "press" left down.
  for (const auto& c : cases) {
    for (bool down : c.buttons) Input::InjectMouseButton(0, down);
    loop().Step(0.02f);
    EXPECT_EQ(PassTypes(), c.passes) << c.name;
  }
  // A press over a held button in one frame: the release came first.
  Input::InjectMouseButton(0, true);
  // This frame leaves the button held, which is the starting point for the release and press that
  // follow.
  loop().Step(0.02f);
  Input::InjectMouseButton(0, false);
  // The button is down both before and after the frame, so comparing the two states would show no
  // change. The passes have to come from the injected events, in their order.
  Input::InjectMouseButton(0, true);
  loop().Step(0.02f);
  EXPECT_EQ(PassTypes(), (std::vector<T>{T::Layout, T::MouseUp, T::Layout, T::MouseDown, T::Layout, T::Repaint}));
}

TEST_F(ImmediateGuiTest, RunsAfterLateUpdateAndTheRenderPhaseAndBeforeTheEndOfFrame) {
  std::vector<std::string> order;
  struct Late : Behaviour {
    std::vector<std::string>* order = nullptr;
    void LateUpdate() override { order->push_back("LateUpdate"); }
  };
  auto* late = Add<Late>("Late");
  late->order = &order;
  auto* b = Add<SpeedButton>("Hero");
  b->order = &order;
  loop().AddHook(LoopPhase::Render, [&] { order.push_back("Render"); });
  // The coroutine marks the end of each frame, which gives the OnGUI calls an upper bound in the
  // recorded order.
  late->StartCoroutine(EndOfFrameMarks(&order));
  loop().Step(0.02f);
  // The first frame also starts the behaviours and the coroutine, so its entries are dropped and
  // only a settled frame is compared.
  order.clear();
  loop().Step(0.02f);
  // OnGUI appears twice because a quiet frame has a Layout and a Repaint pass.
  EXPECT_EQ(order, (std::vector<std::string>{"LateUpdate", "Render", "OnGUI", "OnGUI", "EndOfFrame"}));
}

TEST_F(ImmediateGuiTest, BehavioursWithoutOnGUICostNoPass) {
  auto* plain = Add<Plain>("Plain");
  loop().Step(0.02f);  // its first pass finds the base OnGUI, which takes it off the list
  // Read after the first frame, so that whatever the discovery of the base OnGUI cost is not
  // counted against the five frames that follow.
  const int64_t before = ImmediateGui::passCount();
  loop().RunFrames(5, 0.02f);
  EXPECT_EQ(ImmediateGui::passCount(), before);
  // One frame before the count was read plus the five after it.
  EXPECT_EQ(plain->updates, 6);
  auto* b = Add<SpeedButton>("Hero");
  loop().RunFrames(2, 0.02f);
  // Two frames of two passes each. The plain behaviour adds nothing, as passes are run for the
  // frame and not per behaviour.
  EXPECT_EQ(ImmediateGui::passCount(), before + 4);  // from its first frame on
  // With its only OnGUI behaviour disabled, the scene is back to costing no pass, so the total
  // must stand still.
  b->SetEnabled(false);
  loop().RunFrames(2, 0.02f);
  EXPECT_EQ(ImmediateGui::passCount(), before + 4);
}

TEST_F(ImmediateGuiTest, TheSpeedButtonSitsInTheLowerRightCornerInTopLeftCoordinates) {
  auto* b = Add<SpeedButton>("Hero");
  loop().RunFrames(2, 0.02f);
  const auto& frame = ImmediateGui::lastFrame();
  // The quiet frame holds the Layout pass at index 0 and the Repaint pass at index 1; the
  // rectangles below are read from the Repaint pass.
  ASSERT_EQ(frame.size(), 2u);
  const auto& controls = frame[1].controls;
  ASSERT_EQ(controls.size(), 3u);
  using K = GuiControlRecord::Kind;
  EXPECT_EQ(controls[0].kind, K::Area);
  // From the screen size: 0.95 x 1920 = 1824, 0.95 x 1080 = 1026 and 0.2 x 1920 = 384, with the
  // full height of 1080.
  EXPECT_EQ(controls[0].rect, Rect(1824, 1026, 384, 1080));
  EXPECT_EQ(controls[1].kind, K::Vertical);
  // The group takes its width from the area and its height from its content, here the single
  // button of 54.
  EXPECT_EQ(controls[1].rect, Rect(1824, 1026, 384, 54));
  EXPECT_EQ(controls[2].kind, K::Button);
  EXPECT_EQ(controls[2].rect, Rect(1824, 1026, 96, 54));
  EXPECT_EQ(controls[2].text, "加速");
  // The owner's id ties a recorded control to the behaviour whose OnGUI drew it.
  EXPECT_EQ(controls[2].owner, b->GetInstanceID());
  EXPECT_EQ(frame[0].controls.size(), 3u) << "the layout pass meets the same calls";
}

// One step of a pointer sequence: where the pointer is and what changes before the frame.
struct Act {
  enum Kind { Mouse, Touch } kind = Mouse;
  float x = 0, y = 0;  // Input coordinates, y from the bottom
  // A release is stored as -(b+1) because a plain minus sign could not tell the release of button
  // 0 from its press. Button 0 is therefore 0 and -1, button 1 is 1 and -2.
  std::vector<int> changes;  // mouse: +b press button b, -(b+1) release it; touch: the phase as int
};

// Without changes the step only moves the pointer, and a button that is down stays down.
Act M(float x, float y, std::vector<int> changes = {}) { return {Act::Mouse, x, y, std::move(changes)}; }
Act Tc(float x, float y, TouchPhase p) { return {Act::Touch, x, y, {static_cast<int>(p)}}; }

constexpr int kRelease0 = -1, kRelease1 = -2;

TEST_F(ImmediateGuiTest, ClicksOnlyWhenPressAndReleaseLandOnTheButton) {
  // The button spans Input x 1824..1920, y 0..54 (y from the bottom).
  struct Case {
    const char* name;
    bool simulate_mouse;
    std::vector<Act> frames;
    std::vector<int> click_frames;  // frame index (0-based within the sequence) of each click
  };
  // The interface counts y from the top, so Input y 54 is 1080 - 54 = 1026, the button's first
  // row, and still hits. Input y 55 becomes 1025 and misses, as does x 1823 against the left edge
  // at 1824.
  const std::vector<Case> cases = {
      {"press then release inside", true, {M(1850, 20, {0}), M(1850, 20, {kRelease0})}, {1}},
      {"press and release in one frame", true, {M(1850, 20, {0, kRelease0})}, {0}},
      {"press inside, release outside", true, {M(1850, 20, {0}), M(100, 500, {kRelease0})}, {}},
      {"press outside, release inside", true, {M(100, 500, {0}), M(1850, 20, {kRelease0})}, {}},
      {"out and back while held", true,
       {M(1850, 20, {0}), M(100, 500), M(1900, 50), M(1900, 50, {kRelease0})}, {3}},
      {"just left of the button", true, {M(1823, 20, {0}), M(1823, 20, {kRelease0})}, {}},
      {"just above the button", true, {M(1850, 55, {0}), M(1850, 55, {kRelease0})}, {}},
      {"its first pixel row and column", true, {M(1824, 54, {0}), M(1824, 54, {kRelease0})}, {1}},
      {"the right button", true, {M(1850, 20, {1}), M(1850, 20, {kRelease1})}, {}},
      {"two clicks", true,
       {M(1850, 20, {0}), M(1850, 20, {kRelease0}), M(1850, 20, {0}), M(1850, 20, {kRelease0})}, {1, 3}},
      {"a tap", true,
       {Tc(1850, 20, TouchPhase::Began), Tc(1851, 21, TouchPhase::Moved), Tc(1851, 21, TouchPhase::Ended)}, {2}},
      {"a tap that slides off", true, {Tc(1850, 20, TouchPhase::Began), Tc(900, 500, TouchPhase::Ended)}, {}},
      {"a tap without the mouse simulation", false,
       {Tc(1850, 20, TouchPhase::Began), Tc(1850, 20, TouchPhase::Ended)}, {1}},
      {"a canceled touch", true, {Tc(1850, 20, TouchPhase::Began), Tc(1850, 20, TouchPhase::Canceled)}, {}},
      {"a canceled touch without the mouse simulation", false, {Tc(1850, 20, TouchPhase::Began), Tc(1850, 20, TouchPhase::Canceled)}, {}},
  };
  for (const auto& c : cases) {
    Restart();
    Input::SetSimulateMouseWithTouches(c.simulate_mouse);
    auto* b = Add<SpeedButton>("Hero");
    // Gives the behaviour one frame to start, so that the sequence begins with the button already
    // being drawn.
    loop().Step(0.02f);
    // The number of the frame that will run the first step. If the count stands at 1, `first` is
    // 2, and a click in frame 3 is reported as index 1.
    const int first = Time::frameCount() + 1;
    for (const Act& a : c.frames) {
      if (a.kind == Act::Mouse) {
        Input::InjectMousePosition(Vector3(a.x, a.y, 0));
        // Undoes the encoding of Act: -1 gives button 0 and -2 gives button 1, both as releases,
        // while 0 and above are presses. The order within the list is the order of injection.
        for (int ch : a.changes) Input::InjectMouseButton(ch >= 0 ? ch : -ch - 1, ch >= 0);
      } else {
        // The finger id keeps its default, so the touches of a case belong to one finger and form
        // one gesture.
        engine::Touch t;
        t.position = Vector2(a.x, a.y);
        // A touch step carries exactly one entry, its phase, which Tc has put there.
        t.phase = static_cast<TouchPhase>(a.changes[0]);
        Input::InjectTouch(t);
      }
      loop().Step(0.02f);
    }
    std::vector<int> got;
    for (int f : b->click_frames) got.push_back(f - first);
    EXPECT_EQ(got, c.click_frames) << c.name;
    // The multiplier follows the parity of the clicks: none leaves 1, one gives 10 and two bring
    // it back to 1.
    EXPECT_EQ(b->speed_multi, c.click_frames.size() % 2 ? 10.0f : 1.0f) << c.name;
    // However the sequence ended, by a click, a slide off the button or a cancel, no control may
    // still hold the press.
    EXPECT_FALSE(ImmediateGui::hasHotControl()) << c.name;
    // Puts the switch back to the value that the other tests expect.
    Input::SetSimulateMouseWithTouches(true);
  }
}

TEST_F(ImmediateGuiTest, APressIsTakenByTheFirstButtonItLandsOn) {
  // Two behaviours draw a button at the same place: the first listed takes the press and the click.
  auto* a = Add<SpeedButton>("A");
  // Added second, so its button is met after A's in the same pass, when the press has already been
  // taken.
  auto* b = Add<SpeedButton>("B");
  loop().Step(0.02f);
  Input::InjectMousePosition(Vector3(1850, 20, 0));
  Input::InjectMouseButton(0, true);
  loop().Step(0.02f);
  // The release comes in a frame of its own and falls on both buttons; only the one that took the
  // press may count it as a click.
  Input::InjectMouseButton(0, false);
  loop().Step(0.02f);
  EXPECT_EQ(a->clicks, 1);
  EXPECT_EQ(b->clicks, 0);
}

TEST_F(ImmediateGuiTest, ABehaviourMayDestroyItselfInsideOnGUI) {
  std::map<std::string, int> calls;  // the behaviours do not outlive their frame
  auto add = [&](const std::string& name, std::function<void(Scripted*)> body) {
    auto* s = Add<Scripted>(name);
    // The count is kept by name outside the behaviour, because it is read after the behaviour is
    // gone. `name` and `body` are copied, while `calls` is captured by reference and must outlive
    // the frames.
    s->body = [&calls, name, body](Scripted* self) {
      ++calls[name];
      if (body) body(self);
    };
  };
  add("First", nullptr);
  add("Deferred", [](Scripted* self) {
    ImmediateGui::BeginArea(Rect(0, 0, 100, 100));
    // Only the first pass asks for the destruction. It is carried out at the end of the frame, so
    // EndArea below still runs and the Repaint pass still reaches this behaviour.
    if (self->calls == 1) Object::Destroy(self->gameObject());
    ImmediateGui::EndArea();
  });
  add("Immediate", [](Scripted* self) {
    ImmediateGui::BeginArea(Rect(0, 0, 100, 100));
    ImmediateGui::BeginVertical();
    // The area and the group begun above are both open at this point, which is where the 2 in the
    // expected message comes from.
    Object::DestroyImmediate(self->gameObject());  // left open: closed and logged
  });
  // Comes after both destroyed behaviours, so it shows that the pass goes on to the next behaviour
  // and that its controls still work.
  add("Last", [](Scripted*) { EXPECT_FALSE(ImmediateGui::Button("ok", 10, 10)); });
  loop().Step(0.02f);
  EXPECT_EQ(calls["Deferred"], 2) << "a deferred destroy lets the frame's passes finish";
  EXPECT_EQ(calls["Immediate"], 1) << "destroyed at once: no later pass";
  EXPECT_EQ(calls["Last"], 2);
  loop().RunFrames(3, 0.02f);
  // Four frames of two passes each, so the behaviours that stay alive miss none.
  EXPECT_EQ(calls["First"], 8);
  EXPECT_EQ(calls["Last"], 8);
  EXPECT_EQ(calls["Deferred"], 2);
  EXPECT_EQ(calls["Immediate"], 1);
  EXPECT_EQ(GameObject::Find("Deferred"), nullptr);
  EXPECT_EQ(GameObject::Find("Immediate"), nullptr);
  // One error in all: the deferred destroy closed its area and so logs nothing.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("a destroyed behaviour left 2 area(s) or group(s) open"), std::string::npos) << errors[0];
}

TEST_F(ImmediateGuiTest, UnbalancedBeginAndEndAreLoggedAndRecovered) {
  using K = GuiControlRecord::Kind;
  struct Case {
    const char* name;
    std::function<void()> calls;  // before the probe button
    const char* error;            // "" for none
  };
  const std::vector<Case> cases = {
      {"balanced", [] { ImmediateGui::BeginArea(Rect(5, 5, 10, 10)); ImmediateGui::EndArea(); }, ""},
      {"EndArea alone", [] { ImmediateGui::EndArea(); }, "EndArea: no area is open"},
      {"EndVertical alone", [] { ImmediateGui::EndVertical(); }, "EndVertical: no vertical group is open"},
      {"EndVertical over an area",
       [] {
         // The first EndVertical comes while the area is innermost, so the group it names is not
         // the one on top. The last two calls then name the area and the group in their proper
         // order.
         ImmediateGui::BeginVertical();
         ImmediateGui::BeginArea(Rect(5, 5, 10, 10));
         ImmediateGui::EndVertical();
         ImmediateGui::EndArea();
         ImmediateGui::EndVertical();
       },
       "an area is open inside the vertical group"},
      {"EndArea closes its groups",
       [] {
         // One EndArea meets two groups still open inside its area, both begun after it.
         ImmediateGui::BeginArea(Rect(5, 5, 10, 10));
         ImmediateGui::BeginVertical();
         ImmediateGui::BeginVertical();
         ImmediateGui::EndArea();
       },
       "vertical group(s) left open in the area"},
      {"left open", [] { ImmediateGui::BeginArea(Rect(5, 5, 10, 10)); ImmediateGui::BeginVertical(); }, "left 2 area(s)"},
      {"thrown out of", [] { ImmediateGui::BeginArea(Rect(5, 5, 10, 10)); throw std::runtime_error("boom"); }, "left 1 area(s)"},
  };
  for (const auto& c : cases) {
    Restart();
    const auto& errs = errors;
    auto* broken = Add<Scripted>("Broken");
    // Added after the broken behaviour, so its button is the last control of a pass and shows the
    // state left behind.
    auto* probe = Add<Scripted>("Probe");
    const auto calls = c.calls;
    broken->body = [calls](Scripted*) { calls(); };
    probe->body = [](Scripted*) { ImmediateGui::Button("probe", 10, 10); };
    // Whatever is wrong in a case goes wrong again in each pass, so its message may be logged more
    // than once.
    loop().RunFrames(2, 0.02f);
    const auto& frame = ImmediateGui::lastFrame();
    ASSERT_EQ(frame.size(), 2u) << c.name;
    // The next behaviour starts from the whole screen, whatever the one before left.
    const auto& controls = frame[1].controls;
    ASSERT_FALSE(controls.empty()) << c.name;
    EXPECT_EQ(controls.back().kind, K::Button) << c.name;
    // An area left open at (5, 5) would move this button, so a position of (0, 0) shows that the
    // state was reset.
    EXPECT_EQ(controls.back().rect, Rect(0, 0, 10, 10)) << c.name;
    std::string all;
    // The messages are joined and searched, since their number depends on how many passes ran.
    for (const auto& e : errs) all += e + "\n";
    // Looks at the first character: an empty string means that the case must log nothing at all.
    if (*c.error) {
      EXPECT_NE(all.find(c.error), std::string::npos) << c.name << ": " << all;
      // The message has to name the object whose OnGUI was unbalanced, not the probe that ran
      // after it.
      EXPECT_NE(all.find("'Broken'"), std::string::npos) << c.name << ": " << all;
    } else {
      EXPECT_TRUE(errs.empty()) << c.name << ": " << all;
    }
  }
}

TEST_F(ImmediateGuiTest, ControlsStackInVerticalGroupsAndAreasClipHits) {
  auto* s = Add<Scripted>("Panel");
  bool hit_hidden = false, hit_inner = false;
  s->body = [&](Scripted*) {
    // Covers y 100 to 150. The button "hidden" below spans 120 to 160, so only 120 to 150 can be
    // hit.
    ImmediateGui::BeginArea(Rect(100, 100, 200, 50));
    ImmediateGui::BeginVertical();
    ImmediateGui::Label("title");                      // 200 x 20 at (100, 100)
    if (ImmediateGui::Button("hidden", 50, 40)) hit_hidden = true;  // (100, 120): its lower half is clipped
    ImmediateGui::EndVertical();
    ImmediateGui::BeginArea(Rect(60, 0, 40, 40));      // relative to the outer area: (160, 100)
    // Without a size the button takes the width of its area, 40, and the line height of 20, as the
    // recorded rectangle shows.
    if (ImmediateGui::Button("inner")) hit_inner = true;
    ImmediateGui::EndArea();
    ImmediateGui::EndArea();
    ImmediateGui::Label("below", 30);
  };
  loop().RunFrames(2, 0.02f);
  using K = GuiControlRecord::Kind;
  const auto& c = ImmediateGui::lastFrame().back().controls;
  // In call order: outer area, group, title, "hidden", inner area, "inner", "below". The indices
  // used from here on follow that order.
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[1].kind, K::Vertical);
  // The height is the sum of the contents, 20 for the title and 40 for the button. The area's
  // height of 50 limits hits but does not shrink the group.
  EXPECT_EQ(c[1].rect, Rect(100, 100, 200, 60));
  EXPECT_EQ(c[2].rect, Rect(100, 100, 200, 20));
  EXPECT_EQ(c[3].rect, Rect(100, 120, 50, 40));
  EXPECT_EQ(c[5].rect, Rect(160, 100, 40, 20));
  EXPECT_EQ(c[6].rect, Rect(0, 0, 30, ImmediateGui::kLineHeight)) << "areas do not move the screen's cursor";
  auto click = [&](float x, float gui_y) {
    // Takes y from the top, as the interface does, and turns it into Input's y from the bottom:
    // 155 becomes 925.
    Input::InjectMousePosition(Vector3(x, 1080 - gui_y, 0));
    Input::InjectMouseButton(0, true);
    loop().Step(0.02f);
    Input::InjectMouseButton(0, false);
    loop().Step(0.02f);
  };
  click(110, 155);  // on the button, outside the area
  EXPECT_FALSE(hit_hidden);
  // Ten units higher is inside the area as well as the button, so the same button now takes the
  // click.
  click(110, 145);
  EXPECT_TRUE(hit_hidden);
  // Lies in the inner button (160 to 200, 100 to 120) and also over the title, which takes no
  // press. It is right of "hidden", which ends at x 150.
  click(170, 110);
  EXPECT_TRUE(hit_inner);
}

TEST_F(ImmediateGuiTest, CallsOutsideOnGUIAreRefused) {
  EXPECT_EQ(GuiEvent::current(), nullptr);
  // A refused button reports no click, so a caller outside a pass never runs its click branch.
  EXPECT_FALSE(ImmediateGui::Button("x", 10, 10));
  ImmediateGui::BeginArea(Rect(0, 0, 1, 1));
  ImmediateGui::EndVertical();
  // One error for each of the three calls, in call order, so the first belongs to the button.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("ImmediateGui.Button: called outside an OnGUI pass"), std::string::npos);
}

}  // namespace
}  // namespace engine
