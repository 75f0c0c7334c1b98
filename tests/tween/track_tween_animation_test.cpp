// The track animations: cached track tweeners and their rebuilds, playing back from the end, completions
// with their track index, the components a track adds, values taken from other objects, curve eases, and
// the ways a game reaches them (a built template, the scripts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/image.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/tween_api.h"
#include "tests/lua_api/gui_template.h"
#include "tests/tween/tween_world.h"
#include "tween/tween_animation.h"
#include "tween/tween_setting_extensions.h"
#include "tween/ui_tween_animation.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using M = GameEventMgr;
using Tweening::Ease;
using Tweening::LoopType;
using Tweening::testing::TweenWorld;
using Tweening::testing::ExpectNear;
using Tweening::testing::Logs;

// An angle read back in [0, 360) brought to (-180, 180], so that 359.99 and 0 compare.
float Signed(float degrees) {
  // fmod keeps the sign of its first argument, so the result lies within (-360, 360) and a single
  // turn added or taken away is enough: 359.99 becomes about -0.01.
  const float a = std::fmod(degrees, 360.0f);
  return a > 180.0f ? a - 360.0f : (a <= -180.0f ? a + 360.0f : a);
}

// Gives each test its own tween world and an active panel whose animation component has no tracks
// yet. Tests add tracks, start them and advance time with TweenWorld::Pass, so nothing depends on
// the real clock.
class TrackTweenAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    // The event manager is a single instance shared by the tests, and reading its events also
    // empties the queue. Draining it here and in TearDown keeps one test's completions out of the
    // next one's counts.
    M::GetInstance()->GetAllEvents();
    ui_ = engine::GameObject::Create("Panel");
    ui_->AddComponent<engine::RectTransform>();
    anim_ = ui_->AddComponent<UITweenAnimation>();
  }
  void TearDown() override { M::GetInstance()->GetAllEvents(); }
  // The cast is unchecked and holds only because SetUp adds a RectTransform to the panel.
  engine::RectTransform* rect() { return static_cast<engine::RectTransform*>(ui_->transform()); }
  // One linear loop, so the expected scale at any time is from + (to - from) * elapsed / duration.
  void AddScale(float duration, Vector3 from, Vector3 to, float delay = 0.0f) {
    anim_->AddScaleAnim(duration, delay, 1, LoopType::Restart, Ease::Linear, from, to);
  }
  // As a member it is constructed before SetUp runs, so the tween world already exists when the
  // panel and its component are created.
  TweenWorld w_;
  engine::GameObject* ui_ = nullptr;
  UITweenAnimation* anim_ = nullptr;
};

}  // namespace

// The complete time is the largest delay plus duration: 0.1 + 0.2, 0 + 0.3 and 0.2 + 0.05 give
// 0.3. Loops do not count, since the two-loop row still gives 0.3 and not 0.5. The popup time is
// -1 unless the list is exactly a one-loop scale followed by a fade, with auto play on.
TEST_F(TrackTweenAnimationTest, CompleteTimeIsTheLongestTrackAndPopupNeedsScaleThenFade) {
  struct Case {
    const char* what;
    std::vector<AnimType> types;
    int32_t scale_loops;
    bool auto_play;
    float complete, popup;
  };
  // Tracks in order: durations 0.2 (delay 0.1), 0.3, 0.05 (delay 0.2).
  const Case cases[] = {
      {"scale then fade", {AnimType::Scale, AnimType::Fade}, 1, true, 0.3f, 0.3f},
      {"scale of two loops", {AnimType::Scale, AnimType::Fade}, 2, true, 0.3f, -1.0f},
      {"without auto play", {AnimType::Scale, AnimType::Fade}, 1, false, 0.3f, -1.0f},
      {"fade then scale", {AnimType::Fade, AnimType::Scale}, 1, true, 0.3f, -1.0f},
      {"three tracks", {AnimType::Scale, AnimType::Fade, AnimType::Rotate}, 1, true, 0.3f, -1.0f},
      {"one track", {AnimType::Scale}, 1, true, 0.3f, -1.0f},
      {"no track", {}, 1, true, 0.0f, -1.0f},
  };
  const float durations[] = {0.2f, 0.3f, 0.05f};
  const float delays[] = {0.1f, 0.0f, 0.2f};
  for (const Case& c : cases) {
    // The component is reused for all rows, so the previous row's tracks must go first or they
    // would add to the list.
    anim_->ClearAnim();
    anim_->is_auto_play_ = c.auto_play;
    for (size_t i = 0; i < c.types.size(); ++i) {
      TweenAnim& t = anim_->anim_list_.emplace_back();
      t.anim_type_ = c.types[i];
      t.duration_ = durations[i];
      t.delay_time_ = delays[i];
      // Only the scale track gets the row's loop count; the others keep the default of one.
      if (t.anim_type_ == AnimType::Scale) t.loops_ = c.scale_loops;
    }
    EXPECT_NEAR(anim_->GetCompleteTime(), c.complete, 1e-6f) << c.what;
    EXPECT_NEAR(anim_->IsPopupAnim(), c.popup, 1e-6f) << c.what;
  }
}

