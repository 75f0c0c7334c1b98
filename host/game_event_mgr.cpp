/*
 * Queues events for the scripts and connects interface widgets to that queue through binders
 * looked up by event code. RegisterUIEvent has the code's binder bind the object and stores the
 * returned disconnect under instance ID and code, where UnRegisterUIEvent finds it again. A code
 * without a binder is ignored, so binders have to be set before widgets register.
 * connection_count_ must change together with connections_, because a registration that brings it
 * up to sweep_at_ triggers the removal of entries whose object is gone.
 */
#include "host/game_event_mgr.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace {

// Static and created on first use, so binders can be set before the manager itself exists.
std::unordered_map<int, UIEventBinder>& Binders() {
  static std::unordered_map<int, UIEventBinder> binders;
  return binders;
}

// Gives, for example, "GameEventMgr.RegisterUIEvent: no object (code 701)". The object's name is
// added only when go is set, so passing null is fine here.
[[noreturn]] void FailFor(const char* op, engine::GameObject* go, int code, const std::string& why) {
  throw std::runtime_error(std::string("GameEventMgr.") + op + ": " + why + " (code " + std::to_string(code) +
                           (go ? ", object \"" + go->name() + "\")" : ")"));
}

}  // namespace

// The list is kept by hand: a new code appears here only once its name and value are added.
const std::vector<std::pair<const char*, int>>& GameEventMgr::Constants() {
  static const std::vector<std::pair<const char*, int>> all = {
      {"ET_ApplicationFocus", ET_ApplicationFocus},
      {"ET_ApplicationPause", ET_ApplicationPause},
      {"InputType_JoystickStart", InputType_JoystickStart},
      {"InputType_JoystickMove", InputType_JoystickMove},
      {"InputType_JoystickEnd", InputType_JoystickEnd},
      {"InputType_JoystickClick", InputType_JoystickClick},
      {"WebView_PageErrorReceived", WebView_PageErrorReceived},
      {"WebView_PageStarted", WebView_PageStarted},
      {"WebView_PageFinished", WebView_PageFinished},
      {"WebView_MessageReceived", WebView_MessageReceived},
      {"WebView_ShouldClose", WebView_ShouldClose},
      {"VideoPlayer_PrepareCompleted", VideoPlayer_PrepareCompleted},
      {"VideoPlayer_LoopPointReached", VideoPlayer_LoopPointReached},
      {"VideoPlayer_ErrorReceived", VideoPlayer_ErrorReceived},
      {"ET_UIOnClicked", ET_UIOnClicked},
      {"ET_UIToggle", ET_UIToggle},
      {"ET_UIPress", ET_UIPress},
      {"ET_UIRelease", ET_UIRelease},
      {"ET_UIEnter", ET_UIEnter},
      {"ET_UIExit", ET_UIExit},
      {"ET_UIDrag", ET_UIDrag},
      {"ET_UITreeViewChange", ET_UITreeViewChange},
      {"ET_UITreeViewSelect", ET_UITreeViewSelect},
      {"ET_UISwipeViewChange", ET_UISwipeViewChange},
      {"ET_UISwipeViewSelect", ET_UISwipeViewSelect},
      {"ET_UITextPicPopulateMesh", ET_UITextPicPopulateMesh},
      {"ET_UILongPress", ET_UILongPress},
      {"ET_UIPointerClick", ET_UIPointerClick},
      {"ET_UISliderValueChange", ET_UISliderValueChange},
      {"ET_UIInputFieldValueChange", ET_UIInputFieldValueChange},
      {"ET_UITextPicOnClickHref", ET_UITextPicOnClickHref},
      {"ET_UIChatViewUpdate", ET_UIChatViewUpdate},
      {"ET_UILoopListItemSelect", ET_UILoopListItemSelect},
      {"ET_UIDynamicListItemSelect", ET_UIDynamicListItemSelect},
      {"ET_UIDynamicListItemUpdate", ET_UIDynamicListItemUpdate},
      {"ET_UIDynamicListItemRequest", ET_UIDynamicListItemRequest},
      {"ET_UITweenComplete", ET_UITweenComplete},
      {"ET_UIScrollListViewChange", ET_UIScrollListViewChange},
      {"ET_UITweenPositionComplete", ET_UITweenPositionComplete},
      {"ET_UITweenScaleComplete", ET_UITweenScaleComplete},
      {"ET_UITweenAlphaComplete", ET_UITweenAlphaComplete},
      {"ET_UIScrollRectValueChange", ET_UIScrollRectValueChange},
      {"ET_UIDropdownValueChange", ET_UIDropdownValueChange},
      {"ET_UIGuideMask", ET_UIGuideMask},
      {"ET_UIInputFieldEndEdit", ET_UIInputFieldEndEdit},
      {"ET_UIHyperlinkClick", ET_UIHyperlinkClick},
      {"ET_CustomEvent", ET_CustomEvent},
      {"ET_AnimEvent", ET_AnimEvent},
      {"ET_Resource", ET_Resource},
      {"ET_EffectEvent", ET_EffectEvent},
      {"ET_Input", ET_Input},
      {"ET_SDK", ET_SDK},
      {"ET_VoiceChat", ET_VoiceChat},
      {"ET_Timeline", ET_Timeline},
      {"ET_Cutscene", ET_Cutscene},
      {"ET_Trigger", ET_Trigger},
      {"ET_PlaySound", ET_PlaySound},
      {"ET_LuaReload", ET_LuaReload},
      {"ET_SceneGoLoadedOk", ET_SceneGoLoadedOk},
  };
  return all;
}

