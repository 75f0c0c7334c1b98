// The effect animation family: the clock, and what each member applies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "effects/effect_anim_base.h"
#include "effects/effect_light_anim.h"
#include "effects/effect_object_wrap.h"
#include "effects/effect_material_anims.h"
#include "effects/effect_random_play.h"
#include "effects/effect_transform_anims.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/image.h"
#include "engine/gui/raw_image.h"
#include "engine/render/renderer.h"
#include "host/game_event_mgr.h"
#include "tests/engine/content/content_test_support.h"
#include "ui/ui_mesh_renderer.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// Records what the clock hands to SetAnim.
class ClockProbe : public EffectAnimBase {
 public:
  // Both start at -1, a value that no expected time or progress below uses, so a check on them can
  // pass only after SetAnim has run.
  float last_time = -1.0f, last_process = -1.0f;
  int calls = 0;
  // Takes the place of a real animation: the base class works out the clock time and the progress
  // and hands both over here, so a test can read them without a transform or a material.
  void SetAnim(float time, float process) override {
    last_time = time;
    last_process = process;
    ++calls;
  }
};

// Builds a stopped clock. The object is inactive while the component is added and its fields are
// set, because enabling is the moment at which auto_play_ is looked at; activated any earlier, the
// probe would start with the default values. With auto_play_ false it waits for the test to call
// Play or SetTime.
ClockProbe* NewProbe(bool loop, float duration, float loop_start = 0.0f) {
  auto* go = GameObject::Create("probe");
  go->SetActive(false);
  auto* p = go->AddComponent<ClockProbe>();
  p->is_loop_ = loop;
  p->time_ = duration;
  p->loop_start_ = loop_start;
  p->auto_play_ = false;
  go->SetActive(true);
  return p;
}

// Compares component by component with a small tolerance, since interpolated positions and rotated
// directions carry rounding errors that an exact comparison would reject.
void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// The light test counts the events exactly, so it relies on each call emptying the queue: the
// first call throws away what came before, the second returns only what the test itself caused.
std::vector<GameEvent> TakeEvents() { return GameEventMgr::GetInstance()->GetAllEvents(); }

}  // namespace

// Each row sets one time directly and checks the stored time, the values handed to SetAnim and the
// playing state. First row: duration 2, loop start 0.5, set 2.25 gives 0.5 + fmod(1.75, 1.5) =
// 0.75, and the progress is 0.75 / 2 = 0.375.
TEST(EffectAnimClock, SetTimeWrapsALoopAtItsLoopStartAndStopsAOneShotAtItsEnd) {
  engine::FrameLoop loop;
  struct Case {
    bool loop;
    float duration, loop_start, set;
    float shown, progress;
    bool playing;
  };
  // Independent answers: loop_start + fmod(t - loop_start, duration - loop_start), progress = t / duration.
  const Case cases[] = {
      {true, 2.0f, 0.5f, 2.25f, 0.75f, 0.375f, true},
      {true, 2.0f, 0.5f, 2.0f, 0.5f, 0.25f, true},
      {true, 2.0f, 0.5f, 0.25f, 0.25f, 0.125f, true},  // before the loop start: as given
      {true, 2.0f, 0.5f, 5.0f, 0.5f, 0.25f, true},     // 0.5 + fmod(4.5, 1.5) = 0.5
      {true, 1.0f, 1.0f, 3.0f, 1.0f, 1.0f, true},      // no span to loop in: holds at the loop start
      {false, 2.0f, 0.0f, 1.5f, 1.5f, 0.75f, true},
      {false, 2.0f, 0.0f, 7.0f, 2.0f, 1.0f, false},    // past the end: stops at progress 1
      {false, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, false},    // no duration: the end at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set) + (c.loop ? " looping" : " one-shot"));
    ClockProbe* p = NewProbe(c.loop, c.duration, c.loop_start);
    // Play comes first so that is_play_ is true before SetTime; a false afterwards then shows that
    // SetTime itself stopped the clock.
    p->Play();
    p->SetTime(c.set);
    EXPECT_FLOAT_EQ(p->cur_time_, c.shown);
    // The wrapped or clamped time must be both kept in the clock and passed on; if only one of
    // them were corrected, the picture and the clock would drift apart.
    EXPECT_FLOAT_EQ(p->last_time, c.shown);
    EXPECT_FLOAT_EQ(p->last_process, c.progress);
    EXPECT_EQ(p->is_play_, c.playing);
  }
}