// Tracks built from data may leave fields out, and those fields then take these defaults, so
// changing a default changes how such tracks play.
TEST_F(TrackTweenAnimationTest, ANewTrackHasTheDocumentedValues) {
  const TweenAnim t;
  EXPECT_EQ(t.anim_type_, AnimType::AnchorPos);
  EXPECT_FLOAT_EQ(t.duration_, 0.2f);
  EXPECT_EQ(t.loops_, 1);
  EXPECT_EQ(t.loop_type_, LoopType::Restart);
  EXPECT_EQ(t.ease_type_, Ease::Linear);
  ASSERT_EQ(t.ease_curve_.length(), 2);
  EXPECT_EQ(t.ease_curve_[0], engine::Keyframe(0, 0));
  EXPECT_EQ(t.ease_curve_[1], engine::Keyframe(1, 1));
  // The scene class has its own track struct and its own AnimType, so its default kind is checked
  // separately.
  const TweenAnimation::TweenAnim s;
  EXPECT_EQ(s.anim_type_, TweenAnimation::AnimType::Position);
  EXPECT_TRUE(anim_->is_awake_);
  EXPECT_TRUE(anim_->is_auto_play_);
}

// A tweener is built from the track's values when first played and then kept in tweener_dict_
// under the track's index. Editing the track changes only anim_list_; the new values count once
// KillTween, Restart(true) or ClearAnim has dropped the old tweener. Each way is tried from the
// same state.
TEST_F(TrackTweenAnimationTest, AnEditedTrackKeepsItsCachedTweenerUntilItIsRebuilt) {
  enum class Rebuild { KillTween, RestartFrom, ClearAnim };
  for (Rebuild how : {Rebuild::KillTween, Rebuild::RestartFrom, Rebuild::ClearAnim}) {
    anim_->ClearAnim();
    AddScale(1.0f, {1, 1, 1}, {2, 2, 2});
    anim_->Play();
    auto cached = anim_->tweener_dict_.at(0);
    TweenWorld::Pass(1.0f);
    ExpectNear(ui_->transform()->localScale(), {2, 2, 2});
    // These edits come after the tweener was built, which is what makes the track and its tweener
    // disagree.
    anim_->SetToVector3({4, 4, 4}, 0);
    anim_->SetFromVector3({3, 3, 3}, 0);
    anim_->SetDuration(0.5f, 0);
    // With one track, 1 is just past the end and -1 is below the start; neither may change the
    // track or grow the list.
    for (int bad : {1, -1}) anim_->SetToVector3({9, 9, 9}, bad);  // ignored
    ASSERT_EQ(anim_->anim_list_.size(), 1u);
    ExpectNear(anim_->anim_list_[0].to_vector3_, {4, 4, 4});
    // The replay reuses the tweener made with the old values: from 1 to 2 over 1 s.
    anim_->Restart();
    EXPECT_EQ(anim_->tweener_dict_.at(0), cached);
    // Half of the old one-second run gives 1.5. Had the edited track been used, with its 0.5 s,
    // the scale would already be 4.
    TweenWorld::Pass(0.5f);
    ExpectNear(ui_->transform()->localScale(), {1.5f, 1.5f, 1.5f});
    TweenWorld::Pass(0.5f);
    ExpectNear(ui_->transform()->localScale(), {2, 2, 2});
    switch (how) {
      case Rebuild::KillTween:
        // Killing also empties the dictionary, so the next Restart builds from the edited track: 3
        // to 4 over 0.5 s, which is 3.5 after 0.25 s.
        anim_->KillTween();
        EXPECT_FALSE(cached->is_active_);
        EXPECT_TRUE(anim_->tweener_dict_.empty());
        anim_->Restart();
        ExpectNear(ui_->transform()->localScale(), {3, 3, 3});
        TweenWorld::Pass(0.25f);
        ExpectNear(ui_->transform()->localScale(), {3.5f, 3.5f, 3.5f});
        break;
      case Rebuild::RestartFrom:
        // This rebuilds without a separate kill and plays the edited track backwards from 4 to 3.
        // The midpoint is 3.5 in either direction, so the check for 4 before any time passes is
        // the one that shows the direction.
        anim_->Restart(true);
        EXPECT_FALSE(cached->is_active_);
        ExpectNear(ui_->transform()->localScale(), {4, 4, 4});
        TweenWorld::Pass(0.25f);
        ExpectNear(ui_->transform()->localScale(), {3.5f, 3.5f, 3.5f});
        break;
      case Rebuild::ClearAnim:
        // Both the track and its tweener go. The track added next takes index 0 again, and would
        // replay the old run if the dictionary still held an entry there.
        anim_->ClearAnim();
        EXPECT_FALSE(cached->is_active_);
        EXPECT_TRUE(anim_->anim_list_.empty());
        AddScale(0.5f, {3, 3, 3}, {4, 4, 4});
        anim_->Play();
        TweenWorld::Pass(0.25f);
        ExpectNear(ui_->transform()->localScale(), {3.5f, 3.5f, 3.5f});
        break;
    }
  }
}

