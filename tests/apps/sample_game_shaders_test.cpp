// The sample game's shader bundles as bundletool built them: each shader is found by the name its Part
// uses, and the rasteriser's behaviours for those names paint with the game's own shaders.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/core/frame_loop.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuilt = fs::path(FRAMEWORK_BINARY_DIR) / "examples/sample_game_work/built";

TEST(SampleGameShaders, TheRasteriserPaintsWithTheGamesCopyAndPostProcessShaders) {
  registration::RegisterAllTypes();
  engine::FrameLoop loop;
  engine::AssetBundle::UnloadAllAssetBundles(true);
  auto post = engine::AssetBundle::LoadFromFile((kBuilt / "shader.postprocess.abd").string());
  auto utility = engine::AssetBundle::LoadFromFile((kBuilt / "shader.utility.abd").string());
  ASSERT_TRUE(post && utility);
  post->LoadAllAssets();
  utility->LoadAllAssets();
  const struct {
    const char* name;
    int passes, pass;
  } cases[] = {{"Game/Post process", 14, 0}, {"Game/Post process", 14, 2}, {"Game/Utility/copy", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " pass " + std::to_string(c.pass));
    auto shader = engine::Shader::Find(c.name);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->passCount(), c.passes);
    auto mat = std::make_shared<engine::Material>(shader);
    mat->SetVector("_uv_param", engine::Vector4(1, 1, 1.0f / 16, 1.0f / 16));
    auto src = engine::RenderTexture::GetTemporary(16, 16);
    src->ClearPixels(engine::Color(0.2f, 0.8f, 0.4f, 1));
    auto dst = engine::RenderTexture::GetTemporary(c.pass == 2 ? 4 : 16, c.pass == 2 ? 4 : 16);
    dst->ClearPixels(engine::Color(0, 0, 0, 1));
    engine::Graphics::Blit(src, dst, mat, c.pass);
    ASSERT_TRUE(engine::Graphics::draws().back().rasterised);
    // A flat picture copied, or down-sampled, stays the same flat colour.
    const engine::Color p = dst->GetPixel(1, 1);
    EXPECT_NEAR(p.r, 0.2f, 1.5f / 255);
    EXPECT_NEAR(p.g, 0.8f, 1.5f / 255);
    EXPECT_NEAR(p.b, 0.4f, 1.5f / 255);
    engine::RenderTexture::ReleaseTemporary(src);
    engine::RenderTexture::ReleaseTemporary(dst);
  }
  post->Unload(true);
  utility->Unload(true);
}

}  // namespace