// Follows one clock through its whole life: 0.5 at the start, 1.5 after two frames, 2.5 after the
// direct step and 3.0 after the unscaled frame. The duration of 4 keeps the one-shot from reaching
// its end on the way.
TEST(EffectAnimClock, PlayStopResumeAndTheFrameStepWithSpeedAndUnscaledTime) {
  engine::FrameLoop loop;
  ClockProbe* p = NewProbe(false, 4.0f);
  p->start_time_ = 0.5f;
  p->speed_ = 2.0f;
  p->Play();
  EXPECT_FLOAT_EQ(p->last_time, 0.5f);
  loop.RunFrames(2, 0.25f);  // + 2 x 0.25 x 2
  EXPECT_FLOAT_EQ(p->cur_time_, 1.5f);
  p->Stop();
  // Frames that pass while the clock is stopped must add nothing, so the time still reads 1.5
  // afterwards.
  loop.RunFrames(2, 0.25f);
  EXPECT_FLOAT_EQ(p->cur_time_, 1.5f);
  // Resume goes on from the time at which the clock stopped, unlike Play, which goes back to
  // start_time_. The step of 1.0 below therefore ends at 2.5 and not at 1.5.
  p->Resume();
  EXPECT_TRUE(p->is_play_);
  p->UpdateAnim(1.0f);  // without the speed factor
  EXPECT_FLOAT_EQ(p->cur_time_, 2.5f);
  // Paused game: only the unscaled clock moves.
  engine::Time::SetTimeScale(0.0f);
  // With a time scale of 0 the scaled frame time is 0, so a clock that follows game time stands
  // still however long the step is.
  loop.Step(0.25f);
  EXPECT_FLOAT_EQ(p->cur_time_, 2.5f);
  p->use_unscale_time = true;
  // The speed still counts on the unscaled clock: 2.5 + 0.25 x 2 = 3.0.
  loop.Step(0.25f);
  // The time scale is global state, so it is put back before the checks go on; left at 0 it would
  // freeze the clocks of any test that runs later in the same process.
  engine::Time::SetTimeScale(1.0f);
  EXPECT_FLOAT_EQ(p->cur_time_, 3.0f);
  // A time that is not a number is refused.
  p->SetTime(std::nanf(""));
  EXPECT_FLOAT_EQ(p->cur_time_, 3.0f);
}

// A speed can be written through SetSpeed or through the operation on the whole effect object.
// Both ways must refuse a bad value, keep the old speed and log it once, so that a bad speed never
// gets as far as the frame step.
TEST(EffectAnimClock, ASpeedThatIsNotAFiniteNumberIsRefusedOnceWhereItIsWritten) {
  for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    SCOPED_TRACE(bad);
    engine::FrameLoop loop;
    engine::testing::LogCapture logs;
    // A loop of 100 s is far longer than the ten frames below, which add 10 x 0.25 x 2 = 5 s, so
    // no wrap can hide a wrong time.
    ClockProbe* p = NewProbe(true, 100.0f);
    p->SetSpeed(2.0f);
    p->Play();
    EXPECT_FALSE(p->SetSpeed(bad));
    EffectObjectWrap::SetEffectPlaySpeed(*p->gameObject(), bad);
    EXPECT_FLOAT_EQ(p->GetSpeed(), 2.0f);
    // One message for each of the two refused writes. The same count after the frames shows that
    // the clock does not repeat the complaint on every frame.
    EXPECT_EQ(logs.size(), 2u) << logs.All();
    loop.RunFrames(10, 0.25f);  // the clock runs on at the old speed, with nothing more to say
    EXPECT_FLOAT_EQ(p->cur_time_, 5.0f);
    EXPECT_EQ(logs.size(), 2u) << logs.All();
  }
}

