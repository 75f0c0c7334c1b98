// Shared by the environment tests: a frame loop over the shipped registration, the game's post-process
// shaders as the sample game declares them, a camera rendering into a texture with a manager on it, and
// settings made the way the scripts make them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "environment/game_environment_mgr.h"

namespace env_test {

inline std::shared_ptr<engine::Shader> MakeShader(const char* name, int passes) {
  auto s = engine::Shader::Create(name);
  std::vector<std::string> names;
  for (int i = 0; i < passes; ++i) names.push_back("P" + std::to_string(i));
  s->SetPassNames(names);
  return s;
}

// A frame loop with the shipped registration and the three post-process shaders; frames of 1/10 s.
class World {
 public:
  static constexpr float kStep = 0.1f;
  World() {
    registration::RegisterAllTypes();
    // Found by name only while alive: the world keeps them.
    shaders_ = {MakeShader("Game/Post process", 14), MakeShader("Game/Post process/water", 2),
                MakeShader("Game/Post process/wave", 1)};
    engine::Graphics::ClearDraws();
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) loop_.Step(kStep);
  }
  engine::FrameLoop& loop() { return loop_; }

 private:
  engine::FrameLoop loop_;
  std::vector<std::shared_ptr<engine::Shader>> shaders_;
};

// A camera at `at` rendering into a w × h texture, with a manager.
struct CameraRig {
  engine::GameObject* go = nullptr;
  engine::Camera* cam = nullptr;
  GameEnvironment::GameEnvironmentMgr* mgr = nullptr;
  std::shared_ptr<engine::RenderTexture> target;
};

inline CameraRig MakeRig(const engine::Vector3& at = engine::Vector3(0, 0, 0), int w = 64, int h = 64,
                         const char* name = "EnvCamera") {
  CameraRig r;
  r.go = engine::GameObject::Create(name);
  r.go->transform()->SetPosition(at);
  r.cam = r.go->AddComponent<engine::Camera>();
  r.target = std::make_shared<engine::RenderTexture>(w, h, 0);
  r.cam->SetTargetTexture(r.target);
  r.mgr = r.go->AddComponent<GameEnvironment::GameEnvironmentMgr>();
  return r;
}

inline GameEnvironment::EnvironmentSettingPtr Setting(float weight, int priority = 0, const std::string& tag = "") {
  auto s = std::make_shared<GameEnvironment::EnvironmentSetting>();
  s->weight = weight;
  s->priority = priority;
  s->tag = tag;
  return s;
}

// The draws recorded since the last ClearDraws into any target, with the shader and pass.
struct Blit {
  std::string shader;
  int pass;
  std::shared_ptr<engine::RenderTexture> target;
  std::shared_ptr<const engine::MaterialValues> values;
};
inline std::vector<Blit> Blits() {
  std::vector<Blit> out;
  for (const auto& d : engine::Graphics::draws()) {
    if (d.kind != engine::DrawRecord::Kind::Blit) continue;
    out.push_back({d.shader, d.pass, d.target, d.properties});
  }
  return out;
}

// Reads every camera's picture (its target texture, and the screen): what makes the frame's drawing,
// the post-processing chain among it, happen.
inline void ReadPictures() {
  for (engine::Camera* c : engine::Camera::allCameras())
    if (const auto& t = c->targetTexture()) t->pixelData();
  if (auto screen = engine::Graphics::screenBuffer()) screen->pixelData();
}

// The blits of one frame whose pictures are then read.
inline std::vector<Blit> FrameBlits(World& world) {
  engine::Graphics::ClearDraws();
  world.Frame();
  ReadPictures();
  return Blits();
}

// A setting of that weight that carries post-processing (its parts still to be switched on).
inline GameEnvironment::EnvironmentSettingPtr Post(float weight) {
  auto s = Setting(weight);
  s->use_post_process_setting = true;
  return s;
}

}  // namespace env_test

#include "engine/core/application.h"
#include "engine/lua/lua_binding.h"
#include "tests/world/world_test_support.h"

namespace env_test {

// The error lines logged while it lives.
class ErrorLog {
 public:
  ErrorLog() {
    token_ = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) lines.push_back(text);
        });
  }
  ~ErrorLog() { engine::Application::logMessageReceived().Remove(token_); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& l : lines) n += l == text;
    return n;
  }
  std::vector<std::string> lines;

 private:
  int token_ = 0;
};

// The client's own Lua state, with a way to hand it objects as globals.
class ClientLua : public world_test::ClientLua {
 public:
  template <class T>
  void SetGlobal(const char* name, const T& value) {
    engine::lua::PushValue(state(), value);
    lua_setglobal(state(), name);
  }
};

}  // namespace env_test