TEST_F(TrackTweenAnimationTest, RestartFromPlaysEveryTrackFromItsEndBackToItsStart) {
  AddScale(1.0f, {1, 1, 1}, {2, 2, 2});
  anim_->AddFadeAnim(0.5f, 0, 1, LoopType::Restart, Ease::Linear, 0.0f, 1.0f);
  anim_->AddAnchorPosAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {0, 0, 0}, {100, 0, 0});
  anim_->AddSizeDeltaAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {10, 10}, {30, 50});
  // Each track's end value is written at once, before any time passes, so the checks below need no
  // Pass first.
  anim_->Restart(true);
  auto* group = ui_->GetComponent<engine::CanvasGroup>();
  ASSERT_NE(group, nullptr) << "a Fade track adds the canvas group";
  ExpectNear(ui_->transform()->localScale(), {2, 2, 2});
  EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
  ExpectNear(rect()->anchoredPosition3D(), {100, 0, 0});
  EXPECT_FLOAT_EQ(rect()->sizeDelta().y, 50.0f);
  // The fade lasts 0.5 s and is half done, at 0.5, while the one-second tracks have gone back a
  // quarter: 2 - 0.25 = 1.75, 100 - 25 = 75, and a width of 30 - 5 = 25.
  TweenWorld::Pass(0.25f);
  ExpectNear(ui_->transform()->localScale(), {1.75f, 1.75f, 1.75f});
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-5f);
  ExpectNear(rect()->anchoredPosition3D(), {75, 0, 0});
  EXPECT_NEAR(rect()->sizeDelta().x, 25.0f, 1e-4f);
  TweenWorld::Pass(0.75f);
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
  EXPECT_NEAR(group->alpha(), 0.0f, 1e-6f);
  ExpectNear(rect()->anchoredPosition3D(), {0, 0, 0});
  EXPECT_NEAR(rect()->sizeDelta().y, 10.0f, 1e-4f);
  // ResetStartValue writes the start values and leaves the tweeners alone.
  rect()->SetAnchoredPosition3D({5, 5, 5});
  // Comparing with a copy of the whole map catches a replaced tweener as well as a removed one.
  auto cached = anim_->tweener_dict_;
  anim_->ResetStartValue();
  ExpectNear(rect()->anchoredPosition3D(), {0, 0, 0});
  EXPECT_EQ(anim_->tweener_dict_, cached);
}

// The fade ends at 0.05 + 0.1 = 0.15 s and the scale at 0.2 s. Both fall inside the second pass,
// which runs from 0.1 to 0.25 s, and are reported by track index and not by which ended first.
TEST_F(TrackTweenAnimationTest, TracksEndingInOnePassQueue123InSlotOrderAndAgainOnReplay) {
  AddScale(0.2f, {1, 1, 1}, {2, 2, 2});
  anim_->AddFadeAnim(0.1f, 0.05f, 1, LoopType::Restart, Ease::Linear, 0.0f, 1.0f);
  // Completions are queued only for objects registered for this event; the end of the test shows
  // that none arrive after unregistering.
  M::GetInstance()->RegisterUIEvent(ui_, M::ET_UITweenComplete);
  for (int round = 0; round < 2; ++round) {
    anim_->Restart();
    TweenWorld::Pass(0.1f);
    EXPECT_TRUE(M::GetInstance()->GetAllEvents().empty()) << round;
    TweenWorld::Pass(0.15f);
    // Reading empties the queue, so the second round must see two new events and not four.
    auto e = M::GetInstance()->GetAllEvents();
    ASSERT_EQ(e.size(), 2u) << round;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(e[i].event_type_, M::ET_UITweenComplete);
      // The tag is the object's instance ID and the single parameter is the track index, so a
      // listener can tell which object and which track ended.
      EXPECT_EQ(std::get<int32_t>(e[i].event_tag_), ui_->GetInstanceID());
      ASSERT_EQ(e[i].params_.size(), 1u);
      EXPECT_EQ(std::get<int32_t>(e[i].params_[0]), i) << round;
    }
  }
  M::GetInstance()->UnRegisterUIEvent(ui_, M::ET_UITweenComplete);
  anim_->Restart();
  // Both tracks end well within 0.3 s, so an empty queue here comes from the missing registration
  // and not from tracks still running.
  TweenWorld::Pass(0.3f);
  EXPECT_TRUE(M::GetInstance()->GetAllEvents().empty());
}

TEST_F(TrackTweenAnimationTest, AFillAmountTrackAddsAMissingImageAndUsesAnExistingOne) {
  ASSERT_EQ(ui_->GetComponent<engine::Image>(), nullptr);
  anim_->AddFillAmountAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, 0.2f, 1.0f);
  anim_->Play();
  auto* image = ui_->GetComponent<engine::Image>();
  ASSERT_NE(image, nullptr);
  // Play writes the start value at once, so 0.2 can be read without a pass. Half way, it is 0.2 +
  // 0.8 * 0.5 = 0.6.
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.2f);
  TweenWorld::Pass(0.5f);
  EXPECT_NEAR(image->fillAmount(), 0.6f, 1e-5f);

  // The panel now has an image, so a second object is needed to show that one already present is
  // used and not doubled.
  auto* other = engine::GameObject::Create("Bar");
  other->AddComponent<engine::RectTransform>();
  auto* own = other->AddComponent<engine::Image>();
  auto* bar = other->AddComponent<UITweenAnimation>();
  bar->AddFillAmountAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, 1.0f, 0.0f);
  bar->Play();
  EXPECT_EQ(other->GetComponents<engine::Image>().size(), 1u);
  TweenWorld::Pass(0.25f);
  EXPECT_NEAR(own->fillAmount(), 0.75f, 1e-5f);
}

