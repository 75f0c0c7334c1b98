/*
 * Checks the post-processing nodes and the UI background blur, chiefly through the blits they
 * record: which pass, into which target, with which values. Camera tests add a setting and call
 * FrameBlits, which clears the record, steps a frame and reads the pictures, because the drawing
 * happens when a picture is read. Other tests hand settings and weights straight to a node and
 * need no camera. Radii are fractions of the picture's height, so the odd picture sizes are chosen
 * for round pixel counts. Many tests end by checking that no temporary texture is still in use.
 */
#include "environment/post_process_nodes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/gui/raw_image.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "environment/post_process_player.h"
#include "environment/ui_blur_scene.h"
#include "tests/environment/environment_test_support.h"

namespace {

using engine::RenderTexture;
using engine::Vector4;
using GameEnvironment::PostProcessBase;
using GameEnvironment::PostProcessSetting;
using env_test::Setting;

using env_test::FrameBlits;
using env_test::Post;

void ExpectVector(const Vector4& a, const Vector4& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-6) << what;
  EXPECT_NEAR(a.y, b.y, 1e-6) << what;
  EXPECT_NEAR(a.z, b.z, 1e-6) << what;
  EXPECT_NEAR(a.w, b.w, 1e-6) << what;
}

// The expected `_norm_dist_param` for a blur of `radius` pixels along an axis of `size` pixels:
// the two offsets are scaled to texture coordinates, the other two components stay. It calls the
// real GetNormDistParam, so the tests check which radius and size a pass was given, not the curve
// itself.
Vector4 Param(float radius, float size) {
  const Vector4 p = PostProcessBase::GetNormDistParam(radius);
  return Vector4(p.x / size, p.y / size, p.z, p.w);
}

