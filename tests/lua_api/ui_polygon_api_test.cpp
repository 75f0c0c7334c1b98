// The radar polygon, the wireframe, the empty graphic and the interface camera in a template built by
// bundletool, reached from Lua as a game reaches them: SetValue's table and optional animation flag, its
// refusals, and the designer values the template carries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/ui_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"
#include "ui/ui_polygon_graphics.h"

namespace {

namespace fs = std::filesystem;
using gui_template::Box;
using lua_test::Eval;

const char* kScript = R"lua(
  local t = graphics.transform
  poly = t:Find("Radar").gameObject:GetComponent("UIPolygon")
  poly:SetValue({1, 1, 1, 1}, false)
  local out = {}
  for _, bad in ipairs({function() poly:SetValue("x") end, function() poly:SetValue({1, "a"}) end,
                        function() poly:SetValue({1}, 1) end, function() poly:SetValue() end}) do
    local ok, e = pcall(bad)
    out[#out + 1] = tostring(ok)
  end
  local wire = t:Find("Wire").gameObject:GetComponent("UIWireFrame")
  local empty = t:Find("Empty").gameObject:GetComponent("UIEmpty")
  local cam = t:Find("Camera").gameObject:GetComponent("UICamera")
  out[#out + 1] = tostring(wire ~= nil) .. " " .. tostring(empty ~= nil) .. " " .. tostring(cam ~= nil)
  return table.concat(out, " ")
)lua";

TEST(UiPolygonTemplate, ThePolygonGraphicsAndTheCameraRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_polygon_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string json = std::string(R"({"name": "Graphics", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}], "children": [)" +
      Box("Radar", 0, 0, 200, 200, R"({"type": "UIPolygon", "fields": {"rot_": 90}})") + ", " +
      Box("Wire", 0, 300, 100, 100,
          R"({"type": "UIWireFrame", "fields": {"width": 0.5, "vertex_list": [[0, 0], [10, 0]], "index_list": [0, 1]}})") +
      ", " + Box("Empty", 300, 0, 50, 50, R"({"type": "UIEmpty"})") + ", " +
      Box("Camera", 0, 0, 10, 10, R"({"type": "Camera"}, {"type": "UICamera"})") + "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.polygon.abd", "Graphics", json);
  ASSERT_TRUE(built.copy) << built.error;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "graphics");
  EXPECT_EQ(Eval(state, kScript), "false false false false true true true");

  auto* poly = built.copy->transform()->Find("Radar")->gameObject()->GetComponent<UIPolygon>();
  ASSERT_NE(poly, nullptr);
  poly->Rebuild();
  // rot_ 90 from the template: the first corner straight up at the half width.
  ASSERT_EQ(poly->vertices().size(), 5u);
  EXPECT_NEAR(poly->vertices()[1].position.x, 0, 1e-4);
  EXPECT_NEAR(poly->vertices()[1].position.y, 100, 1e-4);
  EXPECT_FALSE(poly->is_play_anim_);
  // Left out, the flag is true: the values grow from the centre.
  Eval(state, "poly:SetValue({0.5, 0.5, 0.5}) return ''");
  EXPECT_TRUE(poly->is_play_anim_);
  EXPECT_EQ(poly->target_list, (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(poly->cur_list, (std::vector<float>{0, 0, 0}));

  auto* wire = built.copy->transform()->Find("Wire")->gameObject()->GetComponent<UIWireFrame>();
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->width, 0.5f);
  EXPECT_EQ(wire->index_list, (std::vector<int>{0, 1}));
  static_cast<engine::Graphic*>(wire)->Rebuild();
  EXPECT_EQ(wire->vertices().size(), 2u + 2 * 9) << "one edge: two round caps";
  engine::Object::Destroy(built.copy);
  fs::remove_all(root);
}

}  // namespace
