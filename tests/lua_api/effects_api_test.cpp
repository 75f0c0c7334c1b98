// effects/'s standalone components in a template built by bundletool, as a game gets them: the
// designer values arrive, EffectLine draws and scripts read and write its fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "effects/effect_billboard.h"
#include "effects/effect_delay_play.h"
#include "effects/effect_line.h"
#include "effects/effect_text_show.h"
#include "effects/effect_transform_anims.h"
#include "engine/core/frame_loop.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "lua_api/effects_api.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"

namespace fs = std::filesystem;

namespace {

// The template `json` built by bundletool into a bundle of its own, instantiated.
gui_template::BuiltTemplate Build(const char* tag, const std::string& json) {
  // The tag separates the templates of one run and the process id separates runs going on at the
  // same time, so neither deletes the other's sources: tag "line" in process 4711 works in
  // "line_4711".
  const fs::path root = fs::temp_directory_path() / (std::string(tag) + "_" + std::to_string(::getpid()));
  // A directory left by an earlier process with the same id would mix its files into this build.
  // When there is none, remove_all simply removes nothing.
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  // This runs once for each template a test builds, so the registration has to bear being repeated
  // within one process.
  registration::RegisterAllTypes();
  // The tag goes into the bundle's name too ("fx.line.abd", "fx.anim.abd"). These tests do not
  // unload their bundles, so a new test needs a tag of its own.
  gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, std::string("fx.") + tag + ".abd", "Fx", json);
  // The directory goes whether the build worked or not, and before the caller looks at `error`.
  // Callers can use only what `built` holds, not files under the root.
  fs::remove_all(root);
  return built;
}

// A state with the engine's, the host's and the effects' classes, the effect object as the global "fx".
void Install(lua_State* state, engine::GameObject* fx) {
  // The classes are registered before the object is pushed, so that scripts find its methods and
  // components. PushValue leaves the object on the Lua stack and lua_setglobal pops it again,
  // which keeps the stack level.
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterEffectsApi(state);
  engine::lua::PushValue(state, fx);
  lua_setglobal(state, "fx");
}

}  // namespace

