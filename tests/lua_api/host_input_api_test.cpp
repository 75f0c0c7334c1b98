// The scripts' input helpers of host/: GameEventMgr's synthetic pointer calls and GameEventInput's
// ray-cast tests, called from Lua as a game calls them.
#include "lua_api/host_input_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/gui/selectable.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/doc_example.h"
#include "tests/engine/gui/gui_test_support.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using lua_test::Eval;

// Each test gets its own GUI scene and its own Lua state: objects are built in C++ with f_.Hit,
// handed to Lua as globals, and driven by chunks run through Eval. Globals set by one chunk stay
// for the next, since all chunks of a test share state_. The event queue belongs to the
// GameEventMgr singleton, so it outlives a test and has to be emptied between them.
class HostInputApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    lua_api::RegisterEngine(state_);
    RegisterHostApi(state_);
    // The returned events are dropped on purpose: taking them empties the queue, so events left by
    // an earlier test cannot show up in this one's results.
    GameEventMgr::GetInstance()->GetAllEvents();
  }
  // Publishes a C++ object to the chunks under a global name. lua_setglobal pops the value
  // PushValue left, so the stack stays balanced.
  void Global(const char* name, engine::GameObject* go) {
    engine::lua::PushValue(state_.handle(), go);
    lua_setglobal(state_.handle(), name);
  }
  engine::gui_test::GuiFixture f_;
  // Declared after f_ and therefore destroyed before it, so the Lua state closes while the scene's
  // fixture still exists.
  engine::lua::LuaState state_;
};

}  // namespace

