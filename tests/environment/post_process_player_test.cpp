#include "environment/post_process_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/screen.h"
#include "engine/render/rasteriser.h"
#include "environment/post_process_nodes.h"
#include "tests/environment/environment_test_support.h"

namespace {

using engine::RenderTexture;
using GameEnvironment::PostProcessBase;
using env_test::Setting;

using env_test::FrameBlits;
using env_test::Post;

TEST(PostProcessPlayer, WithoutAWeightedSettingNothingIsDrawnAndTheDepthTextureIsOff) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto s = Post(0);  // a post-processing setting without weight takes no part
  s->post_process_setting.use_color = true;
  s->post_process_setting.color_value = 2;
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  rig.cam->SetDepthTextureMode(engine::DepthTextureDepth);
  EXPECT_TRUE(FrameBlits(world).empty());
  EXPECT_EQ(rig.cam->depthTextureMode(), engine::DepthTextureNone);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

TEST(PostProcessPlayer, BloomAloneWritesTheCameraTextureWithNoChainTemporary) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto s = Post(1);
  s->post_process_setting.use_bloom = true;
  s->post_process_setting.bloom_setting_list = {{0.02f, 0.5f, 1, nullptr}};
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  ASSERT_FALSE(blits.empty());
  EXPECT_EQ(blits.back().pass, 6);
  EXPECT_EQ(blits.back().target, rig.target);
  // Every other draw goes into a quarter-size level or smaller: none is a full-size chain temporary.
  for (size_t i = 0; i + 1 < blits.size(); ++i) EXPECT_LE(blits[i].target->height(), rig.target->height() / 4);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

TEST(PostProcessPlayer, ColourAloneUsesOneTemporaryThatIsCopiedBack) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto s = Post(1);
  s->post_process_setting.use_color = true;
  s->post_process_setting.color_saturation = 0.5f;
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].pass, 11);
  EXPECT_NE(blits[0].target, rig.target);
  EXPECT_EQ(blits[0].values->GetTexture("_MainTex"), rig.target);
  EXPECT_EQ(blits[1].shader, "");  // the plain copy back
  EXPECT_EQ(blits[1].target, rig.target);
  EXPECT_EQ(blits[1].values, nullptr);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

TEST(PostProcessPlayer, ThreeNodesTakeTwoTemporariesAndTheLastWritesTheCameraTexture) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto s = Post(1);
  auto& p = s->post_process_setting;
  p.use_under_water = true;
  p.use_color = true;
  p.color_value = 0.5f;
  p.use_wave = true;
  p.wave_time = 2;
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  ASSERT_EQ(blits.size(), 3u);
  EXPECT_EQ(blits[0].shader, "Game/Post process/water");
  EXPECT_EQ(blits[1].shader, "Game/Post process");
  EXPECT_EQ(blits[1].pass, 11);
  EXPECT_EQ(blits[2].shader, "Game/Post process/wave");
  EXPECT_EQ(blits[2].target, rig.target);
  std::set<RenderTexture*> temps{blits[0].target.get(), blits[1].target.get()};
  EXPECT_EQ(temps.size(), 2u);
  EXPECT_FALSE(temps.count(rig.target.get()));
  EXPECT_EQ(rig.mgr->GetEnvPlayer<GameEnvironment::PostProcessPlayer>()->enableCount(), 3);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

TEST(PostProcessPlayer, ACameraWithoutATextureIsSwitchedToOneAndTheChainRunsFromTheNextFrame) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  rig.cam->SetTargetTexture(nullptr);
  auto s = Post(1);
  s->post_process_setting.use_color = true;
  s->post_process_setting.color_value = 2;
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  auto first = FrameBlits(world);
  EXPECT_TRUE(rig.cam->forceIntoRenderTexture());
  for (const auto& b : first) EXPECT_NE(b.pass == 11 && b.shader == "Game/Post process", true);
  auto second = FrameBlits(world);
  bool ran = false;
  for (const auto& b : second) ran |= b.shader == "Game/Post process" && b.pass == 11;
  EXPECT_TRUE(ran);
}

