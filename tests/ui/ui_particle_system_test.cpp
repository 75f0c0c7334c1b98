// The interface particle graphic against hand values: a quad's corners and texture rectangle, the
// sheet frames, the spaces and scale, the frame clock at time scale 0, and a missing particle system.
#include "ui/ui_particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::GameObject;
using engine::Particle;
using engine::ParticleSystem;
using engine::Vector2;
using engine::Vector3;

// Runs f and returns the texts logged at Error level meanwhile; other levels are dropped. The
// handler refers to the local list, so it has to be removed before the function returns.
std::vector<std::string> Errors(const std::function<void()>& f) {
  std::vector<std::string> errors;
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) errors.push_back(text);
      });
  f();
  engine::Application::logMessageReceived().Remove(token);
  return errors;
}

// A small tolerance is allowed because the corners come out of float rotation and space
// conversion.
void ExpectXY(const engine::UIVertex& v, float x, float y, const std::string& what) {
  EXPECT_NEAR(v.position.x, x, 1e-4) << what;
  EXPECT_NEAR(v.position.y, y, 1e-4) << what;
}

class UIParticleSystemTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  // A still system (no emission) on a canvas object, set up by `configure` before the graphic comes.
  UIParticleSystem* Graphic(const std::function<void(ParticleSystem&)>& configure = {}) {
    GameObject* go = Box("Fx", 0, 0, 100, 100);
    ps = go->AddComponent<ParticleSystem>();
    // Without automatic play and emission, the system holds just the particles a test puts in, so
    // each vertex can be worked out by hand.
    ps->main.playOnAwake = false;
    ps->emission.enabled = false;
    renderer = go->AddComponent<engine::ParticleSystemRenderer>();
    // The renderer gets a material so that a test can see the graphic take it away again.
    renderer->SetSharedMaterial(engine::Graphic::defaultGraphicMaterial());
    // The settings must be in place before the graphic is added, since adding it already runs
    // Initialize, which derives values such as the sheet's frame count from them.
    if (configure) configure(*ps);
    auto* ui = go->AddComponent<UIParticleSystem>();
    ui->texture = engine::Graphic::whiteTexture();
    ui->Initialize();  // again, now that the texture is set as a template would set it first
    return ui;
  }
  // Needs ps, so Graphic() has to be called first. The system then holds exactly this one
  // particle.
  void Hold(const Particle& p) { ps->SetParticles(&p, 1); }

  ParticleSystem* ps = nullptr;
  engine::ParticleSystemRenderer* renderer = nullptr;
};

TEST_F(UIParticleSystemTest, AParticleWithoutRotationIsASquareOfItsSize) {
  UIParticleSystem* ui = Graphic();
  EXPECT_FALSE(renderer->enabled()) << "the system's own renderer is off";
  EXPECT_TRUE(renderer->sharedMaterials().empty());
  EXPECT_FALSE(ui->raycastTarget());
  Particle p;
  p.position = Vector3(10, 20, 3);
  p.startSize = 4;
  p.startColor = engine::Color(1, 0, 0, 0.5f);
  Hold(p);
  // Rebuilding directly, without a frame, keeps the simulation from ageing or moving the particle
  // before its corners are read.
  ui->engine::Graphic::Rebuild();
  const auto& v = ui->vertices();
  ASSERT_EQ(v.size(), 4u);
  ASSERT_EQ(ui->indices().size(), 6u);
  // Half of size 4 is 2, so the corners lie at 10 ± 2 and 20 ± 2. They run clockwise from the
  // lower left, and the index list and the texture corners depend on that order.
  ExpectXY(v[0], 8, 18, "lower left");
  ExpectXY(v[1], 8, 22, "upper left");
  ExpectXY(v[2], 12, 22, "upper right");
  ExpectXY(v[3], 12, 18, "lower right");
  for (const auto& vert : v) {
    EXPECT_EQ(vert.position.z, 3.0f);
    // The alpha rounds here: 0.5 * 255 = 127.5 becomes 128.
    EXPECT_EQ(vert.color, engine::Color32(255, 0, 0, 128));
  }
  EXPECT_EQ(v[0].uv0, engine::Vector4(0, 0, 0, 0));
  EXPECT_EQ(v[1].uv0, engine::Vector4(0, 1, 0, 0));
  EXPECT_EQ(v[2].uv0, engine::Vector4(1, 1, 0, 0));
  EXPECT_EQ(v[3].uv0, engine::Vector4(1, 0, 0, 0));
}

