// The unit controller's render control: which materials it changes (the unit-tagged own copies of every
// renderer below it), the tint's render queues, the keywords and properties of each operation, and the
// renderer switch with its cache.
#include <gtest/gtest.h>

#include <memory>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"
#include "units/game_unit_controller.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::MeshRenderer;

// Drives the render control of a GameUnitController on a small tree of renderers and reads the
// outcome from their materials. The RenderObjectType tag decides what is changed: materials tagged
// GameUnit follow each operation, while an untagged one and one tagged Scenery serve as controls.
// The controller remembers its tint, its forced queue, its renderer switch and the renderers it
// has collected, so the order of calls within a test matters. The shared materials are kept in the
// fixture to show that the changes land on the renderers' own copies.
std::shared_ptr<Material> Tagged(const char* value) {
  auto m = std::make_shared<Material>();
  if (value) m->SetOverrideTag("RenderObjectType", value);
  return m;
}

// The unit's tree, built anew for each test: Body with a unit and a plain material, Cape with a
// unit material below an inactive object, and Prop with scenery only. That makes two unit
// materials among four.
class UnitRender : public ::testing::Test {
 protected:
  UnitRender() {
    registration::RegisterAllTypes();
    unit_ = GameObject::Create("Unit");
    ctrl_ = unit_->AddComponent<GameUnitController>();
    // The material members are already set here, since default member initialisers run before the
    // constructor's body.
    body_ = Part("Body", unit_, {unit_mat_, plain_mat_});
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->transform()->SetParent(unit_->transform(), false);
    // Deactivated before Cape is added, so a search that passes over inactive objects would miss
    // Cape and fail the tests that read CapeUnit.
    hidden->SetActive(false);
    cape_ = Part("Cape", hidden, {Tagged("GameUnit")});
    other_ = Part("Prop", unit_, {scenery_mat_});
  }
  MeshRenderer* Part(const char* name, GameObject* parent, std::vector<std::shared_ptr<Material>> mats) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    auto* r = go->AddComponent<MeshRenderer>();
    // The order of the list matters: BodyUnit and BodyPlain pick Body's materials by index 0 and
    // 1.
    r->SetSharedMaterials(std::move(mats));
    return r;
  }
  // The unit materials: the own copies the controller changes.
  Material& BodyUnit() { return *body_->materials()[0]; }
  // Sits on the same renderer as the unit material, so it shows that the choice is made per
  // material and not per renderer.
  Material& BodyPlain() { return *body_->materials()[1]; }
  Material& CapeUnit() { return *cape_->materials()[0]; }
  Material& Scenery() { return *other_->materials()[0]; }

  // The first member, so it is constructed before the constructor creates objects and is destroyed
  // last.
  engine::FrameLoop loop_;
  std::shared_ptr<Material> unit_mat_ = Tagged("GameUnit"), plain_mat_ = Tagged(nullptr),
                            scenery_mat_ = Tagged("Scenery");
  GameObject* unit_ = nullptr;
  GameUnitController* ctrl_ = nullptr;
  MeshRenderer *body_ = nullptr, *cape_ = nullptr, *other_ = nullptr;
};