namespace {

// Both classes take Rotate values from other objects the same way.
template <class C>
void ExpectRotateFromObjects() {
  // The parent is turned by 90 degrees and the child by 10 inside it, so world and local angles
  // differ and a mix-up of the two frames would show.
  auto* parent = engine::GameObject::Create("Turned");
  parent->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 90));
  auto* child = engine::GameObject::Create("Child");
  child->transform()->SetParent(parent->transform());
  child->transform()->SetLocalRotation(engine::Quaternion::Euler(0, 0, 10));
  auto* a = child->AddComponent<C>();
  // The track starts with empty values, so whatever the checks find was put there by
  // SetFromAndToByGo.
  a->AddRotateAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {}, {});
  auto* to = engine::GameObject::Create("To");
  to->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 30));
  auto* from = engine::GameObject::Create("From");
  from->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 120));
  ASSERT_TRUE(a->SetFromAndToByGo(from, to, nullptr, 0));
  // 30 - 90 = -60, read back in [0, 360); 120 - 90 = 30.
  ExpectNear(a->anim_list_[0].to_vector3_, {0, 0, 300}, 1e-3f);
  ExpectNear(a->anim_list_[0].from_vector3_, {0, 0, 30}, 1e-3f);
  // Without a from object the start is the animated object's own local rotation, here 10. The end
  // object has no such fallback, as the failing call below shows.
  ASSERT_TRUE(a->SetFromAndToByGo(nullptr, to, nullptr, 0));
  ExpectNear(a->anim_list_[0].from_vector3_, {0, 0, 10}, 1e-3f);
  Logs logs;
  // Marker values: a call that fails, for a missing end object or for index 1 in a list of one,
  // must leave the track as it was.
  a->anim_list_[0].to_vector3_ = {1, 2, 3};
  EXPECT_FALSE(a->SetFromAndToByGo(from, nullptr, nullptr, 0));
  EXPECT_FALSE(a->SetFromAndToByGo(from, to, nullptr, 1));
  ExpectNear(a->anim_list_[0].to_vector3_, {1, 2, 3});
  EXPECT_NE(logs.text.find("SetFromAndToByGo"), std::string::npos);

  // Played: the start is written as world angles, the local rotation is tweened to the end angles.
  a->anim_list_[0].from_vector3_ = {0, 0, 30};
  a->anim_list_[0].to_vector3_ = {0, 0, 45};
  a->Play();
  // Play puts the child at 30 in the world, which is 30 - 90 = -60 in its parent.
  EXPECT_NEAR(Signed(child->transform()->eulerAngles().z), 30.0f, 1e-3f);
  TweenWorld::Pass(1.0f);
  EXPECT_NEAR(Signed(child->transform()->localEulerAngles().z), 45.0f, 1e-3f);
  // The local end of 45 plus the parent's 90 gives 135 in the world.
  EXPECT_NEAR(Signed(child->transform()->eulerAngles().z), 135.0f, 1e-3f);
}

}  // namespace

TEST_F(TrackTweenAnimationTest, UnderATurnedParentRotateValuesFromObjectsAreInTheParentsFrame) {
  // A fatal assertion inside the helper leaves only the helper, so the second class is still
  // checked when the first one fails.
  ExpectRotateFromObjects<UITweenAnimation>();
  ExpectRotateFromObjects<TweenAnimation>();
}

TEST_F(TrackTweenAnimationTest, APositionTrackTakesTheObjectsWorldPlacesAndOtherTypesNothing) {
  auto* go = engine::GameObject::Create("Mover");
  auto* a = go->AddComponent<TweenAnimation>();
  a->AddPosAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {}, {});
  a->AddScaleAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {1, 1, 1}, {2, 2, 2});
  auto* from = engine::GameObject::Create("From");
  from->transform()->SetPosition({1, 2, 3});
  auto* to = engine::GameObject::Create("To");
  to->transform()->SetPosition({-4, 5, 6});
  ASSERT_TRUE(a->SetFromAndToByGo(from, to, nullptr, 0));
  ExpectNear(a->anim_list_[0].from_vector3_, {1, 2, 3});
  ExpectNear(a->anim_list_[0].to_vector3_, {-4, 5, 6});
  // For a scale track the call succeeds but changes nothing, so its result does not tell a caller
  // that values were taken.
  EXPECT_TRUE(a->SetFromAndToByGo(from, to, nullptr, 1));
  ExpectNear(a->anim_list_[1].to_vector3_, {2, 2, 2});
  // Unlike a rotate track, a position track does not fall back to the object's own place when the
  // from object is missing.
  EXPECT_FALSE(a->SetFromAndToByGo(nullptr, to, nullptr, 0));

  // An AnchorPos track of the interface form needs the camera and a parent rectangle.
  anim_->AddAnchorPosAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {7, 7, 0}, {8, 8, 0});
  Logs logs;
  // No camera is passed and the panel has no parent, so the call fails and the 7s set above must
  // remain.
  EXPECT_FALSE(anim_->SetFromAndToByGo(from, to, nullptr, 0));
  ExpectNear(anim_->anim_list_[0].from_vector3_, {7, 7, 0});
  EXPECT_NE(logs.text.find("needs both objects, the camera and a parent rectangle"), std::string::npos);
}

