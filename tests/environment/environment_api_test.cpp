// The scripts' side of a manager, through the client's own Lua state.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "engine/core/application.h"
#include "engine/core/screen.h"
#include "engine/render/rasteriser.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture_2d.h"
#include "environment/game_environment_mgr.h"
#include "environment/post_process_player.h"
#include "tests/doc_example.h"
#include "tests/environment/environment_test_support.h"

namespace {

// Gives each test a fresh world, Lua state and camera rig, with the manager and the camera visible
// to scripts as mgr and cam. Members are destroyed in reverse order, so the rig goes first and the
// world last.
class EnvironmentApi : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = env_test::MakeRig();
    lua_.SetGlobal("mgr", rig_.mgr);
    lua_.SetGlobal("cam", rig_.cam);
  }
  env_test::World world_;
  env_test::ClientLua lua_;
  env_test::CameraRig rig_;
};

TEST_F(EnvironmentApi, AddsUpdatesAndRemovesSettingsFromTables) {
  // Of the numbers after the table, 0 means no fade-in and -1 makes the setting endless, so it is
  // still there for the update and the removal further down.
  EXPECT_EQ(lua_.Eval(R"(
    return tostring(mgr:AddEnvironmentSetting({tag = "rain", priority = 2.5, weight = 0.5,
      DirectLightSetting = {light_color = Color(1, 0, 0, 1)},
      FogSetting = {is_enabled = true, color = Color(0.5, 0.5, 0.5, 1), start_distance = 3, end_distance = 30},
      PostProcessSetting = {bloom_setting_list = {{bright = 1, threshold = 0.2, radius = 0.1}, {bright = 2}},
                            color_value = 1.5, lut_setting = {offset_h = 0.25}},
      SkyboxSetting = {skybox_name = 7}}, 0, -1, 1)))"),
            "true");
  ASSERT_EQ(rig_.mgr->envSettingList().size(), 1u);
  // This reference is used again after the update, which works because a refill writes into the
  // same record. It must not be read once the setting is removed.
  const auto& s = *rig_.mgr->envSettingList()[0];
  EXPECT_EQ(s.tag, "rain");
  EXPECT_EQ(s.priority, 2);  // halves round to even
  EXPECT_FLOAT_EQ(s.weight, 0.5f);
  EXPECT_TRUE(s.use_direct_light_setting);
  // Within a group, each optional value has its own flag: the colour was given and is used, the
  // angles were not and stay off.
  EXPECT_TRUE(s.direct_light_setting.use_light_color);
  EXPECT_FALSE(s.direct_light_setting.use_light_euler);
  EXPECT_TRUE(s.use_fog_setting);
  EXPECT_FLOAT_EQ(s.fog_setting.end_distance, 30);
  ASSERT_TRUE(s.use_post_process_setting);
  const auto& pp = s.post_process_setting;
  ASSERT_TRUE(pp.use_bloom);
  ASSERT_EQ(pp.bloom_setting_list.size(), 2u);
  EXPECT_FLOAT_EQ(pp.bloom_setting_list[1].bright, 2);
  EXPECT_FLOAT_EQ(pp.bloom_setting_list[1].radius, 0);  // a number missing from a present table
  // One colour value turns the colour group on, and the missing saturation then reads as 0. The
  // blur group was not mentioned at all, so it is off and its radius is 0.05, not 0.
  EXPECT_TRUE(pp.use_color);
  EXPECT_FLOAT_EQ(pp.color_value, 1.5f);
  EXPECT_FLOAT_EQ(pp.color_saturation, 0);
  EXPECT_FALSE(pp.use_lut);  // no texture
  EXPECT_FLOAT_EQ(pp.lut_setting.offset_h, 0.25f);
  EXPECT_FALSE(pp.use_blur);
  EXPECT_FLOAT_EQ(pp.blur_radius, 0.05f);
  // The script passed the number 7; a number is accepted for a string field and becomes its text.
  EXPECT_EQ(s.skybox_setting.skybox_name, "7");

  world_.Frame();  // the fade-in (none) is over
  // A refill replaces every field, keeps the record and the place in the list.
  EXPECT_EQ(lua_.Eval(R"(return tostring(mgr:UpdateEnvironmentSetting({tag = "rain", weight = 0.25, priority = 9})))"),
            "true");
  EXPECT_FLOAT_EQ(s.weight, 0.25f);
  EXPECT_EQ(s.priority, 9);
  // The update table has no FogSetting, and that switches the fog off. An update is a full
  // replacement, so a script must repeat the groups it wants to keep.
  EXPECT_FALSE(s.use_fog_setting);
  EXPECT_FALSE(s.use_post_process_setting);
  // The endless setting's fade-in is over: the new weight lasts.
  world_.Frame(3);
  EXPECT_FLOAT_EQ(s.weight, 0.25f);
  // The call returns true even for a tag that no setting has, so a script cannot use the result to
  // learn whether something was updated.
  EXPECT_EQ(lua_.Eval(R"(return tostring(mgr:UpdateEnvironmentSetting({tag = "nobody"})))"), "true");

  EXPECT_EQ(lua_.Eval(R"(return mgr:GetEnvironmentSetting("rain").priority)"), "9");
  EXPECT_EQ(lua_.Eval(R"(return mgr.kMaxTriggerSettingPriority)"), "1000");
  EXPECT_EQ(lua_.Eval(R"(return GameEnvironment.GameEnvironmentMgr.kMaxTriggerSettingPriority)"), "1000");
  EXPECT_EQ(lua_.Eval(R"(return mgr.targetCamera == cam)"), "true");
  // Removal also takes the setting object itself. With true as the second argument the list is
  // empty right away, without a frame in between.
  EXPECT_EQ(lua_.Eval(R"(local s = mgr:GetEnvironmentSetting("rain"); return tostring(mgr:RemoveEnvironmentSetting(s, true)))"),
            "true");
  EXPECT_TRUE(rig_.mgr->envSettingList().empty());
}