// Adding the component to an active object enables it at once. As auto_play_ is on by default, the
// clock is already playing by the next line and has made a single SetAnim call, with progress 0.
TEST(EffectAnimClock, EnablingPlaysWhenAutoPlayAndDisablingStops) {
  engine::FrameLoop loop;
  auto* go = GameObject::Create("auto");
  auto* p = go->AddComponent<ClockProbe>();
  EXPECT_TRUE(p->is_play_);
  EXPECT_EQ(p->calls, 1);
  EXPECT_FLOAT_EQ(p->last_process, 0.0f);
  go->SetActive(false);
  EXPECT_FALSE(p->is_play_);
  // Changed while the object is inactive, since the value is read at the next enabling; set after
  // that, it would come too late to prevent the start.
  p->auto_play_ = false;
  go->SetActive(true);
  EXPECT_FALSE(p->is_play_);
}

// Several inner points are needed to tell a straight line from an eased curve. A smooth step, for
// example, also passes through 0.5 at t = 0.5 but gives about 0.156 at t = 0.25.
TEST(EffectAnimClock, TheDefaultProcessIsAStraightLineClampedOutside) {
  const engine::AnimationCurve c = EffectAnimBase::DefaultProcess();
  for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(c.Evaluate(t), t, 1e-5f) << t;
  EXPECT_FLOAT_EQ(c.Evaluate(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(3.0f), 1.0f);
}

TEST(EffectTransformAnims, PositionMovesRelativelyRotationAndScaleFollowTheProgress) {
  engine::FrameLoop loop;
  // Two objects with the same animation move by the same offsets from different places.
  std::vector<EffectPositionAnim*> movers;
  for (const Vector3& from : {Vector3(0, 0, 0), Vector3(5, 1, -2)}) {
    auto* go = GameObject::Create("mover");
    go->transform()->SetLocalPosition(from);
    auto* a = go->AddComponent<EffectPositionAnim>();
    // A one-shot, so that running past the end leaves the full offset in place; a loop would wrap
    // and move the object back.
    a->is_loop_ = false;
    a->end_posotion_ = Vector3(2, 0, 4);
    a->Play();
    movers.push_back(a);
  }
  // One frame of 0.25 on a clock of 1 s is progress 0.25, so the offset is a quarter of (2, 0, 4),
  // which is (0.5, 0, 1), added to each starting place.
  loop.RunFrames(1, 0.25f);
  ExpectNear(movers[0]->transform()->localPosition(), Vector3(0.5f, 0, 1));
  ExpectNear(movers[1]->transform()->localPosition(), Vector3(5.5f, 1, -1));
  // Six frames make 1.5 s, past the end. The progress stays at 1, so the second object rests at
  // (5, 1, -2) + (2, 0, 4) = (7, 1, 2).
  loop.RunFrames(5, 0.25f);
  ExpectNear(movers[1]->transform()->localPosition(), Vector3(7, 1, 2));

  auto* go = GameObject::Create("turner");
  go->transform()->SetLocalScale(Vector3(2, 1, 1));
  auto* scale = go->AddComponent<EffectScaleAnim>();  // wakes with the scale it has: (2, 1, 1)
  auto* turn = go->AddComponent<EffectRotationAnim>();
  // The progress gives a factor between 1 and 2 that multiplies the scale the object woke with:
  // (2, 1, 1) x 1.5 = (3, 1.5, 1.5). An animation that wrote the factor alone would lose the
  // stretched x axis.
  scale->SetTime(0.5f);
  // A quarter of the progress is a quarter of a full turn, hence the 90 degrees checked below.
  turn->SetTime(0.25f);
  ExpectNear(go->transform()->localScale(), Vector3(3, 1.5f, 1.5f));
  // 90 degrees about y turns +z to +x.
  ExpectNear(go->transform()->forward(), Vector3(1, 0, 0));
}

// Guards against an animation that keeps a pointer to the transform it first met. After a copy
// such a pointer would still lead to the original, and after a replacement it would lead to a
// transform that the object no longer uses.
TEST(EffectTransformAnims, TheAnimationWritesTheTransformTheObjectHasNowEvenAfterACopyOrARectTransform) {
  registration::RegisterAllTypes();  // the copy is made through the registered copy
  engine::FrameLoop loop;
  auto* go = GameObject::Create("grower");
  auto* a = go->AddComponent<EffectScaleAnim>();  // base scale 1, from 1 to 2 over 1 s, looping
  loop.RunFrames(1, 0.25f);
  ExpectNear(go->transform()->localScale(), Vector3(1.25f, 1.25f, 1.25f));

  // A copy of the object animates its own transform, not the original's.
  GameObject* copy = engine::Object::Instantiate(go);
  ASSERT_NE(copy, nullptr);
  auto* copied = copy->GetComponent<EffectScaleAnim>();
  ASSERT_NE(copied, nullptr);
  copied->SetTime(0.5f);  // the copy woke with the scale it was copied with: 1.25 x 1.5
  ExpectNear(copy->transform()->localScale(), Vector3(1.875f, 1.875f, 1.875f));
  // The original still has the scale from before the copy was animated, which shows that the copy
  // wrote only to its own transform.
  ExpectNear(go->transform()->localScale(), Vector3(1.25f, 1.25f, 1.25f));

  // A RectTransform replacing the object's Transform is the one the next frames write.
  auto* rect = go->AddComponent<engine::RectTransform>();
  ASSERT_EQ(go->transform(), rect);
  a->SetTime(0.75f);
  // The base scale remembered on waking is still 1, so progress 0.75 gives 1.75. It is not taken
  // again from the new transform, whose scale at that moment would already include part of the
  // animation.
  ExpectNear(rect->localScale(), Vector3(1.75f, 1.75f, 1.75f));
  // The clock goes on from 0.75 to 0.875, so the frame step reaches the new transform just as
  // SetTime did.
  loop.RunFrames(1, 0.125f);
  ExpectNear(rect->localScale(), Vector3(1.875f, 1.875f, 1.875f));
}

TEST(EffectCanvasFadeAnim, FadesTheGroupItFoundWhenCreated) {
  engine::FrameLoop loop;
  auto* go = GameObject::Create("panel");
  // The group has to be there before the fade is added, because the fade looks for it when it is
  // created.
  auto* group = go->AddComponent<engine::CanvasGroup>();
  auto* fade = go->AddComponent<EffectCanvasFadeAnim>();
  fade->start_fade_ = 1.0f;
  fade->end_fade_ = 0.2f;
  // Halfway from 1 to 0.2 the alpha is 1 + 0.5 x (0.2 - 1) = 0.6.
  fade->SetTime(0.5f);
  EXPECT_FLOAT_EQ(group->alpha(), 0.6f);
  // Without a group it does nothing.
  auto* bare = GameObject::Create("bare")->AddComponent<EffectCanvasFadeAnim>();
  bare->SetTime(0.5f);
  EXPECT_FALSE(bare->canvas_group);
}

// Texture coordinates start at the bottom left, so the top row of two has y = 0.5. For p = 0.3 the
// position is 0.3 x 2 = 0.6 rows: row 0, and column floor(0.6 x 4) = 2, so x = 2 / 4 = 0.5. Each
// cell is 1/4 wide and 1/2 high.
TEST(EffectSpriteAnim, AFourByTwoSheetShowsItsCellsLeftToRightFromTheTop) {
  engine::FrameLoop loop;
  auto* go = GameObject::Create("sheet");
  auto* image = go->AddComponent<engine::RawImage>();
  auto* sprite = go->AddComponent<EffectSpriteAnim>();
  sprite->x_count_ = 4;
  sprite->y_count_ = 2;
  sprite->is_loop_ = false;
  sprite->Play();
  struct Case {
    float p;
    engine::Rect uv;
  };
  // rows p = r + f: row r from the top, column floor(f x 4).
  const Case cases[] = {
      {0.0f, {0.0f, 0.5f, 0.25f, 0.5f}},   // top left
      {0.3f, {0.5f, 0.5f, 0.25f, 0.5f}},   // 0.6: top row, column 2
      {0.6f, {0.0f, 0.0f, 0.25f, 0.5f}},   // 1.2: bottom row, column 0
      {0.95f, {0.75f, 0.0f, 0.25f, 0.5f}},  // 1.9: bottom row, column 3
      {1.0f, {0.0f, -0.5f, 0.25f, 0.5f}},  // one row past the sheet
  };
  for (const Case& c : cases) {
    // SetAnim is called directly, so the progress is exactly the one in the table, with no
    // wrapping or clamping by the clock in between.
    sprite->SetAnim(0.0f, c.p);
    const engine::Rect uv = image->uvRect();
    EXPECT_NEAR(uv.x, c.uv.x, 1e-6f) << c.p;
    EXPECT_NEAR(uv.y, c.uv.y, 1e-6f) << c.p;
    EXPECT_NEAR(uv.width, c.uv.width, 1e-6f) << c.p;
    EXPECT_NEAR(uv.height, c.uv.height, 1e-6f) << c.p;
  }
  // Without a raw image: the texture offset and scale of every material.
  auto* mesh = GameObject::Create("mesh");
  auto* r = mesh->AddComponent<engine::MeshRenderer>();
  r->SetSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Create("Fx/Sheet")));
  auto* on_mesh = mesh->AddComponent<EffectSpriteAnim>();
  on_mesh->x_count_ = 4;
  on_mesh->y_count_ = 2;
  on_mesh->Play();
  on_mesh->SetAnim(0.0f, 0.3f);
  // The same progress as in the second row above must pick the same cell here, given as an offset
  // and a scale in place of a rectangle.
  EXPECT_EQ(r->sharedMaterial()->GetTextureOffset("_MainTex"), Vector2(0.5f, 0.5f));
  EXPECT_EQ(r->sharedMaterial()->GetTextureScale("_MainTex"), Vector2(0.25f, 0.5f));
}

