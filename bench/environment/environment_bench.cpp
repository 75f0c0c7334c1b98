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
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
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
  void Run() {
    mgr->CameraOnPreCull(cam);
    player->OnPostRender(cam);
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

}  // namespace
