// Interface templates built by bundletool, as a game loads them: Lua handlers on a button, a slider, a
// scroll rect, an input field and a dropdown get the touches and the text injected into the engine.
#include <gtest/gtest.h>
#include <sys/wait.h>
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
#include "host/game_event_mgr.h"
#include "lua_api/lua_api.h"

namespace {

namespace fs = std::filesystem;

int Tool(const std::string& args, std::string* out) {
  const std::string cmd = std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int st = ::pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Children anchored at the canvas's bottom-left corner, so their rects are in screen pixels.
std::string Box(const char* name, int x, int y, int w, int h, const std::string& components, const std::string& children = "") {
  return std::string(R"({"name": ")") + name + R"(", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [)" +
         std::to_string(w) + ", " + std::to_string(h) + R"(], "anchoredPosition": [)" + std::to_string(x) + ", " +
         std::to_string(y) + R"(]}, "components": [)" + components + "]" +
         (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

const char* kHandlers = R"(
  local t = hud.transform
  clicks, values, moves = 0, {}, 0
  t:Find("Ok").gameObject:GetComponent("Button").onClick:Add(function() clicks = clicks + 1 end)
  t:Find("Volume").gameObject:GetComponent("Slider").onValueChanged:Add(function(v) values[#values + 1] = v end)
  local list = t:Find("List").gameObject:GetComponent("ScrollRect")
  list.onValueChanged:Add(function(p) moves = moves + 1 last_y = p.y end)
  return list.content.gameObject.name
)";

std::string Eval(lua_State* L, const char* code) {
  if (luaL_loadstring(L, code) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) return std::string("error: ") + lua_tostring(L, -1);
  std::string out = luaL_tolstring(L, -1, nullptr);
  lua_pop(L, 2);
  return out;
}

TEST(GuiTemplate, LuaHandlersOnAButtonASliderAndAScrollRectGetTheInjectedTouches) {
  const fs::path root = fs::temp_directory_path() / ("gui_template_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string hud = std::string(R"({"name": "Hud", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [)" +
      R"({"name": "EventSystem", "components": [{"type": "EventSystem"}]}, )" +
      Box("Ok", 0, 0, 100, 100, R"({"type": "Image"}, {"type": "Button"})") + ", " +
      Box("Volume", 200, 0, 200, 40, R"({"type": "Image"}, {"type": "Slider", "fields": {"maxValue": 10, "wholeNumbers": true}})") + ", " +
      Box("List", 500, 0, 200, 200,
          R"({"type": "Image"}, {"type": "ScrollRect", "fields": {"content": {"$ref": "List/Content"}, "horizontal": false, "inertia": false}})",
          Box("Content", 0, -400, 200, 600, "")) +
      "]}";
  std::ofstream(root / "src" / "ui" / "Hud.json") << hud;
  std::ofstream(root / "src" / "bundles.json")
      << R"({"bundles": [{"name": "ui.hud.abd", "assets": [{"file": "ui/Hud.json", "type": "GameObject", "name": "Hud"}]}]})";
  std::string log;
  ASSERT_EQ(Tool("build " + (root / "src").string() + " " + (root / "out").string(), &log), 0) << log;
  EXPECT_EQ(log.find("unknown component type"), std::string::npos) << log;

  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  auto bundle = engine::AssetBundle::LoadFromFile((root / "out" / "ui.hud.abd").string());
  ASSERT_TRUE(bundle);
  auto tmpl = std::dynamic_pointer_cast<engine::GameObject>(bundle->LoadAsset("Hud", "GameObject"));
  ASSERT_TRUE(tmpl);
  engine::GameObject* copy = engine::Object::Instantiate(tmpl.get());
  ASSERT_TRUE(copy);
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  engine::lua::PushValue(state, copy);
  lua_setglobal(state, "hud");
  ASSERT_EQ(Eval(state, kHandlers), "Content") << "the reference was remapped to the copy";
  loop.Step(1.0f / 30);

  auto touch = [&](float x, float y, engine::TouchPhase phase) {
    engine::Touch t;
    t.position = engine::Vector2(x, y);
    t.phase = phase;
    engine::Input::InjectTouch(t);
    loop.Step(1.0f / 30);
  };
  touch(50, 50, engine::TouchPhase::Began);  // the button
  touch(50, 50, engine::TouchPhase::Ended);
  touch(350, 20, engine::TouchPhase::Began);  // three quarters along the slider: 7.5, rounded to even
  touch(350, 20, engine::TouchPhase::Ended);
  const std::string before = Eval(state, "return moves");
  touch(600, 50, engine::TouchPhase::Began);  // drag the list up by 100
  touch(600, 100, engine::TouchPhase::Moved);
  touch(600, 150, engine::TouchPhase::Moved);
  touch(600, 150, engine::TouchPhase::Ended);
  EXPECT_EQ(Eval(state, "return clicks"), "1");
  EXPECT_EQ(Eval(state, "return #values .. ':' .. tostring(values[1])"), "1:8.0");
  EXPECT_NE(Eval(state, "return moves"), before);
  EXPECT_EQ(Eval(state, "return string.format('%.2f', last_y)"), "0.75");  // 300 of 400 hidden: 100 scrolled
  engine::Object::Destroy(copy);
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

TEST(GuiTemplate, LuaHandlersOnAnInputFieldAndADropdownGetTheInjectedTextAndTouches) {
  const fs::path root = fs::temp_directory_path() / ("gui_form_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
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
  std::ofstream(root / "src" / "ui" / "Form.json") << form;
  std::ofstream(root / "src" / "bundles.json")
      << R"({"bundles": [{"name": "ui.form.abd", "assets": [{"file": "ui/Form.json", "type": "GameObject", "name": "Form"}]}]})";
  std::string log;
  ASSERT_EQ(Tool("build " + (root / "src").string() + " " + (root / "out").string(), &log), 0) << log;
  EXPECT_EQ(log.find("unknown component type"), std::string::npos) << log;

  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  auto bundle = engine::AssetBundle::LoadFromFile((root / "out" / "ui.form.abd").string());
  ASSERT_TRUE(bundle);
  auto tmpl = std::dynamic_pointer_cast<engine::GameObject>(bundle->LoadAsset("Form", "GameObject"));
  ASSERT_TRUE(tmpl);
  engine::GameObject* copy = engine::Object::Instantiate(tmpl.get());
  ASSERT_TRUE(copy);
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  engine::lua::PushValue(state, copy);
  lua_setglobal(state, "form");
  ASSERT_EQ(Eval(state, kFormHandlers), "8 5 5 1 3 Medium Medium");
  EXPECT_EQ(Eval(state, "return checks"),
            "Dropdown.value: 3 is not an option's index (0 to 2)\n"
            "Dropdown.SetValueWithoutNotify: -1 is not an option's index (0 to 2)\n"
            "InputField.characterLimit: -1 is outside 0 (no limit) to 2147483647\n"
            "InputField.contentType: 10 is not a value (0 to 9)\n"
            "InputField.lineType: -1 is not a value (0 to 2)\n"
            "InputField.caretPosition: 1 is outside the text (0 to 0 UTF-16 units)");
  GameEventMgr* mgr = GameEventMgr::GetInstance();
  mgr->GetAllEvents();
  engine::GameObject* name_go = copy->transform()->Find("Name")->gameObject();
  engine::GameObject* quality_go = copy->transform()->Find("Quality")->gameObject();
  mgr->RegisterUIEvent(name_go, GameEventMgr::ET_UIInputFieldValueChange);
  mgr->RegisterUIEvent(name_go, GameEventMgr::ET_UIInputFieldEndEdit);
  mgr->RegisterUIEvent(quality_go, GameEventMgr::ET_UIDropdownValueChange);
  loop.Step(1.0f / 30);

  auto tap = [&](float x, float y) {
    for (auto phase : {engine::TouchPhase::Began, engine::TouchPhase::Ended}) {
      engine::Touch t;
      t.position = engine::Vector2(x, y);
      t.phase = phase;
      engine::Input::InjectTouch(t);
      loop.Step(1.0f / 30);
    }
  };
  auto type = [&](const char* s) {
    engine::Input::InjectString(s);
    loop.Step(1.0f / 30);
  };
  tap(50, 20);  // focus the name
  type("jOHN smith");
  EXPECT_EQ(Eval(state, "return Input.inputString"), "jOHN smith") << "what the frame typed";
  type("\n");
  tap(500, 420);  // open the dropdown, choose "High"
  tap(500, 320);
  EXPECT_EQ(Eval(state, "return table.concat(typed, '|') .. ';' .. table.concat(ended, '|') .. ';' .. table.concat(chosen, '|')"),
            "John Smi;John Smi;2");
  EXPECT_EQ(Eval(state, "local q = form.transform:Find('Quality').gameObject:GetComponent('Dropdown') "
                        "return q.captionText.text .. ' ' .. tostring(q.expanded)"),
            "High false");
  std::vector<std::string> events;
  for (const GameEvent& e : mgr->GetAllEvents()) {
    std::string p = std::holds_alternative<std::string>(e.params_.at(0)) ? std::get<std::string>(e.params_[0])
                                                                         : std::to_string(std::get<int32_t>(e.params_[0]));
    const int owner = (e.event_type_ == 129 ? quality_go : name_go)->GetInstanceID();
    const bool tagged = std::holds_alternative<int32_t>(e.event_tag_) && std::get<int32_t>(e.event_tag_) == owner;
    events.push_back(std::to_string(e.event_type_) + " " + p + (tagged ? "" : " (wrong tag)"));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"116 John Smi", "131 John Smi", "129 2"}));
  engine::Object::Destroy(copy);
  fs::remove_all(root);
}

}  // namespace
