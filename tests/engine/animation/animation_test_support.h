// Helpers shared by the animation tests: clips built in code, a frame loop, a component that records
// the clip events it receives and one with an animated float field.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_bindings.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_types.h"
#include "engine/core/application.h"
#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/engine_registration.h"

namespace engine::testing {

// A clip moving localPosition.x of `path` linearly from 0 to `to` over `length` seconds.
inline std::shared_ptr<AnimationClip> MoveClip(const std::string& name, float length, float to, WrapMode wrap,
                                               const std::string& path = "") {
  auto c = std::make_shared<AnimationClip>();
  c->SetName(name);
  c->SetWrapMode(wrap);
  c->SetCurve(path, "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, length, to));
  return c;
}

struct EventProbe : Behaviour {
  std::vector<AnimationEvent> got;
};

struct FieldProbe : Behaviour {
  float value = 0;
  int applied = 0;
};

inline void RegisterProbes() {
  static bool once = [] {
    AnimationEventHandlers::Register<EventProbe>("OnCustomAnimEvent",
                                                 [](EventProbe& p, const AnimationEvent& e) { p.got.push_back(e); });
    ComponentRegistry::Register<FieldProbe>("FieldProbe");
    AnimatedFields::Register<FieldProbe>("FieldProbe")
        .Float("value", [](FieldProbe& p) { return p.value; }, [](FieldProbe& p, float v) { p.value = v; })
        .OnApplied([](FieldProbe& p) { ++p.applied; });
    return true;
  }();
  (void)once;
}

class LogLines {
 public:
  LogLines() {
    id_ = Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, LogType) { lines_.push_back(text); });
  }
  ~LogLines() { Application::logMessageReceived().Remove(id_); }
  bool Contains(const std::string& part) const {
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string s;
    for (const auto& l : lines_) s += l + "\n";
    return s;
  }

 private:
  int id_ = 0;
  std::vector<std::string> lines_;
};

class AnimationTest : public ::testing::Test {
 protected:
  AnimationTest() {
    Time::SetMaximumDeltaTime(1);  // frames of up to 1 s count in full
    RegisterEngineTypes();
    RegisterProbes();
  }
  FrameLoop loop;
  LogLines logs;  // after the loop: constructing one resets the log events
};

}  // namespace engine::testing
