// An interface template built by bundletool, as a game loads it: Lua handlers on its button, slider and
// scroll rect get the touches injected into the engine.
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
#include "engine/lua/lua_binding.h"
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

}  // namespace
