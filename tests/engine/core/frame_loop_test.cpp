#include "engine/core/frame_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {
namespace {

std::vector<std::string>* g_log = nullptr;

class Recorder : public Behaviour {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const char* what) {
    if (g_log) g_log->push_back(name() + "." + what);
  }
};

TEST(FrameLoop, RunsOneFrameInTheKnownOrder) {
  FrameLoop loop;
  std::vector<std::string> log;
  g_log = &log;
  Time::SetFixedDeltaTime(0.02f);
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Recorder>();
  loop.Step(0.02f);
  Object::DestroyImmediate(go);
  g_log = nullptr;
  const std::vector<std::string> expected = {"A.Awake",      "A.OnEnable",   "A.Start",     "A.FixedUpdate",
                                             "A.Update",     "A.LateUpdate", "A.OnDisable", "A.OnDestroy"};
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace engine