TEST_F(HostInputApiTest, PointerCallsRunTheHandlersOfTheObject) {
  engine::GameObject* button = f_.Hit("Button", 0, 0, 100, 40);
  button->AddComponent<engine::Button>();
  engine::GameObject* trigger = f_.Hit("Trigger", 0, 100, 100, 40);
  trigger->AddComponent("UIEventTrigger");
  engine::GameObject* drag = f_.Hit("Drag", 0, 200, 100, 40);
  drag->AddComponent("UIDragEventTrigger");
  // The calls go to the object itself, not up to its parents.
  engine::GameObject* child = f_.Hit("Child", 0, 0, 10, 10, button->transform());
  Global("button", button);
  Global("trigger", trigger);
  Global("drag", drag);
  Global("child", child);
  // Six calls give five events: 101 twice for the button's clicks with and without a point, 103
  // and 104 for the press and release, 107 for the drag. The click on child leaves nothing; had it
  // climbed to the button, a third 101 would appear.
  EXPECT_EQ(Eval(state_, R"(
    local mgr = GameEventMgr.GetInstance()
    mgr:RegisterUIEvent(button, GameEventMgr.ET_UIOnClicked)
    mgr:RegisterUIEvent(trigger, GameEventMgr.ET_UIPress)
    mgr:RegisterUIEvent(trigger, GameEventMgr.ET_UIRelease)
    mgr:RegisterUIEvent(drag, GameEventMgr.ET_UIDrag)
    GameEventMgr.PointerClick(button)
    GameEventMgr.PointerClick(button, Vector2(5, 6))
    GameEventMgr.PointerClick(child)
    GameEventMgr.PointerDown(trigger, Vector2(7, 8))
    GameEventMgr.PointerUp(trigger)
    GameEventMgr.Drag(drag, Vector2(3, 4))
    local out = {}
    for _, e in ipairs(mgr:GetAllEvents()) do
      local p = e.event_type
      if e.event_type == GameEventMgr.ET_UIDrag then p = p .. string.format(" at %g,%g", e[2].x, e[2].y) end
      out[#out + 1] = p
    end
    return table.concat(out, " "))"),
            "101 101 103 104 107 at 3,4");
}

// A scripted press carries its point and its object as a touch there does: the press of a UIEventTrigger
// says where and over what, its release over what, a drag where and over what.
TEST_F(HostInputApiTest, AScriptedPressCarriesItsPointAndObjectAsATouchDoes) {
  engine::GameObject* trigger = f_.Hit("Trigger", 0, 0, 100, 40);
  trigger->AddComponent("UIEventTrigger");
  engine::GameObject* drag = f_.Hit("Drag", 0, 200, 100, 40);
  drag->AddComponent("UIDragEventTrigger");
  Global("trigger", trigger);
  Global("drag", drag);
  // ASSERT rather than EXPECT, because the later chunks call the global Taken defined here. The
  // values sit at different places by event type: a press has its point in e[1] and its object in
  // e[2], a release its object in e[1], a drag its point in e[2] and its object in e[4]. Taken
  // also empties the queue, so each call reports just what happened since the last one.
  ASSERT_EQ(Eval(state_, R"(
    local mgr = GameEventMgr.GetInstance()
    mgr:RegisterUIEvent(trigger, GameEventMgr.ET_UIPress)
    mgr:RegisterUIEvent(trigger, GameEventMgr.ET_UIRelease)
    mgr:RegisterUIEvent(drag, GameEventMgr.ET_UIDrag)
    function Taken()
      local name = function(o) return o and o.name or "nothing" end
      local out = {}
      for _, e in ipairs(mgr:GetAllEvents()) do
        if e.event_type == GameEventMgr.ET_UIPress then
          out[#out + 1] = string.format("press at %g,%g over %s", e[1].x, e[1].y, name(e[2]))
        elseif e.event_type == GameEventMgr.ET_UIRelease then
          out[#out + 1] = "release over " .. name(e[1])
        elseif e.event_type == GameEventMgr.ET_UIDrag then
          out[#out + 1] = string.format("drag at %g,%g over %s", e[2].x, e[2].y, name(e[4]))
        end
      end
      return table.concat(out, "; ")
    end
    return "ready")"),
            "ready");
  EXPECT_EQ(Eval(state_, R"(
    GameEventMgr.PointerDown(trigger, Vector2(12, 34))
    GameEventMgr.PointerUp(trigger, Vector2(12, 34))
    GameEventMgr.Drag(drag, Vector2(50, 220))
    return Taken())"),
            "press at 12,34 over Trigger; release over Trigger; drag at 50,220 over Drag");
  // The same by touches, for the comparison.
  f_.Touch(0, 12, 34, engine::TouchPhase::Began);
  // The finger lifts where it went down, so no drag is expected in the touch result, only the
  // press and the release.
  f_.Touch(0, 12, 34, engine::TouchPhase::Ended);
  EXPECT_EQ(Eval(state_, "return Taken()"), "press at 12,34 over Trigger; release over Trigger");
}

// The click example of docs/script-events.md, run as the page shows it: a touch on the button reaches
// the function the game kept for it once, through the queue.
TEST_F(HostInputApiTest, TheEventGuidesClickExampleReactsToATouch) {
  const std::string example = test_support::DocLuaExample("script-events.md", "## Example: reacting to a button click");
  // Stops here if the page or its heading no longer yields code; an empty example would otherwise
  // run without error and fail later in a confusing way.
  ASSERT_FALSE(example.empty());

  engine::GameObject* start = f_.Hit("Start", 0, 0, 100, 40);
  start->AddComponent<engine::Button>();
  std::vector<std::string> logged;
  // The listener holds a reference to the local vector logged, so it must be removed before the
  // test returns. Keep to EXPECT between here and the Remove call: a failing ASSERT would return
  // early and leave the listener registered with a dangling reference.
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType) { logged.push_back(text); });
  // Counts exact matches only, so other messages logged meanwhile do not disturb the numbers.
  const auto pressed = [&] { return std::count(logged.begin(), logged.end(), "menu: start pressed"); };
  // The appended return gives Eval a known value to compare, so a script error in the example
  // shows up in the failure text.
  EXPECT_EQ(Eval(state_, example + "\nreturn 'ran'"), "ran");
  EXPECT_EQ(Eval(state_, "GameInit() return 'ok'"), "ok");
  const auto tap = [&] {
    f_.Touch(0, 20, 20, engine::TouchPhase::Began);
    f_.Touch(0, 20, 20, engine::TouchPhase::Ended);
  };
  tap();
  EXPECT_EQ(pressed(), 0) << "nothing is called until the game takes the queue";
  Eval(state_, "GameUpdate(0, 0)");
  EXPECT_EQ(pressed(), 1);
  Eval(state_, "GameUpdate(0, 0)");
  EXPECT_EQ(pressed(), 1) << "each event is taken once";
  // This tap and the touch beside the button are both made before one GameUpdate. The button is
  // 100 by 40, so the point 300,300 misses it and the count goes from 1 to 2, not 3.
  tap();
  f_.Touch(0, 300, 300, engine::TouchPhase::Began);  // beside the button: no click
  f_.Touch(0, 300, 300, engine::TouchPhase::Ended);
  Eval(state_, "GameUpdate(0, 0)");
  EXPECT_EQ(pressed(), 2);
  engine::Application::logMessageReceived().Remove(token);
}

TEST_F(HostInputApiTest, PointerCallsTakeOneOrTwoArguments) {
  engine::GameObject* button = f_.Hit("Button", 0, 0, 100, 40);
  button->AddComponent<engine::Button>();
  Global("button", button);
  struct Case {
    const char* call;
    const char* error;
  };
  // An explicit nil counts as an argument, so PointerClick(nil) passes the count check and fails
  // on the missing object, while PointerClick() fails on the count. In the last row the count is
  // right and the type of the point is wrong.
  const Case cases[] = {
      {"GameEventMgr.PointerClick(button, Vector2(1, 2), 3)", "No matched override function to call"},
      {"GameEventMgr.PointerClick()", "No matched override function to call"},
      {"GameEventMgr.PointerDown(button, Vector2(1, 2), 3)", "No matched override function to call"},
      {"GameEventMgr.PointerUp()", "No matched override function to call"},
      {"GameEventMgr.Drag(button, 1, 2)", "No matched override function to call"},
      {"GameEventMgr.PointerClick(nil)", "GameEventMgr.PointerClick: no object"},
      {"GameEventMgr.PointerClick(button, 5)", "bad argument #2"},
  };
  for (const auto& c : cases) {
    // pcall turns the raised error into a string. A call that wrongly succeeds gives 'ok', which
    // contains none of the expected texts, so the row fails.
    const std::string out = Eval(state_, std::string("local ok, err = pcall(function() ") + c.call +
                                             " end) return ok and 'ok' or tostring(err)");
    EXPECT_NE(out.find(c.error), std::string::npos) << c.call << ": " << out;
  }
}

TEST_F(HostInputApiTest, AClickHandlerMayDestroyTheObject) {
  engine::GameObject* button = f_.Hit("Button", 0, 0, 100, 40);
  button->AddComponent<engine::Button>();
  Global("button", button);
  // The handler destroys the button while its own onClick is still being run, so the call has to
  // finish without touching the dead object. The Lua global still holds a reference afterwards,
  // and IsNull reports that the object behind it is gone.
  EXPECT_EQ(Eval(state_, R"(
    local b = button:GetComponent("Button")
    b.onClick:Add(function() Object.DestroyImmediate(button) end)
    GameEventMgr.PointerClick(button)
    return tostring(IsNull(button)))"),
            "true");
}

TEST_F(HostInputApiTest, RayCastTestsAsScriptsSeeThem) {
  engine::GameObject* panel = f_.Hit("Panel", 0, 0, 200, 200);
  engine::GameObject* icon = f_.Hit("Icon", 20, 20, 40, 40, panel->transform());
  Global("panel", panel);
  Global("icon", icon);
  engine::Touch t;
  t.fingerId = 0;
  t.position = engine::Vector2(30, 30);
  engine::Input::InjectTouch(t);
  // Runs one frame between injecting the touch and reading it from Lua with Input.GetTouch(0).
  f_.loop.Step(1.0f / 30);
  // The panel covers 0 to 200 on both axes and the icon 20 to 60. At 30,30 both are hit, the child
  // first, and the panel still counts although the icon lies over it. At 100,100 only the panel is
  // hit, hence false for the icon and a hit count of 1. A transform contains itself, but the icon
  // does not contain its parent. Positions are passed both as Vector3 and as Vector2.
  EXPECT_EQ(Eval(state_, R"(
    local hits = GameEventInput.RayCastUI(Vector3(30, 30, 0))
    local names = {}
    for i, r in ipairs(hits) do names[i] = r.gameObject.name end
    local touch = Input.GetTouch(0)
    return table.concat({table.concat(names, ","),
      tostring(GameEventInput.IsPositionOnUI(Vector3(30, 30, 0))),
      tostring(GameEventInput.IsPositionOnUI(Vector3(300, 300, 0))),
      tostring(GameEventInput.IsPositionOnGo(panel, Vector3(30, 30, 0))),
      tostring(GameEventInput.IsPositionOnGo(icon, Vector3(100, 100, 0))),
      tostring(GameEventInput.IsContainTransform(icon.transform, icon.transform)),
      tostring(GameEventInput.IsContainTransform(icon.transform, panel.transform)),
      tostring(GameEventInput.IsTouchOnUI(touch)),
      tostring(GameEventInput.IsPositionOnUI(touch.position)),
      tostring(GameEventInput.IsPositionOnGo(icon, touch.position)),
      #GameEventInput.RayCastUI(Vector2(100, 100))}, " "))"),
            "Icon,Panel true false true false true false true true true 1");
  // Input is static state shared by the whole process, so the injected touch would otherwise still
  // be there for the next test.
  engine::Input::Clear();
}
