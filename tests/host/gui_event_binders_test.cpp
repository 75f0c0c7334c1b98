// The engine widgets' and the video player's codes as RegisterUIEvent connects them: payloads, two
// registrations giving two events, and unregistering (every listener of a widget notification, only the
// manager's own handlers of a video player's).
#include "host/gui_event_binders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/gui/dropdown.h"
#include "engine/gui/input_field.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "engine/gui/slider.h"
#include "engine/video/video_player.h"
#include "host/game_event_mgr.h"
#include "tests/host/host_test_support.h"
#include "ui/ui_event_trigger.h"

namespace {

using engine::GameObject;
using M = GameEventMgr;

// GameEventMgr is a single instance shared by all tests, so events left by an earlier test have to
// be taken out before a new one counts its own.
class GuiEventBindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    Take();
  }
  // Taking also empties the manager's queue: each call returns only the events raised since the
  // last one. The checks that expect exactly one or two events depend on this.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (const GameEvent& e : M::GetInstance()->GetAllEvents()) out.push_back(Describe(e));
    return out;
  }
  engine::FrameLoop loop_;
};

// `add` puts the widget on an object and `fire` makes it notify once. `params` is the payload of
// the first fire only, since a toggle or slider reports another value the next time.
struct ListenerCase {
  int code;
  std::function<void(GameObject*)> add;
  std::function<void(GameObject*)> fire;
  std::string params;  // as Describe writes them
};

// Each fire changes the widget again, so that each call notifies.
std::vector<ListenerCase> ListenerCases() {
  using engine::Button;
  using engine::ScrollRect;
  using engine::Slider;
  using engine::Toggle;
  using engine::VideoPlayer;
  // Play on awake is switched off so that the player raises nothing by itself and the events come
  // from the explicit Invoke calls.
  auto video = [](GameObject* go) {
    auto* v = go->AddComponent<VideoPlayer>();
    v->SetPlayOnAwake(false);
  };
  // Starting states are chosen to fix the first payload. The toggle is set on without notifying,
  // so its first fire reports false.
  return {
      {M::ET_UIOnClicked, [](GameObject* go) { go->AddComponent<Button>(); },
       [](GameObject* go) { go->GetComponent<Button>()->Press(); }, "[]"},
      {M::ET_UIToggle, [](GameObject* go) { go->AddComponent<Toggle>()->SetIsOnWithoutNotify(true); },
       [](GameObject* go) { go->GetComponent<Toggle>()->SetIsOn(!go->GetComponent<Toggle>()->isOn()); }, "[b:false]"},
      {M::ET_UISliderValueChange, [](GameObject* go) { go->AddComponent<Slider>(); },
       [](GameObject* go) {
         auto* s = go->GetComponent<Slider>();
         // Switches between two values, because setting the value the slider already has would not
         // notify.
         s->SetValue(s->value() == 0.25f ? 0.5f : 0.25f);
       },
       "[f:0.25]"},
      // The scroll rect raises it from its LateUpdate with the normalised position; the binder is what counts here.
      {M::ET_UIScrollRectValueChange, [](GameObject* go) { go->AddComponent<ScrollRect>(); },
       [](GameObject* go) { go->GetComponent<ScrollRect>()->onValueChanged.Invoke(engine::Vector2(0.25f, 1)); },
       "[v2:(0.25,1)]"},
      {M::VideoPlayer_PrepareCompleted, video,
       [](GameObject* go) { go->GetComponent<VideoPlayer>()->prepareCompleted.Invoke(go->GetComponent<VideoPlayer>()); },
       "[]"},
      {M::VideoPlayer_LoopPointReached, video,
       [](GameObject* go) { go->GetComponent<VideoPlayer>()->loopPointReached.Invoke(go->GetComponent<VideoPlayer>()); },
       "[]"},
      {M::VideoPlayer_ErrorReceived, video,
       [](GameObject* go) {
         go->GetComponent<VideoPlayer>()->errorReceived.Invoke(go->GetComponent<VideoPlayer>(), "decoder failed");
       },
       "[s:decoder failed]"},
  };
}

}  // namespace

TEST_F(GuiEventBindersTest, ListenerCodesGiveOneEventPerRegistrationWithTheObjectIdAsTag) {
  auto* mgr = M::GetInstance();
  for (const auto& c : ListenerCases()) {
    GameObject* go = GameObject::Create("widget");
    c.add(go);
    // Describe writes the code, then the object's instance id as an "i:" tag, then the payload in
    // brackets.
    const std::string event = std::to_string(c.code) + " i:" + std::to_string(go->GetInstanceID()) + " " + c.params;
    mgr->RegisterUIEvent(go, c.code);
    c.fire(go);
    EXPECT_EQ(Take(), (std::vector<std::string>{event})) << c.code;
    mgr->RegisterUIEvent(go, c.code);
    c.fire(go);
    // The second registration adds a handler beside the first, so one fire gives two events. The
    // single unregister below must remove both.
    EXPECT_EQ(Take().size(), 2u) << c.code << ": registered twice";
    mgr->UnRegisterUIEvent(go, c.code);
    c.fire(go);
    EXPECT_TRUE(Take().empty()) << c.code << ": unregistered";
    // An object without the widget has nothing to connect to, and both registering and
    // unregistering throw instead of passing silently.
    GameObject* bare = GameObject::Create("bare");
    EXPECT_THROW(mgr->RegisterUIEvent(bare, c.code), std::runtime_error) << c.code;
    EXPECT_THROW(mgr->UnRegisterUIEvent(bare, c.code), std::runtime_error) << c.code;
  }
}

