// One camera's environment work of a frame with the eight post-processing nodes enabled by 20 settings
// (the pre-cull blend and the post-render chain), against the same blits issued directly with
// materials prepared beforehand: what the blending, the temporaries and the material writes cost on top
// of the drawing itself. The same pair on a camera of 4 x 4 pixels leaves the rasteriser almost nothing to
// do, so that the manager's blending and its players are measured on their own against the blit calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"
#include "environment/game_environment_mgr.h"
#include "environment/post_process_player.h"

namespace {

using engine::RenderTexture;
using namespace GameEnvironment;

constexpr int kSettings = 20;
constexpr int kWidth = 320, kHeight = 180;

struct Scene {
  engine::FrameLoop loop;
  std::vector<std::shared_ptr<engine::Shader>> shaders;
  std::shared_ptr<engine::Texture2D> lut = std::make_shared<engine::Texture2D>(64, 32);
  engine::Camera* cam = nullptr;
  GameEnvironmentMgr* mgr = nullptr;
  PostProcessPlayer* player = nullptr;

  explicit Scene(int width = kWidth, int height = kHeight) {
    const std::pair<const char*, int> names[] = {
        {"Game/Post process", 14}, {"Game/Post process/water", 2}, {"Game/Post process/wave", 1}};
    for (const auto& [name, passes] : names) {
      auto s = engine::Shader::Create(name);
      s->SetPassNames(std::vector<std::string>(size_t(passes), "P"));
      shaders.push_back(s);
    }
    engine::GameObject* go = engine::GameObject::Create("Camera");
    cam = go->AddComponent<engine::Camera>();
    cam->SetTargetTexture(std::make_shared<RenderTexture>(width, height, 0));
    mgr = go->AddComponent<GameEnvironmentMgr>();
    player = mgr->GetEnvPlayer<PostProcessPlayer>();
    for (int i = 0; i < kSettings; ++i) {
      auto s = std::make_shared<EnvironmentSetting>();
      s->weight = 1.0f / kSettings;
      s->priority = i % 3;
      s->use_post_process_setting = true;
      PostProcessSetting& p = s->post_process_setting;
      p.use_bloom = true;
      p.bloom_setting_list = {{0.02f, 0.5f, 1, nullptr}};
      p.use_blur = true;
      p.blur_radius = 0.01f;
      p.use_direction_blur = true;
      p.use_under_water = true;
      p.use_dof = true;
      p.use_color = true;
      p.color_value = 1.2f;
      p.use_lut = true;
      p.lut_setting.tex = lut;
      p.use_wave = true;
      p.wave_time = 2;
      mgr->AddEnvironmentSetting(s, 0, -1, 1);
    }
    cam->Render();  // the camera's texture becomes its active texture
  }
  // The chain is painted when the picture is read: the run reads it.
  void Run() {
    mgr->CameraOnPreCull(cam);
    player->OnPostRender(cam);
    cam->targetTexture()->pixelData();
  }
};

void PreCullAndChain(benchmark::State& state, int width, int height) {
  Scene scene(width, height);
  scene.Run();
  if (scene.player->enableCount() != 8) state.SkipWithError("not every node is enabled");
  for (auto _ : state) {
    scene.Run();
    engine::Graphics::ClearDraws();
  }
}
void BM_EnvironmentPreCullAndChain(benchmark::State& state) { PreCullAndChain(state, kWidth, kHeight); }
void BM_EnvironmentPreCullAndChainTiny(benchmark::State& state) { PreCullAndChain(state, 4, 4); }
BENCHMARK(BM_EnvironmentPreCullAndChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvironmentPreCullAndChainTiny)->Unit(benchmark::kMicrosecond);

// The draws of one run, replayed with materials that already hold each draw's values.
void BlitsDirect(benchmark::State& state, int width, int height) {
  Scene scene(width, height);
  scene.cam->targetTexture()->pixelData();  // the set-up's own frame painted first: one run's draws follow
  engine::Graphics::ClearDraws();
  scene.Run();
  struct Draw {
    std::shared_ptr<engine::Texture> source;
    std::shared_ptr<RenderTexture> target;
    std::shared_ptr<engine::Material> mat;
    int pass;
  };
  std::vector<Draw> draws;
  for (const auto& d : engine::Graphics::draws()) {
    if (d.kind != engine::DrawRecord::Kind::Blit) continue;
    Draw out{nullptr, d.target, nullptr, d.pass};
    if (!d.properties) {
      out.source = scene.cam->targetTexture();  // the chain's one plain copy: the picture into bloom's output
    } else {
      out.source = d.properties->GetTexture("_MainTex");
      out.mat = std::make_shared<engine::Material>(engine::Shader::Find(d.shader));
      for (const auto& [k, v] : d.properties->floats) out.mat->SetFloat(k, v);
      for (const auto& [k, v] : d.properties->vectors) out.mat->SetVector(k, v);
      for (const auto& [k, v] : d.properties->colors) out.mat->SetColor(k, v);
      for (const auto& [k, v] : d.properties->matrices) out.mat->SetMatrix(k, v);
      for (const auto& [k, v] : d.properties->textures) out.mat->SetTexture(k, v);
    }
    draws.push_back(std::move(out));
  }
  engine::Graphics::ClearDraws();
  for (auto _ : state) {
    for (const auto& d : draws) {
      if (d.mat) {
        engine::Graphics::Blit(d.source, d.target, d.mat, d.pass);
      } else {
        engine::Graphics::Blit(d.source, d.target);
      }
    }
    engine::Graphics::ClearDraws();
  }
  state.counters["blits"] = double(draws.size());
}
void BM_EnvironmentBlitsDirect(benchmark::State& state) { BlitsDirect(state, kWidth, kHeight); }
void BM_EnvironmentBlitsDirectTiny(benchmark::State& state) { BlitsDirect(state, 4, 4); }
BENCHMARK(BM_EnvironmentBlitsDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvironmentBlitsDirectTiny)->Unit(benchmark::kMicrosecond);

// Whole frames of the client's loop on a 1920 x 1080 screen, a camera drawing 400 boxes in its view, with
// a post-processing setting of four nodes (bloom, blur, colour, LUT) on, against the same frames without
// a setting: nobody reads the picture, so neither side paints it, and the setting costs its blending,
// the camera's switch into a texture and the chain's recording only.
constexpr int kFrameBoxes = 400;

struct FrameScene {
  engine::FrameLoop loop;
  std::vector<std::shared_ptr<engine::Shader>> shaders;
  std::shared_ptr<engine::Texture2D> lut = std::make_shared<engine::Texture2D>(64, 32);
  std::shared_ptr<engine::Mesh> box = std::make_shared<engine::Mesh>();
  GameEnvironmentMgr* mgr = nullptr;

