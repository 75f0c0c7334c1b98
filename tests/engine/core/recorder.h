// Test helper: a behaviour that writes every callback it gets to a shared log, and can run an action
// from inside Update.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"

namespace engine::testing {

inline std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}

class Recorder : public Behaviour {
 public:
  std::function<void(Recorder*)> on_update;
  std::function<void(Recorder*)> on_awake;

  void Awake() override {
    Note("Awake");
    if (on_awake) on_awake(this);
  }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    Note("Update");
    if (on_update) on_update(this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause(true)" : "Pause(false)"); }
  void OnApplicationFocus(bool focus) override { Note(focus ? "Focus(true)" : "Focus(false)"); }
  void OnApplicationQuit() override { Note("Quit"); }
  void Note(const std::string& what) { CallLog().push_back(name() + "." + what); }
};

// Only Update overridden: the others must never be called on it.
class UpdateOnly : public Behaviour {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

}  // namespace engine::testing
