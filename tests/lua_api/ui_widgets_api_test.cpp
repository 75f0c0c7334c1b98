// The cooldown display and the colour picker in a template built by bundletool, driven from Lua as a game
// drives them: the records the scripts make, the frames that count them down, the picker's colours and the
// event 201 each slider change queues.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/shader.h"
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

std::string Layer(const char* name, int y) {
  const std::string path = std::string("Picker/") + name + "/Slider";
  return Box(name, 0, y, 600, 20, R"({"type": "UIColorLayer", "fields": {"slider_": {"$ref": ")" + path + R"("}}})",
             Box("Slider", 0, 0, 600, 20, R"({"type": "Slider"})"));
}

const char* kScript = R"lua(
  local t = widgets.transform
  local cd = t:Find("Skill").gameObject:GetComponent("UISpellCooldown")
  fill = t:Find("Skill/CD/Fill").gameObject:GetComponent("Image")
  label = t:Find("Skill/Text").gameObject:GetComponent("Text")
  cd_go = t:Find("Skill/CD").gameObject
  cd:SetCooldown(1, 0, 10, 4, 1, 0, 0)
  local first = string.format("%.2f %s", fill.fillAmount, label.text)
  info = SpellCDInfo()
  info.max_count = 2
  info.cd = 8
  info.cur_cd = 2
  cd:SetCDInfo(nil, info, 0)
  picker = t:Find("Picker").gameObject:GetComponent("UIColorPicker")
  GameEventMgr.GetInstance():RegisterCustomEvent(picker.gameObject)
  picker:SetHSVColor(Color(0, 2, 2, 1))
  local c = picker:GetRGBColor()
  local hsv = picker:GetHSVColor()
  picker.hueLayer.slider.value = 0.5
  local hue = picker.hueLayer:GetColor()
  return string.format("%s | %.2f %s %s | %g %g %g %g | %g %g %g %g | %g %g %g | %d", first, fill.fillAmount,
                       label.text, tostring(info.is_main), c.r, c.g, c.b, c.a, hsv.r, hsv.g, hsv.b, hsv.a,
                       hue.r, hue.g, hue.b, #picker.saturationLayer.colors)
)lua";