TEST_F(UIParticleSystemTest, EachParticleAddsItsOwnQuadAfterTheOnesBefore) {
  UIParticleSystem* ui = Graphic();
  Particle parts[3];
  for (int i = 0; i < 3; ++i) {
    parts[i].position = Vector3(float(10 * i), 0, 0);
    parts[i].startSize = 2;
  }
  ps->SetParticles(parts, 3);
  for (int pass = 0; pass < 2; ++pass) {  // a second rebuild refills the same lists
    ui->engine::Graphic::Rebuild();
    const auto& v = ui->vertices();
    ASSERT_EQ(v.size(), 12u);
    // A quad is the two triangles 0, 1, 2 and 2, 3, 0, moved up by four for each particle before
    // it, so the second quad starts at 4. Equal lists in both passes show that a rebuild starts
    // from empty lists and does not append.
    EXPECT_EQ(ui->indices(), (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8}));
    for (int i = 0; i < 3; ++i) {
      const std::string what = "particle " + std::to_string(i);
      // Size 2 reaches 1 to each side of the centre, so particle 2 at x = 20 spans 19 to 21.
      ExpectXY(v[size_t(4 * i)], float(10 * i) - 1, -1, what + " lower left");
      ExpectXY(v[size_t(4 * i + 2)], float(10 * i) + 1, 1, what + " upper right");
      // The fields a quad does not set keep a vertex's defaults.
      EXPECT_EQ(v[size_t(4 * i + 1)].normal, Vector3(0, 0, -1)) << what;
      EXPECT_EQ(v[size_t(4 * i + 1)].uv1, engine::Vector4(0, 0, 0, 0)) << what;
    }
  }
}

TEST_F(UIParticleSystemTest, ARotatedParticleTurnsItsCornersTheOtherWay) {
  UIParticleSystem* ui = Graphic();
  Particle p;
  p.position = Vector3(0, 0, 0);
  p.startSize = 2;
  p.rotation = 90;  // r = -90 degrees: right = (0, -1), up = (1, 0)
  Hold(p);
  ui->engine::Graphic::Rebuild();
  const auto& v = ui->vertices();
  ASSERT_EQ(v.size(), 4u);
  // Half the size is 1, so p - right - up = (0, 0) - (0, -1) - (1, 0) = (-1, 1). The vertex order
  // stays as in the unrotated quad; only the positions turn.
  ExpectXY(v[0], -1, 1, "p - right - up");
  ExpectXY(v[1], 1, 1, "p - right + up");
  ExpectXY(v[2], 1, -1, "p + right + up");
  ExpectXY(v[3], -1, -1, "p + right - up");
}

