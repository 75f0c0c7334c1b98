#pragma once
// GameEventMgr: the one queue that carries every notification to the scripts.
//
// Framework code appends (`GenerateEvent`); the scripts take everything at once (`GetAllEvents`,
// which empties the queue) and dispatch in Lua. Nothing calls into the scripts. The queue outlives
// restarts of the Lua side and has no limit and no lock: append and drain on the main thread only
// (results from other threads are queued by their owners and moved here on the main thread).
//
//   auto* mgr = GameEventMgr::GetInstance();
//   mgr->GenerateEvent(GameEventMgr::ET_Timeline, {}, {std::string("PlayStart")});
//   for (GameEvent& e : mgr->GetAllEvents()) ...
//
// Interface widgets are connected on the scripts' request with `RegisterUIEvent(go, code)`. The
// widgets live in folders above host (ui/, text/, tween/, and the engine's toolkit), so the manager
// does not know them: each folder registers one `UIEventBinder` per code at start-up
// (`SetUIEventBinder`, see RegisterUIEventBinders in ui/, text/, tween/) from its registration entry,
// which registration::RegisterAllTypes() (apps/registration) runs for the client and the tests. A code
// without a binder does nothing, like a code outside the table.
//
// "Listener" codes add a handler to a multi-listener notification: registering twice gives two
// events per notification. Unregistering a code of the engine's toolkit widgets or of RichText
// (101, 102, 115, 116, 128, 129, 131, 132) removes every listener of that notification, also those
// other code added; unregistering a video player code (40 to 42) removes only the handlers this
// manager added. "Field" codes write the widget's single callback field; unregistering clears the field.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "host/game_event.h"

// How one code reaches its widget. All functions run on the main thread.
struct UIEventBinder {
  // The component the code needs, named in errors ("UIEventTrigger").
  std::string component;
  // Whether `go` carries the component.
  std::function<bool(engine::GameObject& go)> has;
  // Connects a handler that raises `code` with the tag = go's instance id (taken when the event
  // fires) and the code's parameters. Listener kinds return the function that removes exactly the
  // handler just added (it must do nothing once the widget is gone); field kinds return nullptr.
  std::function<std::function<void()>(engine::GameObject& go, int code)> bind;
  // Field kinds: set the field to none. Listener kinds that unregister every listener: clear the
  // notification (ClearingListener); those that remove only their own handlers leave it empty.
  std::function<void(engine::GameObject& go, int code)> clear;
  // Unregistering on an object without the component: an error (true) or nothing (false, code 123).
  bool unregister_needs_component = true;
};