TEST_F(TrackTweenAnimationTest, AnAnchorPosTrackTakesTheObjectsPlacesInTheParentsRectangle) {
  // The parent's rectangle faces the camera in the plane z = 10 with its pivot at the world origin of that
  // plane, so a point of the plane projected to the screen and back lands on its own x and y.
  auto* cam_go = engine::GameObject::Create("CanvasCamera");
  auto* cam = cam_go->AddComponent<engine::Camera>();
  auto* panel = engine::GameObject::Create("Parent");
  auto* parent = panel->AddComponent<engine::RectTransform>();
  parent->SetSizeDelta({400, 400});
  parent->SetPosition({0, 0, 10});
  auto* card = engine::GameObject::Create("Card");
  card->AddComponent<engine::RectTransform>();
  // With false the card keeps its local values under the new parent instead of its world place.
  card->transform()->SetParent(parent, false);
  auto* a = card->AddComponent<UITweenAnimation>();
  a->AddAnchorPosAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {}, {});
  auto* from = engine::GameObject::Create("From");
  // Both places lie in the plane z = 10, so from (3, 4, 10) becomes (3, 4, 0) in the parent's
  // rectangle.
  from->transform()->SetPosition({3, 4, 10});
  auto* to = engine::GameObject::Create("To");
  to->transform()->SetPosition({-2, 1, 10});
  // Perspective and orthographic cameras put the points at different screen places, but going to
  // the screen and back must give the same result with either.
  for (bool ortho : {false, true}) {
    cam->SetOrthographic(ortho);
    ASSERT_TRUE(a->SetFromAndToByGo(from, to, cam, 0)) << ortho;
    ExpectNear(a->anim_list_[0].from_vector3_, {3, 4, 0}, 1e-3f);
    ExpectNear(a->anim_list_[0].to_vector3_, {-2, 1, 0}, 1e-3f);
  }
}

