// Shared by the world tests: the client's own Lua state (every folder's binders, as the client installs
// them), a frame loop with the shipped registration, and the main camera the world components look for.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "host/lua_runtime.h"
#include "lua_api/lua_binders.h"
#include "tests/engine/lua/lua_eval.h"

namespace world_test {

// The state the client's scripts run in: LuaBinders::Install, then LuaRuntime's registration pass.
class ClientLua {
 public:
  ClientLua() {
    LuaBinders::Install();
    runtime_ = std::make_unique<LuaRuntime>();
    engine::Routine init = runtime_->Init(nullptr, nullptr, LSF_BASIC);
    while (init.MoveNext()) {
    }
  }
  ~ClientLua() { LuaRuntime::ClearBinders(); }
  lua_State* state() const { return runtime_->state(); }
  std::string Eval(const std::string& code) const { return lua_test::Eval(state(), code); }

 private:
  std::unique_ptr<LuaRuntime> runtime_;
};

// A frame loop over the shipped registration; frames of 1/30 s.
class World {
 public:
  World() { registration::RegisterAllTypes(); }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) loop_.Step(1.0f / 30);
  }
  engine::FrameLoop& loop() { return loop_; }

 private:
  engine::FrameLoop loop_;
};

// An object tagged "MainCamera" with a camera at `at`.
inline engine::Camera* MakeMainCamera(const engine::Vector3& at) {
  engine::GameObject* go = engine::GameObject::Create("MainCamera");
  go->SetTag("MainCamera");
  go->transform()->SetPosition(at);
  return go->AddComponent<engine::Camera>();
}

}  // namespace world_test