TEST_F(EnvironmentApi, TwoTablesWithOneTagMakeTwoSettingsAndRemovalByTagTakesTheOlder) {
  EXPECT_EQ(lua_.Eval(R"(
    mgr:AddEnvironmentSetting({tag = "t", weight = 0.1}, 0, -1, 1)
    mgr:AddEnvironmentSetting({tag = "t", weight = 0.2}, 0, -1, 1)
    mgr:RemoveEnvironmentSetting("t", true)
    return mgr:GetEnvironmentSetting("t").weight)"),
            "0.20000000298023");
  EXPECT_EQ(rig_.mgr->envSettingList().size(), 1u);
}

struct BadTable {
  const char* table;
  // The quotes are part of the text searched for, so a match means the message names the key
  // itself and not just a similar word.
  const char* key;  // named in the error
};

TEST_F(EnvironmentApi, AValueOfTheWrongKindIsALuaErrorAndAFailedAddAddsNothing) {
  // Covers wrong types, a number too big for a 32-bit integer (3e10), a colour where angles
  // belong, a list entry that is not a table, and NaN from 0/0. The fog case fails for a missing
  // colour, whereas a missing number would read as 0.
  const BadTable cases[] = {
      {R"({weight = "heavy"})", "\"weight\""},
      {R"({priority = 3e10})", "\"priority\""},
      {R"({DirectLightSetting = {light_color = 1}})", "\"light_color\""},
      {R"({DirectLightSetting = {light_euler = Color(1, 1, 1, 1)}})", "\"light_euler\""},
      {R"({FogSetting = {is_enabled = true}})", "\"color\""},
      {R"({PostProcessSetting = {bloom_setting_list = {1}}})", "\"bloom_setting_list\""},
      {R"({PostProcessSetting = {direction_blur_setting = {dir = 2}}})", "\"dir\""},
      {R"({weight = 0/0})", "\"weight\""},
  };
  for (const auto& c : cases) {
    // A Lua error comes back from Eval as text containing "error:", so both the failure and the
    // key can be checked on the returned string.
    const std::string out = lua_.Eval(std::string("return mgr:AddEnvironmentSetting(") + c.table + ", 0, -1, 1)");
    EXPECT_NE(out.find("error:"), std::string::npos) << c.table;
    EXPECT_NE(out.find(c.key), std::string::npos) << out;
  }
  EXPECT_TRUE(rig_.mgr->envSettingList().empty());
  // A missing argument and a first argument that is not a table are errors too, and they leave the
  // list empty like the bad tables above.
  EXPECT_NE(lua_.Eval(R"(return mgr:AddEnvironmentSetting({}, 0, -1))").find("error:"), std::string::npos);
  EXPECT_NE(lua_.Eval(R"(return mgr:AddEnvironmentSetting(5, 0, -1, 1))").find("error:"), std::string::npos);
  EXPECT_TRUE(rig_.mgr->envSettingList().empty());
  // A sub-table key holding something other than a table counts as absent.
  EXPECT_EQ(lua_.Eval(R"(return mgr:AddEnvironmentSetting({FogSetting = 3}, 0, -1, 1))"), "true");
  EXPECT_FALSE(rig_.mgr->envSettingList()[0]->use_fog_setting);
}

