// The units the scripts drive: a unit built with bundletool, reached from the client's own Lua state
// (every folder's binders, as the client installs them).
#include <gtest/gtest.h>

#include "engine/lua/lua_binding.h"
#include "tests/units/unit_fixture.h"
#include "tests/world/world_test_support.h"
#include "units/playable_animator.h"

namespace {

using namespace PlayableAnimation;

class UnitsApi : public unit_fixture::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    hero_ = Make("Hero");
    ASSERT_TRUE(hero_);
    engine::lua::PushValue(lua_.state(), hero_);
    lua_setglobal(lua_.state(), "hero");
  }
  std::string Eval(const std::string& code) { return lua_.Eval(code); }

  world_test::ClientLua lua_;
  engine::GameObject* hero_ = nullptr;
};

TEST_F(UnitsApi, ScriptsDriveThePlayableAnimatorItsControllerAndItsLayers) {
  EXPECT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    pa:Crossfade("run", 2, 0, 0.5, 0)
    local c = pa.controller
    c:SetLayerWeight(1, 0.5)
    c.state_layers[3]:SetLayerSpeed(0.5)
    c:SetFloatParamValue("x", 0.25)
    local l0 = c:GetLayer(0)
    local run = l0:FindState("run")
    local slots = l0.index2state_list
    return string.format("%d layers; run fading %s at %g/s; layer 1 weight %g, dirty %s; active run %s; slots %s,%s; x %g",
      #c.state_layers, tostring(run.fading), run.fade_speed, c:GetLayer(1).weight,
      tostring(c:GetLayer(1).is_layer_weight_dirty), tostring(l0.active_state_dict.run ~= nil), slots[1], slots[2],
      c.anim_params:GetFloat("x"))
  )"),
            "3 layers; run fading true at 2/s; layer 1 weight 0.5, dirty true; active run true; slots idle,run; x 0.25");
  auto* pa = hero_->GetComponent<PlayableAnimator>();
  EXPECT_EQ(pa->controller->GetLayer(0)->mixer().GetSpeed(), 2);
  EXPECT_EQ(pa->controller->GetLayer(2)->mixer().GetSpeed(), 0.5f);
}

TEST_F(UnitsApi, ScriptsBuildTheirOwnControllerLayerAndParameters) {
  EXPECT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    local c = PlayableAnimation.PlayableAnimatorController(pa.graph, hero)
    c:AddLayer(0, nil)
    local clip = pa.controller:GetAllState().walk
    c:AddState("walk", clip, 0)
    c:EnableState("walk", 0.5, 0)
    c:Update(0.1)
    local layer = c:GetLayer(0)
    local p = PlayableAnimation.PlayableParameter("n", 3)
    local f = PlayableAnimation.PlayableParameter("f", 3.5)
    local tree = PlayableAnimation.PlayableBlendTree()
    tree.blend_type = PlayableAnimation.BlendTreeType.Simple2D
    local m = PlayableAnimation.PlayableMotion("a", clip, 1)
    m.pos = Vector2(0, 1)
    tree.motions = { m, PlayableAnimation.PlayableMotion("b", clip, 1) }
    local info = PlayableAnimation.BlendTreeInfo(pa.graph, tree)
    local w = info:_CalBlendTreeWeightSimple2D(0, 0.5)
    return string.format("%s %g %d; %d %g; %g %g; model %s", layer:FindState("walk").state_name,
      layer:FindState("walk"):GetTime(), #layer.index2state_list, p.type, f.float_value, w[1], w[2], c.model_go.name)
  )"),
            "walk 0.5 1; 0 3.5; 0.5 0.5; model " + hero_->name());
  // Missing objects and wrong calls are script errors, not crashes.
  EXPECT_NE(Eval(R"(return hero:GetComponent("PlayableAnimator").controller:RemoveLayer(9))").find("error:"),
            std::string::npos);
}

}  // namespace