TEST_F(UIParticleSystemTest, TheTextureSheetPicksTheFrameFromTheTopRowDown) {
  // The expected rectangle is given as left, bottom, right, top. On a sheet of 4 by 2, frame 2 is
  // the third tile of the top row, so it spans 0.5 to 0.75 across and 0.5 to 1 upwards; frame 6
  // lies right below it. With two cycles, 5/8 of life gives 2 * 0.625 = 1.25, whose fraction 0.25
  // times 8 is frame 2. In row 1, half of life is 2 of that row's 4 frames, so 1 * 4 + 2 = 6.
  struct Case {
    const char* what;
    engine::ParticleSystemAnimationType animation;
    int row, cycles;
    float remaining;  // of a lifetime of 4
    engine::Vector4 want;
    float below_zero = 0;  // a frame-over-time curve held at this value when negative
  } cases[] = {
      {"whole sheet, a quarter of life: frame 2", engine::ParticleSystemAnimationType::WholeSheet, 0, 1, 3,
       {0.5f, 0.5f, 0.75f, 1.0f}},
      {"whole sheet at the end of life: frame 8 wraps to frame 0", engine::ParticleSystemAnimationType::WholeSheet, 0,
       1, 0, {0, 0.5f, 0.25f, 1}},
      {"a curve at -1/4: frame -2 wraps to frame 6", engine::ParticleSystemAnimationType::WholeSheet, 0, 1, 2,
       {0.5f, 0, 0.75f, 0.5f}, -0.25f},
      {"whole sheet at birth: frame 0", engine::ParticleSystemAnimationType::WholeSheet, 0, 1, 4, {0, 0.5f, 0.25f, 1}},
      {"whole sheet, two cycles, 5/8 of life: frame 2", engine::ParticleSystemAnimationType::WholeSheet, 0, 2, 1.5f,
       {0.5f, 0.5f, 0.75f, 1.0f}},
      {"row 1, half of life: frame 6", engine::ParticleSystemAnimationType::SingleRow, 1, 1, 2, {0.5f, 0, 0.75f, 0.5f}},
  };
  for (const Case& c : cases) {
    UIParticleSystem* ui = Graphic([&c](ParticleSystem& s) {
      s.textureSheetAnimation.enabled = true;
      s.textureSheetAnimation.numTilesX = 4;
      s.textureSheetAnimation.numTilesY = 2;
      s.textureSheetAnimation.animation = c.animation;
      s.textureSheetAnimation.rowIndex = c.row;
      s.textureSheetAnimation.cycleCount = c.cycles;
      // Other cases keep the system's own curve; only the negative case replaces it, with one that
      // stays at the same value for the whole life.
      if (c.below_zero < 0) s.textureSheetAnimation.frameOverTime = engine::AnimationCurve::Constant(0, 1, c.below_zero);
    });
    EXPECT_EQ(ui->_textureSheetAnimationFrames, 8);
    EXPECT_EQ(ui->_textureSheedAnimationFrameSize, Vector2(0.25f, 0.5f));
    Particle p;
    p.startLifetime = 4;
    p.remainingLifetime = c.remaining;
    Hold(p);
    ui->engine::Graphic::Rebuild();
    const auto& v = ui->vertices();
    ASSERT_EQ(v.size(), 4u) << c.what;
    // Vertices 0 and 2 are opposite corners, so these four numbers fix the whole texture
    // rectangle.
    EXPECT_NEAR(v[0].uv0.x, c.want.x, 1e-6) << c.what;
    EXPECT_NEAR(v[0].uv0.y, c.want.y, 1e-6) << c.what;
    EXPECT_NEAR(v[2].uv0.x, c.want.z, 1e-6) << c.what;
    EXPECT_NEAR(v[2].uv0.y, c.want.w, 1e-6) << c.what;
    // Each case builds its own object, so the last one is removed at once and does not linger on
    // the canvas.
    engine::Object::DestroyImmediate(ui->gameObject());
  }
}

TEST_F(UIParticleSystemTest, WorldParticlesComeIntoTheObjectsSpaceAndShapeScalingDividesByTheCanvasScale) {
  UIParticleSystem* ui = Graphic([](ParticleSystem& s) {
    s.main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    s.main.scalingMode = engine::ParticleSystemScalingMode::Shape;
  });
  canvas->SetScaleFactor(2);
  Particle p;
  // The position is stored in world space, and the graphic has to undo this conversion to get back
  // to (10, 6).
  p.position = ui->transform()->TransformPoint(Vector3(10, 6, 0));
  p.startSize = 2;
  Hold(p);
  ui->engine::Graphic::Rebuild();
  ASSERT_EQ(ui->vertices().size(), 4u);
  // Only the position is divided by the canvas scale of 2, giving (5, 3). The size stays 2, so the
  // lower left corner is (4, 2).
  ExpectXY(ui->vertices()[0], 5 - 1, 3 - 1, "local (10, 6) halved, then the half side");
}