// The target is chosen in order: a graphic on the object comes first, then the renderer's property
// block for the _Color property, then the renderer's materials for any other property name.
TEST(EffectColorAnim, ColoursTheGraphicElseThePropertyBlockInGammaSpaceElseTheMaterials) {
  engine::FrameLoop loop;
  engine::Gradient g;
  // Colour and alpha have separate keys: the colour goes from black to (1, 0.5, 0) while the alpha
  // falls from 1 to 0.5.
  g.SetKeys({{Color(0, 0, 0, 1), 0.0f}, {Color(1, 0.5f, 0, 1), 1.0f}}, {{1.0f, 0.0f}, {0.5f, 1.0f}});
  // p = 0.5: (0.5, 0.25, 0, 0.75).
  auto* ui = GameObject::Create("ui");
  auto* image = ui->AddComponent<engine::Image>();
  auto* tint = ui->AddComponent<EffectColorAnim>();
  tint->color_ = g;
  tint->use_hdr_ = true;
  tint->hdr_color_mult_ = Color(2, 2, 2, 1);
  tint->hdr_alpha_mult_ = 0.5f;
  tint->Play();
  tint->SetTime(0.5f);
  // The colour (0.5, 0.25, 0) is doubled by hdr_color_mult_, and the alpha 0.75 is halved by
  // hdr_alpha_mult_ to 0.375.
  EXPECT_EQ(image->color(), Color(1.0f, 0.5f, 0.0f, 0.375f));

  auto* mesh = GameObject::Create("mesh");
  auto* r = mesh->AddComponent<engine::MeshRenderer>();
  auto mat = std::make_shared<engine::Material>(engine::Shader::Create("Fx/Tint"));
  r->SetSharedMaterial(mat);
  auto* block_tint = mesh->AddComponent<EffectColorAnim>();
  block_tint->color_ = g;
  block_tint->Play();
  block_tint->SetTime(0.5f);
  engine::MaterialPropertyBlock block;
  r->GetPropertyBlock(block);
  // Only red, green and blue are converted to gamma space. The alpha is not a colour value, so the
  // check below compares it with the plain 0.75.
  const Color expect = Color(0.5f, 0.25f, 0.0f, 0.75f).gamma();
  EXPECT_NEAR(block.GetColor("_Color").r, expect.r, 1e-5f);
  EXPECT_NEAR(block.GetColor("_Color").g, expect.g, 1e-5f);
  EXPECT_NEAR(block.GetColor("_Color").a, 0.75f, 1e-5f);
  EXPECT_EQ(r->sharedMaterial(), mat);  // the shared material is left alone

  // Another property: every material of the renderer (its own copies).
  block_tint->param_name_ = "_RimColor";
  // The loop is turned off so that time 1.0 is the end. A looping clock of 1 s would wrap it to 0
  // and show the first key, black, instead of the last.
  block_tint->is_loop_ = false;
  block_tint->Play();
  block_tint->SetTime(1.0f);
  EXPECT_EQ(r->sharedMaterial()->GetColor("_RimColor"), Color(1, 0.5f, 0, 0.5f));
  EXPECT_NE(r->sharedMaterial(), mat);
  // The shared material was never given this property and still reads as zeros, so other objects
  // that use it are not tinted.
  EXPECT_EQ(mat->GetColor("_RimColor"), Color(0, 0, 0, 0));
}

