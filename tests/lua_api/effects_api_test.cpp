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
#include "engine/core/frame_loop.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/effects_api.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"

namespace fs = std::filesystem;

TEST(EffectsApiTemplate, StandaloneEffectsComeWithTheirDesignerValuesAndEffectLineRunsFromLua) {
  const fs::path root = fs::temp_directory_path() / ("effects_api_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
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
  registration::RegisterAllTypes();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "fx.line.abd", "Fx", json);
  fs::remove_all(root);
  ASSERT_TRUE(built.copy) << built.error;
  auto* board = built.copy->GetComponent<EffectBillboard>();
  ASSERT_NE(board, nullptr);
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

  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterEffectsApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "fx");
  // The curve's middle key lifts the one inner point by 2 (unscaled): (3, 2, 0).
  loop.Step(0.1f);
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