GameEventMgr* GameEventMgr::GetInstance() {
  // Never destroyed: widgets may still raise events while static objects are torn down.
  static GameEventMgr* instance = new GameEventMgr();
  return instance;
}

void GameEventMgr::GenerateEvent(int event_type, GameEventValue event_tag, std::vector<GameEventValue> pms) {
  AddEvent(GameEvent(event_type, std::move(event_tag), std::move(pms)));
}

void GameEventMgr::AddEvent(GameEvent event) { events_.push_back(std::move(event)); }

std::vector<GameEvent> GameEventMgr::GetAllEvents() {
  std::vector<GameEvent> out;
  // Swapping with an empty vector hands over the storage without copying an event. Events raised
  // while the caller works through the result go into the emptied queue and wait for the next
  // call.
  out.swap(events_);
  return out;
}

void GameEventMgr::SetUIEventBinder(int event_type, UIEventBinder binder) {
  // A second binder for the same code replaces the first; connections already made keep the
  // disconnect they were given.
  Binders()[event_type] = std::move(binder);
}

std::vector<int> GameEventMgr::UIEventBinderCodes() {
  std::vector<int> codes;
  for (const auto& [code, binder] : Binders()) codes.push_back(code);
  // The unordered map has no fixed order, so sorting makes the result repeatable.
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The pointer refers to the map's own element. Adding other codes does not move it, but setting
// the same code again changes the binder it points to.
const UIEventBinder* GameEventMgr::FindUIEventBinder(int event_type) {
  auto it = Binders().find(event_type);
  return it == Binders().end() ? nullptr : &it->second;
}

void GameEventMgr::RegisterUIEvent(engine::GameObject* go, int event_type) {
  // 130 is raised by the mask itself and 201 has its own call; neither is registered here.
  if (event_type == ET_UIGuideMask || event_type == ET_CustomEvent) return;
  // The order of the checks matters: a code without a binder is ignored even for a null object,
  // while with a binder a null object or a missing component throws.
  const UIEventBinder* binder = FindUIEventBinder(event_type);
  if (!binder) return;
  if (!go) FailFor("RegisterUIEvent", go, event_type, "no object");
  if (!binder->has(*go)) FailFor("RegisterUIEvent", go, event_type, "missing component " + binder->component);
  std::function<void()> disconnect = binder->bind(*go, event_type);
  // An empty disconnect means there is nothing to undo later, so it is neither stored nor counted.
  if (disconnect) {
    Connection c{engine::Ref<engine::GameObject>(go), std::move(disconnect)};
    // try_emplace leaves c untouched when the key already exists, so it can still be moved into
    // more below. Registering the same object and code twice therefore keeps two connections, and
    // both are disconnected together.
    auto [it, added] = connections_.try_emplace(ConnectionKey(go->GetInstanceID(), event_type), std::move(c));
    if (!added) it->second.more.push_back(std::move(c));
    // A kept count: summing the lists here made registering n objects cost n^2.
    if (++connection_count_ >= sweep_at_) DropDeadConnections();
  }
}

void GameEventMgr::UnRegisterUIEvent(engine::GameObject* go, int event_type) {
  if (event_type == ET_UIGuideMask || event_type == ET_CustomEvent) return;
  const UIEventBinder* binder = FindUIEventBinder(event_type);
  if (!binder) return;
  if (!go) FailFor("UnRegisterUIEvent", go, event_type, "no object");
  if (!binder->has(*go)) {
    // The binder decides whether a missing component is an error here or a quiet return.
    if (binder->unregister_needs_component)
      FailFor("UnRegisterUIEvent", go, event_type, "missing component " + binder->component);
    return;
  }
  if (binder->clear) binder->clear(*go, event_type);
  // The handlers this manager added (already gone when the binder cleared the whole notification).
  auto it = connections_.find(ConnectionKey(go->GetInstanceID(), event_type));
  if (it != connections_.end()) {
    // The entry leaves the map and the count before any disconnect runs, so a disconnect that
    // calls back into the manager meets consistent state and cannot invalidate the list being
    // walked.
    Connections conns = std::move(it->second);
    connections_.erase(it);
    connection_count_ -= conns.size();
    conns.first.disconnect();
    for (auto& c : conns.more) c.disconnect();
  }
}

void GameEventMgr::RegisterCustomEvent(engine::GameObject* go) {
  // Unlike RegisterUIEvent, a null object, a missing binder or a missing component is passed over
  // without an error. The disconnect from bind is not stored, so removal depends on the binder's
  // clear.
  const UIEventBinder* binder = FindUIEventBinder(ET_CustomEvent);
  if (go && binder && binder->has(*go)) binder->bind(*go, ET_CustomEvent);
}

void GameEventMgr::UnRegisterCustomEvent(engine::GameObject* go) {
  const UIEventBinder* binder = FindUIEventBinder(ET_CustomEvent);
  if (go && binder && binder->has(*go) && binder->clear) binder->clear(*go, ET_CustomEvent);
}

size_t GameEventMgr::ListenerConnectionCount() const { return connection_count_; }

void GameEventMgr::DropDeadConnections() {
  // Widgets destroyed without UnRegisterUIEvent leave entries behind; their handlers died with them.
  for (auto it = connections_.begin(); it != connections_.end();) {
    // All connections under one key were made for the same object, so testing the first covers
    // those in more.
    if (!it->second.first.go) {
      connection_count_ -= it->second.size();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
  // Doubling the threshold spreads the cost of sweeping over many registrations: 100 survivors put
  // the next sweep at 200, while 10 survivors leave it at the minimum of 64.
  sweep_at_ = std::max<size_t>(64, ListenerConnectionCount() * 2);
}
