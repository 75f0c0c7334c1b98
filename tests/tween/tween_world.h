// Test helper: a fresh engine frame loop with one target object, and the tween engine cleared around it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "tween/tween_manager.h"
#include "tween/tween_setting_extensions.h"

namespace Tweening::testing {

// Records the callbacks of a tween as words: start play pause rewind update step complete kill.
struct CallbackLog {
  std::vector<std::string> words;

  void Attach(Tween* t) {
    t->onStart = [this] { words.push_back("start"); };
    t->onPlay = [this] { words.push_back("play"); };
    t->onPause = [this] { words.push_back("pause"); };
    t->onRewind = [this] { words.push_back("rewind"); };
    t->onUpdate = [this] { words.push_back("update"); };
    t->onStepComplete = [this] { words.push_back("step"); };
    t->onComplete = [this] { words.push_back("complete"); };
    t->onKill = [this] { words.push_back("kill"); };
  }
  // Words since the last call, space separated.
  std::string Take() {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    words.clear();
    return out;
  }
};

// Every log line while it lives, one a line.
struct Logs {
  int id;
  std::string text;
  Logs() {
    id = engine::Application::logMessageReceived().Add(
        [this](const std::string& t, const std::string&, engine::LogType) { text += t + "\n"; });
  }
  ~Logs() { engine::Application::logMessageReceived().Remove(id); }
};

inline void ExpectNear(engine::Vector3 a, engine::Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct TweenWorld {
  engine::FrameLoop loop;
  engine::GameObject* go = nullptr;
  CallbackLog log;  // outlives the tweens: the destructor clears them first

  TweenWorld() {
    TweenManager::ClearAll();
    go = engine::GameObject::Create("Target");
  }
  ~TweenWorld() { TweenManager::ClearAll(); }

  // A float tween on *v, targeting `go`.
  TweenPtr<FloatTweener> Float(float* v, float end, float duration) {
    auto t = TweenManager::To([v] { return *v; }, [v](float x) { *v = x; }, end, duration);
    t->target_ = go;
    return t;
  }
  static void Pass(float dt) { TweenManager::UpdateTweens(UpdateType::Normal, dt); }
};

}  // namespace Tweening::testing
