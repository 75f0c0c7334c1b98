// The mesh renderer, the wave fill and the object switch in a template built by bundletool, reached from
// Lua as a game reaches them: the designer values the template carries, the wave's level, the switch's
// times and their refusals.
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
#include "ui/ui_mesh_renderer.h"
#include "ui/ui_object_switch.h"
#include "ui/ui_wave_controller.h"

namespace {

namespace fs = std::filesystem;
using gui_template::Box;
using lua_test::Eval;

// The globals wave and sw stay set after the chunk. The extra parentheses around pcall(bad) cut
// its results to the first, so each refusal adds one "false". 0 / 0 is Lua's way to write NaN;
// with the negative number and the string it makes three refused writes. The times are read again
// after them and after ResetSwitch, so the output shows that neither changed the accepted 3 and
// 0.5.
const char* kScript = R"lua(
  local t = graphics.transform
  wave = t:Find("Fill").gameObject:GetComponent("UIWaveController")
  sw = t:Find("Switch").gameObject:GetComponent("UIObjectSwitch")
  local out = {tostring(wave.processValue)}
  wave.processValue = 0.25
  out[#out + 1] = tostring(wave.processValue)
  out[#out + 1] = sw.continue_time .. "/" .. sw.alpha_time
  sw.continue_time = 3
  sw.alpha_time = 0.5
  for _, bad in ipairs({function() sw.alpha_time = -1 end, function() sw.continue_time = 0 / 0 end,
                        function() sw.alpha_time = "x" end}) do
    out[#out + 1] = tostring((pcall(bad)))
  end
  sw:ResetSwitch()
  out[#out + 1] = sw.continue_time .. "/" .. sw.alpha_time
  return table.concat(out, " ")
)lua";

// No frame is stepped in this test, so what it checks is the state left by the build, the copy and
// the script, never the effect of passing time.
TEST(UiMeshGraphicsTemplate, TheMeshWaveAndSwitchGraphicsRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_mesh_graphics_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  // The switch's fields give just its two times; its objects are not referenced there, so go1 and
  // go2 checked below have to come from the children Value1 and Value2.
  const std::string json = std::string(R"({"name": "Graphics", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}], "children": [)" +
      Box("Mesh", 0, 0, 100, 100, R"({"type": "UIMeshRenderer", "fields": {"m_UVRect": [0.5, 0, 0.5, 1], "color": [1, 0, 0, 1]}})") +
      ", " +
      Box("Fill", 0, 200, 100, 100,
          R"({"type": "Image"}, {"type": "UIWaveController", "fields": {"m_process": 0.5, "m_wave_speed": 0.3, "m_wave_tex_offset": [0.25, 2]}})") +
      ", " +
      Box("Switch", 300, 0, 50, 50, R"({"type": "CanvasGroup"}, {"type": "UIObjectSwitch", "fields": {"continue_time": 4, "alpha_time": 0.25}})",
          Box("Value1", 0, 0, 10, 10, "") + ", " + Box("Value2", 0, 0, 10, 10, "")) +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.meshgraphics.abd", "Graphics", json);
  ASSERT_TRUE(built.copy) << built.error;

  auto* mesh = built.copy->transform()->Find("Mesh")->gameObject()->GetComponent<UIMeshRenderer>();
  ASSERT_NE(mesh, nullptr);
  // The four numbers are x, y, width and height: the right half of the texture at full height.
  EXPECT_EQ(mesh->uvRect(), engine::Rect(0.5f, 0, 0.5f, 1));
  EXPECT_EQ(mesh->color(), engine::Color(1, 0, 0, 1));
  auto* wave = built.copy->transform()->Find("Fill")->gameObject()->GetComponent<UIWaveController>();
  ASSERT_NE(wave, nullptr);
  // The designer values are compared in C++ as floats. Through Lua, 0.3f widened to a double would
  // not print as 0.3, while the values the script does print, such as 0.25 and 0.5, are exact in
  // binary.
  EXPECT_EQ(wave->m_wave_speed, 0.3f);
  EXPECT_EQ(wave->m_wave_tex_offset, engine::Vector2(0.25f, 2));
  auto* sw = built.copy->transform()->Find("Switch")->gameObject()->GetComponent<UIObjectSwitch>();
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(sw->go1 && sw->go2) << "the children Value1 and Value2";

  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "graphics");
  // The whole seconds print as 4.0 and 3.0 because the times reach Lua as floats, even though the
  // template and the script write them as 4 and 3.
  EXPECT_EQ(Eval(state, kScript), "0.5 0.25 4.0/0.25 false false false 3.0/0.5");
  // The script's write to processValue has landed in the component's own field, replacing the
  // template's 0.5.
  EXPECT_EQ(wave->m_process, 0.25f);
  EXPECT_EQ(sw->cur_show_index, 2);
  // Destroy the copy before unloading the bundle its template came from; wave, sw and mesh must
  // not be used past this point.
  engine::Object::Destroy(built.copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}

}  // namespace