TEST_F(UIParticleSystemTest, ParticlesMoveWhenTheGameIsPausedUnlessScaledTimeIsAsked) {
  UIParticleSystem* ui = Graphic([](ParticleSystem& s) {
    s.main.useUnscaledTime = true;
    // A fixed seed makes the run repeatable, which the exact particle positions below rely on.
    s.main.useAutoRandomSeed = false;
    s.main.startSpeed = 1;
    s.emission.enabled = true;
    s.emission.rateOverTime = 10;
  });
  ps->Play();
  engine::Time::SetTimeScale(0);
  // Four frames of 0.25 s make one second, and at 10 particles a second that is 10 particles,
  // although the time scale is 0.
  loop.RunFrames(4, 0.25f);
  EXPECT_FALSE(ps->main.useUnscaledTime) << "the graphic drives the clock itself";
  ASSERT_EQ(ps->particleCount(), 10);
  EXPECT_NEAR(ps->particles()[0].position.z, 0.9f, 1e-4) << "born at 0.1, moved for 0.9 s";
  // No test code calls Rebuild here, so 10 * 4 = 40 vertices also show that the graphic asks for
  // its own redraw.
  EXPECT_EQ(ui->vertices().size(), 40u) << "redrawn every frame";
  ui->useUnscaledTime = false;
  loop.RunFrames(4, 0.25f);
  EXPECT_EQ(ps->particleCount(), 10) << "scaled time stands still";
  EXPECT_NEAR(ps->particles()[0].position.z, 0.9f, 1e-4);
  // The time scale is global, so it has to go back to 1 for later tests as well as for the next
  // check.
  engine::Time::SetTimeScale(1);
  loop.RunFrames(1, 0.25f);
  // One advance gives 0.9 + 0.25 = 1.15. If the system also ran its own update beside the
  // graphic's, the result would be 1.4.
  EXPECT_NEAR(ps->particles()[0].position.z, 1.15f, 1e-4) << "once, not twice a frame";
  engine::VertexHelper vh;
  ui->PopulateQuads(vh);
  EXPECT_EQ(vh.currentVertCount(), 4 * ps->particleCount());
  ui->gameObject()->SetActive(false);
  // The helper still holds the quads of the call before, so a count of 0 means PopulateQuads
  // empties it even when it then adds nothing.
  ui->PopulateQuads(vh);
  EXPECT_EQ(vh.currentVertCount(), 0) << "an inactive object draws nothing";
}

TEST_F(UIParticleSystemTest, WithoutAParticleSystemItLogsAndDrawsNothing) {
  GameObject* go = Box("Bare", 0, 0, 10, 10);
  UIParticleSystem* ui = nullptr;
  const auto errors = Errors([&] { ui = go->AddComponent<UIParticleSystem>(); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "UIParticleSystem.Initialize: no ParticleSystem on Bare");
  // Frames and a rebuild must get by without a system too, not only the call that logged the
  // error.
  loop.RunFrames(2, 0.1f);
  ui->engine::Graphic::Rebuild();
  EXPECT_TRUE(ui->vertices().empty());
}

TEST_F(UIParticleSystemTest, TheImageIsTheTextureElseTheSpritesRectangle) {
  auto tex = std::make_shared<engine::Texture2D>(64, 32);
  GameObject* go = Box("Sprite", 0, 0, 10, 10);
  go->AddComponent<ParticleSystem>()->main.playOnAwake = false;
  go->AddComponent<engine::ParticleSystemRenderer>();
  auto* ui = go->AddComponent<UIParticleSystem>();
  EXPECT_EQ(ui->_uv, engine::Vector4(0, 0, 0, 0)) << "neither: the rectangle stays empty";
  EXPECT_EQ(ui->mainTexture(), nullptr);
  ui->sprite = engine::Sprite::Create(tex, engine::Rect(16, 8, 32, 16), Vector2(0.5f, 0.5f), 100);
  ui->Initialize();
  // The sprite's pixels are divided by the texture size: 16 / 64 and 8 / 32 give 0.25, and the far
  // edges (16 + 32) / 64 and (8 + 16) / 32 give 0.75.
  EXPECT_EQ(ui->_uv, engine::Vector4(0.25f, 0.25f, 0.75f, 0.75f));
  EXPECT_EQ(ui->mainTexture(), tex);
  auto other = std::make_shared<engine::Texture2D>(4, 4);
  ui->texture = other;
  // The rectangle is worked out in Initialize, so it must run again after the image changes. The
  // sprite is still set, and the texture wins over it.
  ui->Initialize();
  EXPECT_EQ(ui->_uv, engine::Vector4(0, 0, 1, 1));
  EXPECT_EQ(ui->mainTexture(), other);
}

}  // namespace