TEST_F(EnvironmentApi, AFailedUpdateLeavesTheSettingAsItWas) {
  ASSERT_EQ(lua_.Eval(R"(return mgr:AddEnvironmentSetting({tag = "w", weight = 0.5, priority = 4,
      FogSetting = {is_enabled = true, color = Color(1, 0, 0, 1), end_distance = 9}}, 0, -1, 1))"),
            "true");
  auto s = rig_.mgr->GetEnvironmentSetting("w");
  // The object switches are filled in from C++, since the table has no key for them; the good
  // update further down must not clear them.
  s->use_go_active_setting = true;
  s->go_active_setting.push_back({"Some/Path", true, {}, false});
  // The weight and the priority are valid, but the fog lacks its colour. The table has to be read
  // in full before the setting is touched, or 0.9 and 1 would remain from the failed call.
  const std::string out = lua_.Eval(
      R"(return mgr:UpdateEnvironmentSetting({tag = "w", weight = 0.9, priority = 1, FogSetting = {is_enabled = true}}))");
  EXPECT_NE(out.find("\"color\""), std::string::npos) << out;
  EXPECT_FLOAT_EQ(s->weight, 0.5f);
  EXPECT_EQ(s->priority, 4);
  EXPECT_TRUE(s->use_fog_setting);
  EXPECT_FLOAT_EQ(s->fog_setting.end_distance, 9);
  // A good update keeps the object switches, which are not part of the table.
  EXPECT_EQ(lua_.Eval(R"(return mgr:UpdateEnvironmentSetting({tag = "w", weight = 0.9}))"), "true");
  EXPECT_FLOAT_EQ(s->weight, 0.9f);
  EXPECT_TRUE(s->use_go_active_setting);
  EXPECT_EQ(s->go_active_setting.size(), 1u);
}

TEST_F(EnvironmentApi, RemovalTakesASettingOrATagAndNothingElse) {
  // An empty table is neither a setting nor a tag, so the call fails while the overload is being
  // chosen.
  const std::string out = lua_.Eval(R"(return mgr:RemoveEnvironmentSetting({}, true))");
  EXPECT_NE(out.find("No matched override function to call"), std::string::npos) << out;
}

TEST_F(EnvironmentApi, TheGlobalLightColourIsWriteOnlyAndRepublishesTheLight) {
  EXPECT_EQ(lua_.Eval(R"(mgr.curGlobalLightColor = Color(0.5, 0.5, 0.5, 1); return true)"), "true");
  // The shader value changes with the assignment itself; no frame runs in between. 0.5 and 1 are
  // exact as floats, so the colours can be compared without a tolerance.
  EXPECT_EQ(engine::Shader::GetGlobalColor("_GameLightColor"), engine::Color(0.5f, 0.5f, 0.5f, 1));
  // A read gives nil, as the reference lists it ("write only (reads give nil)").
  EXPECT_EQ(lua_.Eval(R"(return tostring(mgr.curGlobalLightColor))"), "nil");
  std::ifstream in(std::string(FRAMEWORK_SOURCE_DIR) + "/docs/reference/lua-api.md", std::ios::binary);
  const std::string reference((std::istreambuf_iterator<char>(in)), {});
  // Ties the written reference to the behaviour just checked. If the file could not be read the
  // text would be empty, and this would fail rather than pass.
  EXPECT_NE(reference.find("- `obj.curGlobalLightColor: Color` write only (reads give nil)"), std::string::npos);
}

// The fog example of docs/widgets.md as it stands: 1 s in, 2 s held, 1 s out. The fog (its colour's alpha,
// the scene having had none) rises during the first second, is whole while held, falls during the last
// second; then the setting is gone and the fog off.
TEST_F(EnvironmentApi, TheWidgetsPageFogFadesInHoldsAndFadesOut) {
  const std::string example =
      test_support::DocLuaExample("widgets.md", "## Environment settings: `GameEnvironmentMgr`");
  // Without this check a renamed heading would leave nothing to run but the added return, and the
  // script would seem to succeed.
  ASSERT_FALSE(example.empty());
  // The example on the page uses the name camera, not the fixture's cam.
  lua_.SetGlobal("camera", rig_.cam);
  ASSERT_EQ(lua_.Eval(example + "\nreturn 'ran'"), "ran");
  const auto alpha = [] { return engine::RenderSettings::fogColor().a; };
  // A frame is 0.1 s here, and the times noted below are running totals. The fog rises until 1 s,
  // holds until 3 s and is gone by 4 s.
  world_.Frame(5);  // 0.5 s
  const float rising = alpha();
  // Wide bounds: the test asks that the fade is under way, not that it follows a certain curve.
  EXPECT_GT(rising, 0.01f);
  EXPECT_LT(rising, 0.99f);
  world_.Frame(3);  // 0.8 s
  EXPECT_GT(alpha(), rising);
  world_.Frame(12);  // 2 s
  EXPECT_NEAR(alpha(), 1.0f, 1e-4f);
  EXPECT_TRUE(engine::RenderSettings::fog());
  world_.Frame(15);  // 3.5 s
  EXPECT_GT(alpha(), 0.01f);
  EXPECT_LT(alpha(), 0.99f);
  // Halfway through the fade-out the setting is still listed; it leaves the list when the fade has
  // ended, as the check after 4.5 s shows.
  EXPECT_EQ(rig_.mgr->envSettingList().size(), 1u);
  world_.Frame(10);  // 4.5 s
  EXPECT_TRUE(rig_.mgr->envSettingList().empty());
  EXPECT_FALSE(engine::RenderSettings::fog());
}

