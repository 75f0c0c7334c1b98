/*
 * Checks which events the timeline's nodes post, with what values, and how the camera nodes work
 * out their poses. An event test builds a timeline, runs it over one window with GenEvent or over
 * frames with a player, then empties the queue with Take and compares names, shapes or values. The
 * queue is a singleton shared by the whole process, so the fixture empties it before each test.
 * The pose tests call the node's own methods directly.
 */
#include "timeline/timeline_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/render/camera.h"
#include "tests/timeline/timeline_test_support.h"
#include "timeline/timeline_player.h"

namespace timeline_test {
namespace {

using engine::Quaternion;
using engine::Vector3;

class TimelineNodes : public ::testing::Test {
 protected:
  void SetUp() override { GameEventMgr::GetInstance()->GetAllEvents(); }
  engine::FrameLoop loop;
};

// Callers name T, since a lambda cannot deduce it through std::function. `set` runs after the
// times are written, so it may change them too; an empty one is skipped because calling it would
// throw.
template <class T>
std::shared_ptr<TL::BaseNode> Make(float begin, float end, std::function<void(T&)> set = {}) {
  auto n = std::make_shared<T>();
  n->begin_time_ = begin;
  n->end_time_ = end;
  if (set) set(*n);
  return n;
}

TEST_F(TimelineNodes, EachKindPostsItsEventsWithTheirNamesKindsAndOrder) {
  struct Case {
    std::shared_ptr<TL::BaseNode> node;
    std::vector<std::string> shapes;  // over a window holding the whole node
  };
  const Case cases[] = {
      {Make<TL::PlotDialogNode>(1, 2), {"PlotDialogBegin:i", "PlotDialogEnd:"}},
      {Make<TL::PlotEffectNode>(1, 2), {"PlotEffect:nfvqvfbnfbis"}},
      {Make<TL::PlotSceneAnimNode>(1, 2), {"PlotSceneAnim:nnf"}},
      {Make<TL::PlotSoundNode>(1, 2), {"PlotSoundBegin:i"}},
      {Make<TL::PlotSubtitleNode>(1, 2), {"PlotSubtitleBegin:ini", "PlotSubtitleEnd:ini"}},
      {Make<TL::UnitCastSpellNode>(1, 2), {"UnitCastSpell:iniv"}},
      {Make<TL::UnitCreateNode>(1, 2), {"UnitCreate:iivqb", "UnitDestroy:i"}},
      {Make<TL::UnitFrameMoveNode>(1, 2), {"UnitFrameMove:inffbbbvv"}},
      {Make<TL::UnitMoveNode>(1, 2), {"UnitMove:ivqfb"}},
      {Make<TL::UnitPlayAnimNode>(1, 2), {"UnitPlayAnim:inf"}},
      {Make<TL::UnitPlayEffectNode>(1, 2), {"UnitPlayEffect:infvqvfbnfbis"}},
      {Make<TL::UnitPlayFaceAnimNode>(1, 2), {"UnitPlayFaceAnim:isff"}},
      {Make<TL::UnitPopupTalkNode>(1, 2), {"UnitPopupTalkBegin:iii", "UnitPopupTalkEnd:i"}},
      {Make<TL::UnitRideNode>(1, 2), {"UnitRide:iiib", "UnitRide:i"}},
      {Make<TL::UnitTurnNode>(1, 2), {"UnitTurn:iqf"}},
      {Make<TL::CameraLockUnitNode>(1, 2), {"CameraLockUnit:ifvqf"}},
      {Make<TL::CameraPathNode>(1, 2), {"UpdateCamera:vqf"}},
  };
  for (const Case& c : cases) {
    auto tl = OneTrack<TL::UnitGroup>({c.node});
    // The window reaches past both ends of a node from 1 to 2, so begin, update and end each run
    // once. A node that posts on every update, such as CameraLockUnitNode, therefore shows a
    // single event here.
    tl->GenEvent(0, 3);
    std::vector<std::string> got;
    for (const auto& e : Take()) got.push_back(Shape(e));
    EXPECT_EQ(got, c.shapes);
  }
}

TEST_F(TimelineNodes, UnitEventsCarryTheGroupsGuidAndTheNodesFieldsAsTheyAreAtTheCall) {
  auto tl = OneTrack<TL::UnitGroup>({Make<TL::UnitFrameMoveNode>(0.5f, 2, [](TL::UnitFrameMoveNode& n) {
                                       n.anim_name_ = "dash";
                                       n.scale_ = 2;
                                       n.fixed_y_ = true;
                                       n.src_pos_ = Vector3(1, 2, 3);
                                       n.src_rot_ = Vector3(0, 90, 0);
                                       n.use_rotation_ = true;
                                     }),
                                     Make<TL::UnitCreateNode>(0, 1, [](TL::UnitCreateNode& n) {
                                       n.position_ = Vector3(4, 0, 5);
                                       n.do_not_destroy_ = true;
                                     })});
  auto* group = tl->GetGroup<TL::UnitGroup>();
  // Set after the nodes were added, because the events must read the group when GenEvent runs. A
  // new group draws its own guid, so the test needs a fixed one.
  group->unit_guid_ = -42;
  group->unit_id_ = 1001;
  tl->GenEvent(0, 3);
  auto e = Take();
  // The move begins at 0.5 and the create at 0, yet the move's event comes first: nodes run in
  // list order, not by begin time.
  ASSERT_EQ(Names(e), (std::vector<std::string>{"UnitFrameMove", "UnitCreate", "UnitDestroy"}));
  // Index 0 holds the name, so fm[k] matches the k-th letter of the shape "inffbbbvv". The
  // duration in fm[3] is 2 - 0.5.
  const auto& fm = e[0].params_;
  EXPECT_EQ(std::get<int32_t>(fm[1]), -42);
  EXPECT_EQ(std::get<std::string>(fm[2]), "dash");
  EXPECT_FLOAT_EQ(std::get<float>(fm[3]), 1.5f);  // duration
  EXPECT_FLOAT_EQ(std::get<float>(fm[4]), 2);
  EXPECT_FALSE(std::get<bool>(fm[5]));
  EXPECT_TRUE(std::get<bool>(fm[6]));
  EXPECT_TRUE(std::get<bool>(fm[7]));  // use_rotation_ comes before the vectors
  EXPECT_EQ(std::get<Vector3>(fm[8]), Vector3(1, 2, 3));
  EXPECT_EQ(std::get<Vector3>(fm[9]), Vector3(0, 90, 0));
  const auto& cr = e[1].params_;
  EXPECT_EQ(std::get<int32_t>(cr[1]), -42);
  EXPECT_EQ(std::get<int32_t>(cr[2]), 1001);
  EXPECT_EQ(std::get<Vector3>(cr[3]), Vector3(4, 0, 5));
  EXPECT_TRUE(std::get<bool>(cr[5]));  // the flag goes out, and the destroy event all the same
  EXPECT_EQ(e[2].params_.size(), 2u);
}

TEST_F(TimelineNodes, EffectNodesDifferOnlyInIsAttachAndFaceAnimDefaultsToIdle) {
  TL::PlotEffectNode plot;
  TL::UnitPlayEffectNode unit;
  EXPECT_TRUE(plot.is_attach);
  EXPECT_FALSE(unit.is_attach);
  EXPECT_EQ(plot.scale3d, Vector3::one);
  EXPECT_EQ(unit.layer_name, std::optional<std::string>(""));
  EXPECT_FALSE(unit.res_path.has_value());
  EXPECT_EQ(plot.effect_type, unit.effect_type);
  TL::UnitPlayFaceAnimNode face;
  // An optional that holds a value goes out as a string and an unset one as none, so this default
  // is why the shape above reads "isff".
  EXPECT_EQ(face.anim_name, std::optional<std::string>("idle"));
  TL::UnitRideNode ride;
  EXPECT_EQ(ride.ride_id_, -1);
  EXPECT_EQ(ride.ride_index_, 1);
  TL::UnitPopupTalkNode talk;
  EXPECT_EQ(talk.index, 1);
}

TEST_F(TimelineNodes, AUnitNodeOutsideAUnitGroupWarnsAndPostsNothing) {
  std::vector<std::string> warnings;
  int id = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Warning) warnings.push_back(text);
      });
  auto tl = OneTrack<TL::PlotGroup>({Make<TL::UnitMoveNode>(0, 1)});
  tl->GenEvent(0, 2);
  // The listener refers to the local `warnings`, so it has to go before an ASSERT can leave the
  // test; a later log message would write to a dead vector.
  engine::Application::logMessageReceived().Remove(id);
  EXPECT_TRUE(Take().empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("UnitMoveNode"), std::string::npos) << warnings[0];
}