TEST_F(UnitRender, TheTintPutsUnitMaterialsInTheSolidOrTheTransparentQueue) {
  // The queues are read before the first tint, as the baseline for materials that must not move.
  const int untouched = BodyPlain().renderQueue();
  const int scenery = Scenery().renderQueue();
  const struct {
    const char* what;
    bool force;       // the value given to ForceUseTransparentQueue before the tint,
    bool call_force;  // when it is called
    Color tint;
    // 3000 is the transparent queue and 2500 the solid one. A unit material goes to 3000 when the
    // queue is forced or the tint's alpha is below 1, even at 0.99.
    int queue;
  } cases[] = {
      {"half transparent", false, false, Color(1, 1, 1, 0.5f), 3000},
      {"opaque again", false, false, Color(1, 1, 1, 1), 2500},
      {"forced with alpha 1", true, true, Color(1, 1, 1, 1), 3000},  // the tint is the stored one: force decides
      {"unforced with alpha 0.99", false, true, Color(1, 0, 0, 0.99f), 3000},
      {"unforced, opaque", false, false, Color(0, 1, 0, 1), 2500},
  };
  // The rows run in order on one controller and build on each other: row three repeats the tint of
  // row two, so the force call alone moves the queue from 2500 to 3000, and row four takes the
  // force back before its own tint.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.call_force) ctrl_->ForceUseTransparentQueue(c.force);
    ctrl_->SetColor(c.tint);
    EXPECT_EQ(BodyUnit().renderQueue(), c.queue);
    EXPECT_EQ(CapeUnit().renderQueue(), c.queue);  // below an inactive object too
    EXPECT_EQ(BodyUnit().GetColor("_Color"), c.tint);
    EXPECT_EQ(BodyPlain().renderQueue(), untouched);
    EXPECT_EQ(Scenery().renderQueue(), scenery);
    EXPECT_NE(Scenery().GetColor("_Color"), c.tint);
  }
  // The shared materials stay as they were.
  EXPECT_NE(unit_mat_->GetColor("_Color"), Color(0, 1, 0, 1));
  // The baseline came from the plain material, but it fits here too: Tagged sets no queue on
  // either, so both have the default.
  EXPECT_EQ(unit_mat_->renderQueue(), untouched);
}

TEST_F(UnitRender, TheStoredTintChangesNothingEvenAfterTheQueueWasForced) {
  ctrl_->SetColor(Color(1, 1, 1, 0.5f));
  // Dropping the force works the queue out from the stored tint again, and an alpha of 0.5 keeps
  // it at 3000.
  ctrl_->ForceUseTransparentQueue(false);
  EXPECT_EQ(BodyUnit().renderQueue(), 3000);
  // Written past the controller as a marker. Had the next SetColor with the stored tint written
  // anything, the red would be gone.
  BodyUnit().SetColor("_Color", Color::red);
  ctrl_->SetColor(Color(1, 1, 1, 0.5f));
  EXPECT_EQ(BodyUnit().GetColor("_Color"), Color::red);
}