TEST(UiWidgetsTemplate, TheCooldownAndThePickerRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_widgets_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string json = std::string(R"({"name": "Widgets", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}], "children": [)" +
      Box("Skill", 0, 0, 100, 100, R"({"type": "UISpellCooldown"})",
          Box("CD", 0, 0, 100, 100, "", Box("Fill", 0, 0, 100, 100, R"({"type": "Image"})")) + ", " +
              Box("Text", 0, 0, 100, 100, R"({"type": "Text"})")) + ", " +
      Box("Picker", 0, 200, 600, 100,
          R"({"type": "CustomEventTrigger"}, {"type": "UIColorPicker", "fields": {"hue_layer_": {"$ref": "Picker/Hue"},)"
          R"( "saturation_layer_": {"$ref": "Picker/Saturation"}, "brighness_layer_": {"$ref": "Picker/Brightness"},)"
          R"( "alpha_layer_": {"$ref": "Picker/Alpha"}}})",
          Layer("Hue", 0) + ", " + Layer("Saturation", 25) + ", " + Layer("Brightness", 50) + ", " + Layer("Alpha", 75)) +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  GameEventMgr::GetInstance()->GetAllEvents();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.widgets.abd", "Widgets", json);
  ASSERT_TRUE(built.copy) << built.error;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "widgets");
  // Cooldown: 0.4 and "4"; with only a second record, it drives the main fill: 2 / 8 with no charge ready.
  // Picker: both halved sliders at 1 give red; the hue slider at 0.5 picks cyan.
  EXPECT_EQ(Eval(state, kScript), "0.40 4 | 0.25 2 false | 1 0 0 1 | 0 2 2 1 | 0 1 1 | 2");
  size_t custom = 0;
  for (const GameEvent& e : GameEventMgr::GetInstance()->GetAllEvents()) {
    if (e.event_type_ != GameEventMgr::ET_CustomEvent) continue;
    EXPECT_EQ(std::get<int32_t>(e.event_tag_), built.copy->transform()->Find("Picker")->gameObject()->GetInstanceID());
    ++custom;
  }
  EXPECT_EQ(custom, 4u) << "saturation, brightness and alpha from SetHSVColor, then the hue slider";

  for (int i = 0; i < 8; ++i) loop.Step(0.25f);  // 2 s unscaled: the second record's charge is back
  EXPECT_EQ(Eval(state, "return string.format('%g %.2f %s', info.cur_count, fill.fillAmount, label.text)"), "1 1.00 ") << "the next of two charges starts full";
  engine::Object::Destroy(built.copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}

const char* kLayoutScript = R"lua(
  local t = layout.transform
  local flow = t:Find("Flow").gameObject:GetComponent("MultiRowLayoutGroup")
  local limit = t:Find("Limit").gameObject:GetComponent("SliderWithRangeLimit")
  local holder = t:Find("Holder").gameObject:GetComponent("LayoutElementByChild")
  local out = {}
  LayoutRebuilder.ForceRebuildLayoutImmediate(flow.transform)
  out[#out + 1] = flow.rowCount .. " " .. tostring(flow.startCorner == MultiRowLayoutGroup.Corner.UpperLeft)
  flow.rowSpacing = 6
  flow:GetComponent("RectTransform").sizeDelta = Vector2(400, 300)
  LayoutRebuilder.ForceRebuildLayoutImmediate(flow.transform)
  out[#out + 1] = flow.rowCount .. " " .. flow.rowSpacing
  limit.value = 1
  out[#out + 1] = string.format("%.1f", limit.value)
  heard = {}
  limit.onValueChanged:Add(function(v) heard[#heard + 1] = string.format("%.1f", v) end)
  limit.limitRangeMax = 0.5
  out[#out + 1] = string.format("%.1f %s", limit.value, table.concat(heard, ","))
  LayoutRebuilder.ForceRebuildLayoutImmediate(holder.transform)
  out[#out + 1] = holder.valuePreferredWidth .. " " .. tostring(holder.typePreferredWidth == LayoutElementByChild.ValueType.Custom)
  holder.typePreferredWidth = LayoutElementByChild.ValueType.None
  LayoutRebuilder.ForceRebuildLayoutImmediate(holder.transform)
  out[#out + 1] = tostring(holder.valuePreferredWidth)
  local ok, e = pcall(function() holder.typeMinWidth = 8 end)
  out[#out + 1] = tostring(ok)
  return table.concat(out, " | ")
)lua";

TEST(UiWidgetsTemplate, TheLayoutExtensionsRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_layouts_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string child = Box("Child", 0, 0, 100, 50, "");
  const std::string json = std::string(R"({"name": "Layouts", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}], "children": [)" +
      Box("Flow", 0, 0, 300, 300,
          R"({"type": "MultiRowLayoutGroup", "fields": {"spacing": 10, "childControlWidth": false,)"
          R"( "childControlHeight": false, "childForceExpandWidth": false, "childForceExpandHeight": false}})",
          child + ", " + child + ", " + child) + ", " +
      Box("Limit", 0, 400, 200, 20,
          R"({"type": "Image"}, {"type": "SliderWithRangeLimit", "fields": {"m_UseLimit": true, "m_LimitRangeMin": 0.2,)"
          R"( "m_LimitRangeMax": 0.8}})") + ", " +
      Box("Holder", 0, 500, 10, 10,
          R"({"type": "LayoutElementByChild", "fields": {"m_Child": {"$ref": "Holder/Content"},)"
          R"( "m_TypePreferredWidth": 1, "m_DeltaPreferredWidth": 120}})",
          Box("Content", 0, 0, 10, 10, R"({"type": "LayoutElement", "fields": {"preferredWidth": 80}})")) +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.layouts.abd", "Layouts", json);
  ASSERT_TRUE(built.copy) << built.error;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "layout");
  // Three 100-wide children with spacing 10: two rows in 300, one row in 400 (330 needed of 410).
  EXPECT_EQ(Eval(state, kLayoutScript), "2 true | 1 6.0 | 0.8 | 0.5 0.5 | 120.0 true | -1.0 | false");
  engine::Object::Destroy(built.copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}

const char* kPaintScript = R"lua(
  local t = paint_root.transform
  painter = t:Find("Paint").gameObject:GetComponent("UIImageScrawl")
  capture = t:Find("Capture").gameObject:GetComponent("UICaptureScreen")
  local brush = Texture2D(4, 4)
  for y = 0, 3 do for x = 0, 3 do brush:SetPixel(x, y, Color(1, 1, 1, 1)) end end
  painter.brushTex = brush
  local designer_scale = painter.brushScale
  painter.brushScale = 1
  painter.isUpdate = true
  return string.format("%g %s %s %s %g | %q", designer_scale, tostring(painter.isUpdate), tostring(painter.isScrawlSuccess),
                       tostring(painter.brushTex == brush), painter:GetTextureCoverage(nil), capture:SaveScreenShoot())
)lua";

const char* kPaintedScript = R"lua(
  local shape = Texture2D(8, 8)
  for y = 0, 7 do for x = 0, 7 do shape:SetPixel(x, y, Color(1, 1, 1, 1)) end end
  local painted = painter.isScrawlSuccess
  local whole, part = painter:GetTextureCoverage(nil), painter:GetTextureCoverage(shape)
  local target = paint_root.transform:Find("Shown").gameObject
  painter:SetScrawlTexToGo(target, true)
  local copied = target:GetComponent("RawImage").texture
  painter:ClearScrawlCanvas()
  return string.format("%s %g %g %dx%d %s %g", tostring(painted), whole, part, copied.width,
                       copied.height, tostring(painter.isScrawlSuccess), painter:GetTextureCoverage(nil))
)lua";

TEST(UiWidgetsTemplate, ThePaintCanvasAndTheScreenCaptureRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_paint_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  fs::create_directories(root / "data");
  const std::string json = std::string(R"({"name": "PaintRoot", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}], "children": [)" +
      Box("Paint", 0, 0, 64, 64, R"({"type": "RawImage"}, {"type": "UIImageScrawl", "fields": {"brush_scale": 2}})") + ", " +
      Box("Shown", 100, 0, 64, 64, R"({"type": "RawImage"})") + ", " +
      Box("Capture", 0, 0, 1, 1, R"({"type": "UICaptureScreen"})") + "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(320, 200);
  engine::Application::SetPersistentDataPath((root / "data").string());
  const auto shader = engine::Shader::Create("Game/UI/UIScrawl");
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.paint.abd", "PaintRoot", json);
  ASSERT_TRUE(built.copy) << built.error;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "paint_root");
  loop.Step(0);  // the overlay canvas takes the screen's rectangle
  EXPECT_EQ(Eval(state, kPaintScript), "2 true false true 0 | \"\"");

  // A touch at (32, 32): one 4 x 4 stamp of the brush, centred in the canvas.
  engine::Touch touch;
  touch.position = engine::Vector2(32, 32);
  touch.phase = engine::TouchPhase::Began;
  engine::Input::InjectTouch(touch);
  loop.Step(1.0f / 30);
  // 16 of 4,096 pixels; the 8 x 8 shape in the middle holds all 16 of its 64.
  EXPECT_EQ(Eval(state, kPaintedScript), "true 0.00390625 0.25 64x64 false 0");

  EXPECT_EQ(Eval(state, "capture:StartScreenShoot() return tostring(capture:IsShoot())"), "false");
  loop.RunFrames(2, 1.0f / 30);
  const std::string saved = Eval(state, R"(
    local path = capture:SaveScreenShoot()
    local tex = capture:GetTexture()
    return string.format("%s %dx%d %s", tostring(capture:IsShoot()), tex.width, tex.height, path))");
  EXPECT_EQ(saved.substr(0, 13), "true 320x200 ") << saved;
  const fs::path file = saved.substr(13);
  EXPECT_EQ(file.parent_path(), root / "data");
  EXPECT_TRUE(fs::exists(file)) << file;
  engine::Application::SetPersistentDataPath((root / "missing" / "deeper").string());
  const std::string failed = Eval(state, R"(
    local ok, err = pcall(capture.SaveScreenShoot, capture)
    return tostring(ok) .. " " .. tostring(err))");
  EXPECT_EQ(failed.rfind("false ", 0), 0u) << failed;
  EXPECT_NE(failed.find("cannot write"), std::string::npos) << failed;
  engine::Object::Destroy(built.copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}

}  // namespace

namespace {

const char* kAnchorScript = R"lua(
  local t = anchors.transform
  local adapt_rt = t:Find("Adapt").gameObject:GetComponent("RectTransform")
  adapt_rt.sizeDelta = Vector2(120, 50)
  local tgt = GameObject("Tgt")
  tgt.transform.position = Vector3(1, 0, 5)
  local w = t:Find("World").gameObject:GetComponent("UIFollowTargetWorld")
  w:SetTarget(tgt.transform, Vector3(0, 2, 0))
  w:SetTarget(nil, Vector3(0, 9, 0))
  local p = w.transform.position
  local label = t:Find("Label").gameObject:GetComponent("UIFollowTarget")
  local avoid = anchors:GetComponent("UIInfoAvoid")
  label:SetTarget(tgt.transform, Vector2(0, 10))
  avoid:AddItem(label, Vector3(0, 0, 0))
  local during = label.is_avoid_overlap
  avoid:RemoveItem(label)
  label:SetAlpha(2)
  return string.format("%.2f | %g %g %g | %g %s %s %s", adapt_rt.anchoredPosition.x, p.x, p.y, p.z, label.offset.y,
                       tostring(during), tostring(label.is_avoid_overlap), tostring(label:GetTargetPoint() == tgt.transform))
)lua";

}  // namespace

TEST(UiWidgetsTemplate, TheWorldAnchoredLabelsRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_anchors_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string json = std::string(R"({"name": "Anchors", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}, {"type": "UIInfoAvoid"}], "children": [)" +
      Box("Main", 0, 0, 2436, 1125, "") + ", " +
      Box("Adapt", 0, 0, 100, 50, R"({"type": "UIAdaptPos", "fields": {"x_offset": 1, "main_rect": {"$ref": "Main"}}})") + ", " +
      Box("Label", 0, 0, 60, 20, R"({"type": "UIFollowTarget", "fields": {"offset": [0, 40]}})") + ", " +
      Box("World", 0, 0, 10, 10, R"({"type": "UIFollowTargetWorld"})") + "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.anchors.abd", "Anchors", json);
  ASSERT_TRUE(built.copy) << built.error;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "anchors");
  // At 2436 wide, Right, max_delta 0.04: 516 / 2 - 2436 * 0.04 = 160.56.
  EXPECT_EQ(Eval(state, kAnchorScript), "160.56 | 1 2 5 | 10 true false true");
  engine::Object::Destroy(built.copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}
