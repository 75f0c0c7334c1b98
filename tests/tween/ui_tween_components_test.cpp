// The interface tween components: cached tweeners, play back, the parallel groups, their events and the
// ways a game reaches them (a built template, the scripts).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/content/component_fields.h"
#include "engine/core/application.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "lua_api/lua_api.h"
#include "lua_api/tween_api.h"
#include "tests/lua_api/gui_template.h"
#include "tests/tween/tween_world.h"
#include "tween/ui_tween_alpha.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_parallel.h"
#include "tween/ui_tween_position.h"
#include "tween/ui_tween_rotation.h"
#include "tween/ui_tween_scale.h"

namespace {

using engine::Vector3;
using M = GameEventMgr;
using Tweening::testing::Logs;
using Tweening::testing::TweenWorld;
using Tweening::testing::ExpectNear;

// Gives each test a fresh panel with a rect transform, inside a TweenWorld whose Pass moves the
// tweens on by a chosen number of seconds. The world is a member, so it exists before SetUp
// creates the panel and is torn down after TearDown has run.
class UITweenComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    // The event manager is one instance shared by the tests. Taking its events also empties the
    // queue, so an event left by an earlier test cannot be counted here; TearDown does the same
    // for the next test.
    M::GetInstance()->GetAllEvents();
    ui_ = engine::GameObject::Create("Panel");
    ui_->AddComponent<engine::RectTransform>();
  }
  void TearDown() override { M::GetInstance()->GetAllEvents(); }
  TweenWorld w_;
  engine::GameObject* ui_ = nullptr;
};

// Adds a scale tween from 1 to 2 over 0.2 s that counts its completions. The callback keeps the
// raw pointer, so the counter must outlive the last completion that can fire. After the kill there
// is no running tween, and the caller decides when Play begins.
UITweenScale* Scale(engine::GameObject* go, bool auto_kill, int* completions) {
  auto* s = go->AddComponent<UITweenScale>();
  s->is_auto_kill_ = auto_kill;
  s->from_ = {1, 1, 1};
  s->to_ = {2, 2, 2};
  s->duration_ = 0.2f;
  s->CompleteCallBack = [completions] { ++*completions; };
  s->KillTween();  // the play on enable made its tweener with the values of a new component
  return s;
}

}  // namespace

// With auto kill off the finished tweener is kept and a second Play rewinds it. Each run must
// report once, so the count goes 1, then 2, and not 1, then 3.
TEST_F(UITweenComponents, WithoutAutoKillTwoPlaysReuseOneTweenerAndEachCompletionFiresOnce) {
  int done = 0;
  UITweenScale* s = Scale(ui_, false, &done);
  s->Play();
  auto* first = s->tweener_.get();
  TweenWorld::Pass(0.1f);
  // 0.1 s of 0.2 s is half way: 1 + (2 - 1) * 0.5 = 1.5. The next pass brings the run to 0.25 s,
  // beyond its end, where the value must stop at 2.
  ExpectNear(ui_->transform()->localScale(), {1.5f, 1.5f, 1.5f});
  TweenWorld::Pass(0.15f);
  EXPECT_EQ(done, 1);
  ExpectNear(ui_->transform()->localScale(), {2, 2, 2});
  s->Play();
  // The same address proves reuse, because the component held this tweener throughout. The restart
  // also writes the start value at once, before any time passes.
  EXPECT_EQ(s->tweener_.get(), first);
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
  TweenWorld::Pass(0.05f);
  // Time counts from the second Play: 0.05 / 0.2 = 0.25, so the scale is 1.25. A rewind that kept
  // the old elapsed time would show 2 here.
  ExpectNear(ui_->transform()->localScale(), {1.25f, 1.25f, 1.25f});
  TweenWorld::Pass(0.2f);
  EXPECT_EQ(done, 2);
}

