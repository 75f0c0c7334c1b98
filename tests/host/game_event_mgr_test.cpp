/*
 * Exercises GameEventMgr in two halves. The first covers the event queue: events go in through
 * GenerateEvent and come out, in order and once, through GetAllEvents, with their tags and
 * parameters compared as text. The second covers UI registrations: binders installed for made-up
 * codes return disconnect closures that record their calls, and the tests match those records
 * against ListenerConnectionCount. The manager is one shared instance, so the fixture empties the
 * queue before each test and the connection tests measure from a starting count instead of zero.
 */
#include "host/game_event_mgr.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "tests/host/host_test_support.h"

namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using M = GameEventMgr;

class GameEventMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { M::GetInstance()->GetAllEvents(); }
  engine::FrameLoop loop_;
};

// One event to queue. The same three fields later build the expected GameEvent, so input and
// expectation cannot drift apart.
struct Sample {
  int code;
  GameEventValue tag;
  std::vector<GameEventValue> params;
};

}  // namespace

TEST_F(GameEventMgrTest, CarriesEveryCodeOfTheTableWithTagAndParameters) {
  engine::GameObject* go = engine::GameObject::Create("row");
  engine::GameObject* other = engine::GameObject::Create("under");
  const int32_t id = go->GetInstanceID();
  const GameEventValue obj = EventObject(other);
  const Vector2 v2(1, 2);
  const Vector3 v3(1, 2, 3);
  const Quaternion q(0, 0, 0, 1);
  const Color c(1, 0.5f, 0.25f, 1);
  using S = std::string;
  // Order matters: sample i is compared with the i-th event delivered. A code may appear more than
  // once, as ET_EffectEvent does with a string tag and with a double one.
  const std::vector<Sample> samples = {
      {M::ET_ApplicationFocus, {}, {true}},
      {M::ET_ApplicationPause, {}, {false}},
      {M::VideoPlayer_PrepareCompleted, id, {}},
      {M::VideoPlayer_LoopPointReached, id, {}},
      {M::VideoPlayer_ErrorReceived, id, {S("decode failed")}},
      {M::ET_UIOnClicked, id, {}},
      {M::ET_UIToggle, id, {true}},
      {M::ET_UIPress, id, {v2, obj}},
      {M::ET_UIRelease, id, {std::monostate{}}},
      {M::ET_UIEnter, id, {}},
      {M::ET_UIExit, id, {}},
      {M::ET_UIDrag, id, {v2, v2, true, obj}},
      {M::ET_UITreeViewChange, id, {obj, GameEventUserData{std::make_shared<int>(7)}}},
      {M::ET_UITreeViewSelect, id, {GameEventUserData{std::make_shared<int>(7)}}},
      {M::ET_UISwipeViewChange, id, {obj, 3}},
      {M::ET_UISwipeViewSelect, id, {3}},
      {M::ET_UITextPicPopulateMesh, id, {}},
      {M::ET_UILongPress, id, {}},
      {M::ET_UIPointerClick, id, {2}},
      {M::ET_UISliderValueChange, id, {0.5f}},
      {M::ET_UIInputFieldValueChange, id, {S("typed")}},
      {M::ET_UITextPicOnClickHref, id, {S("item:12")}},
      {M::ET_UIChatViewUpdate, id, {1}},
      {M::ET_UILoopListItemSelect, id, {}},
      {M::ET_UIDynamicListItemSelect, id, {5, obj, true}},
      {M::ET_UIDynamicListItemUpdate, id, {obj, 5}},
      {M::ET_UIDynamicListItemRequest, id, {2}},
      {M::ET_UITweenComplete, id, {1}},
      {M::ET_UIScrollListViewChange, id, {obj, 4}},
      {M::ET_UITweenPositionComplete, id, {}},
      {M::ET_UITweenScaleComplete, id, {}},
      {M::ET_UITweenAlphaComplete, id, {}},
      {M::ET_UIScrollRectValueChange, id, {Vector2(0, 1)}},
      {M::ET_UIDropdownValueChange, id, {2}},
      {M::ET_UIGuideMask, id, {obj, 1}},
      {M::ET_UIInputFieldEndEdit, id, {S("done")}},
      {M::ET_UIHyperlinkClick, id, {S("https://example.invalid/x")}},
      {M::ET_CustomEvent, id, {S("OpenShop")}},
      {M::ET_AnimEvent, 1001, {7, 1.5f}},
      {M::ET_Resource, {}, {}},
      {M::ET_EffectEvent, S("LightAnim"), {id, c}},
      {M::ET_Input, {}, {M::InputType_JoystickMove, v2}},
      {M::ET_SDK, {}, {S("CallLua"), S("{\"a\":1}")}},
      {M::ET_VoiceChat, {}, {S("OnUpdateInfo"), 3, std::vector<std::string>{"m1", "m2"}}},
      {M::ET_Timeline, {}, {S("UnitMove"), 9, v3, q, 0.5f, false}},
      {M::ET_Cutscene, {}, {}},
      {M::ET_Trigger, {}, {S("Water"), obj, c, 1.0f, 5.0f}},
      {M::ET_PlaySound, {}, {true, id, 12, 80, 1.0f, 30.0f, v3}},
      {M::ET_LuaReload, {}, {S("ui.main")}},
      {M::ET_SceneGoLoadedOk, {}, {obj}},
      {M::ET_EffectEvent, 2.5, {}},
  };
  // Every event code of the table is among the samples.
  std::set<int> sampled;
  // The samples are checked against the manager's own table, so a code added there fails this
  // test, by name, until a sample for it is added here.
  for (const auto& s : samples) sampled.insert(s.code);
  for (const auto& [name, code] : M::Constants()) {
    // Constants also lists values that are not event codes, such as InputType_JoystickMove, which
    // travels as the first parameter of ET_Input. rfind with position 0 can match only at the
    // start, so it acts as a prefix test.
    const bool kind_only = std::string(name).rfind("InputType_", 0) == 0 || std::string(name).rfind("WebView_", 0) == 0;
    if (!kind_only) EXPECT_TRUE(sampled.count(code)) << name;
  }

  auto* mgr = M::GetInstance();
  for (const auto& s : samples) mgr->GenerateEvent(s.code, s.tag, s.params);
  EXPECT_EQ(mgr->Count(), samples.size());
  std::vector<GameEvent> events = mgr->GetAllEvents();
  // Must be an ASSERT: the loop below indexes `events` by the size of `samples`.
  ASSERT_EQ(events.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    EXPECT_EQ(Describe(events[i]), Describe(GameEvent(samples[i].code, samples[i].tag, samples[i].params)));
  EXPECT_TRUE(mgr->GetAllEvents().empty());
}

TEST_F(GameEventMgrTest, GetAllEventsEmptiesTheQueueAndKeepsOrder) {
  auto* mgr = M::GetInstance();
  EXPECT_TRUE(mgr->GetAllEvents().empty());
  // The parameter carries the position, "0" to "4", so any reordering shows up in the comparison
  // below.
  for (int i = 0; i < 5; ++i) mgr->GenerateEvent(M::ET_LuaReload, {}, {std::to_string(i)});
  auto first = mgr->GetAllEvents();
  ASSERT_EQ(first.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::get<std::string>(first[i].params_[0]), std::to_string(i));
  EXPECT_TRUE(mgr->GetAllEvents().empty());
  EXPECT_EQ(M::GetInstance(), mgr);
}

TEST_F(GameEventMgrTest, TagOfAnotherKindIsLoggedAndDelivered) {
  LogCapture log;
  auto* mgr = M::GetInstance();
  mgr->GenerateEvent(M::ET_CustomEvent, 7, {});
  mgr->GenerateEvent(M::ET_CustomEvent, std::string("x"), {});
  mgr->GenerateEvent(M::ET_CustomEvent, 1.5, {});
  // An int, a string, a double and an empty tag all pass without the log line; the bool and the
  // vector below bring one each, which makes the count 2.
  mgr->GenerateEvent(M::ET_CustomEvent, {}, {});
  EXPECT_EQ(log.Count("GameEvent的event_tag类型必须是int或者字符串"), 0u);
  mgr->GenerateEvent(M::ET_CustomEvent, true, {});
  mgr->GenerateEvent(M::ET_CustomEvent, Vector2(1, 1), {});
  EXPECT_EQ(log.Count("GameEvent的event_tag类型必须是int或者字符串"), 2u);
  auto events = mgr->GetAllEvents();
  ASSERT_EQ(events.size(), 6u);
  // Index 4 is the fifth event, the one tagged `true`: the log line does not stop delivery or
  // replace the tag.
  EXPECT_EQ(Describe(events[4].event_tag_), "b:true");
}

TEST_F(GameEventMgrTest, EventObjectOfADestroyedObjectReadsEmpty) {
  engine::GameObject* go = engine::GameObject::Create("gone");
  // The two parameters end up empty in different ways: a null pointer is stored as monostate from
  // the start, while a live object is stored as a Ref that reads empty once the object is
  // destroyed.
  M::GetInstance()->GenerateEvent(M::ET_SceneGoLoadedOk, {}, {EventObject(go), EventObject(nullptr)});
  engine::Object::DestroyImmediate(go);
  auto events = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(std::get<engine::Ref<engine::Object>>(events[0].params_[0]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(events[0].params_[1]));
}

TEST_F(GameEventMgrTest, CodesWithoutBinderOrOutsideTheTableDoNothing) {
  engine::GameObject* go = engine::GameObject::Create("plain");
  auto* mgr = M::GetInstance();
  EXPECT_NO_THROW(mgr->RegisterUIEvent(go, 9999));
  // Unlike 9999, this code is in the table; it just has no binder to connect with.
  EXPECT_NO_THROW(mgr->RegisterUIEvent(go, M::ET_UIGuideMask));
  EXPECT_NO_THROW(mgr->UnRegisterUIEvent(go, 9999));
  EXPECT_NO_THROW(mgr->RegisterCustomEvent(go));
  EXPECT_EQ(mgr->Count(), 0u);
}

// The manager keeps the number of its connections instead of summing them per registration; the number
// must follow every way a connection goes: unregistering, and the sweep of objects destroyed while still
// registered (it runs once the count passes a threshold that earlier tests may have moved).
TEST_F(GameEventMgrTest, ConnectionCountFollowsUnregistrationsAndTheSweepOfDestroyedObjects) {
  constexpr int kCode = 9100;
  int disconnected = 0;
  // The connect function returns the closure that undoes the connection; counting its calls tells
  // explicit disconnections apart from entries that are merely dropped.
  M::SetUIEventBinder(kCode, {"Anything", [](engine::GameObject&) { return true; },
                              [&disconnected](engine::GameObject&, int) {
                                return std::function<void()>([&disconnected] { ++disconnected; });
                              },
                              nullptr});
  auto* mgr = M::GetInstance();
  // Connections of earlier tests may still be counted, so every expectation below is relative to
  // this value.
  const size_t c0 = mgr->ListenerConnectionCount();
  for (int i = 0; i < 30; ++i) {
    engine::GameObject* gone = engine::GameObject::Create("gone");
    mgr->RegisterUIEvent(gone, kCode);
    engine::Object::DestroyImmediate(gone);
  }
  // Destroying an object does not lower the count by itself: the 30 dead entries stay until a
  // sweep.
  ASSERT_EQ(mgr->ListenerConnectionCount(), c0 + 30);
  // Live registrations until the sweep drops the destroyed objects' entries.
  std::vector<engine::GameObject*> live;
  // Each registration raises the count by one, so the equality holds until a sweep removes entries
  // and the count falls behind; with 10 live objects, for example, it would read less than c0 +
  // 40. The cap ends the loop if no sweep ever comes, and the check after it then fails.
  while (mgr->ListenerConnectionCount() == c0 + 30 + live.size() && live.size() < 100000) {
    live.push_back(engine::GameObject::Create("live"));
    mgr->RegisterUIEvent(live.back(), kCode);
  }
  const size_t swept = mgr->ListenerConnectionCount();
  // Not an equality, because the sweep may also drop dead entries that earlier tests left within
  // c0.
  EXPECT_LE(swept, c0 + live.size());
  // This raises the count to swept + 1, and unregistering live[0] takes back both of its handlers.
  // With 10 live objects that makes 11 disconnections and a final count of swept - 10. The 30
  // destroyed objects add nothing to `disconnected`, so their closures were not called.
  mgr->RegisterUIEvent(live[0], kCode);  // a second handler on one object
  for (auto* go : live) mgr->UnRegisterUIEvent(go, kCode);
  EXPECT_EQ(mgr->ListenerConnectionCount(), swept - live.size());
  EXPECT_EQ(disconnected, static_cast<int>(live.size()) + 1);
  for (auto* go : live) engine::Object::DestroyImmediate(go);
}

// The manager's handlers are kept per (object, code): unregistering one code on an object takes back
// exactly that code's handlers, oldest first, and leaves the object's other codes and the same code
// on other objects connected.
TEST_F(GameEventMgrTest, UnregisteringTakesBackOnlyThatObjectsHandlersOfThatCodeOldestFirst) {
  // Codes differ from the 9100 used above, so the binders of the two tests do not replace each
  // other.
  constexpr int kCodeA = 9101;
  constexpr int kCodeB = 9102;
  std::vector<std::string> taken;  // "<object> <code> <n-th handler of that pair>"
  std::map<std::pair<int, int>, int> made;
  const auto binder = [&] {
    return UIEventBinder{"Anything", [](engine::GameObject&) { return true; },
                         [&](engine::GameObject& go, int code) {
                           // A missing map entry starts at 0, so the first handler of a pair is
                           // number 1.
                           const int nth = ++made[{go.GetInstanceID(), code}];
                           const std::string what = go.name() + " " + std::to_string(code) + " " + std::to_string(nth);
                           // `what` is captured by value because the closure runs long after this
                           // call returns; `taken` is shared by reference so that all handlers
                           // write to one list.
                           return std::function<void()>([&taken, what] { taken.push_back(what); });
                         },
                         nullptr};
  };
  M::SetUIEventBinder(kCodeA, binder());
  M::SetUIEventBinder(kCodeB, binder());
  auto* mgr = M::GetInstance();
  engine::GameObject* x = engine::GameObject::Create("x");
  engine::GameObject* y = engine::GameObject::Create("y");
  const size_t c0 = mgr->ListenerConnectionCount();
  for (int i = 0; i < 3; ++i) mgr->RegisterUIEvent(x, kCodeA);
  mgr->RegisterUIEvent(x, kCodeB);
  mgr->RegisterUIEvent(y, kCodeA);
  EXPECT_EQ(mgr->ListenerConnectionCount(), c0 + 5);

  // Takes the three handlers of (x, kCodeA) out of the five, leaving x's kCodeB and y's kCodeA: c0
  // + 2.
  mgr->UnRegisterUIEvent(x, kCodeA);
  EXPECT_EQ(taken, (std::vector<std::string>{"x 9101 1", "x 9101 2", "x 9101 3"}));
  EXPECT_EQ(mgr->ListenerConnectionCount(), c0 + 2);
  mgr->UnRegisterUIEvent(x, kCodeA);  // nothing left of that pair
  EXPECT_EQ(taken.size(), 3u);
  // y goes before x's other code, so the end of `taken` follows the order of the calls, not that
  // of registration.
  mgr->UnRegisterUIEvent(y, kCodeA);
  mgr->UnRegisterUIEvent(x, kCodeB);
  EXPECT_EQ(taken, (std::vector<std::string>{"x 9101 1", "x 9101 2", "x 9101 3", "y 9101 1", "x 9102 1"}));
  EXPECT_EQ(mgr->ListenerConnectionCount(), c0);
  engine::Object::DestroyImmediate(x);
  engine::Object::DestroyImmediate(y);
}
