// GameWater: the camera test in the volume's own space, the threshold around the surface and event 851
// in its entering and leaving forms; GameWaterEdge's reset curve.
#include "world/game_water.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "host/game_event_mgr.h"
#include "tests/world/world_test_support.h"

namespace {

using engine::Vector3;

std::vector<GameEvent> TakeEvents() { return GameEventMgr::GetInstance()->GetAllEvents(); }

// The form of one 851: its first parameter, the component and the count; the entering extras checked.
void ExpectWater(const GameEvent& e, const GameWater* water, bool entering) {
  EXPECT_EQ(e.event_type_, GameEventMgr::ET_Trigger);
  EXPECT_FALSE(e.HasTag());
  ASSERT_EQ(e.params_.size(), entering ? 5u : 2u);
  EXPECT_EQ(std::get<std::string>(e.params_[0]), "Water");
  EXPECT_EQ(std::get<engine::Ref<engine::Object>>(e.params_[1]).Get(), water);
  if (!entering) return;
  EXPECT_EQ(std::get<engine::Color>(e.params_[2]), water->color);
  EXPECT_EQ(std::get<float>(e.params_[3]), water->start_dist);
  EXPECT_EQ(std::get<float>(e.params_[4]), water->end_dist);
}

class GameWaterTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeEvents(); }
  void TearDown() override { TakeEvents(); }
  GameWater* MakeWater(const Vector3& at) {
    engine::GameObject* go = engine::GameObject::Create("Water");
    go->transform()->SetPosition(at);
    return go->AddComponent<GameWater>();
  }
  world_test::World world_;
};

TEST_F(GameWaterTest, StartsWithTheAuthoredValuesAndABoxBelowTheOrigin) {
  GameWater w;
  EXPECT_EQ(w.size_, Vector3(10, 3, 10));
  EXPECT_EQ(w.bounds_.center, Vector3(0, -1.5f, 0));
  EXPECT_EQ(w.bounds_.size(), Vector3(10, 3, 10));
  EXPECT_EQ(w.color, engine::Color(0, 1, 1, 1));
  EXPECT_EQ(w.start_dist, -20.0f);
  EXPECT_EQ(w.end_dist, 50.0f);
  EXPECT_FALSE(w.is_active);
  w.size_ = Vector3(4, 8, 2);
  w.OnValidate();
  EXPECT_EQ(w.bounds_.center, Vector3(0, -4, 0));
  EXPECT_EQ(w.bounds_.size(), Vector3(4, 8, 2));
}

// Squared distance at most 0.0002 is inside: 0.01 out (0.0001) is, 0.02 out (0.0004) is not.
TEST_F(GameWaterTest, TheCameraCountsAsInsideUpToTheThresholdAroundTheSurface) {
  struct Case {
    Vector3 camera;
    bool inside;
  };
  const Case cases[] = {
      {{0, -1, 0}, true},          // within
      {{0, 0, 0}, true},           // on the top face
      {{0, 0.01f, 0}, true},       // above the surface by 0.01
      {{0, 0.02f, 0}, false},      // by 0.02
      {{5.01f, -1, 0}, true},      // beside a side face
      {{5.02f, -1, 0}, false},
      {{0, -3.01f, 0}, true},      // below the bottom
      {{0, -3.02f, 0}, false},
      {{5.01f, 0.012f, 0}, false},  // off an edge on two axes: 0.0001 + 0.000144
  };
  for (const Case& c : cases) {
    GameWater* water = MakeWater({0, 0, 0});
    engine::Camera* cam = world_test::MakeMainCamera(c.camera);
    world_.Frame();
    EXPECT_EQ(TakeEvents().size(), c.inside ? 1u : 0u) << c.camera.x << " " << c.camera.y;
    engine::Object::DestroyImmediate(water->gameObject());
    engine::Object::DestroyImmediate(cam->gameObject());
  }
}