// ET_UIPress is one of UIEventTrigger's codes. There, registering again does not add a second
// handler as it does for the listener codes above.
TEST_F(GuiEventBindersTest, AFieldCodeRegisteredTwiceStillGivesOneEvent) {
  GameObject* go = GameObject::Create("trigger");
  auto* trigger = go->AddComponent<UIEventTrigger>();
  M::GetInstance()->RegisterUIEvent(go, M::ET_UIPress);
  M::GetInstance()->RegisterUIEvent(go, M::ET_UIPress);
  trigger->OnPressFunc(engine::Vector2(1, 2), nullptr);
  EXPECT_EQ(Take().size(), 1u);
}

// Describes a widget notification independently of its type, so one test body can serve widgets
// with different payloads. `listeners` gives the size of the widget's own listener list, which
// includes those the manager did not add.
struct NotificationCase {
  int code;
  // Adds the widget and a listener of other code that counts its calls.
  std::function<void(GameObject*, int* calls)> add_with_other;
  std::function<void(GameObject*)> fire;
  std::function<size_t(GameObject*)> listeners;
};

// The payload types come from the member pointer alone, because decay_t keeps `args` out of the
// deduction. That lets callers pass nullptr for a player pointer. It also makes the stored
// arguments values, which the `fire` function can reuse after this call has returned.
template <class C, class... A>
NotificationCase Notification(int code, engine::Event<A...> C::*member, std::decay_t<A>... args) {
  return {code,
          [member](GameObject* go, int* calls) {
            // The test calls this twice on one object, and the second listener must join the
            // existing widget instead of a new one.
            C* c = go->GetComponent<C>() ? go->GetComponent<C>() : go->AddComponent<C>();
            (c->*member).Add([calls](A...) { ++*calls; });
          },
          [member, args...](GameObject* go) { (go->GetComponent<C>()->*member).Invoke(args...); },
          [member](GameObject* go) { return (go->GetComponent<C>()->*member).size(); }};
}

// The toolkit widgets' listener codes: unregistering empties the whole notification, so listeners other
// code added before or after the registration go with the manager's own.
TEST_F(GuiEventBindersTest, UnregisteringAToolkitListenerCodeRemovesEveryListenerOfThatNotification) {
  const NotificationCase cases[] = {
      Notification(M::ET_UIOnClicked, &engine::Button::onClick),
      Notification(M::ET_UIToggle, &engine::Toggle::onValueChanged, true),
      Notification(M::ET_UISliderValueChange, &engine::Slider::onValueChanged, 0.5f),
      Notification(M::ET_UIInputFieldValueChange, &engine::InputField::onValueChanged, std::string("abc")),
      Notification(M::ET_UIScrollRectValueChange, &engine::ScrollRect::onValueChanged, engine::Vector2(0, 1)),
      Notification(M::ET_UIDropdownValueChange, &engine::Dropdown::onValueChanged, 2),
      Notification(M::ET_UIInputFieldEndEdit, &engine::InputField::onEndEdit, std::string("done")),
  };
  auto* mgr = M::GetInstance();
  for (const auto& c : cases) {
    GameObject* go = GameObject::Create("widget");
    int others = 0;
    c.add_with_other(go, &others);
    // Counted before registering, so the later comparison shows that the manager also drops its
    // own records and not just the widget's listeners.
    const size_t connections = mgr->ListenerConnectionCount();
    mgr->RegisterUIEvent(go, c.code);
    mgr->RegisterUIEvent(go, c.code);
    c.add_with_other(go, &others);
    // One foreign listener before, two registrations, one foreign listener after: 4 in all.
    ASSERT_EQ(c.listeners(go), 4u) << c.code;
    mgr->UnRegisterUIEvent(go, c.code);
    EXPECT_EQ(c.listeners(go), 0u) << c.code;
    c.fire(go);
    EXPECT_EQ(others, 0) << c.code;
    EXPECT_TRUE(Take().empty()) << c.code;
    EXPECT_EQ(mgr->ListenerConnectionCount(), connections) << c.code;
    mgr->RegisterUIEvent(go, c.code);  // and it can be registered again
    c.fire(go);
    EXPECT_EQ(Take().size(), 1u) << c.code;
    mgr->UnRegisterUIEvent(go, c.code);
  }
}

