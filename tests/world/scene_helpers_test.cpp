// The scene helper components: a platform carrying units, renderers shown some frames after enabling,
// children scrolled and wrapped through a box (set, written twice, animated).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "tests/world/world_test_support.h"
#include "world/game_loop_space.h"
#include "world/game_stand_platform.h"
#include "world/scene_auto_frame_show.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

// Compares each axis on its own within tol, because the rotations tested here go through float
// trigonometry and seldom land on exact values.
void ExpectNear(const Vector3& v, const Vector3& e, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, e.x, tol);
  EXPECT_NEAR(v.y, e.y, tol);
  EXPECT_NEAR(v.z, e.z, tol);
}

// The unit and the platform are separate roots, so the unit moves with the platform only if the
// component writes its position. Parenting alone would not move it.
class GameStandPlatformTest : public ::testing::Test {
 protected:
  GameStandPlatformTest() {
    units_ = GameObject::Create("UnitMgr");
    unit_ = GameObject::Create("Hero", units_->transform());
    unit_->transform()->SetPosition({3, 0.5f, 0});
    unit_->transform()->SetRotation(Quaternion::Euler(0, 30, 0));
    platform_ = GameObject::Create("Platform");
    auto* p = platform_->AddComponent<GameStandPlatform>();
    // Spans -5 to 5 in x and z and -0.5 to 1.5 in y, so the unit at x = 3 starts inside and x = 20
    // is outside.
    p->bound = engine::Bounds(Vector3(0, 0.5f, 0), Vector3(10, 2, 10));
  }
  world_test::World world_;
  GameObject* units_;
  GameObject* unit_;
  GameObject* platform_;
};

TEST_F(GameStandPlatformTest, AUnitOnATurningPlatformOrbitsWithItAndKeepsItsFacing) {
  world_.Frame(2);  // the first pass measures the unit where it stands
  ExpectNear(unit_->transform()->position(), {3, 0.5f, 0});
  platform_->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  world_.Frame();
  // (3, 0.5, 0) turned 90 degrees about y (left-handed: +x goes to -z).
  ExpectNear(unit_->transform()->position(), {0, 0.5f, -3});
  // The platform has turned by 90 degrees but the unit still faces 30, not 120: the carry changes
  // position and leaves rotation alone.
  EXPECT_NEAR(unit_->transform()->eulerAngles().y, 30, 1e-3);
  // The 90 degree turn stays in force, so the unit's place is (0, 0.5, -3) from the turn plus the
  // new platform position (0, 2, 5), giving (0, 2.5, 2).
  platform_->transform()->SetPosition({0, 2, 5});
  world_.Frame();
  ExpectNear(unit_->transform()->position(), {0, 2.5f, 2});
}

TEST_F(GameStandPlatformTest, AUnitThatWalksOffIsNoLongerCarried) {
  world_.Frame(2);
  unit_->transform()->SetPosition({20, 0.5f, 0});  // its changed flag: measured anew, outside
  world_.Frame();
  platform_->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  // A unit still carried from its first measured place would be swung to (0, 0.5, -3) here.
  world_.Frame(2);
  ExpectNear(unit_->transform()->position(), {20, 0.5f, 0});
  // Walking back on: measured where it stands and carried again.
  unit_->transform()->SetPosition({0, 0.5f, 2});
  // This frame has to run before the platform turns back. It measures the unit under the 90 degree
  // turn, where local +x points along world -z, so world (0, 0.5, 2) becomes local (-2, 0.5, 0).
  world_.Frame();
  platform_->transform()->SetRotation(Quaternion::Euler(0, 0, 0));
  world_.Frame();
  ExpectNear(unit_->transform()->position(), {-2, 0.5f, 0});  // local (2, 0.5, 0) turned back
}

// The unit stands inside the box, so position is not what leaves it out; its parent is named
// Units, and no UnitMgr object exists. If it were carried, the turn would take it to (0, 0, -1).
TEST(GameStandPlatform, WithoutAUnitMgrItDoesNothing) {
  world_test::World world;
  GameObject* unit = GameObject::Create("Hero", GameObject::Create("Units")->transform());
  unit->transform()->SetPosition({1, 0, 0});
  auto* p = GameObject::Create("Platform")->AddComponent<GameStandPlatform>();
  p->bound = engine::Bounds(Vector3(0, 0, 0), Vector3(10, 10, 10));
  world.Frame(2);
  p->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  world.Frame(2);
  ExpectNear(unit->transform()->position(), {1, 0, 0});
  EXPECT_EQ(p->runningCoroutineCount(), 0u);
}

