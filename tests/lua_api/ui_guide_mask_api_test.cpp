// The tutorial mask in a template built by bundletool, driven from Lua as a game drives it: its designer
// values, the constants, showing the picture, a hole added by a script, a tap through it that queues 130,
// the script errors for a wrong argument or a write to a constant, and a mask made by its constructor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/gui/event_system.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/ui_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"
#include "ui/ui_guide_mask.h"

namespace {

namespace fs = std::filesystem;
using gui_template::Box;
using lua_test::Eval;

// One global, mask, outlives the chunk; the rest are locals. Each tostring(pcall(...)) keeps just
// the first result, since tostring ignores further arguments, so a refused call adds "false"
// without its message. The picture is switched on before the button is added, and isShowGraphic is
// read again after both refusals to show they left it true. The mask made by the constructor
// brings its own game object, which the script has to destroy itself.
const char* kScript = R"lua(
  local t = tutorial.transform
  mask = t:Find("Mask").gameObject:GetComponent("UIGuideMask")
  local btn = t:Find("Button").gameObject
  local out = {tostring(mask.isShowGraphic), string.format("%.2f", mask.maskColor.a),
               UIGuideMask.kClickEvent, UIGuideMask.kDragEvent, UIGuideMask.kPressEvent}
  mask.isShowGraphic = true
  mask:AddMaskGo(btn, nil, UIGuideMask.kClickEvent)
  out[#out + 1] = tostring(pcall(function() mask:AddMaskGo("Button", nil, 1) end))
  out[#out + 1] = tostring(pcall(function() UIGuideMask.kClickEvent = 5 end))
  out[#out + 1] = tostring(mask.isShowGraphic)
  local made = UIGuideMask()
  out[#out + 1] = made.gameObject.name .. ":" .. tostring(made.isShowGraphic)
  Object.Destroy(made.gameObject)
  return table.concat(out, " ")
)lua";

TEST(UiGuideMaskTemplate, AScriptCutsAHoleInABuiltTemplatesMaskAndATapThroughItIsQueued) {
  // The process id in the name keeps two runs at the same time out of each other's directory. A
  // failed ASSERT leaves the test before the cleanup at its end, so leftovers are removed here as
  // well.
  const fs::path root = fs::temp_directory_path() / ("ui_guide_mask_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  // The mask's sides are odd, 801 by 401, so the 400 by 200 texture checked below is not an exact
  // half and the hole's edges fall between pixels. The button is a sibling of the mask, not its
  // child, and lies wholly inside the mask's rectangle.
  const std::string json = std::string(R"({"name": "Tutorial", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [)" +
      Box("Button", 100, 100, 200, 100, R"({"type": "Image"})") + ", " +
      Box("Mask", 0, 0, 801, 401,
          R"({"type": "UIGuideMask", "fields": {"m_is_show_grphic": false, "color": [0, 0, 0, 0.75]}})") + "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const auto shader = engine::Shader::Create(UIGuideMask::kShaderName);
  // The template carries a Canvas and a GraphicRaycaster but no EventSystem, so the test adds one
  // for the injected touches.
  engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.guide.abd", "Tutorial", json);
  ASSERT_TRUE(built.copy) << built.error;
  loop.Step(0);
  // The result is dropped on purpose: events queued while the template was built and first stepped
  // are taken out here, so the count of 1 after the tap is the tap's alone.
  GameEventMgr::GetInstance()->GetAllEvents();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "tutorial");
  EXPECT_EQ(Eval(state, kScript), "false 0.75 1 2 3 false false true UIGuideMask:false");

  auto* mask = built.copy->transform()->Find("Mask")->gameObject()->GetComponent<UIGuideMask>();
  ASSERT_NE(mask, nullptr);
  // One item, the button: the refused call with the string "Button" added nothing.
  ASSERT_EQ(mask->mask_item_list().size(), 1u);
  const auto tex = mask->cur_image_tex();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 400);
  EXPECT_EQ(tex->height(), 200);
  // The button's (100, 100, 200, 100) at 400 / 801 by 200 / 401: x 49.94..149.81, y 49.88..99.75.
  EXPECT_EQ(tex->GetPixel(60, 60), engine::Color(0, 0, 0, 0));
  // 0.75 * 255 is 191.25, kept as the whole step 191, so the exact comparison is with 191 / 255
  // and not with 0.75.
  EXPECT_EQ(tex->GetPixel(10, 10).a, 191.0f / 255) << "the designer's colour, alpha 0.75";
  // Column 150 is the first one past the hole's right edge at 149.81, while row 75 is well within
  // its height, so this pins the horizontal edge alone.
  EXPECT_EQ(tex->GetPixel(150, 75).a, 191.0f / 255);

  // A tap is two frames, pressed in one and released in the next, at the same point. (150, 150) is
  // inside the button's 100..300 by 100..200.
  for (const engine::TouchPhase phase : {engine::TouchPhase::Began, engine::TouchPhase::Ended}) {
    engine::Touch touch;
    touch.position = engine::Vector2(150, 150);
    touch.phase = phase;
    engine::Input::InjectTouch(touch);
    loop.Step(1.0f / 30);
  }
  const auto events = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type_, 130);
  // The event is tagged with the mask's object, not the button's; the button comes as the first
  // parameter and the 1 after it equals the kClickEvent passed to AddMaskGo.
  EXPECT_EQ(std::get<int32_t>(events[0].event_tag_), mask->gameObject()->GetInstanceID());
  EXPECT_EQ(std::get<engine::Ref<engine::Object>>(events[0].params_[0]).instanceID(),
            built.copy->transform()->Find("Button")->gameObject()->GetInstanceID());
  EXPECT_EQ(std::get<int32_t>(events[0].params_[1]), 1);
  engine::Object::Destroy(built.copy);
  fs::remove_all(root);
}

}  // namespace