TEST_F(TrackTweenAnimationTest, SceneTracksMoveTheWorldAndLocalPlacesAndReportTheirIndex) {
  auto* parent = engine::GameObject::Create("Base");
  parent->transform()->SetPosition({10, 0, 0});
  auto* go = engine::GameObject::Create("Crate");
  go->transform()->SetParent(parent->transform(), false);
  auto* a = go->AddComponent<TweenAnimation>();
  a->AddPosAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {0, 0, 0}, {4, 0, 0});
  std::vector<int32_t> done;
  // The listener is set once and outlives ClearAnim: the tracks added later report to it too.
  a->CompleteCallBack = [&done](int32_t i) { done.push_back(i); };
  a->Play();
  TweenWorld::Pass(0.5f);
  // A position track works in world space, so half way from 0 to 4 is 2, whatever the parent's
  // offset of 10.
  ExpectNear(go->transform()->position(), {2, 0, 0});
  TweenWorld::Pass(0.5f);
  ExpectNear(go->transform()->position(), {4, 0, 0});

  a->ClearAnim();
  a->AddLocalPosAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {0, 0, 0}, {4, 0, 0});
  a->AddScaleAnim(0.5f, 0.5f, 1, LoopType::Restart, Ease::Linear, {1, 1, 1}, {3, 3, 3});
  a->Play();
  TweenWorld::Pass(0.5f);
  // The local place is 2, and the parent's 10 makes 12 in the world. The scale's delay of 0.5 s
  // has just run out, so it still stands at its start.
  ExpectNear(go->transform()->position(), {12, 0, 0});
  ExpectNear(go->transform()->localScale(), {1, 1, 1});
  TweenWorld::Pass(0.25f);
  ExpectNear(go->transform()->localScale(), {2, 2, 2});
  // This takes the total to 1.05 s, past the end of both tracks at 1.0 s. The list holds the first
  // track's 0, then 0 and 1 from the second set.
  TweenWorld::Pass(0.3f);
  EXPECT_EQ(done, (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(TrackTweenAnimationTest, ACustomEaseTrackFollowsItsCurve) {
  struct Case {
    const char* what;
    engine::AnimationCurve curve;
    float at, factor;
  };
  // Tangents equal to the slopes between the keys make the curve piecewise linear.
  const engine::AnimationCurve broken{engine::Keyframe(0, 0, 1.6f, 1.6f), engine::Keyframe(0.5f, 0.8f, 1.6f, 0.4f),
                                      engine::Keyframe(1, 1, 0.4f, 0.4f)};
  // Worked factors: 0.25 * 1.6 = 0.4, then 0.8 + 0.25 * 0.4 = 0.9 on the second line. For the
  // default curve, 3 * 0.0625 - 2 * 0.015625 = 0.15625 at a quarter and 2.43 - 1.458 = 0.972 at
  // 0.9.
  const Case cases[] = {
      {"broken line, first part", broken, 0.25f, 0.4f},
      {"broken line, second part", broken, 0.75f, 0.9f},
      // A new track's curve has flat tangents: 3t² - 2t³.
      {"a new track's curve", TweenAnim().ease_curve_, 0.25f, 0.15625f},
      {"a new track's curve, late", TweenAnim().ease_curve_, 0.9f, 0.972f},
  };
  for (const Case& c : cases) {
    anim_->ClearAnim();
    AddScale(2.0f, {0, 0, 0}, {10, 10, 10});
    // AddScale makes a linear track, so the ease and curve are replaced before Play, which builds
    // the tweener from the values it finds then.
    anim_->anim_list_[0].ease_type_ = Ease::CustomEase;
    anim_->anim_list_[0].ease_curve_ = c.curve;
    anim_->Play();
    // The track lasts 2 s, so the fraction in the row is doubled to get seconds; the range of 10
    // turns the factor into the scale.
    TweenWorld::Pass(c.at * 2.0f);
    EXPECT_NEAR(ui_->transform()->localScale().x, 10.0f * c.factor, 1e-3f) << c.what;
  }
  // Another ease is used as itself: OutQuad at half time is 0.75.
  anim_->ClearAnim();
  anim_->AddScaleAnim(2.0f, 0, 1, LoopType::Restart, Ease::OutQuad, {0, 0, 0}, {10, 10, 10});
  anim_->Play();
  TweenWorld::Pass(1.0f);
  EXPECT_NEAR(ui_->transform()->localScale().x, 7.5f, 1e-3f);
}

TEST_F(TrackTweenAnimationTest, LoopsPauseAndPlayBackActOnEveryTrack) {
  anim_->AddScaleAnim(1.0f, 0, 2, LoopType::Yoyo, Ease::Linear, {0, 0, 0}, {1, 1, 1});
  anim_->AddFadeAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, 0.0f, 1.0f);
  anim_->Play();
  TweenWorld::Pass(0.5f);
  anim_->Pause();
  // Nothing may advance here: an unpaused fade would have reached 1 instead of staying at 0.5.
  TweenWorld::Pass(0.5f);
  auto* group = ui_->GetComponent<engine::CanvasGroup>();
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-5f);
  anim_->PlayForward();
  // The time before the pause counts, so the scale stands at 0.5 + 1.0 = 1.5 s, in the middle of
  // its second loop.
  TweenWorld::Pass(1.0f);
  // The yoyo's second loop comes back half way; the fade has ended.
  EXPECT_NEAR(ui_->transform()->localScale().x, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
  // The fade has already ended but can still run backwards from its end: 0.25 s back from 1 is
  // 0.75. Completion therefore must not discard the tweener.
  anim_->PlayBack();
  TweenWorld::Pass(0.25f);
  EXPECT_NEAR(group->alpha(), 0.75f, 1e-5f);
}

TEST_F(TrackTweenAnimationTest, NothingPlaysBeforeTheComponentIsAwake) {
  auto* go = engine::GameObject::Create("Hidden");
  go->AddComponent<engine::RectTransform>();
  // The object is hidden before the component is added, so that the component is not woken on
  // being added.
  go->SetActive(false);
  auto* a = go->AddComponent<UITweenAnimation>();
  EXPECT_FALSE(a->is_awake_);
  a->AddScaleAnim(1.0f, 0, 1, LoopType::Restart, Ease::Linear, {3, 3, 3}, {4, 4, 4});
  // Both calls must do nothing before waking: no tweener is made and the start scale of 3 is not
  // written.
  a->Play();
  a->Restart(true);
  EXPECT_TRUE(a->tweener_dict_.empty());
  ExpectNear(go->transform()->localScale(), {1, 1, 1});
  // Shown: it wakes and auto-play restarts the tracks from their start values.
  go->SetActive(true);
  EXPECT_TRUE(a->is_awake_);
  ExpectNear(go->transform()->localScale(), {3, 3, 3});
  TweenWorld::Pass(0.5f);
  ExpectNear(go->transform()->localScale(), {3.5f, 3.5f, 3.5f});
  // Shown again later: the cached tweener replays from the start.
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(a->tweener_dict_.size(), 1u);
  // The scale had reached 3.5, so reading 3 shows that showing the object rewinds it and does not
  // resume the run.
  ExpectNear(go->transform()->localScale(), {3, 3, 3});
}

TEST_F(TrackTweenAnimationTest, ATrackOfAnUnknownTypeIsSkippedOnceLoggedAndTheOthersPlay) {
  // 9 is not a kind the component can animate. The track is placed first to show that it does not
  // stop the one after it.
  anim_->anim_list_.emplace_back().anim_type_ = AnimType(9);
  AddScale(1.0f, {0, 0, 0}, {2, 2, 2});
  Logs logs;
  anim_->Play();
  EXPECT_NE(logs.text.find("UITweenAnimation on Panel: track 0 (type 9) has nothing to animate"), std::string::npos)
      << logs.text;
  // The slot exists but holds null, so a missing entry means not yet tried and a null one means
  // nothing to animate. Code that walks the dictionary must allow for null.
  ASSERT_EQ(anim_->tweener_dict_.count(0), 1u);
  EXPECT_EQ(anim_->tweener_dict_.at(0), nullptr);
  // Emptied so that the next check sees only what Restart logs.
  logs.text.clear();
  anim_->Restart();
  EXPECT_TRUE(logs.text.empty()) << "the absence is cached";
  TweenWorld::Pass(0.5f);
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
}

TEST_F(TrackTweenAnimationTest, ACachedTweenerKilledElsewhereIsMadeAgain) {
  AddScale(1.0f, {0, 0, 0}, {2, 2, 2});
  anim_->Play();
  auto first = anim_->tweener_dict_.at(0);
  // The kill goes round the component, whose dictionary still holds the dead tweener. Restart has
  // to notice this and build another, or nothing would move.
  Tweening::TweenSettingExtensions::Kill(first.get());
  anim_->Restart();
  ASSERT_NE(anim_->tweener_dict_.at(0), first);
  TweenWorld::Pass(0.5f);
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
}

TEST_F(TrackTweenAnimationTest, ACompletionThatDestroysItsOwnerIsSafe) {
  // Two tracks end in the same pass. The first completion destroys the object, so the second must
  // not reach the listener.
  AddScale(0.1f, {1, 1, 1}, {2, 2, 2});
  AddScale(0.1f, {1, 1, 1}, {3, 3, 3});
  int calls = 0;
  // The listener holds its own copy of the pointer and does not use the fixture. After the first
  // pass ui_ and anim_ point to a destroyed object, so nothing below may use them.
  engine::GameObject* go = ui_;
  anim_->CompleteCallBack = [&calls, go](int32_t) {
    ++calls;
    engine::Object::DestroyImmediate(go);
  };
  anim_->Play();
  TweenWorld::Pass(0.2f);
  // A further pass shows that no tweener left behind still runs or reports for the destroyed
  // object.
  TweenWorld::Pass(0.2f);
  EXPECT_EQ(calls, 1);
}

TEST_F(TrackTweenAnimationTest, ACopyMakesItsOwnTweenersAndHasNoListener) {
  AddScale(1.0f, {1, 1, 1}, {2, 2, 2});
  int calls = 0;
  anim_->CompleteCallBack = [&calls](int32_t) { ++calls; };
  anim_->Play();
  // The original is active, so its copy is enabled during Instantiate and starts playing before
  // the call returns.
  auto* copy = engine::Object::Instantiate(ui_);
  auto* c = copy->GetComponent<UITweenAnimation>();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->CompleteCallBack);
  ASSERT_EQ(c->tweener_dict_.size(), 1u) << "played when enabled";
  EXPECT_NE(c->tweener_dict_.at(0), anim_->tweener_dict_.at(0));
  // The copy must animate its own rectangle; a reference carried over from the original would move
  // the wrong object.
  EXPECT_EQ(c->rect(), copy->transform());
  TweenWorld::Pass(1.0f);
  // Both tweeners started at the same moment and end in this pass, yet the count is one, because
  // the listener was not copied.
  EXPECT_EQ(calls, 1);
}

