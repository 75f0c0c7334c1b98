// The engine widgets' and the video player's codes as RegisterUIEvent connects them: payloads, two
// registrations giving two events, and unregistering that removes only the manager's own handlers.
#include "host/gui_event_binders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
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

class GuiEventBindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    Take();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (const GameEvent& e : M::GetInstance()->GetAllEvents()) out.push_back(Describe(e));
    return out;
  }
  engine::FrameLoop loop_;
};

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
  auto video = [](GameObject* go) {
    auto* v = go->AddComponent<VideoPlayer>();
    v->SetPlayOnAwake(false);
  };
  return {
      {M::ET_UIOnClicked, [](GameObject* go) { go->AddComponent<Button>(); },
       [](GameObject* go) { go->GetComponent<Button>()->Press(); }, "[]"},
      {M::ET_UIToggle, [](GameObject* go) { go->AddComponent<Toggle>()->SetIsOnWithoutNotify(true); },
       [](GameObject* go) { go->GetComponent<Toggle>()->SetIsOn(!go->GetComponent<Toggle>()->isOn()); }, "[b:false]"},
      {M::ET_UISliderValueChange, [](GameObject* go) { go->AddComponent<Slider>(); },
       [](GameObject* go) {
         auto* s = go->GetComponent<Slider>();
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
    const std::string event = std::to_string(c.code) + " i:" + std::to_string(go->GetInstanceID()) + " " + c.params;
    mgr->RegisterUIEvent(go, c.code);
    c.fire(go);
    EXPECT_EQ(Take(), (std::vector<std::string>{event})) << c.code;
    mgr->RegisterUIEvent(go, c.code);
    c.fire(go);
    EXPECT_EQ(Take().size(), 2u) << c.code << ": registered twice";
    mgr->UnRegisterUIEvent(go, c.code);
    c.fire(go);
    EXPECT_TRUE(Take().empty()) << c.code << ": unregistered";
    GameObject* bare = GameObject::Create("bare");
    EXPECT_THROW(mgr->RegisterUIEvent(bare, c.code), std::runtime_error) << c.code;
    EXPECT_THROW(mgr->UnRegisterUIEvent(bare, c.code), std::runtime_error) << c.code;
  }
}

TEST_F(GuiEventBindersTest, AFieldCodeRegisteredTwiceStillGivesOneEvent) {
  GameObject* go = GameObject::Create("trigger");
  auto* trigger = go->AddComponent<UIEventTrigger>();
  M::GetInstance()->RegisterUIEvent(go, M::ET_UIPress);
  M::GetInstance()->RegisterUIEvent(go, M::ET_UIPress);
  trigger->OnPressFunc(engine::Vector2(1, 2), nullptr);
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(GuiEventBindersTest, UnregisteringAClickKeepsTheListenersOfOtherCode) {
  GameObject* go = GameObject::Create("button");
  auto* button = go->AddComponent<engine::Button>();
  int others = 0;
  button->onClick.Add([&] { ++others; });
  M::GetInstance()->RegisterUIEvent(go, M::ET_UIOnClicked);
  M::GetInstance()->UnRegisterUIEvent(go, M::ET_UIOnClicked);
  button->Press();
  EXPECT_EQ(others, 1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(GuiEventBindersTest, UnregisteringTheLoopPointKeepsPreparedAndError) {
  GameObject* go = GameObject::Create("video");
  auto* player = go->AddComponent<engine::VideoPlayer>();
  player->SetPlayOnAwake(false);
  player->SetUrl("https://cdn.example.invalid/intro.mp4");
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
  EXPECT_FALSE(player->isPlaying()) << "the clip did end";
}

TEST_F(GuiEventBindersTest, AListenerThatDestroysTheWidgetFirstLeavesTheClickItWasRaisedFor) {
  GameObject* go = GameObject::Create("button");
  auto* button = go->AddComponent<engine::Button>();
  const std::string id = std::to_string(go->GetInstanceID());
  button->onClick.Add([go] { engine::Object::DestroyImmediate(go); });
  M::GetInstance()->RegisterUIEvent(go, M::ET_UIOnClicked);
  button->Press();
  EXPECT_EQ(Take(), (std::vector<std::string>{"101 i:" + id + " []"}));
}