TEST_F(UnitRender, EachOperationSetsItsPropertiesAndKeywordsOnUnitMaterialsOnly) {
  auto tex = std::make_shared<engine::Texture2D>(2, 2);
  ctrl_->SetRimLight(Color(0.1f, 0, 0, 0));
  EXPECT_TRUE(BodyUnit().IsKeywordEnabled("RIM_LIGHT"));
  EXPECT_EQ(BodyUnit().GetColor("_RimLightColor"), Color(0.1f, 0, 0, 0));
  // Black turns the keyword off whatever its alpha, and the colour property is left alone: it
  // still holds the 0.1 red of the call before.
  ctrl_->SetRimLight(Color(0, 0, 0, 1));  // alpha does not count
  EXPECT_FALSE(BodyUnit().IsKeywordEnabled("RIM_LIGHT"));
  EXPECT_EQ(BodyUnit().GetColor("_RimLightColor"), Color(0.1f, 0, 0, 0));
  ctrl_->SetLight(Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(CapeUnit().GetColor("_Light"), Color(0.5f, 0.5f, 0.5f, 1));
  ctrl_->SetEffectTexture(tex, 0.3f, 0.6f);
  EXPECT_TRUE(BodyUnit().IsKeywordEnabled("GAME_UNIT_EFFECT"));
  EXPECT_EQ(BodyUnit().GetTexture("_UnitEffectTex"), tex);
  // A null texture switches the overlay off and clears the texture, but both alphas are still
  // written: 0.3 becomes 0.2 and 0.6 becomes 0.7.
  ctrl_->SetEffectTexture(nullptr, 0.2f, 0.7f);
  EXPECT_FALSE(BodyUnit().IsKeywordEnabled("GAME_UNIT_EFFECT"));
  EXPECT_FALSE(BodyUnit().GetTexture("_UnitEffectTex"));
  EXPECT_FLOAT_EQ(BodyUnit().GetFloat("_UnitEffectAlpha"), 0.2f);
  EXPECT_FLOAT_EQ(BodyUnit().GetFloat("_UnitEffectNormalLightAlpha"), 0.7f);
  ctrl_->SetDissolution(tex, 0.4f);
  EXPECT_TRUE(CapeUnit().IsKeywordEnabled("DISSOLUTION"));
  EXPECT_FLOAT_EQ(CapeUnit().GetFloat("_DissolutionProgress"), 0.4f);
  ctrl_->SetShadowParams(1.5f, 0.25f);
  EXPECT_FLOAT_EQ(BodyUnit().GetFloat("_ShadowY"), 1.5f);
  EXPECT_FLOAT_EQ(BodyUnit().GetFloat("_ShadowAlpha"), 0.25f);
  for (Material* m : {&BodyPlain(), &Scenery()}) {
    EXPECT_FALSE(m->IsKeywordEnabled("RIM_LIGHT"));
    EXPECT_FALSE(m->IsKeywordEnabled("DISSOLUTION"));
    // A float that was never set reads as 0, so 1.5 here would mean that the shadow call had
    // reached a material without the unit tag.
    EXPECT_EQ(m->GetFloat("_ShadowY"), 0);
  }
  EXPECT_FALSE(unit_mat_->IsKeywordEnabled("DISSOLUTION"));
  // Body's first material and Cape's; the plain and the scenery material are not collected.
  EXPECT_EQ(ctrl_->skinMaterials().size(), 2u);
}

TEST_F(UnitRender, TheRendererSwitchReachesEveryRendererAndTheCacheIsCollectedAgainOnRequest) {
  ctrl_->SetRenderersEnable(false);
  EXPECT_FALSE(ctrl_->renderersEnable());
  // The switch goes by renderer and ignores the tag, so Prop goes dark too although its material
  // is never changed.
  for (auto* r : {body_, cape_, other_}) EXPECT_FALSE(r->enabled());
  // A renderer added later is not known until the cache is cleared; then it follows the flag.
  GameObject* late = GameObject::Create("Late");
  late->transform()->SetParent(unit_->transform(), false);
  auto* lr = late->AddComponent<MeshRenderer>();
  lr->SetSharedMaterial(Tagged("GameUnit"));
  // Uses the renderers collected earlier, so the new one keeps its shadow value of 0 and stays
  // enabled while the others are off.
  ctrl_->SetShadowParams(2, 1);
  EXPECT_EQ(lr->sharedMaterial()->GetFloat("_ShadowY"), 0);
  EXPECT_TRUE(lr->enabled());
  ctrl_->CleanMaterialCache();
  // Clearing the cache applies the stored switch to the newcomer at once, without another
  // SetRenderersEnable call.
  EXPECT_FALSE(lr->enabled());
  ctrl_->SetShadowParams(2, 1);
  EXPECT_EQ(lr->materials()[0]->GetFloat("_ShadowY"), 2);
  // Destroyed renderers and materials are skipped.
  engine::Object::DestroyImmediate(body_->gameObject());
  // The cache still lists Body's renderer and material at this point. From here on body_ dangles,
  // so the checks use Cape.
  ctrl_->SetColor(Color(1, 1, 1, 0.5f));
  ctrl_->SetRenderersEnable(true);
  EXPECT_TRUE(cape_->enabled());
  EXPECT_EQ(CapeUnit().renderQueue(), 3000);
}

TEST_F(UnitRender, WithoutRenderersTheOverlayAndTheDissolveDoNothing) {
  GameObject* bare = GameObject::Create("Bare");
  auto* c = bare->AddComponent<GameUnitController>();
  // A unit without renderers has nothing to write to, so both calls must return quietly and leave
  // the two lists empty.
  c->SetEffectTexture(nullptr, 1, 1);
  c->SetDissolution(nullptr, 1);
  EXPECT_TRUE(c->renderers().empty());
  EXPECT_TRUE(c->skinMaterials().empty());
}

}  // namespace