// Covers three cases: all materials of a renderer, one chosen by index, and the material of an
// interface graphic. In the first, progress 0.25 between 2 and 4 gives 2.5 in both materials.
TEST(EffectMaterialAnim, SetsTheFloatOnTheRenderersMaterialsOrOnAGraphicsOwnCopy) {
  engine::FrameLoop loop;
  auto* mesh = GameObject::Create("mesh");
  auto* r = mesh->AddComponent<engine::MeshRenderer>();
  auto a = std::make_shared<engine::Material>(engine::Shader::Create("Fx/A"));
  auto b = std::make_shared<engine::Material>(engine::Shader::Create("Fx/B"));
  r->SetSharedMaterials({a, b});
  auto* anim = mesh->AddComponent<EffectMaterialAnim>();
  anim->start_float_ = 2.0f;
  anim->end_float_ = 4.0f;
  anim->Play();
  anim->SetTime(0.25f);
  ASSERT_EQ(r->sharedMaterials().size(), 2u);
  EXPECT_FLOAT_EQ(r->sharedMaterials()[0]->GetFloat("_Process"), 2.5f);
  EXPECT_FLOAT_EQ(r->sharedMaterials()[1]->GetFloat("_Process"), 2.5f);
  // The shared material keeps its 0, because the value went into the renderer's own copies.
  EXPECT_FLOAT_EQ(a->GetFloat("_Process"), 0.0f);

  // One material index only.
  auto* one = GameObject::Create("one");
  // Inactive until material_id_ is set, so that the component is enabled with the index already
  // chosen and does not touch material 0 first.
  one->SetActive(false);
  auto* r1 = one->AddComponent<engine::MeshRenderer>();
  r1->SetSharedMaterials({a, b});
  auto* second = one->AddComponent<EffectMaterialAnim>();
  second->material_id_ = 1;
  one->SetActive(true);
  second->SetTime(0.5f);
  EXPECT_FLOAT_EQ(r1->sharedMaterials()[1]->GetFloat("_Process"), 0.5f);
  EXPECT_FLOAT_EQ(r1->sharedMaterials()[0]->GetFloat("_Process"), 0.0f);

  // An interface graphic: its material is replaced once by a copy marked not to be saved.
  auto* ui = GameObject::Create("ui");
  auto* image = ui->AddComponent<engine::Image>();
  image->SetMaterial(a);
  auto* on_ui = ui->AddComponent<EffectMaterialAnim>();
  on_ui->Play();
  on_ui->SetTime(0.5f);
  auto copy = image->material();
  ASSERT_NE(copy, a);
  EXPECT_TRUE(copy->dontSave());
  EXPECT_FLOAT_EQ(copy->GetFloat("_Process"), 0.5f);
  // A second animation on the same graphic has to reuse the copy made by the first. Another copy
  // would replace it on the graphic, and the first animation might go on writing to a material
  // that is no longer drawn.
  auto* also = ui->AddComponent<EffectMaterialAnim>();
  also->param_name_ = "_Other";
  also->Play();
  also->SetTime(0.5f);
  EXPECT_EQ(image->material(), copy);  // a run-time copy already: used as it is
  EXPECT_FLOAT_EQ(copy->GetFloat("_Other"), 0.5f);
}