class GameEventMgr {
 public:
  // Application events (GameEventInput).
  static constexpr int ET_ApplicationFocus = 3;
  static constexpr int ET_ApplicationPause = 4;
  // Joystick input kinds: first parameter of ET_Input.
  static constexpr int InputType_JoystickStart = 20;
  static constexpr int InputType_JoystickMove = 21;
  static constexpr int InputType_JoystickEnd = 22;
  static constexpr int InputType_JoystickClick = 23;
  // Web view (no raiser in the framework).
  static constexpr int WebView_PageErrorReceived = 30;
  static constexpr int WebView_PageStarted = 31;
  static constexpr int WebView_PageFinished = 32;
  static constexpr int WebView_MessageReceived = 33;
  static constexpr int WebView_ShouldClose = 34;
  // Video player.
  static constexpr int VideoPlayer_PrepareCompleted = 40;
  static constexpr int VideoPlayer_LoopPointReached = 41;
  static constexpr int VideoPlayer_ErrorReceived = 42;
  // Interface widgets (tag: instance id of the registered object).
  static constexpr int ET_UIOnClicked = 101;
  static constexpr int ET_UIToggle = 102;
  static constexpr int ET_UIPress = 103;
  static constexpr int ET_UIRelease = 104;
  static constexpr int ET_UIEnter = 105;
  static constexpr int ET_UIExit = 106;
  static constexpr int ET_UIDrag = 107;
  static constexpr int ET_UITreeViewChange = 108;
  static constexpr int ET_UITreeViewSelect = 109;
  static constexpr int ET_UISwipeViewChange = 110;
  static constexpr int ET_UISwipeViewSelect = 111;
  static constexpr int ET_UITextPicPopulateMesh = 112;
  static constexpr int ET_UILongPress = 113;
  static constexpr int ET_UIPointerClick = 114;
  static constexpr int ET_UISliderValueChange = 115;
  static constexpr int ET_UIInputFieldValueChange = 116;
  static constexpr int ET_UITextPicOnClickHref = 117;
  static constexpr int ET_UIChatViewUpdate = 118;
  static constexpr int ET_UILoopListItemSelect = 119;
  static constexpr int ET_UIDynamicListItemSelect = 120;
  static constexpr int ET_UIDynamicListItemUpdate = 121;
  static constexpr int ET_UIDynamicListItemRequest = 122;
  static constexpr int ET_UITweenComplete = 123;
  static constexpr int ET_UIScrollListViewChange = 124;
  static constexpr int ET_UITweenPositionComplete = 125;
  static constexpr int ET_UITweenScaleComplete = 126;
  static constexpr int ET_UITweenAlphaComplete = 127;
  static constexpr int ET_UIScrollRectValueChange = 128;
  static constexpr int ET_UIDropdownValueChange = 129;
  static constexpr int ET_UIGuideMask = 130;
  static constexpr int ET_UIInputFieldEndEdit = 131;
  static constexpr int ET_UIHyperlinkClick = 132;
  // Other producers.
  static constexpr int ET_CustomEvent = 201;
  static constexpr int ET_AnimEvent = 301;
  static constexpr int ET_Resource = 401;
  static constexpr int ET_EffectEvent = 501;
  static constexpr int ET_Input = 701;
  static constexpr int ET_SDK = 750;
  static constexpr int ET_VoiceChat = 751;
  static constexpr int ET_Timeline = 801;
  static constexpr int ET_Cutscene = 811;
  static constexpr int ET_Trigger = 851;
  static constexpr int ET_PlaySound = 852;
  static constexpr int ET_LuaReload = 901;
  static constexpr int ET_SceneGoLoadedOk = 902;

  // Every constant above with its name, in the order listed (the Lua registration walks it).
  static const std::vector<std::pair<const char*, int>>& Constants();

  // The process-wide instance, created on first call; never destroyed before the process ends.
  static GameEventMgr* GetInstance();

  // Creates a GameEvent (the tag kind is checked and logged there) and appends it. Framework only.
  void GenerateEvent(int event_type, GameEventValue event_tag, std::vector<GameEventValue> pms);
  void AddEvent(GameEvent event);
  // All queued events in append order; the queue is empty afterwards. O(1): the list is moved out.
  std::vector<GameEvent> GetAllEvents();
  // Events waiting (for tests and diagnostics).
  size_t Count() const { return events_.size(); }

  // Connects / disconnects one widget notification of `go` (see the file comment). An object
  // without the component the code needs throws std::runtime_error naming the code and component
  // (the scripts receive it as an error); codes without a binder do nothing.
  void RegisterUIEvent(engine::GameObject* go, int event_type);
  void UnRegisterUIEvent(engine::GameObject* go, int event_type);

  // Connect / disconnect go's CustomEventTrigger (event 201 with the event name); no component:
  // nothing. Works through the binder registered for ET_CustomEvent.
  void RegisterCustomEvent(engine::GameObject* go);
  void UnRegisterCustomEvent(engine::GameObject* go);

  // Binder table (see UIEventBinder). Setting a code again replaces its binder.
  static void SetUIEventBinder(int event_type, UIEventBinder binder);
  static const UIEventBinder* FindUIEventBinder(int event_type);
  // The codes that have a binder, ascending.
  static std::vector<int> UIEventBinderCodes();