// The layers share one chain of shrinking levels: each leaves it at the level where its pixel
// radius has become small enough, and the wider blur is then added into the narrower one on the
// way back up.
TEST(PostProcessBloom, LayersShareTheirLevelsAndBlendUpIntoTheSmallerRadius) {
  env_test::World world;
  auto rig = env_test::MakeRig(engine::Vector3(0, 0, 0), 64, 1080);
  auto s = Post(1);
  s->post_process_setting.use_bloom = true;
  // Out of order on purpose: the node sorts by radius.
  s->post_process_setting.bloom_setting_list = {{0.2f, 0.5f, 1, nullptr}, {0.02f, 0.25f, 2, nullptr}};
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  // One expected blit. Pass and target height together identify a step, since the same pass runs
  // at several levels.
  struct Step {
    int pass;
    int height;  // of the target
  };
  // 1080 / 4 = 270 (pixel radii 5.4 and 54); the large one goes on 4x (68 high, 13.6 px) and 4x again
  // (17 high, 3.4 px); its texture blends into the small one's, which blends onto the picture.
  const Step expected[] = {{3, 270}, {4, 270}, {5, 270}, {2, 68}, {2, 17}, {4, 17}, {5, 17}, {6, 270}, {6, 1080}};
  // Fatal, because the lines below index up to 8.
  ASSERT_EQ(blits.size(), std::size(expected));
  for (size_t i = 0; i < blits.size(); ++i) {
    EXPECT_EQ(blits[i].pass, expected[i].pass) << i;
    EXPECT_EQ(blits[i].target->height(), expected[i].height) << i;
  }
  // Widths shrink with the heights: 64 / 4 = 16, then 4, then 1.
  EXPECT_EQ(blits[0].target->width(), 16);
  EXPECT_EQ(blits[4].target->width(), 1);
  // The small layer is blurred at 5.4 px, the large one at 3.4 px (offsets over width, then height).
  ExpectVector(blits[1].values->GetVector("_norm_dist_param"), Param(5.4f, 16), "small, across");
  ExpectVector(blits[2].values->GetVector("_norm_dist_param"), Param(5.4f, 270), "small, down");
  ExpectVector(blits[6].values->GetVector("_norm_dist_param"), Param(0.2f * 17, 17), "large, down");
  EXPECT_FLOAT_EQ(blits[2].values->GetFloat("_bright"), 2);
  // A threshold of 0.25 gives scale 1.333 and offset -0.333. Applied as v × scale + offset they
  // send 0.25 to 0 and leave 1 at 1, so brightness is stretched over the range above the
  // threshold.
  EXPECT_FLOAT_EQ(blits[2].values->GetFloat("_threshold_scale"), 1 / 0.75f);
  EXPECT_FLOAT_EQ(blits[2].values->GetFloat("_threshold_offset"), -0.25f / 0.75f);
  // Blending 1 x 17 into 16 x 270: d = 16, so (16 / 16, 270 / (16 x 17)).
  ExpectVector(blits[7].values->GetVector("_uv_param"), Vector4(1, 270.0f / (16 * 17), 0, 0), "blend");
  // The large layer is blended into the texture that already holds the small layer's finished
  // blur. Its 17 rows stand for 17 × 16 = 272, but 270 are drawn, hence the factor just under 1
  // above.
  EXPECT_EQ(blits[7].target, blits[2].target);
  EXPECT_EQ(blits[8].target, rig.target);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

// Layers pair up by index, not by radius. The first ones average to radius 0.5 × 0.1 + 0.5 × 0.3 =
// 0.2, even though b's 0.3 equals the radius of a's second layer. That second layer has brightness
// 0 and is dropped.
TEST(PostProcessBloom, MatchesLayersByPositionAndDropsThoseWithoutBrightness) {
  GameEnvironment::PostProcessBloom bloom;
  PostProcessSetting a, b;
  a.use_bloom = b.use_bloom = true;
  a.bloom_setting_list = {{0.1f, 0.5f, 1, nullptr}, {0.3f, 0.5f, 0, nullptr}};
  b.bloom_setting_list = {{0.3f, 0.1f, 1, nullptr}};
  bloom.UpdateSetting({&a, &b}, {0.5f, 0.5f});
  ASSERT_EQ(bloom.bloomSettingList().size(), 1u);
  EXPECT_FLOAT_EQ(bloom.bloomSettingList()[0].radius, 0.2f);
  EXPECT_FLOAT_EQ(bloom.bloomSettingList()[0].bright, 1);
  EXPECT_TRUE(bloom.isEnabled());
  // With its one layer at brightness 0 the list ends up empty, and that alone disables the node
  // although use_bloom is still set.
  a.bloom_setting_list = {{0.1f, 0.5f, 0, nullptr}};
  bloom.UpdateSetting({&a}, {1});
  EXPECT_FALSE(bloom.isEnabled());
}

// 0.005 × 1080 = 5.4 px can be blurred at full size. The picture is blurred across into a
// temporary, down into the source, then copied out and back.
TEST(PostProcessBlur, ASmallRadiusIsBlurredWithoutDownSamplingAndCopiedOutAtRateOne) {
  env_test::World world;
  auto rig = env_test::MakeRig(engine::Vector3(0, 0, 0), 32, 1080);
  auto s = Post(1);
  s->post_process_setting.use_blur = true;
  s->post_process_setting.blur_radius = 0.005f;  // 5.4 px
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  ASSERT_EQ(blits.size(), 4u);
  EXPECT_EQ(blits[0].pass, 4);
  // The radius in pixels comes from the height, but the offsets across are divided by the width,
  // 32.
  ExpectVector(blits[0].values->GetVector("_norm_dist_param"), Param(5.4f, 32), "across");
  EXPECT_EQ(blits[1].pass, 7);
  EXPECT_EQ(blits[1].target, rig.target);  // drawn back into the source
  EXPECT_EQ(blits[2].pass, 0);
  ExpectVector(blits[2].values->GetVector("_uv_param"), Vector4(1, 1, 0, 0), "up-sample at rate 1");
  // The chain must end in the camera's own target, or the picture would be left in a temporary.
  EXPECT_EQ(blits[3].target, rig.target);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

// Shrinking the picture by 4 shrinks the blur with it, so a wide blur costs no more samples than a
// narrow one. The level is 8 × 270, and 8 × 4 and 270 × 4 give back the full size exactly, so the
// up-sampling needs no correction for rounding.
TEST(PostProcessBlur, ALargeRadiusIsReducedByDownSamplingFirst) {
  env_test::World world;
  auto rig = env_test::MakeRig(engine::Vector3(0, 0, 0), 32, 1080);
  auto s = Post(1);
  s->post_process_setting.use_blur = true;
  s->post_process_setting.blur_radius = 0.02f;  // 21.6 px: 4x (5.4 px at 270)
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  ASSERT_GE(blits.size(), 4u);
  EXPECT_EQ(blits[0].pass, 2);
  EXPECT_EQ(blits[0].target->height(), 270);
  ExpectVector(blits[1].values->GetVector("_norm_dist_param"), Param(5.4f, 8), "across the level");
  ExpectVector(blits[3].values->GetVector("_uv_param"), Vector4(32.0f / 32, 1080.0f / 1080, 0, 0), "rate 4");
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

// The radius is still 10 px at the last level, more than the node would otherwise accept, but
// shrinking has to stop before a side reaches 0.
TEST(PostProcessBlur, ARadiusLargerThanThePictureStopsAtTheSmallestLevel) {
  env_test::World world;
  auto rig = env_test::MakeRig(engine::Vector3(0, 0, 0), 16, 16);
  auto s = Post(1);
  s->post_process_setting.use_blur = true;
  s->post_process_setting.blur_radius = 10;  // 160 px on a 16 px picture
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  // 16 -> 4 -> 1: the next 4x would leave no pixel, so the blur runs there.
  ASSERT_GE(blits.size(), 4u);
  // The second blit makes the 1-pixel level, and the third is already the blur across.
  EXPECT_EQ(blits[1].target->height(), 1);
  EXPECT_EQ(blits[2].pass, 4);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

// One row: the settings with their weights, then the blended value and saturation and whether the
// node should run.
struct ColourCase {
  std::vector<std::pair<float, std::pair<float, float>>> settings;  // weight, (value, saturation)
  float value, saturation;
  bool enabled;
};

TEST(PostProcessColor, WeighsTheSumsAgainBySummedWeight) {
  // In the first row 0.5 × 0.8 + 0.5 × 1.2 = 1 with saturation 1, which changes nothing, so the
  // node is off. In the second the sums are 1 and 0.5, and moving from 1 by the weight 0.5 gives 1
  // and 1 + (0.5 - 1) × 0.5 = 0.75. In the third the first setting uses up the whole weight and
  // the second has no effect.
  const ColourCase cases[] = {
      {{{0.5f, {0.8f, 1}}, {0.5f, {1.2f, 1}}}, 1, 1, false},
      {{{0.5f, {2, 1}}}, 1, 0.75f, true},
      {{{1, {1.5f, 0.5f}}, {1, {3, 3}}}, 1.5f, 0.5f, true},
  };
  for (const auto& c : cases) {
    GameEnvironment::PostProcessColor node;
    // Sized up front because `list` keeps pointers into it; growing the vector later could leave
    // them dangling.
    std::vector<PostProcessSetting> settings(c.settings.size());
    std::vector<const PostProcessSetting*> list;
    std::vector<float> weights;
    for (size_t i = 0; i < c.settings.size(); ++i) {
      settings[i].use_color = true;
      settings[i].color_value = c.settings[i].second.first;
      settings[i].color_saturation = c.settings[i].second.second;
      // Settings and weights are matched by index, so both lists must be filled together.
      list.push_back(&settings[i]);
      weights.push_back(c.settings[i].first);
    }
    node.UpdateSetting(list, weights);
    EXPECT_NEAR(node.curColorValue(), c.value, 1e-6);
    EXPECT_NEAR(node.curColorSaturation(), c.saturation, 1e-6);
    EXPECT_EQ(node.isEnabled(), c.enabled);
  }
}

// At weight 0.5 the radius is 0.08 × 0.5³ = 0.01, while the distance and ranges scale plainly: 10
// to 5, 4 to 2, 2 to 1. A small weight therefore blurs very little.
TEST(PostProcessDOF, TheRadiusBlendsAsTheCubeOfTheWeightAndTheDepthTextureFollows) {
  env_test::World world;
  auto rig = env_test::MakeRig(engine::Vector3(0, 0, 0), 16, 256);
  auto s = Post(0.5f);
  s->post_process_setting.use_dof = true;
  s->post_process_setting.dof_setting = {0.08f, 10, 4, 2};
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  auto* dof = rig.mgr->GetEnvPlayer<GameEnvironment::PostProcessPlayer>()->GetNode<GameEnvironment::PostProcessDOF>();
  EXPECT_NEAR(dof->curDofSetting().radius, 0.01f, 1e-6);
  EXPECT_FLOAT_EQ(dof->curDofSetting().dist, 5);
  EXPECT_FLOAT_EQ(dof->curDofSetting().start_range, 2);
  // The effect depends on distance, so the node has to ask the camera for a depth texture.
  EXPECT_EQ(rig.cam->depthTextureMode(), engine::DepthTextureDepth);
  bool composite = false;
  // The composite is found by its pass, so the test does not depend on how many blur steps come
  // before it.
  for (const auto& b : blits) {
    if (b.pass != 10) continue;
    composite = true;
    // The sharp picture goes in beside the blurred one, so that near and far pixels can be mixed
    // from the two.
    EXPECT_EQ(b.values->GetTexture("_BaseTex"), rig.target);
    EXPECT_FLOAT_EQ(b.values->GetFloat("_dof_dist"), 5);
    EXPECT_FLOAT_EQ(b.values->GetFloat("_dof_blend_range"), 1);
  }
  EXPECT_TRUE(composite);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

// At weight 0.3 the expected distortion is 0.015, not the configured value scaled, which would be
// 0.3 × 0.02 = 0.006. At full weight the configured 0.02 is used as it stands, and the pass
// changes too.
TEST(PostProcessUnderWater, BelowFullWeightFadesWithoutTheConfiguredDistortion) {
  const struct {
    float weight;
    float distortion;
    int pass;
  } cases[] = {{0.3f, 0.015f, 1}, {1, 0.02f, 0}};
  for (const auto& c : cases) {
    env_test::World world;
    auto rig = env_test::MakeRig();
    auto s = Post(c.weight);
    s->post_process_setting.use_under_water = true;
    s->post_process_setting.under_water_distortion = 0.02f;
    rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
    const auto blits = FrameBlits(world);
    ASSERT_FALSE(blits.empty());
    EXPECT_EQ(blits[0].shader, "Game/Post process/water");
    EXPECT_EQ(blits[0].pass, c.pass);
    EXPECT_NEAR(blits[0].values->GetFloat("_Distortion"), c.distortion, 1e-7);
  }
}

// The time may go beyond the wave's 2 s, which leaves a pause between waves. A value of 3 is still
// kept, but the next step gives 0 rather than 3.5: the excess is dropped, not carried over.
TEST(PostProcessWave, PassTimeRestartsOnceItPassesTheWaveTimeAndAWait) {
  GameEnvironment::PostProcessWave wave;
  PostProcessSetting s;
  s.use_wave = true;
  s.wave_time = 2;
  wave.UpdateSetting({&s}, {1});
  ASSERT_TRUE(wave.isEnabled());
  std::vector<float> seen;
  for (int i = 0; i < 8; ++i) {
    wave.Update(0.5f);
    seen.push_back(wave.passTime());
  }
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 0, 0.5f}));
  // A wave time of 0 switches the node off, and Update then leaves the time alone.
  s.wave_time = 0;
  wave.UpdateSetting({&s}, {1});
  wave.Update(0.5f);
  EXPECT_FLOAT_EQ(wave.passTime(), 0.5f);  // kept while disabled
}

// Look-up tables are chosen, not mixed: the first setting that has a texture wins.
TEST(PostProcessLUT, BakesTheFirstTexturedSettingWithTheHueRotationAndSRGBWriting) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto lut = std::make_shared<engine::Texture2D>(32, 16);
  auto none = Post(0.9f);
  // Higher priority and a weight of 0.9 put this one first. If it took its share, the other would
  // be cut to 0.1 and the 0.6 checked at the end would fail.
  none->priority = 5;
  none->post_process_setting.use_lut = true;  // no texture: never chosen
  auto s = Post(0.6f);
  s->post_process_setting.use_lut = true;
  s->post_process_setting.lut_setting = {lut, 1.0f / 3, 0.8f, 2};
  rig.mgr->AddEnvironmentSetting(none, 0, -1, 1);
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  const auto blits = FrameBlits(world);
  ASSERT_EQ(blits.size(), 3u);  // bake, grade into a temporary, copy back
  EXPECT_EQ(blits[0].pass, 13);
  // Fetched after the frame: the node keeps holding the baked table, and the grading pass reads
  // from that same texture.
  const auto target = rig.mgr->GetEnvPlayer<GameEnvironment::PostProcessPlayer>()
                          ->GetNode<GameEnvironment::PostProcessLUT>()
                          ->targetRenderTex();
  ASSERT_TRUE(target);
  EXPECT_EQ(blits[0].target, target);
  EXPECT_EQ(target->width(), 32);
  EXPECT_TRUE(target->sRGB());
  EXPECT_FALSE(engine::GL::sRGBWrite());  // restored
  // A third of a turn about (1, 1, 1) takes x to y; the scale is color_v.
  const engine::Matrix4x4 m = blits[0].values->matrices.at("_color_matrix");
  const engine::Vector3 x = m.MultiplyVector(engine::Vector3(1, 0, 0));
  EXPECT_NEAR(x.x, 0, 1e-5);
  EXPECT_NEAR(x.y, 2, 1e-5);
  EXPECT_NEAR(x.z, 0, 1e-5);
  EXPECT_FLOAT_EQ(blits[0].values->GetFloat("_hsv_offset_s"), 0.8f);
  EXPECT_EQ(blits[1].pass, 12);
  // The weight of the chosen setting goes to the shader as the mix between the plain and the
  // graded picture.
  EXPECT_FLOAT_EQ(blits[1].values->GetFloat("_lut_lerp_v"), 0.6f);
  EXPECT_EQ(blits[1].values->GetTexture("_LUTTex"), target);
}

// Follows one capture from enabling to finish, on a picture painted by hand so that the position
// of the edge is known exactly.
TEST(UIBlurScene, CapturesAQuarterSizeBlurredCopyOfTheCamerasPicture) {
  env_test::World world;
  engine::GameObject* cam_go = engine::GameObject::Create("Main Camera");
  cam_go->SetTag("MainCamera");
  auto* cam = cam_go->AddComponent<engine::Camera>();
  auto target = std::make_shared<RenderTexture>(1920, 1080, 0);
  cam->SetTargetTexture(target);
  // Any other clear would wipe the painted pixels when the camera renders.
  cam->SetClearFlags(engine::CameraClearFlags::Nothing);
  // The picture: black on the left, white on the right of x = 960.
  for (int y = 0; y < 1080; ++y)
    for (int x = 960; x < 1920; ++x) target->SetPixel(x, y, engine::Color(1, 1, 1, 1));
  engine::GameObject* ui = engine::GameObject::Create("Background");
  // Kept inactive so that the colour and the camera are set before enabling, which is what
  // requests the capture.
  ui->SetActive(false);
  auto* image = ui->AddComponent<engine::RawImage>();
  auto* blur = ui->AddComponent<UIBlurScene>();
  blur->color = engine::Color(1, 1, 1, 0.5f);
  blur->SetRenderCam(cam);
  ui->SetActive(true);
  // Enabling raises this flag on the camera, and the finished capture lowers it again, as checked
  // after the frame.
  EXPECT_TRUE(cam->forceIntoRenderTexture());
  engine::Graphics::ClearDraws();
  world.Frame();
  ASSERT_TRUE(blur->rt());
  EXPECT_EQ(blur->rt()->width(), 480);
  EXPECT_EQ(blur->rt()->height(), 270);
  EXPECT_EQ(image->texture(), blur->rt());
  EXPECT_EQ(image->color(), engine::Color(1, 1, 1, 0.5f));
  EXPECT_FALSE(cam->forceIntoRenderTexture());
  const auto blits = env_test::Blits();
  // Three blits: shrink by 4, blur across, blur down.
  ASSERT_EQ(blits.size(), 3u);
  EXPECT_EQ(blits[0].pass, 2);
  ExpectVector(blits[1].values->GetVector("_norm_dist_param"), Param(8.1f, 480), "8.1 px across");
  EXPECT_EQ(blits[2].pass, 7);
  // The edge at x = 240 of the capture is spread over several pixels; far from it the picture is flat.
  const float left = blur->rt()->GetPixel(100, 135).r, right = blur->rt()->GetPixel(400, 135).r;
  EXPECT_NEAR(left, 0, 0.01);
  EXPECT_NEAR(right, 1, 0.01);
  // Shrinking alone would move the edge from 960 to 240 and leave it sharp. At least six pixels
  // between black and white show that the blur really ran.
  int graded = 0;
  for (int x = 230; x < 250; ++x) {
    const float v = blur->rt()->GetPixel(x, 135).r;
    graded += v > 0.02f && v < 0.98f;
  }
  EXPECT_GE(graded, 6);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
  // One capture per enabling.
  engine::Graphics::ClearDraws();
  // The object is still enabled, so a capture repeated each frame would show up here as new blits.
  world.Frame();
  EXPECT_TRUE(env_test::Blits().empty());
}

// Same check as above, but the picture now comes from the camera's own rendering, so the capture
// has to happen after the scene is drawn. A capture taken too early would be black everywhere.
TEST(UIBlurScene, TheBackgroundIsABlurOfTheScenesPicture) {
  env_test::World world;
  engine::GameObject* cam_go = engine::GameObject::Create("Main Camera");
  cam_go->SetTag("MainCamera");
  auto* cam = cam_go->AddComponent<engine::Camera>();
  cam->SetTargetTexture(std::make_shared<RenderTexture>(1920, 1080, 0));
  cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(engine::Color(0, 0, 0, 1));
  // The scene: a white wall over the right half of the view (x >= 0 at depth 10), drawn unlit.
  auto mesh = std::make_shared<engine::Mesh>();
  // The wall's left side is at x = 0, on the camera's axis. It therefore falls on the middle
  // column, 960 of 1920, which is column 240 of the capture.
  mesh->SetVertices({{0, -50, 10}, {50, -50, 10}, {0, 50, 10}, {50, 50, 10}});
  mesh->SetTriangles({0, 2, 1, 1, 2, 3});
  auto mat = std::make_shared<engine::Material>(engine::Shader::Create("Test/Unlit"));
  mat->SetColor("_Color", engine::Color(1, 1, 1, 1));
  engine::GameObject* wall = engine::GameObject::Create("wall");
  wall->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  wall->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(mat);
  engine::GameObject* ui = engine::GameObject::Create("Background");
  ui->SetActive(false);
  ui->AddComponent<engine::RawImage>();
  auto* blur = ui->AddComponent<UIBlurScene>();
  blur->SetRenderCam(cam);
  ui->SetActive(true);
  world.Frame();
  ASSERT_TRUE(blur->rt());
  // The quarter-size capture: black left of x = 240, white right of it, the edge spread by the blur.
  EXPECT_NEAR(blur->rt()->GetPixel(100, 135).r, 0, 0.01);
  EXPECT_NEAR(blur->rt()->GetPixel(400, 135).r, 1, 0.01);
  int graded = 0;
  // Below any colour value, so the first pixel passes. The rising check rules out a mirrored or
  // striped result, which the count of grey pixels alone would accept.
  float last = -1;
  for (int x = 230; x < 250; ++x) {
    const float v = blur->rt()->GetPixel(x, 135).r;
    graded += v > 0.02f && v < 0.98f;
    EXPECT_GE(v, last - 0.01f) << "the edge rises left to right at " << x;
    last = v;
  }
  EXPECT_GE(graded, 6);
}

// A camera tagged as the main one exists, but it is not used in place of the one SetRenderCam
// would have given. The flag raised on enabling stays up because no capture takes place to lower
// it.
TEST(UIBlurScene, WithoutARenderCameraNothingIsCaptured) {
  env_test::World world;
  engine::GameObject* cam_go = engine::GameObject::Create("Main Camera");
  cam_go->SetTag("MainCamera");
  auto* cam = cam_go->AddComponent<engine::Camera>();
  engine::GameObject* ui = engine::GameObject::Create("Background");
  auto* blur = ui->AddComponent<UIBlurScene>();
  world.Frame(2);
  EXPECT_FALSE(blur->rt());
  EXPECT_TRUE(cam->forceIntoRenderTexture());
}

}  // namespace