class SceneAutoFrameShowTest : public ::testing::Test {
 protected:
  // Everything to be shown starts disabled, and the mark and step are set before any frame runs.
  // Each call repoints the fixture's pointers at the newest object, so checks on an earlier one
  // must come before the next call.
  SceneAutoFrameShow* Make(int show_frame, int step) {
    GameObject* go = GameObject::Create("Props");
    renderer_ = go->AddComponent<engine::MeshRenderer>();
    renderer_->SetEnabled(false);
    terrain_ = go->AddComponent<engine::Terrain>();
    terrain_->SetEnabled(false);
    child_renderer_ = GameObject::Create("Child", go->transform())->AddComponent<engine::MeshRenderer>();
    child_renderer_->SetEnabled(false);
    auto* show = go->AddComponent<SceneAutoFrameShow>();
    show->show_frame_ = show_frame;
    show->one_frame_show_count_ = step;
    return show;
  }
  world_test::World world_;
  engine::Renderer* renderer_ = nullptr;
  engine::Terrain* terrain_ = nullptr;
  engine::Renderer* child_renderer_ = nullptr;
};

TEST_F(SceneAutoFrameShowTest, ShowsOnTheFrameTheCounterReachesItsMark) {
  struct Case {
    int show_frame, step, frames, counter;
  };
  // The counter grows by step each frame and shows once it is at or past the mark. For mark 10 and
  // step 3 it runs 3, 6, 9, 12, so the fourth frame shows and the counter stays at 12. A mark of 0
  // still takes one frame.
  const Case cases[] = {{0, 1, 1, 1}, {10, 3, 4, 12}, {3, 1, 3, 3}, {5, 5, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show_frame * 100 + c.step);
    SceneAutoFrameShow* show = Make(c.show_frame, c.step);
    // Stops one frame short of the expected one, so showing too early fails as well as showing too
    // late.
    world_.Frame(c.frames - 1);
    EXPECT_FALSE(renderer_->enabled());
    EXPECT_TRUE(show->enabled());
    world_.Frame();
    EXPECT_TRUE(renderer_->enabled());
    EXPECT_TRUE(terrain_->enabled());
    EXPECT_FALSE(child_renderer_->enabled()) << "children are not its own";
    EXPECT_TRUE(show->is_show_);
    EXPECT_FALSE(show->enabled());
    EXPECT_EQ(show->_cur_frame_count_, c.counter);
    engine::Object::DestroyImmediate(show->gameObject());
  }
}

TEST_F(SceneAutoFrameShowTest, ReenabledAfterShowingItDisablesAgainWithoutCounting) {
  SceneAutoFrameShow* show = Make(2, 1);
  world_.Frame(2);
  ASSERT_TRUE(show->is_show_);
  // Hidden by hand so that a second showing would be noticed at the end.
  renderer_->SetEnabled(false);
  show->SetEnabled(true);
  // Enabling alone resets the counter, which had reached 2; no frame has run since. is_show_ is
  // not reset, and that makes the next frame disable the component without counting.
  EXPECT_EQ(show->_cur_frame_count_, 0);
  world_.Frame();
  EXPECT_FALSE(show->enabled());
  EXPECT_EQ(show->_cur_frame_count_, 0);
  EXPECT_FALSE(renderer_->enabled()) << "shown already: nothing is shown again";
}

// No frame runs in this test and the mark is 100, so the switches can only come from the trigger
// calls themselves.
TEST_F(SceneAutoFrameShowTest, TriggerHideAndShowSwitchTheRenderersAndTerrainsAtOnce) {
  SceneAutoFrameShow* show = Make(100, 1);
  show->TriggerShow();
  EXPECT_TRUE(renderer_->enabled());
  EXPECT_TRUE(terrain_->enabled());
  show->TriggerHide();
  EXPECT_FALSE(show->is_show_);
  EXPECT_FALSE(renderer_->enabled());
  EXPECT_FALSE(terrain_->enabled());
}

// The counter saturates: a large step reaches a large mark instead of wrapping below it.
TEST_F(SceneAutoFrameShowTest, TheCounterStopsAtItsLargestValue) {
  // The first frame brings the counter to 2^30, still below the mark of 2^31 - 1. The second would
  // make it 2^31, one more than an int32_t holds.
  SceneAutoFrameShow* show = Make(std::numeric_limits<int32_t>::max(), 1 << 30);
  world_.Frame();
  EXPECT_FALSE(renderer_->enabled());
  world_.Frame();  // 2^31 does not fit: the largest value, the mark
  EXPECT_TRUE(renderer_->enabled());
  EXPECT_EQ(show->_cur_frame_count_, std::numeric_limits<int32_t>::max());
}