TEST_F(UITweenComponents, WithAutoKillAPlayMidRunKillsTheTweenerWithoutACompletionAndStartsFromFrom) {
  int done = 0;
  UITweenScale* s = Scale(ui_, true, &done);
  s->Play();
  // A shared copy, not a raw pointer: it keeps the killed tweener readable after the component
  // drops it, and stops the new tweener from being given the same address, which would spoil the
  // comparison below.
  auto first = s->tweener_;
  TweenWorld::Pass(0.1f);
  s->Play();
  EXPECT_FALSE(first->is_active_);
  EXPECT_NE(s->tweener_.get(), first.get());
  ExpectNear(ui_->transform()->localScale(), {1, 1, 1});
  // A kill is not a completion, so the interrupted run adds nothing to the count. The single
  // completion further down belongs to the second tweener, 0.25 s after its own start.
  EXPECT_EQ(done, 0);
  TweenWorld::Pass(0.1f);
  ExpectNear(ui_->transform()->localScale(), {1.5f, 1.5f, 1.5f});
  TweenWorld::Pass(0.15f);
  EXPECT_EQ(done, 1);
}

TEST_F(UITweenComponents, AlphaPlayBackShowsTheEndAtOnceFadesToFromAndLeavesAutoKillOn) {
  auto* a = ui_->AddComponent<UITweenAlpha>();
  a->is_auto_kill_ = false;
  a->from_ = 0;
  a->to_ = 1;
  // Playing back swaps the ends: the alpha starts at to_, 1, and runs towards from_, 0. The
  // duration is left at its default, and the 0.5 read after 0.1 s means that default is 0.2 s.
  a->PlayBack();
  auto* group = ui_->GetComponent<engine::CanvasGroup>();
  ASSERT_NE(group, nullptr) << "added when missing";
  EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
  TweenWorld::Pass(0.1f);
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-5f);
  TweenWorld::Pass(0.15f);
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  // The flag was set to false above, so finding it true shows that PlayBack itself changes it. A
  // later Play therefore replaces the tweener instead of rewinding one that runs the wrong way
  // round.
  EXPECT_TRUE(a->is_auto_kill_);
  // Held by a shared copy so that its active flag can still be read after Play has put another
  // tweener in its place.
  auto back = a->tweener_;
  a->Play();
  EXPECT_FALSE(back->is_active_) << "a new tweener replaced it";
  EXPECT_TRUE(a->tweener_->is_active_);
  // SetAlpha writes straight to the canvas group, without waiting for a pass, even while a tween
  // is active.
  a->SetAlpha(0.25f);
  EXPECT_FLOAT_EQ(group->alpha(), 0.25f);
}

TEST_F(UITweenComponents, PositionRotationAndResetWriteFromTheirOwnWay) {
  auto* p = ui_->AddComponent<UITweenPosition>();
  p->from_ = {0, 0, 5};
  p->to_ = {100, 40, 5};
  p->duration_ = 1.0f;
  // The delay comes before the 1 s run. The first 0.5 s pass is used up by it and leaves the panel
  // at from_; the next 0.25 s is a quarter of the way, giving (25, 10). Both ends have z = 5, so z
  // must not move.
  p->delay_time_ = 0.5f;
  p->Play();
  auto* rt = static_cast<engine::RectTransform*>(ui_->transform());
  ExpectNear(rt->anchoredPosition3D(), {0, 0, 5});
  TweenWorld::Pass(0.5f);
  ExpectNear(rt->anchoredPosition3D(), {0, 0, 5});
  TweenWorld::Pass(0.25f);
  ExpectNear(rt->anchoredPosition3D(), {25, 10, 5});
  // Reset puts from_ back at once, although the tween was a quarter of the way through.
  p->Reset();
  ExpectNear(rt->anchoredPosition3D(), {0, 0, 5});
  EXPECT_EQ(p->rect(), rt);

  auto* child = engine::GameObject::Create("Needle");
  child->AddComponent<engine::RectTransform>();
  auto* r = child->AddComponent<UITweenRotation>();
  r->from_ = {0, 0, 0};
  r->to_ = {0, 0, 90};
  r->duration_ = 1.0f;
  r->Play();
  TweenWorld::Pass(0.5f);
  EXPECT_NEAR(child->transform()->localEulerAngles().z, 45.0f, 1e-3f);
  // Back: jumps to 90 and turns to 0.
  r->PlayBack();
  EXPECT_NEAR(child->transform()->localEulerAngles().z, 90.0f, 1e-3f);
  TweenWorld::Pass(1.0f);
  // Zero degrees may be read back as a hair under 360. Adding 1 before the remainder and taking it
  // off afterwards folds that case next to zero: 359.9999 becomes 360.9999, then 0.9999, then
  // -0.0001, which is within the tolerance.
  EXPECT_NEAR(std::fmod(child->transform()->localEulerAngles().z + 1.0f, 360.0f) - 1.0f, 0.0f, 1e-3f);
}

