// The pointer relays and the joystick in a template built by bundletool, driven from Lua the way a game
// drives them: GameEventMgr's registrations and synthetic pointer calls, the events they queue, and the
// script-facing constructors, handlers and fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/ui_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"

namespace {

namespace fs = std::filesystem;
using gui_template::Box;
using lua_test::Eval;

// A child centred on a point of its parent's rect (anchor and pivot at its centre).
std::string Centred(const char* name, int size, int x, int y, const std::string& children = "") {
  return std::string(R"({"name": ")") + name + R"(", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0.5, 0.5], "sizeDelta": [)" +
         std::to_string(size) + ", " + std::to_string(size) + R"(], "anchoredPosition": [)" + std::to_string(x) + ", " +
         std::to_string(y) + R"(]}, "components": [])" + (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

std::string TemplateJson() {
  const std::string pad = Centred("Joystick", 200, 150, 150,
                                  Centred("DeadZone", 20, 100, 100) + ", " +
                                      Centred("Touch", 40, 100, 100, Centred("Static", 40, 20, 20) + ", " + Centred("Dynamic", 40, 20, 20)));
  return std::string(R"({"name": "Pointers", "rectTransform": {},)") +
         R"( "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [)" +
         R"({"name": "EventSystem", "components": [{"type": "EventSystem"}, {"type": "GameEventInput"}]}, )" +
         Box("Button", 0, 0, 100, 100, R"({"type": "Image"}, {"type": "Button"})") + ", " +
         Box("Overlay", 0, 0, 200, 200, R"({"type": "Image"}, {"type": "UIPassEvent"})") + ", " +
         Box("Trigger", 300, 0, 100, 100, R"({"type": "Image"}, {"type": "UIEventTrigger", "fields": {"_long_press_time": 0.5}})") + ", " +
         Box("Custom", 300, 200, 50, 50, R"({"type": "CustomEventTrigger"})") + ", " +
         Box("Poly", 500, 0, 100, 100,
             R"({"type": "PolygonCollider2D", "fields": {"points": [[0, 0], [100, 0], [0, 100]]}}, {"type": "UIPolygonImage"})") + ", " +
         Box("Region", 700, 0, 400, 400,
             R"({"type": "Image"}, {"type": "UIJoystick", "fields": {"canvas_": {"$ref": "", "component": "Canvas"}}})", pad) +
         "]}";
}

// Step one: the relays, the pass-through and the custom event. The long press waits for frames.
const char* kScript = R"lua(
  local t = ui.transform
  local mgr = GameEventMgr.GetInstance()
  local function codes()
    local out = {}
    for _, e in ipairs(mgr:GetAllEvents()) do
      local s = tostring(e.event_type)
      if e.event_type == GameEventMgr.ET_UIPointerClick then s = s .. "(" .. e[1] .. ")" end
      if e.event_type == GameEventMgr.ET_CustomEvent then s = s .. "(" .. e[1] .. ")" end
      if e.event_type == GameEventMgr.ET_Input then s = s .. string.format("(%d %g,%g)", e[1], e[2].x, e[2].y) end
      out[#out + 1] = s
    end
    return table.concat(out, " ")
  end
  mgr:GetAllEvents()
  local out = {}
  local made = UIEventTrigger()
  out[#out + 1] = made.gameObject.name
  Object.Destroy(made.gameObject)

  -- A tap on the overlay reaches the button beneath it; with switch_pass off, nothing.
  local button, overlay = t:Find("Button").gameObject, t:Find("Overlay").gameObject
  mgr:RegisterUIEvent(button, GameEventMgr.ET_UIOnClicked)
  GameEventMgr.PointerClick(overlay, Vector2(50, 50))
  local pass = overlay:GetComponent("UIPassEvent")
  pass.switch_pass = false
  GameEventMgr.PointerClick(overlay, Vector2(50, 50))
  out[#out + 1] = codes() .. " " .. tostring(pass.switch_pass)

  -- The custom event.
  local custom = t:Find("Custom").gameObject
  mgr:RegisterCustomEvent(custom)
  custom:GetComponent("CustomEventTrigger"):TriggerEvent("Hello")
  out[#out + 1] = codes()

  -- The polygon's hit area: inside the triangle, and inside its rect but past the long edge.
  local poly = t:Find("Poly").gameObject
  out[#out + 1] = tostring(GameEventInput.IsPositionOnGo(poly, Vector2(510, 10))) .. " " ..
                  tostring(GameEventInput.IsPositionOnGo(poly, Vector2(590, 90)))

  -- A press on the trigger, held.
  trigger_go = t:Find("Trigger").gameObject
  trigger = trigger_go:GetComponent("UIEventTrigger")
  for _, code in ipairs({ GameEventMgr.ET_UIPress, GameEventMgr.ET_UIRelease, GameEventMgr.ET_UILongPress,
                          GameEventMgr.ET_UIPointerClick }) do
    mgr:RegisterUIEvent(trigger_go, code)
  end
  trigger:OnPointerEnter(nil)
  trigger:OnPointerDown(nil)
  return table.concat(out, " | ")
)lua";

// Step two, 0.6 s later: the release and click of the held press, then a short one.
const char* kRelease = R"lua(
  local mgr = GameEventMgr.GetInstance()
  local out = {}
  for _, e in ipairs(mgr:GetAllEvents()) do out[#out + 1] = tostring(e.event_type) end
  trigger:OnPointerUp(nil)
  trigger:OnPointerClick(nil)
  trigger:SetLongPressTime(5)
  trigger:OnPointerDown(nil)
  trigger:OnPointerUp(nil)
  trigger:OnPointerClick(nil)
  for _, e in ipairs(mgr:GetAllEvents()) do out[#out + 1] = tostring(e.event_type) end
  return table.concat(out, " ")
)lua";

// Step three: the joystick, pressed at the pad's rest, dragged right, released, over several frames.
const char* kJoystickPress = R"lua(
  region = ui.transform:Find("Region").gameObject
  js = region:GetComponent("UIJoystick")
  GameEventMgr.GetInstance():GetAllEvents()
  GameEventMgr.PointerDown(region, Vector2(850, 150))
  GameEventMgr.Drag(region, Vector2(900, 150))
  return js.canvas_.gameObject.name .. " " .. tostring(js.is_pos_fixed_)
)lua";
const char* kJoystickRelease = R"lua(
  GameEventMgr.PointerUp(region)
  js:SetJoystickFixPos(true)
  local out = {}
  for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
    if e.event_type == GameEventMgr.ET_Input then out[#out + 1] = string.format("%d:%g,%g", e[1], e[2].x, e[2].y) end
  end
  return table.concat(out, " ") .. " " .. tostring(js.is_pos_fixed_)
)lua";

TEST(UiPointersTemplate, RelaysAndTheJoystickRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_pointers_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.pointers.abd", "Pointers", TemplateJson());
  ASSERT_TRUE(built.copy) << built.error;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "ui");
  loop.Step(1.0f / 30);  // first frames: the relay subscribes, the joystick resets

  EXPECT_EQ(Eval(state, kScript), "UIEventTrigger | 101 false | 201(Hello) | true false");
  for (int i = 0; i < 6; ++i) loop.Step(0.1f);
  // Held 0.6 s past a threshold of 0.5: the press, one long press; the release, and no click. The next
  // press finds the long-press delegate, which clears the mark: its click counts (an empty record: 0).
  EXPECT_EQ(Eval(state, kRelease), "103 113 104 103 104 114");

  // The region's pivot is its bottom-left corner at screen x 700: the press puts the pad's centre under
  // (850, 150); the drag is 50 to the right of it, past the dead zone (10).
  EXPECT_EQ(Eval(state, kJoystickPress), "Pointers(Clone) false");
  loop.Step(1.0f / 30);
  loop.Step(1.0f / 30);
  EXPECT_EQ(Eval(state, kJoystickRelease), "20:50,0 21:50,0 21:50,0 22:0,0 true");
  engine::Object::Destroy(built.copy);
  fs::remove_all(root);
}

}  // namespace