TEST_F(TimelineNodes, ADefaultLockUnitNodePostsItsPoseEveryFrameItOverlaps) {
  auto tl = OneTrack({Make<TL::CameraLockUnitNode>(0.5f, 1.5f)}, 3);
  tl->Play();
  Take();
  // Twelve steps of 0.25 add up to the length of 3, so the finish falls inside the run. Quarters
  // are exact in binary, so windows meet 0.5 and 1.5 exactly; the event count depends on that.
  loop.RunFrames(12, 0.25f);
  auto e = Take();
  ASSERT_EQ(e.size(), 7u);  // six windows, [0.25, 0.5) (ends on the begin) to [1.5, 1.75), and the finish
  for (size_t i = 0; i + 1 < e.size(); ++i) {
    const auto& p = e[i].params_;
    ASSERT_EQ(Shape(e[i]), "CameraLockUnit:ifvqf");
    EXPECT_EQ(std::get<int32_t>(p[1]), 0);
    EXPECT_FLOAT_EQ(std::get<float>(p[2]), 10);
    EXPECT_EQ(std::get<Vector3>(p[3]), Vector3::zero);
    EXPECT_EQ(Quaternion::Angle(std::get<Quaternion>(p[4]), Quaternion::identity), 0);
    EXPECT_FLOAT_EQ(std::get<float>(p[5]), 60);
  }
  EXPECT_EQ(Names({e.back()}), (std::vector<std::string>{"PlayFinish"}));
}