// The tween writes local angles, so the rotations of the two given objects have to be converted
// from world space into the frame of the child's parent, which is turned by 90 degrees here.
TEST_F(UITweenComponents, RotationFromObjectsIsTheirWorldRotationInTheParentsFrame) {
  auto* parent = engine::GameObject::Create("Turned");
  parent->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 90));
  auto* child = engine::GameObject::Create("Child");
  child->transform()->SetParent(parent->transform());
  child->transform()->SetLocalRotation(engine::Quaternion::Euler(0, 0, 10));
  auto* r = child->AddComponent<UITweenRotation>();
  auto* to = engine::GameObject::Create("To");
  to->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 30));
  auto* from = engine::GameObject::Create("From");
  from->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 120));
  ASSERT_TRUE(r->SetFromAndToRotationByGo(from, to));
  // 30 - 90 = -60, read back in [0, 360); 120 - 90 = 30.
  ExpectNear(r->to_, {0, 0, 300});
  ExpectNear(r->from_, {0, 0, 30});
  // Without a start object the child's own current local rotation, 10 degrees about z, becomes the
  // start.
  ASSERT_TRUE(r->SetFromAndToRotationByGo(nullptr, to));
  ExpectNear(r->from_, {0, 0, 10});
  Logs logs;
  // Recognisable values, so that a failed call which still wrote to_ would show. The end object is
  // required: without it the call returns false, logs its own name and leaves to_ as it was.
  r->to_ = {1, 2, 3};
  EXPECT_FALSE(r->SetFromAndToRotationByGo(from, nullptr));
  ExpectNear(r->to_, {1, 2, 3});
  EXPECT_NE(logs.text.find("SetFromAndToRotationByGo"), std::string::npos);
}

TEST_F(UITweenComponents, DestroyingTheObjectKillsItsTweenerWithoutACompletion) {
  int done = 0;
  UITweenScale* s = Scale(ui_, false, &done);
  s->Play();
  // The component goes away with the panel, so this copy is what keeps the tweener readable after
  // the destruction.
  auto t = s->tweener_;
  engine::Object::DestroyImmediate(ui_);
  EXPECT_FALSE(t->is_active_);
  // One second is far beyond the 0.2 s run, so a tweener that had survived the destruction would
  // have completed and raised the count.
  TweenWorld::Pass(1.0f);
  EXPECT_EQ(done, 0);
}

namespace {

// Builds one entry of a parallel group that runs once. The values are flat float lists whose
// length depends on the action: the entries below use three for Scale and Move and one for Alpha.
// The flag marks an entry whose end counts as the group's completion.
TweenTypeData Data(TweenAction action, std::vector<float> from, std::vector<float> to, float duration, bool flag) {
  TweenTypeData d;
  d.tween_action_ = action;
  d.from_ = std::move(from);
  d.to_ = std::move(to);
  d.duration_ = duration;
  d.loops_ = 1;
  d.complete_callbask_ = flag;
  return d;
}

}  // namespace