// Checks the template's values first in the C++ components, then lets a frame draw the line and
// reads the result through Lua, and last has a script reshape the line without another frame in
// between.
TEST(EffectsApiTemplate, StandaloneEffectsComeWithTheirDesignerValuesAndEffectLineRunsFromLua) {
  // The line has one end at End, (6, 0, 0), and names no other. The midpoint expected below, x =
  // 3, puts that other end at x = 0, where the effect itself stands. One inner point makes three
  // positions in all.
  const std::string json = R"({"name": "Fx", "components": [
      {"type": "LineRenderer"},
      {"type": "EffectLine", "fields": {"line_from_": {"$ref": "End"}, "curve_count_": 1,
        "curve_y_": {"$curve": {"keys": [[0, 0], [0.5, 2], [1, 0]]}}, "scale_": [1, 1]}},
      {"type": "EffectBillboard", "fields": {"type_": 1, "offset_": [0, 45, 0]}},
      {"type": "EffectTextShow", "fields": {"interval": 0.2, "fade_time": 0.3, "delay_time": 0.5}}],
    "children": [
      {"name": "End", "transform": {"position": [6, 0, 0]}},
      {"name": "Late", "components": [{"type": "EffectDelayPlay", "fields": {"delay_time_": 2}}]}]})";
  engine::FrameLoop loop;
  const gui_template::BuiltTemplate built = Build("line", json);
  // The lines below dereference the copy, so a failed build has to stop the test here, with the
  // builder's own message.
  ASSERT_TRUE(built.copy) << built.error;
  auto* board = built.copy->GetComponent<EffectBillboard>();
  ASSERT_NE(board, nullptr);
  // The template stores the enumeration as the number 1, which has to arrive as Vertical.
  EXPECT_EQ(board->type_, BillboardType::Vertical);
  EXPECT_FLOAT_EQ(board->offset_.y, 45.0f);
  auto* show = built.copy->GetComponent<EffectTextShow>();
  ASSERT_NE(show, nullptr);
  EXPECT_FLOAT_EQ(show->interval, 0.2f);
  EXPECT_FLOAT_EQ(show->delay_time, 0.5f);
  auto* late = built.copy->transform()->Find("Late")->GetComponent<EffectDelayPlay>();
  ASSERT_NE(late, nullptr);
  EXPECT_FLOAT_EQ(late->delay_time_, 2.0f);
  auto* line = built.copy->GetComponent<EffectLine>();
  ASSERT_NE(line, nullptr);
  // The reference points at the copy's own child.
  EXPECT_EQ(line->line_from_.Get(), built.copy->transform()->Find("End"));

  // Declared after the loop, so it is destroyed before it: what the scripts still hold is let go
  // while the loop exists.
  engine::lua::LuaState state;
  Install(state, built.copy);
  // The curve's middle key lifts the one inner point by 2 (unscaled): (3, 2, 0).
  loop.Step(0.1f);
  // Positions count from 0, so GetPosition(1) is the middle one of three. The last value, 2, is
  // the curve read by the script itself at its middle key, the same 2 that lifted the point.
  EXPECT_EQ(lua_test::Eval(state, R"lua(
    local line = fx:GetComponent("EffectLine")
    local lr = fx:GetComponent("LineRenderer")
    local p = lr:GetPosition(1)
    return string.format("%d %d %g %g %g %s %g", lr.positionCount, line.curve_count_, p.x, p.y, p.z,
                         line.line_from_.gameObject.name, line.curve_y_:Evaluate(0.5))
  )lua"), "3 1 3 2 0 End 2");
  // Scripts reshape it: straight, then to a point of their own.
  EXPECT_EQ(lua_test::Eval(state, R"lua(
    local line = fx:GetComponent("EffectLine")
    line.curve_count_ = 0
    line.line_from_ = nil
    line:SetPosition(Vector3(0, 0, 0), Vector3(0, 0, 2))
    local lr = fx:GetComponent("LineRenderer")
    return string.format("%d %g %s", lr.positionCount, lr:GetPosition(1).z, tostring(line.line_from_))
  )lua"), "2 2 nil");
}

TEST(EffectsApiTemplate, EffectAnimationsComeFromATemplateAndScriptsDriveThemAndTheWholeEffect) {
  // The light has auto_play_ off, so that its event comes from the script's SetAnim further down
  // and not from the first frame. A colour key lists red, green, blue and then its time.
  const std::string json = R"({"name": "Fx", "components": [
      {"type": "EffectScaleAnim", "fields": {"end_scale_": [3, 3, 3], "is_loop_": false, "time_": 1}},
      {"type": "EffectLightAnim", "fields": {"auto_play_": false,
        "color_": {"$gradient": {"colorKeys": [[1, 0.5, 0.25, 0]], "alphaKeys": [[1, 0]]}}}}],
    "children": [
      {"name": "Body", "components": [
        {"type": "MeshRenderer"},
        {"type": "EffectDelayKill", "fields": {"time_": 2, "speed_": 0.5, "fade_": true}}]},
      {"name": "Sheet", "components": [
        {"type": "RawImage"},
        {"type": "EffectSpriteAnim", "fields": {"x_count_": 4, "y_count_": 2, "auto_play_": false}}]},
      {"name": "Spark", "components": [
        {"type": "MeshRenderer"},
        {"type": "EffectRandomPlay", "fields": {"min_time": 0.5, "max_time": 0.75}}]}]})";
  engine::FrameLoop loop;
  const gui_template::BuiltTemplate built = Build("anim", json);
  ASSERT_TRUE(built.copy) << built.error;

  engine::lua::LuaState state;
  Install(state, built.copy);
  // A quarter of the scale animation's 1 s: it is still playing and cur_time_ reads 0.25, a value
  // that floats hold exactly and %g prints as it is.
  loop.Step(0.25f);
  // The designer values arrived; the scale animation plays by itself, the sheet waits for the script.
  EXPECT_EQ(lua_test::Eval(state, R"lua(
    local grow = fx:GetComponent("EffectScaleAnim")
    local sheet = fx:FindChild("Sheet"):GetComponent("EffectSpriteAnim")
    local rp = fx:FindChild("Spark"):GetComponent("EffectRandomPlay")
    return string.format("%g %s %s %g %d %g %g", grow.end_scale_.x, tostring(grow.is_play_), tostring(sheet.is_play_),
                         grow.cur_time_, sheet.x_count_, rp.min_time, rp.max_time)
  )lua"), "3 true false 0.25 4 0.5 0.75");
  // Scripts drive one component, then the whole effect.
  EXPECT_EQ(lua_test::Eval(state, R"lua(
    local sheet = fx:FindChild("Sheet"):GetComponent("EffectSpriteAnim")
    sheet.is_loop_ = false
    sheet:Play()
    sheet:SetTime(0.3)
    local uv = fx:FindChild("Sheet"):GetComponent("RawImage").uvRect
    local grow = fx:GetComponent("EffectScaleAnim")
    fx:SetEffectPlaySpeed(2)
    fx:SetUseUnscaledTime(true)
    fx:FastForwardEffect(1.5)
    fx:ResetEffect()
    local wait = fx:BeginDelayKill()
    local kill = fx:FindChild("Body"):GetComponent("EffectDelayKill")
    local killing = kill.is_killing_
    fx:ClearDelayKill()
    return string.format("%g %g %g %g %g %s %g %s %s %s %s", uv.x, uv.y, uv.width, uv.height,
                         fx.transform.localScale.x, tostring(grow.is_play_), wait, tostring(killing),
                         tostring(kill.is_killing_), tostring(grow.use_unscale_time), tostring(fx:CheckParticleAlive()))
  )lua"), "0.5 0.5 0.25 0.5 3 false 4 true false true true");  // the wait: time_ 2 x the new speed 2
  // The light animation posts 501 "LightAnim" with the lit colour.
  GameEventMgr::GetInstance()->GetAllEvents();
  // The gradient has a single colour key, so it gives the same colour at any time and g reads 0.5.
  // The template leaves light_ out; the 1 comes from the component's own default curve.
  EXPECT_EQ(lua_test::Eval(state, R"lua(
    local light = fx:GetComponent("EffectLightAnim")
    light:SetAnim(0, 0.5)
    return string.format("%g %g", light.color_:Evaluate(0).g, light.light_:Evaluate(0.5))
  )lua"), "0.5 1");
  // The queue was emptied just before SetAnim, so what is read here comes from that call alone.
  const auto events = GameEventMgr::GetInstance()->GetAllEvents();
  // The next lines index the first event, so an empty queue must end the test here.
  ASSERT_EQ(events.size(), 1u);
  // std::get throws when the variant holds another type, so these two lines check the types of the
  // tag and the parameter as well as their values.
  EXPECT_EQ(std::get<std::string>(events[0].event_tag_), "LightAnim");
  EXPECT_EQ(std::get<engine::Color>(events[0].params_[1]), engine::Color(1, 0.5f, 0.25f, 1));
}

// Tries the three ways a script can set a speed: the field, the component's method and the call
// for the whole effect. No template is needed, so the object is made directly.
TEST(EffectsApiSpeed, ASpeedThatIsNotAFiniteNumberIsAScriptErrorAndChangesNothing) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  auto* fx = engine::GameObject::Create("Fx");
  auto* grow = fx->AddComponent<EffectScaleAnim>();
  // A value other than the usual 1, so that a refused write that reset the speed would show as
  // well as one that stored the bad number.
  grow->speed_ = 2.0f;
  engine::lua::LuaState state;
  Install(state, fx);
  // Lua divides as floats without raising an error: 0/0 is NaN, 1/0 and -1/0 are the infinities.
  // The error therefore has to come from the binding.
  for (const char* write : {"grow.speed_ = 0/0", "grow:SetSpeed(1/0)", "fx:SetEffectPlaySpeed(-1/0)"}) {
    SCOPED_TRACE(write);
    // pcall keeps the error inside the chunk, so the speed can be read after it. With a different
    // message `match` gives nil, joining nil raises an error of its own, and the comparison below
    // fails.
    const std::string chunk = std::string("local grow = fx:GetComponent('EffectScaleAnim') "
                                          "local ok, e = pcall(function() ") + write + " end) "
                              "return tostring(ok) .. ' ' .. tostring(e):match('not a finite number') .. ' ' .. grow.speed_";
    EXPECT_EQ(lua_test::Eval(state, chunk), "false not a finite number 2.0");
  }
  // Read once more in C++, past the Lua getter that the chunk relied on.
  EXPECT_FLOAT_EQ(grow->speed_, 2.0f);
}