TEST_F(TimelineNodes, LockUnitCurvesAreReadAtTheNodesProgressAndNoLengthMeansProgressZero) {
  TL::CameraLockUnitNode n;
  n.begin_time_ = 2;
  n.end_time_ = 4;
  // Both inner tangents equal the slope (6 - 2) / 1 = 4, which makes the curve a straight line.
  // Time 3 is (3 - 2) / (4 - 2) = 0.5 of the node, so the distance is 2 + 4 * 0.5 = 4.
  n.dist_ = engine::AnimationCurve{engine::Keyframe(0, 2, 0, 4), engine::Keyframe(1, 6, 4, 0)};  // 2 + 4t
  n.rot_y_ = engine::AnimationCurve{engine::Keyframe(0, 0, 90, 90), engine::Keyframe(1, 90, 90, 90)};
  float dist = 0, fov = 0;
  Vector3 pos;
  Quaternion rot;
  n.Evaluate(3, dist, pos, rot, fov);
  EXPECT_FLOAT_EQ(dist, 4);
  EXPECT_NEAR(rot.eulerAngles().y, 45, 1e-3);
  // Begin and end are now equal, where a plain division would be 0 / 0. Progress 0 reads the first
  // key, 2, and keeps NaN out of the rotation.
  n.end_time_ = 2;
  n.Evaluate(2, dist, pos, rot, fov);
  EXPECT_FLOAT_EQ(dist, 2);
  EXPECT_TRUE(std::isfinite(rot.w));
}