// Group 0 pairs a short unflagged scale with a longer flagged alpha, so the end of a tween and the
// end of the group fall at different times and can be told apart.
TEST_F(UITweenComponents, ParallelGroupRaises123OnceWhenItsFlaggedTweenCompletes) {
  auto* p = ui_->AddComponent<UITweenParallel>();
  p->rect_ = static_cast<engine::RectTransform*>(ui_->transform());
  p->tween_groups_.resize(2);
  p->tween_groups_[0].tween_data_list_ = {Data(TweenAction::Scale, {1, 1, 1}, {3, 3, 3}, 0.1f, false),
                                          Data(TweenAction::Alpha, {0}, {1}, 0.2f, true)};
  p->tween_groups_[1].tween_data_list_ = {Data(TweenAction::Move, {0, 0, 0}, {10, 0, 0}, 1.0f, true)};
  M::GetInstance()->RegisterUIEvent(ui_, M::ET_UITweenComplete);
  M::GetInstance()->RegisterUIEvent(ui_, M::ET_UITweenComplete);  // replaces: still one listener
  p->Play();
  // Two tweeners are the two entries of group 0. Play leaves group 1 alone, otherwise there would
  // be three.
  ASSERT_EQ(p->tweener_list_.size(), 2u);
  TweenWorld::Pass(0.12f);
  ExpectNear(ui_->transform()->localScale(), {3, 3, 3});
  // At 0.12 s the 0.1 s scale has finished, but its flag is false, so no event is queued. At 0.22
  // s the flagged 0.2 s alpha has ended and raises the one event.
  EXPECT_TRUE(M::GetInstance()->GetAllEvents().empty());
  TweenWorld::Pass(0.1f);
  auto e = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].event_type_, M::ET_UITweenComplete);
  EXPECT_EQ(std::get<int32_t>(e[0].event_tag_), ui_->GetInstanceID());
  EXPECT_TRUE(e[0].params_.empty());

  p->PlayTargetGroup(1);
  // A copy of the list, to compare against after each bad call. Group 1 holds a single move of 1 s
  // and no time passes below, so it must still be running in every round.
  auto running = p->tweener_list_;
  ASSERT_EQ(running.size(), 1u);
  // 2 equals the number of groups and is the first index past the end, 5 lies further out and -1
  // lies below the range. Each must be logged and must leave the running tweens untouched.
  for (int bad : {5, 2, -1}) {
    Logs logs;
    p->PlayTargetGroup(bad);
    EXPECT_NE(logs.text.find(" Play Tween Group index is null \n"), std::string::npos) << bad;
    EXPECT_EQ(p->tweener_list_, running);
    EXPECT_TRUE(running[0]->is_active_);
  }
}

TEST_F(UITweenComponents, ParallelSkipsAnEntryWithTooFewValuesAndPlaysTheRest) {
  auto* p = ui_->AddComponent<UITweenParallel>();
  p->rect_ = static_cast<engine::RectTransform*>(ui_->transform());
  p->tween_groups_.resize(1);
  // The first entry gives one start value where a scale needs three, and the second carries the
  // action value 9; neither starts a tweener. The move after them must still play, so a bad entry
  // may not end the loop over the group.
  p->tween_groups_[0].tween_data_list_ = {Data(TweenAction::Scale, {1}, {3, 3, 3}, 0.1f, false),
                                          Data(TweenAction(9), {1}, {3}, 0.1f, false),
                                          Data(TweenAction::Move, {0, 0, 0}, {10, 20, 0}, 0.1f, false)};
  Logs logs;
  p->Play();
  EXPECT_NE(logs.text.find("group 0, entry 0"), std::string::npos) << logs.text;
  EXPECT_EQ(p->tweener_list_.size(), 1u);
  TweenWorld::Pass(0.2f);
  ExpectNear(static_cast<engine::RectTransform*>(ui_->transform())->anchoredPosition3D(), {10, 20, 0});
  // Disabling the component empties its list of tweeners, so none is left behind for an object
  // that is switched off.
  p->SetEnabled(false);
  EXPECT_TRUE(p->tweener_list_.empty());
}