// The target is chosen in order here too: a raw image, an interface mesh graphic, the property
// block for _MainTex, and the materials for another texture name.
TEST(EffectUVAnim, WritesTheRawImagesRectElseMainTexStInTheBlockElseTheMaterials) {
  engine::FrameLoop loop;
  auto* ui = GameObject::Create("ui");
  auto* image = ui->AddComponent<engine::RawImage>();
  auto* uv = ui->AddComponent<EffectUVAnim>();
  uv->end_scale_ = Vector2(3, 1);
  uv->Play();
  // The width goes from 1 to 3, so halfway it is 2. The offset has its default range, which gives
  // x = 0.5 at the same progress.
  uv->SetTime(0.5f);
  const engine::Rect rect = image->uvRect();
  EXPECT_FLOAT_EQ(rect.x, 0.5f);
  EXPECT_FLOAT_EQ(rect.width, 2.0f);
  // Without a raw image, the interface mesh graphic's uvRect.
  auto* mesh_ui = GameObject::Create("mesh ui");
  auto* mesh_graphic = mesh_ui->AddComponent<UIMeshRenderer>();
  auto* on_mesh = mesh_ui->AddComponent<EffectUVAnim>();
  on_mesh->end_offset_ = Vector2(0, 2);
  on_mesh->Play();
  on_mesh->SetTime(0.25f);
  // The offset in y goes from 0 to 2 and is 0.5 at progress 0.25; the scale was not changed, so
  // the width stays 1.
  EXPECT_FLOAT_EQ(mesh_graphic->uvRect().y, 0.5f);
  EXPECT_FLOAT_EQ(mesh_graphic->uvRect().width, 1.0f);

  auto* mesh = GameObject::Create("mesh");
  auto* r = mesh->AddComponent<engine::MeshRenderer>();
  r->SetSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Create("Fx/Scroll")));
  auto* scroll = mesh->AddComponent<EffectUVAnim>();
  scroll->start_offset_ = Vector2(0, 1);
  scroll->end_offset_ = Vector2(0, 0);
  scroll->Play();
  scroll->SetTime(0.25f);
  engine::MaterialPropertyBlock block;
  r->GetPropertyBlock(block);
  // The vector packs the scale in its first two components and the offset in the last two. The y
  // offset runs backwards from 1 to 0, so at progress 0.25 it is 0.75.
  EXPECT_EQ(block.GetVector("_MainTex_ST"), engine::Vector4(1, 1, 0, 0.75f));

  scroll->param_name_ = "_NoiseTex";
  scroll->Play();
  scroll->SetTime(0.75f);
  EXPECT_EQ(r->sharedMaterial()->GetTextureOffset("_NoiseTex"), Vector2(0, 0.25f));
}

