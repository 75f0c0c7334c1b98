#include "host/singleton.h"

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"
#include "engine/core/scene_manager.h"
#include "host/int_value.h"
#include "tests/host/host_test_support.h"

namespace {

struct Counters {
  int awake = 0;
  int destroy = 0;
};

class Kept : public Singleton<Kept> {
 public:
  static inline Counters counters;
  void DoAwake() override { ++counters.awake; }
  void DoDestroy() override { ++counters.destroy; }
};

class Refusing : public Singleton<Refusing> {
 public:
  bool PreAwake() override { return false; }
};

class PerScene : public SingletonCanDestroy<PerScene> {
 public:
  static inline Counters counters;
  void DoAwake() override { ++counters.awake; }
  void DoDestroy() override { ++counters.destroy; }
};

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Kept::counters = {};
    PerScene::counters = {};
    scenes_ = std::make_shared<engine::MemorySceneSource>();
    scenes_->Add("Other", [](engine::Scene, int) {});
    engine::SceneManager::AddSceneSource(scenes_);
  }
  engine::FrameLoop loop_;
  std::shared_ptr<engine::MemorySceneSource> scenes_;
};

}  // namespace

TEST_F(SingletonTest, FirstToWakeIsInstanceSecondIsDisabledDuplicate) {
  LogCapture log;
  std::vector<engine::Object*> contexts;  // of each error line, as a log handler sees it
  const int hook = engine::Application::logMessageReceived().Add(
      [&](const std::string&, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) contexts.push_back(engine::Debug::context());
      });
  auto* first = engine::GameObject::Create("A")->AddComponent<Kept>();
  auto* second = engine::GameObject::Create("B")->AddComponent<Kept>();
  EXPECT_EQ(Kept::Instance(), first);
  EXPECT_TRUE(first->enabled());
  EXPECT_FALSE(second->enabled());
  EXPECT_EQ(Kept::counters.awake, 1);
  ASSERT_EQ(log.Count("\t单件已存在！"), 1u);
  const std::string& line = log.lines.back().text;
  EXPECT_NE(line.find("Kept / "), std::string::npos) << line;
  EXPECT_NE(line.find(" / B"), std::string::npos) << line;
  EXPECT_EQ(log.lines.back().type, engine::LogType::Error);
  engine::Application::logMessageReceived().Remove(hook);
  EXPECT_EQ(contexts, std::vector<engine::Object*>{second->gameObject()});
  EXPECT_EQ(engine::Debug::context(), nullptr);  // only while the line is delivered

  engine::Object::DestroyImmediate(second->gameObject());
  EXPECT_EQ(Kept::Instance(), first);
  EXPECT_EQ(Kept::counters.destroy, 1);
  engine::Object::DestroyImmediate(first->gameObject());
  EXPECT_EQ(Kept::Instance(), nullptr);
  EXPECT_EQ(Kept::counters.destroy, 2);

  auto* third = engine::GameObject::Create("C")->AddComponent<Kept>();
  EXPECT_EQ(Kept::Instance(), third);
}

TEST_F(SingletonTest, SingletonSurvivesASceneLoadTheOtherEndsWithItsScene) {
  auto* kept = engine::GameObject::Create("Boot")->AddComponent<Kept>();
  auto* per_scene = engine::GameObject::Create("Level")->AddComponent<PerScene>();
  EXPECT_EQ(PerScene::Instance(), per_scene);
  engine::SceneManager::LoadScene("Other");
  loop_.Step(0.02f);
  EXPECT_EQ(Kept::Instance(), kept);
  EXPECT_NE(engine::GameObject::Find("Boot"), nullptr);
  EXPECT_EQ(PerScene::Instance(), nullptr);
  EXPECT_EQ(PerScene::counters.destroy, 1);
}

TEST_F(SingletonTest, RefusedPreAwakeNeverRegisters) {
  engine::GameObject::Create("R")->AddComponent<Refusing>();
  EXPECT_EQ(Refusing::Instance(), nullptr);
}

TEST_F(SingletonTest, CheckExistLogsOncePerCallWithoutInstance) {
  LogCapture log;
  EXPECT_FALSE(Refusing::CheckExist());
  EXPECT_FALSE(Refusing::CheckExist());
  EXPECT_EQ(log.Count("\t找不到！"), 2u);
  engine::GameObject::Create("K")->AddComponent<Kept>();
  EXPECT_TRUE(Kept::CheckExist());
}

TEST(IntValue, ReadsZeroWhenNew) {
  engine::FrameLoop loop;
  EXPECT_EQ(engine::GameObject::Create("v")->AddComponent<IntValue>()->value, 0);
}