TEST_F(UITweenComponents, SingleTweenEventsCarryTheInstanceIdAndNoParameters) {
  struct Case {
    int code;
    std::function<void(engine::GameObject*)> play;
  };
  const Case cases[] = {
      {M::ET_UITweenPositionComplete, [](engine::GameObject* go) { go->AddComponent<UITweenPosition>()->Play(); }},
      {M::ET_UITweenScaleComplete, [](engine::GameObject* go) { go->AddComponent<UITweenScale>()->Play(); }},
      {M::ET_UITweenAlphaComplete, [](engine::GameObject* go) { go->AddComponent<UITweenAlpha>()->Play(); }},
  };
  // The objects are made one after another and the queue is taken in each round, so each round
  // sees its own event and nothing from the round before.
  for (const Case& c : cases) {
    auto* go = engine::GameObject::Create("One");
    go->AddComponent<engine::RectTransform>();
    c.play(go);  // the component's auto play on enable has already started one; this one replaces it
    // Registering after Play still works, since the callback is needed only when the tween ends.
    // The 0.25 s pass goes beyond the default duration, and a single event shows that the replaced
    // automatic play did not complete as well.
    M::GetInstance()->RegisterUIEvent(go, c.code);
    TweenWorld::Pass(0.25f);
    auto e = M::GetInstance()->GetAllEvents();
    ASSERT_EQ(e.size(), 1u) << c.code;
    EXPECT_EQ(e[0].event_type_, c.code);
    EXPECT_EQ(std::get<int32_t>(e[0].event_tag_), go->GetInstanceID());
    EXPECT_TRUE(e[0].params_.empty());
  }
}

TEST(UITweenTemplate, ABuiltTemplateCarriesTheGroupsAndPlaysThemOnEnable) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run side by side out of each other's folder, and the
  // removal that follows clears what an earlier process with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("ui_tweens_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string json = std::string(R"({"name": "Popup", "rectTransform": {}, "components": [{"type": "Canvas"}],)") +
      R"( "children": [)" +
      gui_template::Box("Card", 0, 0, 100, 100,
                        R"({"type": "UITweenParallel", "fields": {"rect_": {"$ref": "Card"}, "tween_groups_": [)"
                        R"({"tween_data_list_": [{"tween_action_": 1, "from_": [0.5, 0.5, 1], "to_": [1, 1, 1],)"
                        R"( "duration_": 0.4, "loops_": 1, "complete_callbask_": true}]}]}},)"
                        R"( {"type": "UITweenAlpha", "fields": {"from_": 0.2, "to_": 1, "duration_": 0.4,)"
                        R"( "is_auto_kill_": false, "ease_type_": 0}})") +
      "]}";
  TweenWorld w;
  registration::RegisterAllTypes();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.tweens.abd", "Popup", json);
  ASSERT_TRUE(built.copy) << built.error;
  auto* card = built.copy->transform()->Find("Card")->gameObject();
  auto* alpha = card->GetComponent<UITweenAlpha>();
  ASSERT_NE(alpha, nullptr);
  EXPECT_FALSE(alpha->is_auto_kill_);
  ASSERT_NE(alpha->tweener_.get(), nullptr) << "played when enabled";
  auto* par = card->GetComponent<UITweenParallel>();
  ASSERT_NE(par, nullptr);
  ASSERT_EQ(par->tween_groups_.size(), 1u);
  // The reference was written as the name "Card" and must resolve to the object inside the built
  // copy, so that the tweens move the copy's own card.
  EXPECT_EQ(par->rect_.Get(), card->transform());
  TweenWorld::Pass(0.2f);
  // Half of the 0.4 s run: the scale goes from 0.5 to 1 and stands at 0.75, with z at 1 on both
  // ends. The alpha stands at 0.2 + 0.8 * 0.5 = 0.6. Nobody called Play, so both were started by
  // enabling.
  ExpectNear(card->transform()->localScale(), {0.75f, 0.75f, 1});
  EXPECT_NEAR(card->GetComponent<engine::CanvasGroup>()->alpha(), 0.6f, 1e-5f);
  engine::Object::Destroy(built.copy);
  fs::remove_all(root);
}