TEST(EffectLightAnim, EachSetAnimPostsTheLitColourAndDisablingPostsTheIdWithNil) {
  engine::FrameLoop loop;
  TakeEvents();
  auto* go = GameObject::Create("light");
  go->SetActive(false);
  auto* fx = go->AddComponent<EffectLightAnim>();
  // Both colour keys are equal, so any difference between the posted colours comes from the light
  // curve alone.
  fx->color_.SetKeys({{Color(1, 0.5f, 0.25f, 1), 0.0f}, {Color(1, 0.5f, 0.25f, 1), 1.0f}}, {{0.5f, 0.0f}, {0.5f, 1.0f}});
  fx->light_ = engine::AnimationCurve::Linear(0, 0, 1, 2);
  fx->is_loop_ = false;
  go->SetActive(true);  // plays: progress 0
  // The two frames post progress 0.25 and 0.5. Together with the one from activation and the one
  // from disabling, that makes the four events counted below.
  loop.RunFrames(2, 0.25f);
  fx->SetEnabled(false);
  const auto e = TakeEvents();
  ASSERT_EQ(e.size(), 4u);
  const int32_t id = fx->GetInstanceID();
  for (const auto& ev : e) {
    EXPECT_EQ(ev.event_type_, GameEventMgr::ET_EffectEvent);
    EXPECT_EQ(std::get<std::string>(ev.event_tag_), "LightAnim");
    ASSERT_EQ(ev.params_.size(), 2u);
    EXPECT_EQ(std::get<int32_t>(ev.params_[0]), id);
  }
  // Progress 0.5: light 1; progress 0.25: light 0.5; alpha from the gradient unchanged.
  EXPECT_EQ(std::get<Color>(e[2].params_[1]), Color(1, 0.5f, 0.25f, 0.5f));
  // At progress 0.25 the light is 0.5, which halves red, green and blue: (1, 0.5, 0.25) becomes
  // (0.5, 0.25, 0.125). The alpha 0.5 is not multiplied.
  EXPECT_EQ(std::get<Color>(e[1].params_[1]), Color(0.5f, 0.25f, 0.125f, 0.5f));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(e[3].params_[1]));
  EXPECT_TRUE(fx->is_play_);  // disabling keeps it playing
  // The default light curve is 1 throughout.
  EXPECT_FLOAT_EQ(EffectLightAnim().light_.Evaluate(0.5f), 1.0f);
}

