/*
 * Checks that the event manager can attach itself to the callbacks of interface components and
 * turn each call into a queued event. A test adds a component, registers a code for its object,
 * fires the component, and drains the queue to check the code, the object id used as tag, and the
 * parameters. The manager is a singleton whose queue is shared by all tests, so reading it also
 * empties it for the next step. Registration by code needs the matching component on the object,
 * while custom events have their own pair of calls.
 */
#include "ui/ui_event_binders.h"

#include <gtest/gtest.h>

#include <functional>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "host/game_event_mgr.h"
#include "ui/custom_event_trigger.h"
#include "ui/ui_chat_swipe_view.h"
#include "ui/ui_drag_event_trigger.h"
#include "ui/ui_dynamic_list.h"
#include "ui/ui_event_trigger.h"
#include "ui/ui_loop_list_view.h"
#include "ui/ui_scroll_list_view.h"
#include "ui/ui_swipe_view.h"
#include "ui/ui_tree_view.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using M = GameEventMgr;

// Gives each test an object to put components on and a second, bare object. The bare one stands
// for whatever lies under the pointer, and also for an object that lacks the component a code
// needs.
class UIEventBindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    // Discards events queued by earlier tests, since the event counts below are exact.
    M::GetInstance()->GetAllEvents();
    go_ = GameObject::Create("widget");
    under_ = GameObject::Create("under");
  }
  std::vector<GameEvent> Take() { return M::GetInstance()->GetAllEvents(); }
  int32_t Id(GameObject* g) const { return g->GetInstanceID(); }
  // Object parameters travel as references inside the value variant. Comparing instance ids checks
  // which object was sent; std::get throws if the parameter has another type.
  int32_t ObjId(const GameEventValue& v) const {
    return std::get<engine::Ref<engine::Object>>(v).instanceID();
  }

  // As a member it is constructed before SetUp runs, so it exists when the first objects are
  // created.
  engine::FrameLoop loop_;
  GameObject* go_ = nullptr;
  GameObject* under_ = nullptr;
};

// One row of the table: add puts the needed component on a new object, and fire makes it raise its
// callback, either through a public method or by calling the field directly. Rows must allow fire
// to run after the callback has been removed.
struct Case {
  int code;
  std::function<void(GameObject*)> add;
  std::function<void(GameObject* go, GameObject* under)> fire;
  size_t param_count;
};

// A pointer record as the event system hands it to a relay.
engine::PointerEventData Pointer(Vector2 press = {}, GameObject* under = nullptr, int clicks = 1, Vector2 delta = {}) {
  // Press and current position are the same, so the record describes a pointer that has not
  // travelled since the press. With no object given, the raycast result stays null.
  engine::PointerEventData e;
  e.pressPosition = press;
  e.position = press;
  e.delta = delta;
  e.clickCount = clicks;
  e.pointerCurrentRaycast.gameObject = under;
  return e;
}

template <class C>
C* Get(GameObject* g) {
  return g->GetComponent<C>();
}

}  // namespace

