// The floating texts in a template built by bundletool (with its font in the same bundle), driven from Lua
// as a game drives them: the hud types the template carries, AddHud and its refusals, the single label and
// the rising tip, and the 201 events their ends queue once RegisterCustomEvent connected their objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/gui/font.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/ui_api.h"
#include "tests/doc_example.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"
#include "tests/world/world_test_support.h"
#include "ui/hud_mgr.h"

namespace {

namespace fs = std::filesystem;
using gui_template::Box;
using lua_test::Eval;

const char* kScript = R"lua(
  local t = hud.transform
  mgr = t:Find("Mgr").gameObject:GetComponent("HudMgr")
  label = t:Find("Label").gameObject:GetComponent("UIHudText")
  tip = t:Find("Tip").gameObject:GetComponent("TipMsgItem")
  for _, go in ipairs({mgr.gameObject, label.gameObject, tip.gameObject}) do
    GameEventMgr.GetInstance():RegisterCustomEvent(go)
  end
  local s = mgr:GetHudSetting("damage")
  s.font:RequestCharactersInTexture("12")
  local e = mgr:AddHud("hit", "damage", "12", Vector3(0, 0, 10), 0.5)
  local none = mgr:AddHud("x", "heal", "1", Vector3(0, 0, 10), 0)
  local behind = mgr:AddHud("x", "damage", "1", Vector3(0, 0, -10), 0)
  local ok, screen = mgr:CheckInScreen(Vector3(0, 0, 10))
  local out = {
    e.id, #e.hud_vertex_list, tostring(e.setting == s), tostring(none), tostring(behind), tostring(ok),
    string.format("%g,%g", screen.x, screen.y), string.format("%g,%g", e.world_pos.x, e.world_pos.y),
    string.format("%g %g %g %s", s.total_time, s.offset.y, s.scale, s.name), #mgr.hud_setting_list,
    mgr.sorting_order, #mgr.active_mesh_list, tostring(mgr.active_mesh_list[1].mesh_go.name),
    string.format("%g", label:GetTime()), string.format("%g", tip.total_time),
  }
  local ok_write = pcall(function() e.next = e end)
  out[#out + 1] = tostring(ok_write)
  label:ShowHud(t:Find("Target"), 0, Vector2(0, 0))
  tip:Show(100)
  return table.concat(out, " ")
)lua";

// The template "Hud" with the font DejaVuSans beside it in one bundle, built with bundletool and copied as
// a game copies it (after the frame loop exists).
struct HudBundle {
  std::shared_ptr<engine::AssetBundle> bundle;
  engine::GameObject* copy = nullptr;
  std::string log;
};
bool BuildHud(const fs::path& root, const std::string& json, HudBundle* out) {
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root / "src" / "ui" / "DejaVuSans.ttf");
  std::ofstream(root / "src" / "ui" / "Hud.json") << json;
  std::ofstream(root / "src" / "bundles.json")
      << R"({"bundles": [{"name": "ui.hud.abd", "assets": [{"file": "ui/DejaVuSans.ttf", "type": "Font", "name": "DejaVuSans"},)"
         R"( {"file": "ui/Hud.json", "type": "GameObject", "name": "Hud"}]}]})";
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  if (gui_template::Tool("build " + (root / "src").string() + " " + (root / "out").string(), &out->log) != 0)
    return false;
  out->bundle = engine::AssetBundle::LoadFromFile((root / "out" / "ui.hud.abd").string());
  auto tmpl = out->bundle
                  ? std::dynamic_pointer_cast<engine::GameObject>(out->bundle->LoadAsset("Hud", "GameObject"))
                  : nullptr;
  if (tmpl) out->copy = engine::Object::Instantiate(tmpl.get());
  if (!out->copy) out->log += "\nthe template did not load or copy";
  return out->copy != nullptr;
}