TEST(EffectRandomPlay, ShowsARandomChildAtTheEndOfEachIntervalAndHidesItAgain) {
  engine::FrameLoop loop;
  auto* go = GameObject::Create("random");
  go->SetActive(false);
  auto* rp = go->AddComponent<EffectRandomPlay>();
  // Equal limits leave nothing to chance in the length of the interval; only the choice of the
  // child stays random, so the test counts shown children and does not ask which one it is.
  rp->min_time = 0.5f;
  rp->max_time = 0.5f;
  rp->time_ = 0.5f;
  rp->speed_ = 0.5f;  // hidden after 0.5 / 0.5 = 1 s of game time
  for (int i = 0; i < 3; ++i) {
    auto* child = GameObject::Create("c" + std::to_string(i));
    child->transform()->SetParent(go->transform(), false);
    child->SetActive(false);
  }
  go->SetActive(true);
  // Counts the children by their own active flag, which is the one the component switches.
  auto shown = [&] {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += go->transform()->GetChild(i)->gameObject()->activeSelf() ? 1 : 0;
    return n;
  };
  // Three frames advance the interval by 3 x 0.25 x 0.5 = 0.375, still short of 0.5; the fourth
  // brings it to exactly 0.5.
  loop.RunFrames(3, 0.25f);  // 0.375 of the 0.5 s interval (speed 0.5)
  EXPECT_EQ(shown(), 0);
  loop.Step(0.25f);  // interval over: one child shown at game time 1.0
  EXPECT_EQ(shown(), 1);
  ASSERT_EQ(rp->actived_objs_.size(), 1u);
  // The second value is the game time at which the child is to be hidden: shown at 1.0, plus 0.5 /
  // 0.5 = 1 s, gives 2.0.
  EXPECT_DOUBLE_EQ(rp->actived_objs_[0].second, 2.0);
  // Stopping ends the choice of new children, but one already shown must still be hidden at its
  // time; otherwise it would stay visible for good.
  rp->Stop();
  loop.RunFrames(3, 0.25f);
  EXPECT_EQ(shown(), 1);
  loop.Step(0.25f);  // game time 2.0
  EXPECT_EQ(shown(), 0);
  EXPECT_TRUE(rp->actived_objs_.empty());
}

TEST(EffectRandomPlay, WithoutChildrenOrWithAnEmptyIntervalItShowsNothingAndNeverHangs) {
  engine::FrameLoop loop;
  auto* lone = GameObject::Create("lone")->AddComponent<EffectRandomPlay>();
  loop.RunFrames(20, 0.25f);
  EXPECT_TRUE(lone->actived_objs_.empty());
  EXPECT_TRUE(lone->is_play_);
  auto* go = GameObject::Create("fast");
  go->SetActive(false);
  auto* child = GameObject::Create("child");
  child->transform()->SetParent(go->transform(), false);
  child->SetActive(false);
  auto* rp = go->AddComponent<EffectRandomPlay>();
  // An interval of length 0 is over as soon as it begins. An implementation that kept subtracting
  // it until the frame time was used up would never finish, so this step also checks that the call
  // returns.
  rp->min_time = 0.0f;
  rp->max_time = 0.0f;
  go->SetActive(true);
  loop.Step(0.25f);
  EXPECT_TRUE(child->activeSelf());
  // A one-shot stops after its first interval.
  auto* once = GameObject::Create("once")->AddComponent<EffectRandomPlay>();
  once->is_loop_ = false;
  // The interval of 0.1 is shorter than the one step of 0.25 that follows, so it ends within that
  // step.
  once->min_time = once->max_time = 0.1f;
  once->Play();
  loop.Step(0.25f);
  EXPECT_FALSE(once->is_play_);
}