  // Connections made for listener codes and not yet removed (tests, diagnostics).
  size_t ListenerConnectionCount() const;

 private:
  GameEventMgr() = default;
  void DropDeadConnections();

  struct Connection {
    engine::Ref<engine::GameObject> go;
    std::function<void()> disconnect;
  };
  // The handlers this manager added for one (object, code), oldest first. Nearly always one: it is
  // kept in the entry itself, so a registration costs one allocation.
  struct Connections {
    explicit Connections(Connection c) : first(std::move(c)) {}
    Connection first;
    std::vector<Connection> more;
    size_t size() const { return 1 + more.size(); }
  };
  static std::uint64_t ConnectionKey(int instance_id, int code) {
    return std::uint64_t(std::uint32_t(code)) << 32 | std::uint32_t(instance_id);
  }

  std::vector<GameEvent> events_;
  // ConnectionKey(instance id, code) -> the handlers. Hashed: a tree's log n descent over scattered
  // nodes made registering on many objects cost more than linear.
  std::unordered_map<std::uint64_t, Connections> connections_;
  size_t connection_count_ = 0;  // the lists' sizes summed
  size_t sweep_at_ = 64;
};

// Helpers for the folders that write binders.
namespace ui_event_binding {

// The tag of an interface event: the registered object's instance id, read when the event fires.
inline GameEventValue Tag(const engine::Ref<engine::GameObject>& go) { return int32_t(go.instanceID()); }

inline void Raise(int code, const engine::Ref<engine::GameObject>& go, std::vector<GameEventValue> params = {}) {
  GameEventMgr::GetInstance()->GenerateEvent(code, Tag(go), std::move(params));
}

// A "field" code: `set` writes the handler into component C's single callback field, `clear`
// empties it.
template <class C>
UIEventBinder Field(std::string component, std::function<void(C&, engine::Ref<engine::GameObject>, int)> set,
                    std::function<void(C&)> clear) {
  UIEventBinder b;
  b.component = std::move(component);
  b.has = [](engine::GameObject& go) { return go.GetComponent<C>() != nullptr; };
  b.bind = [set](engine::GameObject& go, int code) -> std::function<void()> {
    set(*go.GetComponent<C>(), engine::Ref<engine::GameObject>(&go), code);
    return nullptr;
  };
  b.clear = [clear](engine::GameObject& go, int) { clear(*go.GetComponent<C>()); };
  return b;
}

// A "listener" code on an engine::Event member of C: each registration adds one handler that
// turns the notification's arguments into the event's parameters.
template <class C, class... Args>
UIEventBinder Listener(std::string component, engine::Event<Args...> C::*member,
                       std::type_identity_t<std::function<std::vector<GameEventValue>(Args...)>> params) {
  UIEventBinder b;
  b.component = std::move(component);
  b.has = [](engine::GameObject& go) { return go.GetComponent<C>() != nullptr; };
  b.bind = [member, params](engine::GameObject& go, int code) -> std::function<void()> {
    C* c = go.GetComponent<C>();
    engine::Ref<engine::GameObject> ref(&go);
    int id = (c->*member).Add([ref, code, params](Args... args) { Raise(code, ref, params(args...)); });
    engine::Ref<C> widget(c);
    return [widget, member, id] {
      if (C* w = widget.Get()) (w->*member).Remove(id);
    };
  };
  return b;
}

// A "listener" code whose unregistering removes every listener of the notification, other code's too.
template <class C, class... Args>
UIEventBinder ClearingListener(std::string component, engine::Event<Args...> C::*member,
                               std::type_identity_t<std::function<std::vector<GameEventValue>(Args...)>> params) {
  UIEventBinder b = Listener(std::move(component), member, std::move(params));
  b.clear = [member](engine::GameObject& go, int) { (go.GetComponent<C>()->*member).Clear(); };
  return b;
}

}  // namespace ui_event_binding