TEST_F(GameWaterTest, EachChangeRaisesOneEventAlternatingTheEnteringAndLeavingForms) {
  GameWater* water = MakeWater({3, 10, 0});
  water->color = engine::Color(0.2f, 0.4f, 0.6f, 1);
  water->start_dist = -5;
  water->end_dist = 30;
  engine::Camera* cam = world_test::MakeMainCamera({3, 20, 0});
  world_.Frame();
  EXPECT_TRUE(TakeEvents().empty()) << "a camera that starts outside raises nothing";
  const float heights[] = {9, 9, 20, 8, 12, 12, 9.5f};
  const bool expected[] = {true, true, false, true, false, false, true};
  bool last = false;
  for (size_t i = 0; i < std::size(heights); ++i) {
    cam->transform()->SetPosition({3, heights[i], 0});
    world_.Frame();
    const auto events = TakeEvents();
    EXPECT_EQ(water->is_active, expected[i]) << i;
    if (expected[i] == last) {
      EXPECT_TRUE(events.empty()) << i;
    } else {
      ASSERT_EQ(events.size(), 1u) << i;
      ExpectWater(events[0], water, expected[i]);
    }
    last = expected[i];
  }
}

TEST_F(GameWaterTest, ACameraThatStartsInsideEntersOnTheFirstFrame) {
  GameWater* water = MakeWater({0, 0, 0});
  world_test::MakeMainCamera({1, -1, 1});
  world_.Frame();
  const auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  ExpectWater(events[0], water, true);
}

TEST_F(GameWaterTest, SeveralVolumesRaiseTheirOwnEvents) {
  GameWater* a = MakeWater({0, 0, 0});
  GameWater* b = MakeWater({100, 0, 0});
  engine::Camera* cam = world_test::MakeMainCamera({0, -1, 0});
  world_.Frame();
  auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  ExpectWater(events[0], a, true);
  cam->transform()->SetPosition({100, -1, 0});
  world_.Frame();
  events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  // Update order is the order the volumes were added: a leaves, b enters.
  ExpectWater(events[0], a, false);
  ExpectWater(events[1], b, true);
}

// The box lives in the component's local space: a turned, scaled object turns and scales it.
TEST_F(GameWaterTest, ATurnedAndScaledVolumeTestsInItsOwnSpace) {
  GameWater* water = MakeWater({0, 0, 0});
  water->size_ = Vector3(2, 2, 20);  // long along its own z
  water->OnValidate();
  water->transform()->SetRotation(engine::Quaternion::Euler(0, 90, 0));  // its z along world x
  water->transform()->SetLocalScale({1, 1, 2});
  engine::Camera* cam = world_test::MakeMainCamera({19, -1, 0});  // local z = 9.5 of 10
  world_.Frame();
  EXPECT_TRUE(water->is_active);
  cam->transform()->SetPosition({0, -1, 3});  // world z 3 is local x -3: outside the 2-wide box
  world_.Frame();
  EXPECT_FALSE(water->is_active);
  EXPECT_EQ(TakeEvents().size(), 2u);
}

TEST_F(GameWaterTest, WithoutAMainCameraNothingIsTested) {
  GameWater* water = MakeWater({0, 0, 0});
  engine::Camera* cam = world_test::MakeMainCamera({0, -1, 0});
  world_.Frame();
  EXPECT_TRUE(water->is_active);
  TakeEvents();
  engine::Object::DestroyImmediate(cam->gameObject());
  world_.Frame(3);
  EXPECT_TRUE(water->is_active) << "the state stays as it was";
  EXPECT_TRUE(TakeEvents().empty());
  // An object tagged "MainCamera" without a camera is no camera either.
  engine::GameObject::Create("Tagged")->SetTag("MainCamera");
  world_.Frame();
  EXPECT_TRUE(TakeEvents().empty());
}

TEST(GameWaterEdge, StartsEmptyAndResetsToTheTwoStartingNodes) {
  GameWaterEdge edge;
  EXPECT_EQ(edge.curve_.count(), 0);
  EXPECT_EQ(edge.step, 5);
  EXPECT_EQ(edge.error, 0.05f);
  EXPECT_EQ(edge.width, 1.0f);
  EXPECT_EQ(edge.uv_tile, 1.0f);
  edge.Reset();
  ASSERT_EQ(edge.curve_.count(), 2);
  EXPECT_EQ(edge.curve_.nodes_[0].pos, Vector3(0, 0, 0));
  EXPECT_EQ(edge.curve_.nodes_[1].pos, Vector3(-20.0f / 3, 0, 0));
  EXPECT_NEAR(edge.curve_.length_, 20.0 / 3, 2e-3);
}

}  // namespace