  explicit FrameScene(bool post_processing) {
    engine::Screen::SetResolution(1920, 1080);
    auto s = engine::Shader::Create("Game/Post process");
    s->SetPassNames(std::vector<std::string>(14, "P"));
    shaders.push_back(s);
    box->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    box->SetTriangles({0, 1, 2, 2, 3, 0}, 0);
    for (int i = 0; i < kFrameBoxes; ++i) {
      engine::GameObject* go = engine::GameObject::Create("Box");
      go->transform()->SetPosition(engine::Vector3(float(i % 20) - 9.5f, float(i / 20) * 0.5f - 5, 20));
      go->AddComponent<engine::MeshFilter>()->SetSharedMesh(box);
      go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(std::make_shared<engine::Material>());
    }
    engine::GameObject* go = engine::GameObject::Create("Camera");
    go->SetTag("MainCamera");
    auto* cam = go->AddComponent<engine::Camera>();
    cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
    mgr = go->AddComponent<GameEnvironmentMgr>();
    if (post_processing) {
      auto setting = std::make_shared<EnvironmentSetting>();
      setting->weight = 1;
      setting->use_post_process_setting = true;
      PostProcessSetting& p = setting->post_process_setting;
      p.use_bloom = true;
      p.bloom_setting_list = {{0.02f, 0.5f, 1, nullptr}};
      p.use_blur = true;
      p.blur_radius = 0.01f;
      p.use_color = true;
      p.color_value = 1.2f;
      p.use_lut = true;
      p.lut_setting.tex = lut;
      mgr->AddEnvironmentSetting(setting, 0, -1, 1);
    }
    for (int i = 0; i < 4; ++i) loop.Step(1.0f / 30);  // the camera settles into its texture
  }
};

void Frames(benchmark::State& state, bool post_processing) {
  FrameScene scene(post_processing);
  const int enabled = scene.mgr->GetEnvPlayer<PostProcessPlayer>()->enableCount();
  if (post_processing ? enabled != 4 : enabled != 0) state.SkipWithError("not the nodes asked for");
  for (auto _ : state) {
    scene.loop.Step(1.0f / 30);
    engine::Graphics::ClearDraws();
  }
}
void BM_FramesWithPostProcessing(benchmark::State& state) { Frames(state, true); }
void BM_FramesWithoutPostProcessing(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_FramesWithPostProcessing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesWithoutPostProcessing)->Unit(benchmark::kMicrosecond);

}  // namespace