TEST_F(UIEventBindersTest, EachFieldCodeRaisesItsEventWithTheObjectIdAsTag) {
  // The lambdas below copy this shared pointer, so the node lives as long as the table does.
  auto data = std::make_shared<UITreeNodeData>(4, 1);
  // Rows that call a field directly test it first, because fire runs again after unregistering,
  // when the field is empty and calling it would throw. The last number is how many parameters the
  // event carries: 0 for enter and exit, 4 for a drag.
  const std::vector<Case> cases = {
      {M::ET_UIPress, [](GameObject* g) { g->AddComponent<UIEventTrigger>(); },
       [](GameObject* g, GameObject* u) { auto e = Pointer(Vector2(3, 4), u); Get<UIEventTrigger>(g)->OnPointerDown(e); }, 2},
      {M::ET_UIRelease, [](GameObject* g) { g->AddComponent<UIEventTrigger>(); },
       [](GameObject* g, GameObject* u) { auto e = Pointer({}, u); Get<UIEventTrigger>(g)->OnPointerUp(e); }, 1},
      {M::ET_UIEnter, [](GameObject* g) { g->AddComponent<UIEventTrigger>(); },
       [](GameObject* g, GameObject*) { auto e = Pointer(); Get<UIEventTrigger>(g)->OnPointerEnter(e); }, 0},
      {M::ET_UIExit, [](GameObject* g) { g->AddComponent<UIEventTrigger>(); },
       [](GameObject* g, GameObject*) { auto e = Pointer(); Get<UIEventTrigger>(g)->OnPointerExit(e); }, 0},
      {M::ET_UIPointerClick, [](GameObject* g) { g->AddComponent<UIEventTrigger>(); },
       [](GameObject* g, GameObject*) { auto e = Pointer({}, nullptr, 2); Get<UIEventTrigger>(g)->OnPointerClick(e); }, 1},
      {M::ET_UIDrag, [](GameObject* g) { g->AddComponent<UIDragEventTrigger>(); },
       [](GameObject* g, GameObject* u) { auto e = Pointer(Vector2(5, 5), u, 1, Vector2(1, 0)); Get<UIDragEventTrigger>(g)->OnDrag(e); }, 4},
      {M::ET_UITreeViewChange, [](GameObject* g) { g->AddComponent<UITreeView>(); },
       [data](GameObject* g, GameObject* u) { if (auto& f = Get<UITreeView>(g)->OnViewChange) f(u, data); }, 2},
      {M::ET_UITreeViewSelect, [](GameObject* g) { g->AddComponent<UITreeView>(); },
       [data](GameObject* g, GameObject*) { Get<UITreeView>(g)->SelectNode(data); }, 1},
      {M::ET_UISwipeViewChange, [](GameObject* g) { g->AddComponent<UISwipeView>(); },
       [](GameObject* g, GameObject* u) { if (auto& f = Get<UISwipeView>(g)->OnViewChange) f(u, 3); }, 2},
      {M::ET_UISwipeViewSelect, [](GameObject* g) { g->AddComponent<UISwipeView>()->cell_count_ = 5; },
       [](GameObject* g, GameObject*) { Get<UISwipeView>(g)->LocalToIndex(9); }, 1},
      {M::ET_UIChatViewUpdate, [](GameObject* g) { g->AddComponent<UIChatSwipeView>(); },
       [](GameObject* g, GameObject*) { if (auto& f = Get<UIChatSwipeView>(g)->UpdateChat) f(2); }, 1},
      {M::ET_UILoopListItemSelect, [](GameObject* g) { g->AddComponent<UILoopListView>(); },
       [](GameObject* g, GameObject*) { if (auto& f = Get<UILoopListView>(g)->OnItemSelect) f(); }, 0},
      {M::ET_UIDynamicListItemSelect, [](GameObject* g) { g->AddComponent<UIDynamicList>(); },
       [](GameObject* g, GameObject* u) { if (auto& f = Get<UIDynamicList>(g)->onItemSelect) f(8, u, true); }, 3},
      {M::ET_UIDynamicListItemUpdate, [](GameObject* g) { g->AddComponent<UIDynamicList>(); },
       [](GameObject* g, GameObject* u) { if (auto& f = Get<UIDynamicList>(g)->onItemUpdate) f(u, 8); }, 2},
      {M::ET_UIDynamicListItemRequest, [](GameObject* g) { g->AddComponent<UIDynamicList>(); },
       [](GameObject* g, GameObject*) { if (auto& f = Get<UIDynamicList>(g)->onItemRequest) f(1); }, 1},
      {M::ET_UIScrollListViewChange, [](GameObject* g) { g->AddComponent<UIScrollListView>(); },
       [](GameObject* g, GameObject* u) { if (auto& f = Get<UIScrollListView>(g)->OnViewChange) f(u, 6); }, 2},
  };
  for (const auto& c : cases) {
    // A new object for each code keeps one row's components and callbacks out of the next.
    GameObject* g = GameObject::Create("w" + std::to_string(c.code));
    c.add(g);
    // The bare object has no matching component, so registering must throw rather than do nothing.
    EXPECT_THROW(M::GetInstance()->RegisterUIEvent(under_, c.code), std::runtime_error) << c.code;
    M::GetInstance()->RegisterUIEvent(g, c.code);
    c.fire(g, under_);
    auto events = Take();
    // Stops here on a wrong count, because the checks below index the first event.
    ASSERT_EQ(events.size(), 1u) << c.code;
    EXPECT_EQ(events[0].event_type_, c.code);
    EXPECT_EQ(std::get<int32_t>(events[0].event_tag_), Id(g)) << c.code;
    EXPECT_EQ(events[0].params_.size(), c.param_count) << c.code;

    // The same action must now queue nothing, which shows that the callback was taken off and not
    // merely ignored once.
    M::GetInstance()->UnRegisterUIEvent(g, c.code);
    c.fire(g, under_);
    EXPECT_TRUE(Take().empty()) << c.code;
    EXPECT_THROW(M::GetInstance()->UnRegisterUIEvent(under_, c.code), std::runtime_error) << c.code;
  }
}