TEST(TrackTweenTemplate, ABuiltTemplateCarriesTheTracksAndPlaysThemOnEnable) {
  namespace fs = std::filesystem;
  // The process ID keeps test runs in progress at the same time apart, and the removal below
  // clears what an earlier run with the same ID may have left.
  const fs::path root = fs::temp_directory_path() / ("track_tweens_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  // Track kinds are stored as numbers, and each class reads them by its own AnimType: 4 is a fade
  // on the card but a local position on the crate. Fields left out, such as the crate's start,
  // keep their defaults.
  const std::string json =
      std::string(R"({"name": "Popup", "rectTransform": {}, "components": [{"type": "Canvas"}],)") +
      R"( "children": [)" +
      gui_template::Box("Card", 0, 0, 100, 100,
                        R"({"type": "UITweenAnimation", "fields": {"anim_list_": [)"
                        R"({"anim_type_": 3, "duration_": 0.4, "from_vector3_": [0.5, 0.5, 1], "to_vector3_": [1, 1, 1]},)"
                        R"({"anim_type_": 4, "duration_": 0.2, "delay_time_": 0.2, "to_float_": 1, "ease_type_": 31,)"
                        R"( "ease_curve_": {"$curve": {"keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}}}]}})") +
      R"(, {"name": "Crate", "components": [{"type": "TweenAnimation", "fields": {"is_auto_play_": true, "anim_list_": [)"
      R"({"anim_type_": 4, "duration_": 0.4, "to_vector3_": [0, 8, 0]}]}}]})" + "]}";
  // The world must exist before the template is built, because the tracks start playing as soon as
  // the copy is enabled.
  TweenWorld w;
  registration::RegisterAllTypes();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.tracks.abd", "Popup", json);
  ASSERT_TRUE(built.copy) << built.error;
  auto* card = built.copy->transform()->Find("Card")->gameObject();
  auto* anim = card->GetComponent<UITweenAnimation>();
  ASSERT_NE(anim, nullptr);
  ASSERT_EQ(anim->anim_list_.size(), 2u);
  EXPECT_NEAR(anim->IsPopupAnim(), 0.4f, 1e-6f);
  EXPECT_EQ(anim->tweener_dict_.size(), 2u) << "played when enabled";
  TweenWorld::Pass(0.3f);
  // 0.3 of 0.4 s is three quarters: 0.5 + 0.5 * 0.75 = 0.875. Depth goes from 1 to 1 and stays.
  ExpectNear(card->transform()->localScale(), {0.875f, 0.875f, 1});
  // The fade's curve doubles a straight line: half way through its 0.2 s it has reached 1.
  EXPECT_NEAR(card->GetComponent<engine::CanvasGroup>()->alpha(), 1.0f, 1e-4f);
  auto* crate = built.copy->transform()->Find("Crate");
  ASSERT_NE(crate->GetComponent<TweenAnimation>(), nullptr);
  // Three quarters of the way from the default start of 0 to 8 is 6.
  ExpectNear(crate->localPosition(), {0, 6, 0});
  engine::Object::Destroy(built.copy);
  fs::remove_all(root);
}

