// The examples of docs/widgets.md as they stand on the page: each template built with bundletool and
// copied as a game copies it, each Lua block run in a state with every binder the client installs, and
// what the page says they do checked against hand-worked values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/gui/event_system.h"
#include "engine/gui/font.h"
#include "engine/gui/text.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "host/game_event_input.h"
#include "host/game_event_mgr.h"
#include "ui/ui_follow_target.h"
#include "tests/doc_example.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"
#include "tests/world/world_test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::TouchPhase;
using engine::Vector3;
using lua_test::Eval;

const char* kPage = "widgets.md";

class WidgetsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    engine::Screen::SetResolution(1920, 1080);
    root_ = fs::temp_directory_path() / ("widgets_page_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "src" / "ui");
    lua_ = std::make_unique<world_test::ClientLua>();
    GameEventMgr::GetInstance()->GetAllEvents();
  }
  void TearDown() override {
    engine::Input::Clear();
    while (!made_.empty()) Drop(made_.back());
    loop_.Step(0);
    for (auto b = bundles_.rbegin(); b != bundles_.rend(); ++b) (*b)->Unload(true);
    lua_.reset();
    fs::remove_all(root_);
  }
  lua_State* L() { return lua_->state(); }

  // The page's template under `heading`, each (from, to) replaced first, built and copied; `hud` in Lua.
  // With `fonts_page` the font bundle of docs/fonts.md is built and loaded beside it (gui_template.h).
  engine::GameObject* Build(const std::string& heading,
                            const std::vector<std::pair<std::string, std::string>>& edits = {},
                            bool fonts_page = false) {
    std::string json = test_support::DocExample(kPage, heading, "json");
    EXPECT_FALSE(json.empty()) << heading;
    for (const auto& [from, to] : edits) {
      const size_t at = json.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) json.replace(at, from.size(), to);
    }
    static int built_count = 0;  // a bundle name of its own each time: a loaded name cannot load again
    const std::string name = "t" + std::to_string(built_count++);
    const gui_template::BuiltTemplate built =
        gui_template::BuildTemplate(root_, "ui." + name + ".abd", name, json, fonts_page);
    EXPECT_TRUE(built.copy) << built.error;
    if (!built.copy) return nullptr;
    if (built.fonts && std::find(bundles_.begin(), bundles_.end(), built.fonts) == bundles_.end()) {
      fonts_ = built.fonts;
      bundles_.insert(bundles_.begin(), built.fonts);  // unloaded last, after what uses it
    }
    bundles_.push_back(built.bundle);
    made_.push_back(built.copy);
    engine::lua::PushValue(L(), built.copy);
    lua_setglobal(L(), "hud");
    return built.copy;
  }
  // Runs the page's Lua block under `heading`.
  void RunExample(const std::string& heading) {
    const std::string example = test_support::DocLuaExample(kPage, heading);
    ASSERT_FALSE(example.empty()) << heading;
    ASSERT_EQ(Eval(L(), example + "\nreturn 'ran'"), "ran");
  }
  void Touch(float x, float y, TouchPhase phase, float dt = 1.0f / 30) {
    engine::Touch t;
    t.fingerId = 0;
    t.position = engine::Vector2(x, y);
    t.phase = phase;
    engine::Input::InjectTouch(t);
    loop_.Step(dt);
  }
  engine::GameObject* Made(engine::GameObject* go) {
    made_.push_back(go);
    return go;
  }
  void Drop(engine::GameObject* go) {
    made_.erase(std::remove(made_.begin(), made_.end(), go), made_.end());
    engine::Object::Destroy(go);
  }

  engine::FrameLoop loop_;
  std::unique_ptr<world_test::ClientLua> lua_;  // every binder the client installs
  fs::path root_;
  std::vector<std::shared_ptr<engine::AssetBundle>> bundles_;
  std::shared_ptr<engine::AssetBundle> fonts_;  // the fonts page's bundle, once a template used it
  std::vector<engine::GameObject*> made_;
};