// Five codes spread over three components of one object are registered together. The events must
// arrive in the order of the calls, as the fixed indices below rely on it.
TEST_F(UIEventBindersTest, PayloadsFollowTheCodeTable) {
  auto* trigger = go_->AddComponent<UIEventTrigger>();
  auto* list = go_->AddComponent<UIDynamicList>();
  auto* swipe = go_->AddComponent<UISwipeView>();
  swipe->cell_count_ = 4;
  for (int code : {M::ET_UIPress, M::ET_UIRelease, M::ET_UIDynamicListItemSelect, M::ET_UISwipeViewSelect,
                   M::ET_UIDynamicListItemRequest})
    M::GetInstance()->RegisterUIEvent(go_, code);
  auto down = Pointer(Vector2(3, 4), under_);
  trigger->OnPointerDown(down);
  // Released over nothing: the missing object must arrive as an empty variant value, not as a
  // reference to a null object.
  auto up = Pointer();
  trigger->OnPointerUp(up);
  list->onItemSelect(8, under_, false);
  // With 4 cells, -3 lies below the range and is reported as cell 0.
  swipe->LocalToIndex(-3);
  list->onItemRequest(1);
  auto e = Take();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(std::get<Vector2>(e[0].params_[0]), Vector2(3, 4));
  EXPECT_EQ(ObjId(e[0].params_[1]), Id(under_));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(e[1].params_[0]));
  EXPECT_EQ(std::get<int32_t>(e[2].params_[0]), 8);
  EXPECT_EQ(ObjId(e[2].params_[1]), Id(under_));
  EXPECT_EQ(std::get<bool>(e[2].params_[2]), false);
  EXPECT_EQ(std::get<int32_t>(e[3].params_[0]), 0);  // clamped to the cell range
  EXPECT_EQ(std::get<int32_t>(e[4].params_[0]), 1);
}

// The second registration must not stack on the first, or one press would queue two events.
TEST_F(UIEventBindersTest, RegisteringAFieldTwiceDeliversOnce) {
  auto* trigger = go_->AddComponent<UIEventTrigger>();
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIPress);
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIPress);
  auto down = Pointer({}, under_);
  trigger->OnPointerDown(down);
  EXPECT_EQ(Take().size(), 1u);
  // Callbacks held in a component's field are not counted among the manager's listener
  // connections.
  EXPECT_EQ(M::GetInstance()->ListenerConnectionCount(), 0u);
}

TEST_F(UIEventBindersTest, CustomEventCarriesTheEventName) {
  auto* custom = go_->AddComponent<CustomEventTrigger>();
  M::GetInstance()->RegisterCustomEvent(go_);
  custom->TriggerEvent("OpenShop");
  auto e = Take();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].event_type_, M::ET_CustomEvent);
  EXPECT_EQ(std::get<int32_t>(e[0].event_tag_), Id(go_));
  EXPECT_EQ(std::get<std::string>(e[0].params_[0]), "OpenShop");
  M::GetInstance()->UnRegisterCustomEvent(go_);
  // Unregistering empties the component's field, and triggering it afterwards must be harmless.
  EXPECT_FALSE(custom->event_listerner_);
  custom->TriggerEvent("OpenShop");
  EXPECT_TRUE(Take().empty());
  // Unlike registration by code, which throws when the component is missing, this call accepts
  // such an object.
  EXPECT_NO_THROW(M::GetInstance()->RegisterCustomEvent(under_));  // no component: nothing
}