// A listener that clears itself while it runs must not free the function being run: it reads its own
// captured string after the clear (the sanitiser catches the use after free otherwise).
TEST_F(UITweenComponents, AListenerThatClearsItselfWhileRunningFinishesItsRun) {
  std::vector<std::string> heard;
  auto* scale = ui_->AddComponent<UITweenScale>();
  auto* group = ui_->AddComponent<UITweenParallel>();
  auto* tracks = ui_->AddComponent<UITweenAnimation>();
  std::string scale_tag = "scale listener", group_tag = "group listener", track_tag = "track listener";
  // The tag is captured by value and so lives inside the function object. If clearing the callback
  // destroyed the running function, the next line would read a dead string.
  scale->CompleteCallBack = [scale, scale_tag, &heard] {
    scale->CompleteCallBack = nullptr;
    heard.push_back(scale_tag);
  };
  group->CompleteCallBack = [group, group_tag, &heard] {
    // Puts another function in place instead of clearing, which covers assignment as well. That is
    // why this callback is still set at the end while the scale's is empty.
    group->CompleteCallBack = [] {};
    heard.push_back(group_tag);
  };
  tracks->CompleteCallBack = [tracks, track_tag, &heard](int32_t index) {
    tracks->CompleteCallBack = nullptr;
    heard.push_back(track_tag + " " + std::to_string(index));
  };
  // The completion methods are called directly, so no tween has to run to its end. The calls
  // further down find the callbacks cleared and must do nothing, which leaves three entries in the
  // list.
  scale->TweenCompleted();
  group->GroupCompleted(true);
  tracks->TrackCompleted(2);
  scale->TweenCompleted();
  tracks->TrackCompleted(3);
  EXPECT_EQ(heard, (std::vector<std::string>{"scale listener", "group listener", "track listener 2"}));
  EXPECT_FALSE(scale->CompleteCallBack);
  EXPECT_TRUE(group->CompleteCallBack);
}

TEST(UITweenScripts, AScriptReplaysAScaleTweenAndHearsItsCompletion) {
  TweenWorld w;
  registration::RegisterAllTypes();
  engine::lua::LuaState L;
  lua_api::RegisterEngine(L);
  RegisterTweenApi(L);
  auto* go = engine::GameObject::Create("Badge");
  go->AddComponent<engine::RectTransform>();
  auto* s = go->AddComponent<UITweenScale>();
  // The script gets the component itself as a global, so fields and methods used there act on the
  // same object that the C++ checks look at.
  engine::lua::PushValue(L.handle(), s);
  lua_setglobal(L, "badge");
  ASSERT_TRUE(L.DoString(R"(
    done = 0
    badge.from_ = Vector3(0, 0, 0)
    badge.to_ = Vector3(4, 4, 4)
    badge:SetDurationTime(0.5)
    badge.CompleteCallBack = function() done = done + 1 end
    badge:Play()
    got = badge:GetDurationTime()
    hasRect = badge.rect_ ~= nil
  )"));
  // The script set 0.5 s, so this is half way from 0 to 4. The following 0.3 s brings the run to
  // 0.55 s, just beyond its end, and the script's counter must then stand at 1.
  TweenWorld::Pass(0.25f);
  ExpectNear(go->transform()->localScale(), {2, 2, 2});
  TweenWorld::Pass(0.3f);
  lua_getglobal(L, "done");
  EXPECT_EQ(lua_tointeger(L, -1), 1);
  lua_getglobal(L, "got");
  EXPECT_FLOAT_EQ(float(lua_tonumber(L, -1)), 0.5f);
  lua_getglobal(L, "hasRect");
  EXPECT_TRUE(lua_toboolean(L, -1));
  // Takes off the three globals pushed for the checks, leaving the Lua stack as it was before
  // them.
  lua_pop(L, 3);
}