void MakeMainCamera() {
  engine::GameObject* cam_go = engine::GameObject::Create("MainCamera");
  cam_go->SetTag("MainCamera");
  cam_go->AddComponent<engine::Camera>();
}

TEST(UiHudTemplate, TheFloatingTextsRunFromLuaInABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_hud_" + std::to_string(::getpid()));
  const std::string json =
      std::string(R"({"name": "Hud", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}], "children": [)" +
      Box("Mgr", 0, 0, 1920, 1080,
          R"({"type": "CustomEventTrigger"}, {"type": "HudMgr", "fields": {"event_trigger": {"$ref": "Mgr"},)"
          R"( "sorting_order": 4, "hud_setting_list": [)"
          R"({"name": "Hits", "hud_type": "damage", "font": {"$asset": "DejaVuSans", "type": "Font"},)"
          R"( "total_time": 0.5, "offset": [1, 2], "scale": 1.5,)"
          R"( "alpha_curve": {"$curve": {"keys": [[0, 1], [1, 0]]}}}]}})") +
      ", " +
      // The label anchored at the canvas's centre, where ShowHud's local points start.
      R"({"name": "Label", "rectTransform": {"sizeDelta": [100, 40]}, "components": [{"type": "CanvasGroup"},)"
      R"( {"type": "CustomEventTrigger"}, {"type": "UIHudText", "fields": {"total_time_": 0.75, "offset_": [0, 60]}}]}, )" +
      Box("Tip", 0, 0, 100, 40,
          R"({"type": "CustomEventTrigger"}, {"type": "TipMsgItem", "fields": {"total_time": 0.4,)"
          R"( "speed": {"$curve": {"keys": [[0, 2]]}}}})",
          Box("Content", 0, 0, 100, 40, "")) +
      ", " + R"({"name": "Target", "transform": {"position": [0, 0, 10]}, "components": []})" + "]}";
  engine::FrameLoop loop;
  const auto shader = engine::Shader::Create(HudMgr::kShaderName);
  MakeMainCamera();
  HudBundle built;
  ASSERT_TRUE(BuildHud(root, json, &built)) << built.log;
  engine::GameObject* copy = built.copy;
  loop.Step(0);
  GameEventMgr::GetInstance()->GetAllEvents();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, copy);
  lua_setglobal(state, "hud");
  // The canvas covers the screen and Mgr its bottom-left corner on: local points are screen pixels.
  EXPECT_EQ(Eval(state, kScript), "hit 2 true nil nil true 960,540 960,540 0.5 2 1.5 Hits 1 4 1 damage 0.75 0.4 false");

  auto* mgr = copy->transform()->Find("Mgr")->gameObject()->GetComponent<HudMgr>();
  ASSERT_EQ(mgr->all_mesh_list.size(), 1u);
  EXPECT_EQ(mgr->all_mesh_list[0]->renderer()->sortingOrder(), 4);
  engine::MaterialPropertyBlock block;
  mgr->all_mesh_list[0]->renderer()->GetPropertyBlock(block);
  EXPECT_NEAR(block.GetFloatArray("curve_alpha")[0], 1, 1e-6);
  EXPECT_NEAR(block.GetFloatArray("curve_alpha")[31], 0, 1e-6);
  EXPECT_NEAR(block.GetVectorArray("curve_pos")[0].w, 0, 1e-6) << "a curve left out is 0";

  for (int i = 0; i < 4; ++i) loop.Step(0.25f);
  // Each end once, tagged with its object: the text's id from the manager, "" from the label and the tip.
  std::map<int, std::string> ends;
  for (const GameEvent& e : GameEventMgr::GetInstance()->GetAllEvents()) {
    if (e.event_type_ != GameEventMgr::ET_CustomEvent) continue;
    const int tag = std::get<int32_t>(e.event_tag_);
    EXPECT_EQ(ends.count(tag), 0u);
    ASSERT_EQ(e.params_.size(), 1u);
    ends[tag] = std::get<std::string>(e.params_[0]);
  }
  const auto id = [&](const char* name) { return copy->transform()->Find(name)->gameObject()->GetInstanceID(); };
  EXPECT_EQ(ends, (std::map<int, std::string>{{id("Mgr"), "hit"}, {id("Label"), ""}, {id("Tip"), ""}}));
  EXPECT_EQ(Eval(state, "mgr:ClearAll() return tostring(#mgr.all_mesh_list)"), "0");
  engine::Object::Destroy(copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}

// The floating-text example of docs/widgets.md as it stands, in a state with every binder the client
// installs: the page's template built, ShowHit on a target 10 units ahead of the main camera, and the two
// ends as event 201, the text's ("hit", tagged with Mgr) after its type's 0.5 s, the label's ("", tagged
// with Label) after its 0.75 s.
TEST(UiHudTemplate, TheWidgetsPageExampleEndsEachTextAsEvent201) {
  const std::string heading = "## Floating texts: `HudMgr` and `UIHudText`";
  const std::string json = test_support::DocExample("widgets.md", heading, "json");
  const std::string example = test_support::DocLuaExample("widgets.md", heading);
  ASSERT_FALSE(json.empty());
  ASSERT_FALSE(example.empty());
  const fs::path root = fs::temp_directory_path() / ("ui_hud_page_" + std::to_string(::getpid()));
  engine::FrameLoop loop;
  const auto shader = engine::Shader::Create(HudMgr::kShaderName);
  MakeMainCamera();
  // The page's template with its font from the fonts page's bundle, as the page says.
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.hud.abd", "Hud", json, true);
  ASSERT_TRUE(built.copy) << built.error;
  auto* page_mgr = built.copy->transform()->Find("Mgr")->gameObject()->GetComponent<HudMgr>();
  ASSERT_TRUE(page_mgr && page_mgr->GetHudSetting("damage"));
  EXPECT_EQ(page_mgr->GetHudSetting("damage")->font,
            std::dynamic_pointer_cast<engine::Font>(built.fonts->LoadAsset("DejaVuSans", "Font")));
  engine::GameObject* target = engine::GameObject::Create("Target");
  target->transform()->SetPosition(engine::Vector3(0, 0, 10));
  loop.Step(0);
  GameEventMgr::GetInstance()->GetAllEvents();
  world_test::ClientLua lua;  // every binder the client installs
  engine::lua::PushValue(lua.state(), built.copy);
  lua_setglobal(lua.state(), "hud");
  engine::lua::PushValue(lua.state(), target->transform());
  lua_setglobal(lua.state(), "target");
  ASSERT_EQ(lua.Eval(example + "\nShowHit(target, 12) return 'ran'"), "ran");
  std::map<std::string, std::pair<int, float>> ends;  // name -> tag, when
  float at = 0;
  for (int i = 0; i < 8; ++i) {
    loop.Step(0.125f);
    at += 0.125f;
    for (const GameEvent& e : GameEventMgr::GetInstance()->GetAllEvents())
      if (e.event_type_ == GameEventMgr::ET_CustomEvent)
        ends[std::get<std::string>(e.params_[0])] = {std::get<int32_t>(e.event_tag_), at};
  }
  const auto id = [&](const char* name) {
    return built.copy->transform()->Find(name)->gameObject()->GetInstanceID();
  };
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends["hit"].first, id("Mgr"));
  EXPECT_GE(ends["hit"].second, 0.5f);
  EXPECT_LE(ends["hit"].second, 0.625f);
  EXPECT_EQ(ends[""].first, id("Label"));
  EXPECT_GE(ends[""].second, 0.75f);
  EXPECT_LE(ends[""].second, 0.875f);
  engine::Object::Destroy(built.copy);
  engine::Object::Destroy(target);
  built.bundle->Unload(true);
  built.fonts->Unload(true);
  fs::remove_all(root);
}

}  // namespace
