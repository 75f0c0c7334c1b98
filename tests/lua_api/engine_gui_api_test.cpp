// Interface templates built by bundletool, as a game loads them: Lua handlers on a button, a slider, a
// scroll rect, an input field and a dropdown get the touches and the text injected into the engine. Event
// triggers, cameras and the range checks of the interface enumerations as the scripts see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "host/game_event_mgr.h"
#include "lua_api/lua_api.h"
#include "tests/command_run.h"
#include "tests/lua_api/gui_template.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

namespace fs = std::filesystem;
using lua_test::Eval;
using gui_template::Box;
using gui_template::BuildTemplate;
using gui_template::BuiltTemplate;

// One touch injected, then the frame that sees it.
void TouchAndStep(engine::FrameLoop& loop, float x, float y, engine::TouchPhase phase) {
  // Only position and phase are set. The other fields keep their defaults, so successive calls
  // read as one finger that goes down, moves and lifts.
  engine::Touch t;
  t.position = engine::Vector2(x, y);
  t.phase = phase;
  engine::Input::InjectTouch(t);
  loop.Step(1.0f / 30);
}

// The counters are globals because later chunks read them, while the locals end with this one.
// last_y stays nil until the list first moves. The returned name shows whether the list's content
// reference can be followed from the copy.
const char* kHandlers = R"(
  local t = hud.transform
  clicks, values, moves = 0, {}, 0
  t:Find("Ok").gameObject:GetComponent("Button").onClick:Add(function() clicks = clicks + 1 end)
  t:Find("Volume").gameObject:GetComponent("Slider").onValueChanged:Add(function(v) values[#values + 1] = v end)
  local list = t:Find("List").gameObject:GetComponent("ScrollRect")
  list.onValueChanged:Add(function(p) moves = moves + 1 last_y = p.y end)
  return list.content.gameObject.name
)";

// Goes from JSON through the bundle to a live interface, then plays a tap on the button, a tap on
// the slider and a drag of the list, and reads what the Lua handlers recorded.
TEST(GuiTemplate, LuaHandlersOnAButtonASliderAndAScrollRectGetTheInjectedTouches) {
  const fs::path root = fs::temp_directory_path() / ("gui_template_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  // Boxes take x, y, width and height from the lower left corner. The content is 600 high in a 200
  // high view, so 400 is hidden, and y = -400 puts its top edge (-400 + 600 = 200) at the view's
  // top. With inertia off the list stays where the finger leaves it.
  const std::string hud = std::string(R"({"name": "Hud", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [)" +
      R"({"name": "EventSystem", "components": [{"type": "EventSystem"}]}, )" +
      Box("Ok", 0, 0, 100, 100, R"({"type": "Image"}, {"type": "Button"})") + ", " +
      Box("Volume", 200, 0, 200, 40, R"({"type": "Image"}, {"type": "Slider", "fields": {"maxValue": 10, "wholeNumbers": true}})") + ", " +
      Box("List", 500, 0, 200, 200,
          R"({"type": "Image"}, {"type": "ScrollRect", "fields": {"content": {"$ref": "List/Content"}, "horizontal": false, "inertia": false}})",
          Box("Content", 0, -400, 200, 600, "")) +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  // Fixes the screen size, so that the touch positions below, given in pixels, land on the boxes.
  engine::Screen::SetResolution(1920, 1080);
  const BuiltTemplate built = BuildTemplate(root, "ui.hud.abd", "Hud", hud);
  ASSERT_TRUE(built.copy) << built.error;
  engine::GameObject* copy = built.copy;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  engine::lua::PushValue(state, copy);
  lua_setglobal(state, "hud");
  // The chunk also installs the handlers, so nothing after it makes sense if it fails.
  ASSERT_EQ(Eval(state, kHandlers), "Content") << "the reference was remapped to the copy";
  // One frame without a touch, so that the interface has run once before the first finger comes
  // down.
  loop.Step(1.0f / 30);

  auto touch = [&](float x, float y, engine::TouchPhase phase) { TouchAndStep(loop, x, y, phase); };
  touch(50, 50, engine::TouchPhase::Began);  // the button
  touch(50, 50, engine::TouchPhase::Ended);
  touch(350, 20, engine::TouchPhase::Began);  // three quarters along the slider: 7.5, rounded to even
  touch(350, 20, engine::TouchPhase::Ended);
  // Only a change in this count is checked, since the list may have reported moves before the
  // drag.
  const std::string before = Eval(state, "return moves");
  touch(600, 50, engine::TouchPhase::Began);  // drag the list up by 100
  touch(600, 100, engine::TouchPhase::Moved);
  touch(600, 150, engine::TouchPhase::Moved);
  touch(600, 150, engine::TouchPhase::Ended);
  EXPECT_EQ(Eval(state, "return clicks"), "1");
  // One entry: the press sets the value, and the release at the same point adds no second change.
  EXPECT_EQ(Eval(state, "return #values .. ':' .. tostring(values[1])"), "1:8.0");
  EXPECT_NE(Eval(state, "return moves"), before);
  // The position reads 1 at the top and falls towards 0 at the bottom: 1 - 100/400 = 0.75.
  EXPECT_EQ(Eval(state, "return string.format('%.2f', last_y)"), "0.75");  // 300 of 400 hidden: 100 scrolled
  // The copy is given up before its bundle is unloaded along with the assets.
  engine::Object::Destroy(copy);
  built.bundle->Unload(true);  // a bundle left loaded keeps its name from the tests after it
  fs::remove_all(root);
}

// The edit of an input field and the choice of a dropdown, from scripts and as the events 116, 131, 129.
const char* kFormHandlers = R"lua(
  local t = form.transform
  local name = t:Find("Name").gameObject:GetComponent("InputField")
  local quality = t:Find("Quality").gameObject:GetComponent("Dropdown")
  typed, ended, chosen = {}, {}, {}
  name.onValueChanged:Add(function(s) typed[#typed + 1] = s end)
  name.onEndEdit:Add(function(s) ended[#ended + 1] = s end)
  quality.onValueChanged:Add(function(i) chosen[#chosen + 1] = i end)
  local function err(f)
    local ok, e = pcall(f)
    return ok and "no error" or (tostring(e):match(":%d+: ([^\n]*)") or tostring(e))
  end
  checks = table.concat({
    err(function() quality.value = 3 end),
    err(function() quality:SetValueWithoutNotify(-1) end),
    err(function() name.characterLimit = -1 end),
    err(function() name.contentType = 10 end),
    err(function() name.lineType = -1 end),
    err(function() name.caretPosition = 1 end),
  }, "\n")
  return name.characterLimit .. " " .. name.contentType .. " " .. InputField.ContentType.Name .. " " ..
         quality.value .. " " .. #quality.options .. " " .. quality.options[2].text .. " " .. quality.captionText.text
)lua";

// Types into a field and picks from a dropdown, then compares two records of the same actions: the
// lists kept by the Lua handlers and the events queued in GameEventMgr.
TEST(GuiTemplate, LuaHandlersOnAnInputFieldAndADropdownGetTheInjectedTextAndTouches) {
  const fs::path root = fs::temp_directory_path() / ("gui_form_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  // Puts the flag right after the box's opening brace: substr(1) drops that brace and the new text
  // brings its own. The comma it adds needs at least one member to follow, so an empty object
  // would give broken JSON.
  auto inactive = [](const std::string& box) { return "{\"active\": false, " + box.substr(1); };
  // The dropdown covers (400, 400, 200, 40); its list (400, 310, 200, 90) holds item i at y 370 - 30 i.
  const std::string form = std::string(R"({"name": "Form", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [)" +
      R"({"name": "EventSystem", "components": [{"type": "EventSystem"}]}, )" +
      Box("Name", 0, 0, 300, 40,
          R"({"type": "Image"}, {"type": "InputField", "fields": {"textComponent": {"$ref": "Name/Text"},)"
          R"( "placeholder": {"$ref": "Name/Hint"}, "characterLimit": 8, "contentType": 5}})",
          Box("Text", 0, 0, 300, 40, R"({"type": "Text"})") + ", " +
              Box("Hint", 0, 0, 300, 40, R"({"type": "Text", "fields": {"text": "Your name"}})")) + ", " +
      Box("Quality", 400, 400, 200, 40,
          R"({"type": "Image"}, {"type": "Dropdown", "fields": {"template": {"$ref": "Quality/Template"},)"
          R"( "captionText": {"$ref": "Quality/Label"}, "itemText": {"$ref": "Quality/Template/Item/Label"},)"
          R"( "options": ["Low", {"text": "Medium"}, "High"], "value": 1}})",
          Box("Label", 0, 0, 200, 40, R"({"type": "Text"})") + ", " +
              inactive(Box("Template", 0, -90, 200, 90, R"({"type": "Image"})",
                           Box("Item", 0, 60, 200, 30, R"({"type": "Image"}, {"type": "Toggle"})",
                               Box("Label", 0, 0, 200, 30, R"({"type": "Text"})"))))) +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const BuiltTemplate built = BuildTemplate(root, "ui.form.abd", "Form", form);
  ASSERT_TRUE(built.copy) << built.error;
  engine::GameObject* copy = built.copy;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  engine::lua::PushValue(state, copy);
  lua_setglobal(state, "form");
  // In order: the character limit, the content type, the number behind ContentType.Name, the
  // selected index, the number of options, the second option (this Lua table counts from 1) and
  // the caption, which already shows the selected text.
  ASSERT_EQ(Eval(state, kFormHandlers), "8 5 5 1 3 Medium Medium");
  // The script's err() cuts the chunk name and line off each message, which leaves the text alone.
  // Caret position 1 is refused because the field is still empty. These refused writes must leave
  // no trace: the lists checked further down hold only what the touches and the typing caused.
  EXPECT_EQ(Eval(state, "return checks"),
            "Dropdown.value: 3 is not an option's index (0 to 2)\n"
            "Dropdown.SetValueWithoutNotify: -1 is not an option's index (0 to 2)\n"
            "InputField.characterLimit: -1 is outside 0 (no limit) to 2147483647\n"
            "bad value for 'InputField.contentType' (10 is not a value of InputField.ContentType: 0 to 9)\n"
            "bad value for 'InputField.lineType' (-1 is not a value of InputField.LineType: 0 to 2)\n"
            "InputField.caretPosition: 1 is outside the text (0 to 0 UTF-16 units)");
  GameEventMgr* mgr = GameEventMgr::GetInstance();
  // Empties the queue, so that the events read at the end are those of this test.
  mgr->GetAllEvents();
  engine::GameObject* name_go = copy->transform()->Find("Name")->gameObject();
  engine::GameObject* quality_go = copy->transform()->Find("Quality")->gameObject();
  // Events are requested for each object and kind separately; the dropdown asks for its value
  // change only.
  mgr->RegisterUIEvent(name_go, GameEventMgr::ET_UIInputFieldValueChange);
  mgr->RegisterUIEvent(name_go, GameEventMgr::ET_UIInputFieldEndEdit);
  mgr->RegisterUIEvent(quality_go, GameEventMgr::ET_UIDropdownValueChange);
  loop.Step(1.0f / 30);

  // Press and release come in two frames, since a tap needs the interface to see the finger down
  // before it lifts.
  auto tap = [&](float x, float y) {
    for (auto phase : {engine::TouchPhase::Began, engine::TouchPhase::Ended}) TouchAndStep(loop, x, y, phase);
  };
  // The whole string arrives in a single frame, so the field reports one change for it and not one
  // for each character.
  auto type = [&](const char* s) {
    engine::Input::InjectString(s);
    loop.Step(1.0f / 30);
  };
  tap(50, 20);  // focus the name
  // The Name type capitalises each word and lowers the rest, which makes "John Smith"; the limit
  // of 8 then cuts it to "John Smi". Input.inputString still shows the raw text.
  type("jOHN smith");
  EXPECT_EQ(Eval(state, "return Input.inputString"), "jOHN smith") << "what the frame typed";
  // The line break ends the edit and is not added to the text.
  type("\n");
  tap(500, 420);  // open the dropdown, choose "High"
  // "High" is item 2, which covers y from 310 to 340, so 320 falls inside it.
  tap(500, 320);
  // The choice arrives as 2 because the handler gets the option's index counted from 0, unlike
  // options[2] in the script above, which was Medium.
  EXPECT_EQ(Eval(state, "return table.concat(typed, '|') .. ';' .. table.concat(ended, '|') .. ';' .. table.concat(chosen, '|')"),
            "John Smi;John Smi;2");
  // Choosing updates the caption and closes the list again.
  EXPECT_EQ(Eval(state, "local q = form.transform:Find('Quality').gameObject:GetComponent('Dropdown') "
                        "return q.captionText.text .. ' ' .. tostring(q.expanded)"),
            "High false");
  std::vector<std::string> events;
  for (const GameEvent& e : mgr->GetAllEvents()) {
    // The first parameter is the text for the field's events and the index for the dropdown's, so
    // its type is tested before it is read. at(0) throws if an event comes without parameters.
    std::string p = std::holds_alternative<std::string>(e.params_.at(0)) ? std::get<std::string>(e.params_[0])
                                                                         : std::to_string(std::get<int32_t>(e.params_[0]));
    // Event 129 belongs to the dropdown and the other two to the name field. The tag has to be the
    // instance id of the object that caused the event.
    const int owner = (e.event_type_ == 129 ? quality_go : name_go)->GetInstanceID();
    // The type is checked first, because std::get would throw on a tag of another kind. A mismatch
    // then shows in the compared text as "(wrong tag)".
    const bool tagged = std::holds_alternative<int32_t>(e.event_tag_) && std::get<int32_t>(e.event_tag_) == owner;
    events.push_back(std::to_string(e.event_type_) + " " + p + (tagged ? "" : " (wrong tag)"));
  }
  // The order is part of the check: the text changes, the edit ends, then the choice is made.
  EXPECT_EQ(events, (std::vector<std::string>{"116 John Smi", "131 John Smi", "129 2"}));
  engine::Object::Destroy(copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}

// A screen-overlay canvas made by a script, with an event system; touches injected into the engine.
class GuiScript : public ::testing::Test {
 protected:
  // The types and the Lua classes have to be registered before the script below adds components by
  // name. The script leaves canvas_go, canvas and Box as globals for the tests. Box sets anchors
  // and pivot to (0, 0), so x and y are the offset of the box's lower left corner from its
  // parent's, in pixels on this canvas. It adds an Image to give the pointer something to hit.
  GuiScript() {
    registration::RegisterAllTypes();
    engine::Screen::SetResolution(800, 600);
    lua_api::RegisterEngine(state);
    engine::GameObject::Create("EventSystem")->AddComponent("EventSystem");
    Run(R"(
      canvas_go = GameObject("Canvas")
      canvas = canvas_go:AddComponent("Canvas")
      canvas_go:AddComponent("GraphicRaycaster")
      function Box(name, x, y, w, h, parent)
        local go = GameObject(name)
        go.transform:SetParent((parent or canvas_go).transform, false)
        local rt = go:AddComponent("RectTransform")
        rt.anchorMin = Vector2(0, 0) rt.anchorMax = Vector2(0, 0) rt.pivot = Vector2(0, 0)
        rt.sizeDelta = Vector2(w, h) rt.anchoredPosition = Vector2(x, y)
        go:AddComponent("Image")
        return go
      end
      return true
    )");
    // Runs a frame in which no time passes: the new canvas is processed, yet animations and click
    // timing do not advance.
    loop.Step(0.0f);
  }
  // For scripts that have to succeed: an error is reported as a test failure and the text is still
  // returned. Scripts meant to fail go through Eval directly. The check is an EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  std::string Run(const std::string& code) {
    const std::string out = Eval(state, code);
    EXPECT_EQ(out.rfind("error:", 0), std::string::npos) << out;
    return out;
  }
  void Touch(float x, float y, engine::TouchPhase phase) { TouchAndStep(loop, x, y, phase); }
  // Members are destroyed in reverse order, so the state and its handlers go before the loop.
  engine::FrameLoop loop;
  engine::lua::LuaState state;
};

// Two entries listen for the same click, which shows that both are called, in the order of the
// list. `kept` stores the record beyond its callback, so reading it later tells whether the script
// got a copy.
TEST_F(GuiScript, EventTriggerEntriesCallTheirCallbacksWithACopyOfThePointerRecord) {
  Run(R"(
    local go = Box("Target", 100, 100, 100, 100)
    trigger = go:AddComponent("EventTrigger")
    log = {}
    local function entry(id, name)
      local e = EventTrigger.Entry()
      e.eventID = id
      e.callback:Add(function(data)
        log[#log + 1] = name .. "@" .. math.floor(data.position.x) .. "," .. math.floor(data.position.y)
        kept = data
      end)
      trigger.triggers:Add(e)
      return e
    end
    entry(EventTriggerType.PointerDown, "down")
    click = entry(EventTriggerType.PointerClick, "click")
    local second = EventTrigger.Entry()
    second.eventID = EventTriggerType.PointerClick
    second.callback:Add(function(data) log[#log + 1] = "count " .. data.clickCount end)
    trigger.triggers:Add(second)
    entry(EventTriggerType.BeginDrag, "begin")
    entry(EventTriggerType.EndDrag, "end")
    return trigger.triggers.Count
  )");
  // The first pair is a plain tap. The second press moves from x 120 to 160, far enough to begin a
  // drag, yet stays within the target's 100 to 200, so its release gives a click as well, before
  // the drag's end.
  Touch(150, 150, engine::TouchPhase::Began);
  Touch(150, 150, engine::TouchPhase::Ended);
  Touch(120, 120, engine::TouchPhase::Began);
  Touch(160, 120, engine::TouchPhase::Moved);
  Touch(160, 120, engine::TouchPhase::Ended);
  EXPECT_EQ(Eval(state, "return table.concat(log, ' ')"),
            "down@150,150 click@150,150 count 1 down@120,120 begin@160,120 click@160,120 count 2 end@160,120");
  // The second tap came within 0.3 s: its click counts 2. The record kept from the last event (the
  // end of the drag) still reads as it was.
  EXPECT_EQ(Eval(state, "return kept.position.x .. ' ' .. tostring(kept.pressEventCamera) .. ' ' .. kept.pointerDrag.name"),
            "160.0 nil Target");
  // Removing an entry, clearing a callback and clearing the list stop their calls.
  Run(R"(
    log = {}
    assert(trigger.triggers:Remove(click))
    assert(not trigger.triggers:Remove(click))
    trigger.triggers:Get(1).callback:Clear()
    return trigger.triggers.Count
  )");
  // With `click` removed, index 1 of the list is the entry that logged the count, and its callback
  // was cleared. Neither logs this tap, which leaves only the press.
  Touch(150, 150, engine::TouchPhase::Began);
  Touch(150, 150, engine::TouchPhase::Ended);
  EXPECT_EQ(Eval(state, "return table.concat(log, ' ')"), "down@150,150");
  Run("log = {} trigger.triggers:Clear() return true");
  Touch(150, 150, engine::TouchPhase::Began);
  Touch(150, 150, engine::TouchPhase::Ended);
  // Reading an index from the emptied list gives nil and not an error.
  EXPECT_EQ(Eval(state, "return #log .. ' ' .. tostring(trigger.triggers:Get(0))"), "0 nil");
}

// Puts the canvas in front of a camera, converts a screen point to the canvas and back, then taps
// a target to see that the pointer record names that camera.
TEST_F(GuiScript, ScreenPointsGoThroughTheCanvasCamera) {
  Run(R"(
    local cam_go = GameObject("Ui")
    cam = cam_go:AddComponent("Camera")
    canvas.renderMode = RenderMode.ScreenSpaceCamera
    canvas.worldCamera = cam
    canvas.planeDistance = 20
    local go = Box("Target", 100, 100, 100, 100)
    local trigger = go:AddComponent("EventTrigger")
    local e = EventTrigger.Entry()
    e.eventID = EventTriggerType.PointerClick
    e.callback:Add(function(data) via = data.pressEventCamera hit = data.pointerCurrentRaycast end)
    trigger.triggers:Add(e)
    return true
  )");
  // The mode, camera and distance were just changed, so a frame has to place the canvas anew
  // before points are converted.
  loop.Step(0.0f);
  // The rectangle's local origin is the middle of the 800 by 600 screen, (400, 300), so the point
  // (600, 450) becomes (200, 150). Projecting that back has to return the same pixel; the rounding
  // absorbs small float errors.
  EXPECT_EQ(Eval(state, R"(
    local rt = canvas_go:GetComponent("RectTransform")
    local ok, p = RectTransformUtility.ScreenPointToLocalPointInRectangle(rt, Vector2(600, 450), canvas.eventCamera)
    local inside = RectTransformUtility.RectangleContainsScreenPoint(rt, Vector2(600, 450), cam)
    local back = RectTransformUtility.WorldToScreenPoint(cam, rt:TransformPoint(Vector3(p.x, p.y, 0)))
    return tostring(ok) .. " " .. string.format("%.2f,%.2f", p.x, p.y) .. " " .. tostring(inside) .. " " .. math.floor(back.x + 0.5) .. "," .. math.floor(back.y + 0.5)
  )"), "true 200.00,150.00 true 600,450");
  // The target covers 100 to 200 on both axes, also when seen through the camera, so this tap hits
  // its middle.
  Touch(150, 150, engine::TouchPhase::Began);
  Touch(150, 150, engine::TouchPhase::Ended);
  // The distance runs along the ray from the near plane to the canvas 20 ahead, off the axis: 22.6.
  EXPECT_EQ(Eval(state, "return tostring(via == cam) .. ' ' .. hit.gameObject.name .. ' ' .. tostring(hit.eventCamera == cam) .. ' ' .. math.floor(hit.distance + 0.5)"),
            "true Target true 23");
}

// A chunk that has to fail and the part of its message to look for. The names it uses are the
// globals set up by the test below. Most rows use the first number past the range;
// EventTriggerType has a gap, so 8 is refused although 12 to 14 exist.
struct BadValue {
  const char* code;
  const char* error;
};

// Each line sets one interface enumeration to a value it does not have.
const BadValue kBadValues[] = {
    {"img.type = 4", "bad value for 'Image.type' (4 is not a value of Image.Type: 0 to 3)"},
    {"img.type = -1", "bad value for 'Image.type' (-1 is not a value of Image.Type: 0 to 3)"},
    {"img.fillMethod = 5", "bad value for 'Image.fillMethod' (5 is not a value of Image.FillMethod: 0 to 4)"},
    {"img.fillOrigin = 4", "Image.fillOrigin: 4 is not an origin (0 to 3)"},
    {"canvas.renderMode = 3", "bad value for 'Canvas.renderMode' (3 is not a value of RenderMode: 0 to 2)"},
    {"text.alignment = 9", "bad value for 'Text.alignment' (9 is not a value of TextAnchor: 0 to 8)"},
    {"text.fontStyle = 4", "bad value for 'Text.fontStyle' (4 is not a value of FontStyle: 0 to 3)"},
    {"text.horizontalOverflow = 2", "bad value for 'Text.horizontalOverflow' (2 is not a value of HorizontalWrapMode: 0, 1)"},
    {"text.verticalOverflow = 7", "bad value for 'Text.verticalOverflow' (7 is not a value of VerticalWrapMode: 0, 1)"},
    {"vgroup.childAlignment = 100", "bad value for 'LayoutGroup.childAlignment' (100 is not a value of TextAnchor: 0 to 8)"},
    {"grid.startCorner = 4", "bad value for 'GridLayoutGroup.startCorner' (4 is not a value of GridLayoutGroup.Corner: 0 to 3)"},
    {"grid.startAxis = 2", "bad value for 'GridLayoutGroup.startAxis' (2 is not a value of GridLayoutGroup.Axis: 0, 1)"},
    {"grid.constraint = 3", "bad value for 'GridLayoutGroup.constraint' (3 is not a value of GridLayoutGroup.Constraint: 0 to 2)"},
    {"fitter.horizontalFit = 3", "bad value for 'ContentSizeFitter.horizontalFit' (3 is not a value of ContentSizeFitter.FitMode: 0 to 2)"},
    {"scroll.movementType = 3", "bad value for 'ScrollRect.movementType' (3 is not a value of ScrollRect.MovementType: 0 to 2)"},
    {"slider.direction = 4", "bad value for 'Slider.direction' (4 is not a value of Slider.Direction: 0 to 3)"},
    {"entry.eventID = 8", "bad value for 'EventTrigger.Entry.eventID' (8 is not a value of EventTriggerType: 0 to 7, 12 to 14)"},
    {"entry.eventID = 2.5", "bad value for 'EventTrigger.Entry.eventID' (number has no integer representation)"},
    {"rt:SetInsetAndSizeFromParentEdge(4, 0, 10)", "bad argument #1 to 'RectTransform.SetInsetAndSizeFromParentEdge' (4 is not a value of RectTransform.Edge: 0 to 3)"},
    {"rt:SetSizeWithCurrentAnchors(2, 10)", "bad argument #1 to 'RectTransform.SetSizeWithCurrentAnchors' (2 is not a value of RectTransform.Axis: 0, 1)"},
};

// Takes the settings as one string before and after the refused writes, so that a write which
// raises an error but still stores its value is caught. The last block then writes valid values
// and expects their numbers back, so the checks cannot pass by refusing everything.
TEST_F(GuiScript, EnumerationsTakeOnlyTheirValuesAndABadOneChangesNothing) {
  // Makes one component for each type in the table and keeps it in a global, since the rows run as
  // separate chunks.
  Run(R"(
    local go = Box("Widgets", 0, 0, 10, 10)
    img = go:GetComponent("Image")
    rt = go:GetComponent("RectTransform")
    local t = GameObject("Label") t.transform:SetParent(canvas_go.transform, false)
    text = t:AddComponent("Text")
    local v = GameObject("Column") v.transform:SetParent(canvas_go.transform, false)
    vgroup = v:AddComponent("VerticalLayoutGroup")
    fitter = v:AddComponent("ContentSizeFitter")
    local g = GameObject("Grid") g.transform:SetParent(canvas_go.transform, false)
    grid = g:AddComponent("GridLayoutGroup")
    scroll = GameObject("List"):AddComponent("ScrollRect")
    slider = Box("Volume", 0, 0, 10, 10):AddComponent("Slider")
    entry = EventTrigger.Entry()
    return true
  )");
  // The size of `rt` is part of the record because the last two rows call methods that would
  // change it.
  const std::string before = Run(R"(
    return table.concat({img.type, img.fillMethod, img.fillOrigin, canvas.renderMode, text.alignment, text.fontStyle,
      text.horizontalOverflow, text.verticalOverflow, vgroup.childAlignment, grid.startCorner, grid.startAxis,
      grid.constraint, fitter.horizontalFit, scroll.movementType, slider.direction, entry.eventID,
      rt.sizeDelta.x, rt.sizeDelta.y}, ",")
  )");
  // Eval puts its prefix, the chunk's name and the line in front of the message, so the expected
  // text is searched for within the output. Eval is used because Run would count the error as a
  // failure.
  for (const auto& c : kBadValues) {
    const std::string out = Eval(state, c.code);
    EXPECT_NE(out.find(c.error), std::string::npos) << c.code << " gave " << out;
  }
  EXPECT_EQ(Run(R"(
    return table.concat({img.type, img.fillMethod, img.fillOrigin, canvas.renderMode, text.alignment, text.fontStyle,
      text.horizontalOverflow, text.verticalOverflow, vgroup.childAlignment, grid.startCorner, grid.startAxis,
      grid.constraint, fitter.horizontalFit, scroll.movementType, slider.direction, entry.eventID,
      rt.sizeDelta.x, rt.sizeDelta.y}, ",")
  )"), before);
  // Every registered value passes, by name or by number.
  EXPECT_EQ(Run(R"(
    img.type = Image.Type.Filled img.fillMethod = 4 img.fillOrigin = Image.Origin90.BottomRight
    text.alignment = TextAnchor.LowerRight text.horizontalOverflow = HorizontalWrapMode.Overflow
    grid.constraint = GridLayoutGroup.Constraint.FixedRowCount entry.eventID = EventTriggerType.EndDrag
    fitter.verticalFit = ContentSizeFitter.FitMode.PreferredSize slider.direction = Slider.Direction.TopToBottom
    return table.concat({img.type, img.fillMethod, img.fillOrigin, text.alignment, text.horizontalOverflow,
      grid.constraint, entry.eventID, fitter.verticalFit, slider.direction}, ",")
  )"), "3,4,3,8,1,2,14,2,3");
}

}  // namespace