// The joystick as the page builds it: a press at rest reports nothing, a push straight up walks the hero
// forward at 4 x 60 / 100 units a second, the release stops it. With the region's default pivot (the same
// spot on the screen) a press at its centre reports (-70.71, -70.71) at once, as the page warns.
TEST_F(WidgetsPage, TheJoystickWalksTheHeroAndTheDefaultPivotPutsThePadBesideTheFinger) {
  const std::string heading = "## The virtual joystick: `UIJoystick`";
  Made(engine::GameObject::Create("EventSystem"))->AddComponent<engine::EventSystem>();
  Made(engine::GameObject::Create("Input"))->AddComponent<GameEventInput>();
  engine::GameObject* first = Build(heading);
  ASSERT_TRUE(first);
  RunExample(heading);
  engine::lua::PushValue(L(), Made(engine::GameObject::Create("Hero")));
  lua_setglobal(L(), "hero");
  loop_.Step(1.0f / 30);
  const auto walk = [&] {
    return Eval(L(),
                "TakeJoystick() WalkStep(hero, 0.5) local p = hero.transform.position "
                "return string.format('%.3f %.3f %.3f', p.x, p.y, p.z)");
  };
  Touch(150, 150, TouchPhase::Began);  // on the pad's rest centre: inside the dead zone
  EXPECT_EQ(walk(), "0.000 0.000 0.000");
  Touch(150, 210, TouchPhase::Moved);  // 60 up: start and move with (0, 60)
  EXPECT_EQ(walk(), "0.000 0.000 1.200");
  Touch(150, 210, TouchPhase::Ended);  // end with (0, 0): the hero stops
  EXPECT_EQ(walk(), "0.000 0.000 1.200");

  // The same region pivoted at its centre, placed on the same screen square.
  Drop(first);
  ASSERT_TRUE(
      Build(heading, {{R"("pivot": [0, 0], "sizeDelta": [400, 400]})",
                       R"("pivot": [0.5, 0.5], "sizeDelta": [400, 400], "anchoredPosition": [200, 200]})"}}));
  loop_.Step(1.0f / 30);
  GameEventMgr::GetInstance()->GetAllEvents();
  Touch(200, 200, TouchPhase::Began);
  EXPECT_EQ(Eval(L(),
                 "local ev = GameEventMgr.GetInstance():GetAllEvents()[1] "
                 "return string.format('%d %.2f %.2f', ev[1], ev[2].x, ev[2].y)"),
            "20 -70.71 -70.71");
  Touch(200, 200, TouchPhase::Ended);
}

// The page's rig as it stands: within a second the camera stands Distance (6) from the point
// FollowUnitHeight (2) above Hero, looking down at it RotationX (15) degrees, and it follows Hero's walk;
// it does not climb away (Hero beside it, not under it).
TEST_F(WidgetsPage, TheFollowCameraSettlesAtItsDistanceAndPitchBesideItsHero) {
  const std::string heading = "## The follow camera: `CameraController`";
  engine::GameObject* rig = Build(heading);
  ASSERT_TRUE(rig);
  engine::Transform* hero = rig->transform()->Find("Hero");
  engine::Transform* cam = rig->transform()->Find("FollowCamera");
  ASSERT_TRUE(hero && cam);
  const auto settled = [&](const char* when) {
    const Vector3 look = hero->position() + Vector3(0, 2, 0);
    const Vector3 d = cam->position() - look;
    const float dist = d.magnitude();
    EXPECT_NEAR(dist, 6, 0.05) << when;
    EXPECT_NEAR(std::asin(d.y / dist) * 180 / 3.14159265f, 15, 0.5) << when;
    // It looks at the point: its forward runs back along d.
    const Vector3 f = cam->forward();
    EXPECT_NEAR(Vector3::Dot(f, d * (-1.0f / dist)), 1, 1e-3) << when;
  };
  for (int i = 0; i < 30; ++i) loop_.Step(1.0f / 30);
  settled("after 1 s");
  for (int i = 0; i < 30; ++i) loop_.Step(1.0f / 30);
  settled("after 2 s");
  hero->SetPosition(Vector3(3, 0, 4));
  for (int i = 0; i < 60; ++i) loop_.Step(1.0f / 30);
  settled("after Hero walked");
}