TEST(TrackTweenScripts, AScriptRegisters123PlaysTheTracksAndDrainsTheirIndexes) {
  TweenWorld w;
  registration::RegisterAllTypes();
  // Events left by earlier tests would otherwise be drained by the script below and could end up
  // in its result.
  M::GetInstance()->GetAllEvents();
  engine::lua::LuaState L;
  lua_api::RegisterEngine(L);
  RegisterHostApi(L);
  RegisterTweenApi(L);
  auto* go = engine::GameObject::Create("Banner");
  go->AddComponent<engine::RectTransform>();
  go->AddComponent<UITweenAnimation>();
  auto* crate = engine::GameObject::Create("Crate");
  crate->AddComponent<TweenAnimation>();
  // PushValue leaves the object on the Lua stack and lua_setglobal pops it, so the stack is level
  // again before the next object.
  engine::lua::PushValue(L.handle(), go);
  lua_setglobal(L, "banner");
  engine::lua::PushValue(L.handle(), crate);
  lua_setglobal(L, "crate");
  // Track indexes count from 0 in scripts too, so SetToFloat(0.5, 1) edits the fade, and does so
  // before Play builds its tweener. The crate is played backwards, from 2 to 0.
  ASSERT_TRUE(L.DoString(R"(
    local Ease, Loop = Tweening.Ease, Tweening.LoopType
    anim = banner:GetComponent("UITweenAnimation")
    anim:AddScaleAnim(0.2, 0.1, 1, Loop.Restart, Ease.Linear, Vector3(0, 0, 0), Vector3(1, 1, 1))
    anim:AddFadeAnim(0.1, 0, 1, Loop.Restart, Ease.Linear, 0, 1)
    anim:SetToFloat(0.5, 1)
    popup, total = anim:IsPopupAnim(), anim:GetCompleteTime()
    mgr = GameEventMgr.GetInstance()
    mgr:RegisterUIEvent(banner, GameEventMgr.ET_UITweenComplete)
    anim:Play()
    moved = {}
    local a = crate:GetComponent("TweenAnimation")
    a:AddLocalPosAnim(0.1, 0, 1, Loop.Restart, Ease.Linear, Vector3(0, 0, 0), Vector3(0, 2, 0))
    a.CompleteCallBack = function(i) moved[#moved + 1] = i end
    a:Restart(true)
    kinds = AnimType.FillAmount .. " " .. TweenAnimation.AnimType.LocalPosition
  )"));
  // The fade ends at 0.1 s, in this pass, and the scale at 0.1 + 0.2 = 0.3 s, in the next. Hence
  // index 1 is queued before index 0; within a single pass the order would be by index.
  TweenWorld::Pass(0.15f);
  TweenWorld::Pass(0.2f);
  // The queue is drained once, and the script keeps only completions tagged with the banner's
  // instance ID. e[1] is the event's first parameter, the track index.
  ASSERT_TRUE(L.DoString(R"(
    drained = {}
    for _, e in ipairs(mgr:GetAllEvents()) do
      if e.event_type == GameEventMgr.ET_UITweenComplete and e.event_tag == banner:GetInstanceID() then
        drained[#drained + 1] = e[1]
      end
    end
    result = string.format("%g %g [%s] [%s] %s", popup, total, table.concat(drained, " "), table.concat(moved, " "), kinds)
  )"));
  lua_getglobal(L, "result");
  // The popup time of 0.2 leaves out the scale's delay of 0.1, while the complete time of 0.3
  // includes it, so the two cannot stand in for each other.
  EXPECT_STREQ(lua_tostring(L, -1), "0.2 0.3 [1 0] [0] 6 4");
  lua_pop(L, 1);
  // The fade stops at the edited 0.5 and not at the 1 it was added with.
  EXPECT_NEAR(go->GetComponent<engine::CanvasGroup>()->alpha(), 0.5f, 1e-5f);
  ExpectNear(crate->transform()->localPosition(), {0, 0, 0});
}