// The warning lines logged while it lives.
class Warnings {
 public:
  Warnings() {
    // The callback holds a pointer to this object, so the object must stay where it is and the
    // destructor has to unregister the callback.
    token_ = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Warning) lines.push_back(text);
        });
  }
  ~Warnings() { engine::Application::logMessageReceived().Remove(token_); }
  std::vector<std::string> lines;

 private:
  // Identifies the callback in the log event, so the destructor removes this one and no other.
  int token_ = 0;
};

// A grading pass the rasteriser does not paint leaves the camera's picture as it was rendered (here a
// plain background of 51, 102, 153), not black, and a warning names each such pass once, however many
// frames draw it.
TEST_F(EnvironmentApi, AGradingPassThatIsNotPaintedLeavesThePictureAndIsNamedOnce) {
  struct Case {
    const char* setting;
    std::set<std::string> named;  // "shader pass"
  };
  const Case cases[] = {
      {"{weight = 1, PostProcessSetting = {color_value = 0.55, color_saturation = 0.35}}",
       {"Game/Post process 11"}},
      {"{weight = 1, PostProcessSetting = {lut_setting = {tex = lut, offset_h = 0.25, color_s = 1, color_v = "
       "1}}}",
       {"Game/Post process 13", "Game/Post process 12"}},
      {"{weight = 1, PostProcessSetting = {wave_time = 2}}", {"Game/Post process/wave 0"}},
  };
  auto lut = std::make_shared<engine::Texture2D>(16, 1);
  lua_.SetGlobal("lut", lut);
  rig_.cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  // Times 255 these give 51, 102 and 153, the values the pixels are compared with below.
  rig_.cam->SetBackgroundColor(engine::Color(0.2f, 0.4f, 0.6f, 1));
  for (const Case& c : cases) {
    engine::Graphics::ResetAll();  // each case says its passes anew
    // Lives for one round, so the lines it collects belong to this case alone.
    Warnings warnings;
    ASSERT_EQ(lua_.Eval(std::string("return mgr:AddEnvironmentSetting(") + c.setting + ", 3, -1, 0.5)"),
              "true");
    // Several frames draw the same passes, which gives a repeated warning the chance to appear.
    world_.Frame(5);
    // Makes sure grading was really switched on; otherwise an unchanged picture would prove
    // nothing.
    EXPECT_GT(rig_.mgr->GetEnvPlayer<GameEnvironment::PostProcessPlayer>()->enableCount(), 0) << c.setting;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{32, 32}, std::pair{63, 63}}) {
      const engine::Color p = rig_.target->GetPixel(x, y);
      EXPECT_EQ(engine::Color32(p), engine::Color32(51, 102, 153, 255))
          << c.setting << " at " << x << ", " << y;
    }
    std::set<std::string> named;
    for (const std::string& line : warnings.lines) {
      const std::string head = "Graphics.Blit: pass ";
      // Warnings that do not start with the Blit text are about something else and are skipped.
      if (line.rfind(head, 0) != 0) continue;
      const size_t q = line.find('"'), q2 = line.find('"', q + 1);
      // The pass number runs from the end of the prefix to the next space, and the shader name is
      // what stands between the first two quotes. Pass 11 of "Game/Post process" becomes
      // "Game/Post process 11". The insert then fails if that pair was already named.
      const std::string pass = line.substr(head.size(), line.find(' ', head.size()) - head.size());
      EXPECT_TRUE(named.insert(line.substr(q + 1, q2 - q - 1) + " " + pass).second) << "said twice: " << line;
      EXPECT_NE(line.find("is not painted here"), std::string::npos) << line;
    }
    // Comparing whole sets catches both a pass that went unreported and one that was not expected.
    EXPECT_EQ(named, c.named) << c.setting;
    // Takes the setting off at once and runs a frame, so the next case starts without this one's
    // grading.
    rig_.mgr->RemoveEnvironmentSetting(std::string(), true);
    world_.Frame();
  }
}

}  // namespace