// The cutscene's pose put on the page's follow camera after the frame's updates: a resting controller
// (CtrlType 0) keeps it through the next frame, a following one (CtrlType 1) places the camera again.
TEST_F(WidgetsPage, AFollowingCameraTakesTheCutscenePoseBackEachFrameARestingOneKeepsIt) {
  const std::string heading = "## The follow camera: `CameraController`";
  RunExample(heading);
  for (const int ctrl : {1, 0}) {
    engine::GameObject* rig = Build(heading, {{R"("CtrlType": 1)", "\"CtrlType\": " + std::to_string(ctrl)}});
    ASSERT_TRUE(rig);
    engine::GameObject* go = rig->transform()->Find("FollowCamera")->gameObject();
    for (int i = 0; i < 5; ++i) loop_.Step(0.1f);
    engine::lua::PushValue(L(), go->GetComponent<engine::Camera>());
    lua_setglobal(L(), "camera");
    const char* apply =
        "ApplyCutsceneCamera(camera, {{event_type = GameEventMgr.ET_Timeline, 'UpdateCamera', Vector3(40, 7, "
        "-3), "
        "Quaternion.Euler(20, 90, 0), 35, n = 4}}) "
        "local p = camera.transform.position return string.format('%g %g %g %g', p.x, p.y, p.z, "
        "camera.fieldOfView)";
    EXPECT_EQ(Eval(L(), apply), "40 7 -3 35") << ctrl;
    // The scripts find the controller but reach none of its settings.
    EXPECT_EQ(Eval(L(), "local c = camera.gameObject:GetComponent('CameraController') "
                        "local ok, v = pcall(function() return c.CtrlType end) "
                        "return tostring(c ~= nil) .. ' ' .. tostring(ok and v ~= nil)"),
              "true false");
    loop_.Step(0.1f);
    const Vector3 p = go->transform()->position();
    const bool kept = std::fabs(p.x - 40) < 1e-4f && std::fabs(p.y - 7) < 1e-4f && std::fabs(p.z + 3) < 1e-4f;
    EXPECT_EQ(kept, ctrl == 0) << "CtrlType " << ctrl << ": (" << p.x << ", " << p.y << ", " << p.z << ")";
    Drop(rig);
  }
}

// The cooldown: 4 of 10 s left shows the fill 0.4 and "4"; 1.5 s of unscaled time later 0.25 and "3"; once
// the 4 s are over the charge is ready, CD is hidden and the text empty.
TEST_F(WidgetsPage, TheCooldownCountsDownAsThePageSays) {
  const std::string heading = "## The cooldown button: `UISpellCooldown`";
  engine::GameObject* hud = Build(heading, {}, true);
  ASSERT_TRUE(hud);
  loop_.Step(0);
  // The template has CD active: it is hidden until a cooldown runs, as the page says.
  engine::GameObject* cd = hud->transform()->Find("Skill/CD")->gameObject();
  EXPECT_FALSE(cd->activeSelf());
  RunExample(heading);
  EXPECT_TRUE(cd->activeSelf());
  EXPECT_EQ(Eval(L(), "return CooldownShown()"), "0.4 4");
  for (int i = 0; i < 3; ++i) loop_.Step(0.5f);
  EXPECT_EQ(Eval(L(), "return CooldownShown()"), "0.25 3");
  for (int i = 0; i < 6; ++i) loop_.Step(0.5f);
  EXPECT_EQ(Eval(L(), "return CooldownShown()"), "0 ");
  EXPECT_FALSE(hud->transform()->Find("Skill/CD")->gameObject()->activeSelf());
}

// The typewriter at 80 pixels a second over the eleven glyphs of "Hello, world", 8 pixels wide (the space
// draws none): 88 pixels, not done at 1.0 s, done by 1.2 s.
TEST_F(WidgetsPage, TheTypewritersSpeedIsInPixelsASecond) {
  const std::string heading = "## The typewriter: `UIVerbatim`";
  engine::GameObject* hud =
      Build(heading, {{R"({"$asset": "DejaVuSans", "type": "Font", "bundle": "fonts.abd"})", "null"}});
  ASSERT_TRUE(hud);
  hud->transform()->Find("Line")->GetComponent<engine::Text>()->SetFont(engine::Font::CreateFixed("Fixed"));
  loop_.Step(0);
  RunExample(heading);
  for (int i = 0; i < 10; ++i) loop_.Step(0.1f);
  EXPECT_EQ(Eval(L(), "return tostring(line_shown)"), "false");
  for (int i = 0; i < 2; ++i) loop_.Step(0.1f);
  EXPECT_EQ(Eval(L(), "return tostring(line_shown)"), "true");
}

