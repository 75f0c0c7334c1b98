// The designer components of units and effects, from a template built by bundletool: the material
// overrides a MaterialModifier gives its renderer, and a trail's width that follows the world scale.
#include "units/material_modifier.h"

#include <gtest/gtest.h>

#include "engine/render/material_property_block.h"
#include "tests/units/unit_fixture.h"

namespace {

using engine::Color;

class DesignerComponents : public unit_fixture::UnitTest {};

TEST_F(DesignerComponents, AMaterialModifierFillsItsRenderersBlockInGammaSpaceWhenItWakes) {
  engine::GameObject* go = Make("Marked");
  ASSERT_TRUE(go) << logs.All();
  auto* r = go->GetComponent<engine::MeshRenderer>();
  auto* mod = go->GetComponent<MaterialModifier>();
  ASSERT_TRUE(r && mod);
  EXPECT_FALSE(mod->_props);  // dropped once given
  engine::MaterialPropertyBlock block;
  r->GetPropertyBlock(block);
  // sRGB of 0.5 is 0.7354, of 0.25 is 0.5371; alpha stays.
  const Color c = block.GetColor("_Color");
  EXPECT_NEAR(c.r, 0.735357f, 1e-4f);
  EXPECT_NEAR(c.g, 0.537099f, 1e-4f);
  EXPECT_NEAR(c.b, 1, 1e-5f);
  EXPECT_NEAR(c.a, 0.5f, 1e-6f);
  EXPECT_EQ(block.GetVector("_MainTex_ST"), engine::Vector4(0.5f, 2, 0.25f, 0.5f));  // w, h, x, y
  EXPECT_NEAR(block.GetColor("_Tint").r, 0.735357f, 1e-4f);
  EXPECT_EQ(block.GetFloat("_Glow"), 2);
  EXPECT_EQ(block.GetVector("_Wind"), engine::Vector4(1, 2, 3, 4));
  auto* order = go->GetComponent<RendererOrderModifyer>();
  ASSERT_TRUE(order);
  EXPECT_EQ(order->sortingLayerName, "FX");
  EXPECT_EQ(order->sortingOrder, 4);
  // Called again without the colour: the block is made anew.
  mod->_change_color = false;
  mod->_change_uv = false;
  mod->_change_other_color.clear();
  mod->SetMaterialBlock();
  r->GetPropertyBlock(block);
  EXPECT_EQ(block.GetVector("_MainTex_ST"), engine::Vector4(0, 0, 0, 0));
  EXPECT_EQ(block.GetFloat("_Glow"), 2);
}

TEST_F(DesignerComponents, ATrailsWidthFollowsTheWorldScaleFromItsFirstFrame) {
  engine::GameObject* go = Make("Marked");
  ASSERT_TRUE(go);
  auto* trail = go->transform()->Find("Trail")->GetComponent<engine::TrailRenderer>();
  EXPECT_EQ(trail->widthMultiplier(), 1);
  Frames(1, 0.1f);
  EXPECT_FLOAT_EQ(trail->widthMultiplier(), 3);
  go->transform()->SetLocalScale(engine::Vector3(0.5f, 1, 1));
  Frames(1, 0.1f);
  EXPECT_FLOAT_EQ(trail->widthMultiplier(), 0.75f);
}

TEST(MaterialModifier, WithoutARendererNothingHappens) {
  engine::FrameLoop loop;
  engine::GameObject* go = engine::GameObject::Create("Empty");
  auto* mod = go->AddComponent<MaterialModifier>();
  mod->SetMaterialBlock();
  EXPECT_FALSE(mod->_props);
}

}  // namespace