// Positions are easiest to follow as distances from the box's minimum corner (-5, 0): A starts at
// (1, 1) and B at (9.5, 3.5). Both have z values off the box's flat z plane, which shows that z is
// not wrapped.
class GameLoopSpaceTest : public ::testing::Test {
 protected:
  GameLoopSpaceTest() {
    root_ = GameObject::Create("Scenery");
    a_ = GameObject::Create("A", root_->transform());
    b_ = GameObject::Create("B", root_->transform());
    space_ = root_->AddComponent<GameLoopSpace>();
    // Box x from -5 to 5 (size 10), y from 0 to 4, z of size 0.
    space_->bounds_ = engine::Bounds(Vector3(0, 2, 0), Vector3(10, 4, 0));
    a_->transform()->SetLocalPosition({-4, 1, 7});  // min x + 1
    b_->transform()->SetLocalPosition({4.5f, 3.5f, -1});
  }
  world_test::World world_;
  GameObject *root_, *a_, *b_;
  GameLoopSpace* space_;
};

TEST_F(GameLoopSpaceTest, ChildrenMoveByTheOffsetChangeAndWrapInsideTheBox) {
  // The last offset starts at zero, so the whole 25 is applied: A goes from 1 to 26, which wraps
  // to 6 of 10, or x = 1.
  ASSERT_TRUE(space_->SetOffset({25, 0, 0}));
  ExpectNear(a_->transform()->localPosition(), {1, 1, 7});  // min + 6
  ExpectNear(b_->transform()->localPosition(), {-0.5f, 3.5f, -1});  // 9.5 + 25 = 34.5 -> 4.5 of 10
  // Offsets are absolute, and the children move by the difference from the last one applied.
  // Negative results wrap upwards: B's x goes from 4.5 to -8.5, then to 1.5 of 10, or -3.5.
  ASSERT_TRUE(space_->SetOffset({12, -3, 2}));  // change (-13, -3, 2)
  ExpectNear(a_->transform()->localPosition(), {-2, 2, 9});  // x: 6 - 13 -> 3; y: 1 - 3 -> 2 of 4
  ExpectNear(b_->transform()->localPosition(), {-3.5f, 0.5f, 1});  // z: a size-0 axis only moves
  EXPECT_EQ(space_->last_offset(), Vector3(12, -3, 2));
}

TEST_F(GameLoopSpaceTest, WritingTheSameOffsetAgainMovesNothing) {
  space_->SetOffset({3, 1, 0});
  const Vector3 a = a_->transform()->localPosition();
  space_->SetOffset({3, 1, 0});
  EXPECT_EQ(a_->transform()->localPosition(), a);
  // A NaN in one axis refuses the whole write and the stored offset stays. Were it applied, the
  // children's positions would become NaN and no later offset could bring them back.
  EXPECT_FALSE(space_->SetOffset({std::numeric_limits<float>::quiet_NaN(), 0, 0}));
  EXPECT_EQ(space_->offset(), Vector3(3, 1, 0));
  EXPECT_EQ(a_->transform()->localPosition(), a);
}

// The animated axes write the offset; the applied hook moves the children once per evaluation.
TEST_F(GameLoopSpaceTest, AnAnimatedOffsetMovesTheChildrenAfterEachEvaluation) {
  auto* animator = root_->AddComponent<engine::Animator>();
  auto graph = engine::PlayableGraph::Create("Loop");
  auto out = engine::AnimationPlayableOutput::Create(graph, "anim", animator);
  auto clip = std::make_shared<engine::AnimationClip>();
  // The empty path addresses the animator's own object, where the component sits. The curve rises
  // from 0 to 10 over one second, so the offset is ten times the graph's time.
  clip->SetCurve("", "GameLoopSpace", "m_offset.x", engine::AnimationCurve::Linear(0, 0, 1, 10));
  out.SetSourcePlayable(engine::AnimationClipPlayable::Create(graph, clip));
  graph.Evaluate(0.5f);
  EXPECT_FLOAT_EQ(space_->offset().x, 5);
  ExpectNear(a_->transform()->localPosition(), {1, 1, 7});
  // Evaluate takes a time step, so the graph is now at 0.75 and the offset at 7.5. Only the change
  // of 2.5 is applied, taking A from 1 to 3.5; applying the full 7.5 again would wrap it to -1.5.
  graph.Evaluate(0.25f);
  ExpectNear(a_->transform()->localPosition(), {3.5f, 1, 7});
  graph.Destroy();
}

}  // namespace