namespace {

// blur_radius is a fraction of the picture's height, as the widgets page says: on a picture 200 high a
// sharp edge (white left of x 100, black right of it) blurred at 0.05 (10 pixels) is still grey 6 pixels
// from the edge and untouched 25 away; at 0.01 (2 pixels) it is untouched 6 away.
TEST(PostProcessBlur, TheRadiusIsAFractionOfThePicturesHeight) {
  // The two radii differ by a factor of 5, so a radius measured in a wrong unit would fail at
  // least one of them.
  for (const auto& [radius, grey_at_6] : {std::pair{0.05f, true}, std::pair{0.01f, false}}) {
    env_test::World world;
    auto rig = env_test::MakeRig(engine::Vector3(0, 0, 0), 200, 200);
    rig.cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
    rig.cam->SetBackgroundColor(engine::Color(0, 0, 0, 1));
    rig.cam->SetOrthographic(true);
    // Half the view's height is 100 units over 200 rows, so one unit is one pixel. The quad's
    // right side at x = 0 then lies between columns 99 and 100.
    rig.cam->SetOrthographicSize(100);
    auto quad = std::make_shared<engine::Mesh>();
    quad->SetVertices({{-200, -200, 0}, {0, -200, 0}, {0, 200, 0}, {-200, 200, 0}});
    quad->SetTriangles({0, 1, 2, 2, 3, 0}, 0);
    engine::GameObject* white = engine::GameObject::Create("White");
    white->transform()->SetPosition(engine::Vector3(0, 0, 10));
    white->AddComponent<engine::MeshFilter>()->SetSharedMesh(quad);
    white->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(std::make_shared<engine::Material>());
    auto s = Post(1);
    s->post_process_setting.use_blur = true;
    s->post_process_setting.blur_radius = radius;
    rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
    world.Frame(2);
    // Reads the middle row, far from the top and bottom borders, as a value from 0 to 255.
    const auto red = [&](int x) { return int(engine::Color32(rig.target->GetPixel(x, 100)).r); };
    EXPECT_EQ(red(100 - 25), 255) << radius;
    EXPECT_EQ(red(100 + 25), 0) << radius;
    // Comparing with the flag checks both directions: at 0.05 the pixel must have changed, at 0.01
    // it must still be pure white. The next line does the same on the black side.
    EXPECT_EQ(red(100 - 6) < 255, grey_at_6) << radius << ": " << red(100 - 6);
    EXPECT_EQ(red(100 + 6) > 0, grey_at_6) << radius << ": " << red(100 + 6);
    // The last white and first black columns may turn grey but must not swap, so the blur has not
    // shifted the edge.
    EXPECT_GT(red(99), 0) << radius;
    EXPECT_LT(red(100), 255) << radius;
    engine::Object::Destroy(white);
  }
}

}  // namespace
