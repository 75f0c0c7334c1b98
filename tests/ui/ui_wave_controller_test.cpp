/*
 * Checks how a wave controller dresses an image: the material it puts on, the second texture
 * coordinates it writes and the errors it logs. The fixture creates the shader, collects error
 * messages and, through Wave, builds an inactive object, gives it textures and then activates it.
 * That order matters, because the textures are examined when the controller is enabled. Afterwards
 * the tests change the level and read the material, or disable the controller and look for the
 * default material.
 */
#include "ui/ui_wave_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::GameObject;
using engine::TextureWrapMode;

// The vertical mode is set after the general one, so that it holds whatever the general call did.
// Horizontal wrapping stays Repeat, while the vertical mode is the one the controller checks.
std::shared_ptr<engine::Texture2D> WaveTexture(TextureWrapMode v = TextureWrapMode::Clamp) {
  auto t = std::make_shared<engine::Texture2D>(4, 4);
  t->SetWrapMode(TextureWrapMode::Repeat);
  t->SetWrapModeV(v);
  return t;
}

class UIWaveControllerTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  UIWaveControllerTest() {
    registration::RegisterAllTypes();
    // Made under the controller's own shader name, so the test can compare it with the shader of
    // the material the controller builds.
    shader = engine::Shader::Create(UIWaveController::kShaderName);
    token = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) errors.push_back(text);
        });
  }
  // The listener holds a pointer to this fixture, so it has to go before the fixture does.
  ~UIWaveControllerTest() override { engine::Application::logMessageReceived().Remove(token); }

  // An image with a wave controller, enabled once its textures are in place.
  UIWaveController* Wave(std::shared_ptr<engine::Texture> tex, std::shared_ptr<engine::Texture> tex1) {
    GameObject* go = Box("Fill", 0, 0, 100, 200);
    // Keeps the controller from being enabled before its textures are assigned; otherwise it would
    // report them as missing.
    go->SetActive(false);
    image = go->AddComponent<engine::Image>();
    auto* w = go->AddComponent<UIWaveController>();
    w->m_wave_tex = std::move(tex);
    w->m_wave_tex1 = std::move(tex1);
    go->SetActive(true);
    loop.Step(0.0f);
    return w;
  }

  std::shared_ptr<engine::Shader> shader;
  // Points to the image made last, since each call of Wave replaces it.
  engine::Image* image = nullptr;
  std::vector<std::string> errors;
  int token = 0;
};

TEST_F(UIWaveControllerTest, TheLevelSetsTheThirdWaveParameter) {
  const auto tex = WaveTexture(), tex1 = WaveTexture();
  UIWaveController* w = Wave(tex, tex1);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const auto mat = w->waveMaterial();
  ASSERT_TRUE(mat);
  EXPECT_EQ(image->material(), mat);
  EXPECT_EQ(mat->shader(), shader);
  EXPECT_EQ(mat->GetTexture("_WaveTex"), tex);
  EXPECT_EQ(mat->GetTexture("_WaveTex1"), tex1);
  // The canvas passes the second coordinates on only if this channel is switched on, and the wave
  // relies on them.
  EXPECT_NE(canvas->additionalShaderChannels() & static_cast<int32_t>(engine::ShaderChannel::TexCoord1), 0);
  // Default offset (0, 1): 0 + (1 - level) * 1.
  struct Case {
    float level, third;
  };
  for (const Case c : {Case{1.0f, 0.0f}, Case{0.0f, 1.0f}, Case{0.25f, 0.75f}}) {
    // The level changes the existing material in place: the pointer fetched earlier sees each new
    // value, and only the third component moves.
    w->SetProcessValue(c.level);
    EXPECT_EQ(mat->GetVector("_WaveParamTb"), engine::Vector4(0.2f, 0.22f, c.third, 0.0f)) << c.level;
  }
  w->m_process_offset = engine::Vector2(0.5f, 2.0f);
  w->SetProcessValue(0.75f);
  EXPECT_EQ(mat->GetVector("_WaveParamTb").z, 1.0f);  // 0.5 + 0.25 * 2

  // Disabling puts the default material back on the image and drops the controller's own.
  w->SetEnabled(false);
  EXPECT_EQ(image->material(), engine::Graphic::defaultGraphicMaterial());
  EXPECT_FALSE(w->waveMaterial());
}

// Built by hand and not with Wave, because the texture offset must be set before the object is
// activated and its vertices are made.
TEST_F(UIWaveControllerTest, TheVertexPassCentresTheSecondCoordinatesOnTheImage) {
  GameObject* go = Box("Fill", 0, 0, 100, 200);
  go->SetActive(false);
  image = go->AddComponent<engine::Image>();
  auto* w = go->AddComponent<UIWaveController>();
  w->m_wave_tex = WaveTexture();
  w->m_wave_tex_offset = engine::Vector2(0.25f, 2.0f);
  go->SetActive(true);
  loop.Step(0.0f);
  ASSERT_EQ(image->vertices().size(), 4u);
  // Texture coordinates span (0, 0) to (1, 1): centre 0.5, size 1.
  for (const auto& v : image->vertices()) {
    // The x offset moves the centre and the y offset scales the width: 0 becomes 0.25 - 0.5 * 2 =
    // -0.75, and 1 becomes 1.25. The vertical coordinate is copied unchanged.
    EXPECT_FLOAT_EQ(v.uv1.x, 0.25f + (v.uv0.x - 0.5f) * 2.0f);
    EXPECT_FLOAT_EQ(v.uv1.y, v.uv0.y);
  }
  EXPECT_FLOAT_EQ(image->vertices()[0].uv1.x, -0.75f);
}

TEST_F(UIWaveControllerTest, MissingOrRepeatingTexturesLeaveTheImageAsItWas) {
  struct Case {
    std::shared_ptr<engine::Texture> tex, tex1;
    const char* error;
  };
  // Each case expects exactly one message: with both textures absent the first is reported and the
  // check ends there.
  const Case cases[] = {
      {nullptr, nullptr, "Need Wave Texture2D"},
      {nullptr, WaveTexture(), "Need Wave Texture2D"},
      {WaveTexture(TextureWrapMode::Repeat), WaveTexture(), "WaveTex's wrapModeV Should Be Clamp"},
      {WaveTexture(), WaveTexture(TextureWrapMode::Mirror), "WaveTex1's wrapModeV Should Be Clamp"},
  };
  for (const Case& c : cases) {
    errors.clear();
    UIWaveController* w = Wave(c.tex, c.tex1);
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    EXPECT_FALSE(w->waveMaterial());
    EXPECT_EQ(image->material(), engine::Graphic::defaultGraphicMaterial());
    w->SetProcessValue(0.5f);  // nothing to update, no failure
    // Takes the object away before the next case; the step that follows lets the destruction take
    // effect.
    engine::Object::Destroy(w->gameObject());
    loop.Step(0.0f);
  }
}

}  // namespace