// The typewriter's template as it stands takes its font from the fonts page's bundle (fonts.abd), and
// types the whole line in that font: not at once, and all of it in the end.
TEST_F(WidgetsPage, TheTypewritersTemplateTypesInTheFontsPagesFont) {
  const std::string heading = "## The typewriter: `UIVerbatim`";
  engine::GameObject* hud = Build(heading, {}, true);
  ASSERT_TRUE(hud && fonts_);
  auto* text = hud->transform()->Find("Line")->GetComponent<engine::Text>();
  ASSERT_TRUE(text->font());
  EXPECT_EQ(text->font(), std::dynamic_pointer_cast<engine::Font>(fonts_->LoadAsset("DejaVuSans", "Font")));
  loop_.Step(0);
  RunExample(heading);
  loop_.Step(0.1f);
  EXPECT_EQ(Eval(L(), "return tostring(line_shown)"), "false");
  const size_t shown = text->vertices().size();
  for (int i = 0; i < 30; ++i) loop_.Step(0.1f);
  EXPECT_EQ(Eval(L(), "return tostring(line_shown)"), "true");
  EXPECT_GT(text->vertices().size(), shown);
}

}  // namespace

namespace {

// The follower label of the page: UIFollowTarget2D on the overlay canvas stands its offset (40) over the
// unit's screen point, (960, 580) for a unit 10 ahead of a camera at the origin, and follows the unit; the
// other follower, UIFollowTarget, on the same overlay puts the label at the unit's world coordinates read
// as pixels, as the page warns.
TEST_F(WidgetsPage, TheFollowerLabelStandsOverItsUnitOnAnOverlay) {
  const std::string heading = "## Labels over units: `UIFollowTarget2D` and `UIFollowTarget`";
  engine::GameObject* cam_go = Made(engine::GameObject::Create("MainCamera"));
  cam_go->SetTag("MainCamera");
  cam_go->AddComponent<engine::Camera>();
  engine::GameObject* unit = Made(engine::GameObject::Create("Unit"));
  unit->transform()->SetPosition(Vector3(0, 0, 10));
  engine::GameObject* hud = Build(heading);
  ASSERT_TRUE(hud);
  loop_.Step(0);
  RunExample(heading);
  engine::lua::PushValue(L(), unit);
  lua_setglobal(L(), "unit");
  ASSERT_EQ(Eval(L(), "FollowUnit(unit) return 'ran'"), "ran");
  engine::Transform* bar = hud->transform()->Find("HpBar");
  const auto at = [&] {
    const Vector3 p = bar->position();
    return std::to_string(int(std::lround(p.x))) + " " + std::to_string(int(std::lround(p.y)));
  };
  loop_.Step(1.0f / 30);
  EXPECT_EQ(at(), "960 580");
  // 2 units right at depth 10: 2 / (10 tan 30 degrees) of half the screen's height (540) to the right.
  unit->transform()->SetPosition(Vector3(2, 0, 10));
  loop_.Step(1.0f / 30);
  const int dx = int(std::lround(2 / (10 * std::tan(3.14159265 / 6)) * 540));
  EXPECT_EQ(at(), std::to_string(960 + dx) + " 580");

  // UIFollowTarget in its place: the unit's world point read as overlay pixels.
  engine::Object::Destroy(bar->gameObject()->GetComponent<UIFollowTarget2D>());
  loop_.Step(0);
  auto* world_follower = bar->gameObject()->AddComponent<UIFollowTarget>();
  unit->transform()->SetPosition(Vector3(3, 0, 10));
  world_follower->SetTarget(unit->transform(), engine::Vector2(0, 0));
  loop_.Step(1.0f / 30);
  EXPECT_NEAR(bar->position().x, 3, 1);
  EXPECT_NEAR(bar->position().y, 0, 1);
}

}  // namespace