// A manager on a camera that draws on the screen costs no pixel work while no setting carries
// post-processing: the camera keeps drawing into no texture of its own, so a frame nobody reads paints
// nothing. A grading setting switches it into one, and still a frame nobody reads paints nothing: the
// chain is painted when the picture is read, as the scene is; a read frame paints its picture, the
// chain's and the copy to the screen. Once the setting is gone the camera is switched back.
TEST(PostProcessPlayer, ACameraRendersIntoATextureOnlyWhileASettingCarriesPostProcessing) {
  env_test::World world;
  engine::Screen::SetResolution(64, 48);
  auto rig = env_test::MakeRig();
  rig.cam->SetTargetTexture(nullptr);
  rig.cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  auto painted = [&](int frames) {
    const uint64_t before = engine::raster::PixelsWritten();
    world.Frame(frames);
    return engine::raster::PixelsWritten() - before;
  };
  EXPECT_EQ(painted(120), 0u);
  EXPECT_FALSE(rig.cam->forceIntoRenderTexture());
  auto fog = Setting(1);  // weighted, but no post-processing
  fog->use_fog_setting = true;
  rig.mgr->AddEnvironmentSetting(fog, 0, -1, 1);
  EXPECT_EQ(painted(10), 0u);
  EXPECT_FALSE(rig.cam->forceIntoRenderTexture());

  auto s = Post(1);
  s->post_process_setting.use_color = true;
  s->post_process_setting.color_value = 0.5f;
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  EXPECT_EQ(painted(3), 0u);
  EXPECT_TRUE(rig.cam->forceIntoRenderTexture());
  // A read screen: the camera's texture cleared, the chain's passes and the copy to the screen, at
  // least three whole pictures of 64 x 48; the same frame read again paints nothing more.
  uint64_t before = engine::raster::PixelsWritten();
  env_test::ReadPictures();
  EXPECT_GE(engine::raster::PixelsWritten() - before, 3u * 64u * 48u);
  before = engine::raster::PixelsWritten();
  env_test::ReadPictures();
  EXPECT_EQ(engine::raster::PixelsWritten() - before, 0u);

  rig.mgr->RemoveEnvironmentSetting(s, true);
  world.Frame();
  EXPECT_FALSE(rig.cam->forceIntoRenderTexture());
  EXPECT_EQ(painted(30), 0u);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

// Φ by the error function, in double precision: an independent reference for the approximation.
double Phi(double a) { return 0.5 * std::erfc(-a / std::sqrt(2.0)); }

TEST(PostProcessBase, TheGaussianTapsOfEachSideWeighHalf) {
  for (float radius : {3.0f, 5.4f, 8.1f, 1.5f}) {
    const engine::Vector4 p = PostProcessBase::GetNormDistParam(radius);
    EXPECT_NEAR(p.z + p.w, 0.5f, 1e-6) << radius;
    const double k = 3.0 / radius;
    const double n = 1 - 2 * Phi(-3.5 * k);
    const double w0 = (Phi(0) - Phi(-0.5 * k)) / n, w1 = (Phi(-0.5 * k) - Phi(-1.5 * k)) / n;
    const double w2 = (Phi(-1.5 * k) - Phi(-2.5 * k)) / n, w3 = (Phi(-2.5 * k) - Phi(-3.5 * k)) / n;
    EXPECT_NEAR(p.x, w1 / (w0 + w1), 1e-5) << radius;
    EXPECT_NEAR(p.y, 2 + w3 / (w2 + w3), 1e-5) << radius;
    EXPECT_NEAR(p.z, w0 + w1, 1e-6) << radius;
    EXPECT_NEAR(p.w, w2 + w3, 1e-6) << radius;
  }
  for (double a : {-2.0, -0.5, 0.0, 0.7, 3.0}) EXPECT_NEAR(PostProcessBase::NormDist(a), Phi(a), 1e-7) << a;
}

}  // namespace