// Holds a camera node from time 1 to 3 that goes from x = 0, no turn and fov 60 to x = 10, 90
// degrees about y and fov 30.
class CameraPath : public TimelineNodes {
 protected:
  void SetUp() override {
    // This override replaces the base version, so the queue is emptied only because it is called
    // here.
    TimelineNodes::SetUp();
    node.begin_time_ = 1;
    node.end_time_ = 3;
    node.path_.nodes_[0].pos = Vector3(0, 0, 0);
    node.path_.nodes_[1].pos = Vector3(10, 0, 0);
    node.path_.RelaxNode(0);
    node.path_.RelaxNode(1);
    node.rotation_ = {Quaternion::identity, Quaternion::Euler(0, 90, 0)};
    node.fov_ = {60, 30};
  }
  // Each message carries the time, because the helper is called in loops and a failure's line
  // alone would not tell which pose was wrong.
  void ExpectPose(float time, Vector3 want_pos, Quaternion want_rot, float want_fov) {
    Vector3 pos;
    Quaternion rot;
    float fov = 0;
    node.ClacCameraByTime(time, pos, rot, fov);
    EXPECT_NEAR(pos.x, want_pos.x, 1e-2) << time;
    EXPECT_NEAR(pos.y, want_pos.y, 1e-2) << time;
    EXPECT_NEAR(pos.z, want_pos.z, 1e-2) << time;
    EXPECT_NEAR(Quaternion::Angle(rot, want_rot), 0, 1e-2) << time;
    EXPECT_NEAR(fov, want_fov, 1e-3) << time;
  }
  TL::CameraPathNode node;
};

TEST_F(CameraPath, ANewPathHasTwoNodesWithAPoseEach) {
  TL::CameraPathNode fresh;
  EXPECT_EQ(fresh.path_.count(), 2);
  EXPECT_EQ(fresh.rotation_.size(), 2u);
  EXPECT_EQ(fresh.fov_, (std::vector<float>{60, 60}));
  ASSERT_EQ(fresh.process_.length(), 2);
  EXPECT_EQ(fresh.process_[0].outTangent, 1);
  EXPECT_EQ(fresh.process_[1].inTangent, 1);
}

TEST_F(CameraPath, BeginAndEndGiveTheFirstAndLastPosesAndTimesOutsideAreClamped) {
  const Quaternion turned = Quaternion::Euler(0, 90, 0);
  // Progress is (t - 1) / 2, so without the clamp time 0 would give -0.5 and time 4 would give
  // 1.5.
  for (float t : {1.0f, 0.0f, -5.0f}) ExpectPose(t, Vector3(0, 0, 0), Quaternion::identity, 60);
  for (float t : {3.0f, 4.0f, 100.0f}) ExpectPose(t, Vector3(10, 0, 0), turned, 30);
  // Half way: the default progress curve is the identity; the straight path's middle.
  ExpectPose(2, Vector3(5, 0, 0), Quaternion::Slerp(Quaternion::identity, turned, 0.5f), 45);
}

TEST_F(CameraPath, ShortPoseListsHoldTheirLastEntry) {
  node.rotation_ = {Quaternion::Euler(0, 30, 0)};
  // With no entry at all there is no last one to hold, and the fov falls back to 60.
  node.fov_ = {};
  ExpectPose(3, Vector3(10, 0, 0), Quaternion::Euler(0, 30, 0), 60);
}

TEST_F(CameraPath, SetCameraByTimeAndInitPositionFromTheNeighbouringPath) {
  auto* cam_go = engine::GameObject::Create("Cam");
  auto* camera = cam_go->AddComponent<engine::Camera>();
  node.SetCameraByTime(camera, 3);
  EXPECT_NEAR(cam_go->transform()->position().x, 10, 1e-3);
  EXPECT_NEAR(camera->fieldOfView(), 30, 1e-3);

  TL::BaseTrack track;
  auto first = std::make_shared<TL::CameraPathNode>(node);
  track.nodes_ = {first};
  TL::CameraPathNode next;
  // The first path runs from 1 to 3 and ends at x = 10 with fov 30, so both nodes of `next` start
  // there and the passed (7, 7, 7) goes unused.
  next.InitPosition(Vector3(7, 7, 7), 3, nullptr, &track);  // continues from the first path's end
  for (const auto& p : next.path_.nodes_) EXPECT_NEAR(p.pos.x, 10, 1e-3);
  EXPECT_EQ(next.fov_, (std::vector<float>{30, 30}));
  TL::BaseTrack empty;
  // Without a neighbour the passed position and fov 60 apply. `next` still holds the values of the
  // call before, so this also shows that they are overwritten.
  next.InitPosition(Vector3(7, 7, 7), 3, nullptr, &empty);
  for (const auto& p : next.path_.nodes_) EXPECT_EQ(p.pos, Vector3(7, 7, 7));
  EXPECT_EQ(next.fov_, (std::vector<float>{60, 60}));
}

}  // namespace
}  // namespace timeline_test