// The video player's codes take back only the manager's handlers.
TEST_F(GuiEventBindersTest, UnregisteringAVideoPlayerCodeKeepsTheListenersOfOtherCode) {
  const NotificationCase cases[] = {
      Notification(M::VideoPlayer_PrepareCompleted, &engine::VideoPlayer::prepareCompleted, nullptr),
      Notification(M::VideoPlayer_LoopPointReached, &engine::VideoPlayer::loopPointReached, nullptr),
      Notification(M::VideoPlayer_ErrorReceived, &engine::VideoPlayer::errorReceived, nullptr, std::string("x")),
  };
  auto* mgr = M::GetInstance();
  for (const auto& c : cases) {
    GameObject* go = GameObject::Create("video");
    // The player has to exist before add_with_other runs. That function would otherwise add one
    // itself and leave play on awake at its default.
    go->AddComponent<engine::VideoPlayer>()->SetPlayOnAwake(false);
    int others = 0;
    c.add_with_other(go, &others);
    mgr->RegisterUIEvent(go, c.code);
    mgr->RegisterUIEvent(go, c.code);
    mgr->UnRegisterUIEvent(go, c.code);
    // Of the three listeners the two registrations go and the foreign one stays, still connected
    // as the fire below shows.
    EXPECT_EQ(c.listeners(go), 1u) << c.code;
    c.fire(go);
    EXPECT_EQ(others, 1) << c.code;
    EXPECT_TRUE(Take().empty()) << c.code;
  }
}

// Unregistering n registrations looks at O(n log n) handler slots, not n^2.
TEST_F(GuiEventBindersTest, UnregisteringManyRegistrationsOfOneCodeStaysNearLinear) {
  // 4096 is 2 to the 12th, so a binary search over 4097 slots takes at most 13 steps and the limit
  // of 14 leaves one spare. That allows 57344 steps in total, while a linear scan for each removal
  // could need millions.
  constexpr int n = 4096;
  GameObject* go = GameObject::Create("video");
  auto* player = go->AddComponent<engine::VideoPlayer>();
  player->SetPlayOnAwake(false);
  int others = 0;
  player->loopPointReached.Add([&others](engine::VideoPlayer*) { ++others; });
  auto* mgr = M::GetInstance();
  for (int i = 0; i < n; ++i) mgr->RegisterUIEvent(go, M::VideoPlayer_LoopPointReached);
  // The step counter keeps running across the process, so only the difference around the call
  // counts.
  const uint64_t before = engine::detail::EventSearchSteps();
  mgr->UnRegisterUIEvent(go, M::VideoPlayer_LoopPointReached);
  const uint64_t steps = engine::detail::EventSearchSteps() - before;
  EXPECT_LE(steps, uint64_t(n) * 14) << "a binary search over at most 4097 slots per removal";
  EXPECT_EQ(player->loopPointReached.size(), 1u);
  player->loopPointReached.Invoke(player);
  EXPECT_EQ(others, 1);
  EXPECT_TRUE(Take().empty());
}

// Here the player runs by itself instead of being invoked directly. Codes 40 and 42 must still
// arrive after 41, the loop point, has been unregistered.
TEST_F(GuiEventBindersTest, UnregisteringTheLoopPointKeepsPreparedAndError) {
  GameObject* go = GameObject::Create("video");
  auto* player = go->AddComponent<engine::VideoPlayer>();
  player->SetPlayOnAwake(false);
  player->SetUrl("https://cdn.example.invalid/intro.mp4");
  // At 0.1 s the clip is as long as one frame, so four frames are enough to prepare it and reach
  // its end.
  player->SetLength(0.1);
  auto* mgr = M::GetInstance();
  for (int code : {40, 41, 42}) mgr->RegisterUIEvent(go, code);
  mgr->UnRegisterUIEvent(go, M::VideoPlayer_LoopPointReached);
  player->Play();
  loop_.RunFrames(4, 0.1f);  // prepared, then the end of the clip
  player->InjectError("decoder failed");
  loop_.Step(0.1f);
  const std::string id = std::to_string(go->GetInstanceID());
  EXPECT_EQ(Take(), (std::vector<std::string>{"40 i:" + id + " []", "42 i:" + id + " [s:decoder failed]"}));
  // Without this, the absence of a loop point event could just mean that the clip was still
  // playing.
  EXPECT_FALSE(player->isPlaying()) << "the clip did end";
}

// The destroying listener is added first, so it runs before the manager's handler. The click must
// still be queued with the right id although the widget is gone by then.
TEST_F(GuiEventBindersTest, AListenerThatDestroysTheWidgetFirstLeavesTheClickItWasRaisedFor) {
  GameObject* go = GameObject::Create("button");
  auto* button = go->AddComponent<engine::Button>();
  // The id is read in advance because `go` must not be touched after the press has destroyed the
  // object.
  const std::string id = std::to_string(go->GetInstanceID());
  button->onClick.Add([go] { engine::Object::DestroyImmediate(go); });
  M::GetInstance()->RegisterUIEvent(go, M::ET_UIOnClicked);
  button->Press();
  EXPECT_EQ(Take(), (std::vector<std::string>{"101 i:" + id + " []"}));
}
