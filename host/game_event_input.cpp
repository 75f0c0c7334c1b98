/*
 * Feeds joystick notifications and focus and pause changes into the GameEventMgr queue, and
 * answers hit tests through the current event system. SetJoystickNotifications stores event
 * pointers in a static record that Start reads once, so it has to run before the relay's first
 * frame. Start keeps a token for each handler it adds, and OnDisable uses those tokens to take the
 * same handlers off again.
 */
#include "host/game_event_input.h"

#include "engine/core/component.h"

namespace {

GameEventInput::JoystickNotifications& Joystick() {
  static GameEventInput::JoystickNotifications n;
  return n;
}

// Only x and y reach the pointer record; z is dropped. The hits keep the order RaycastAll gives
// them, which IsPositionOnGo relies on when it takes the first.
std::vector<engine::RaycastResult> CastAt(const engine::Vector3& screen_position) {
  std::vector<engine::RaycastResult> hits;
  engine::EventSystem* es = engine::EventSystem::current();
  if (!es) return hits;
  engine::PointerEventData data;
  data.position = engine::Vector2(screen_position.x, screen_position.y);
  es->RaycastAll(data, hits);
  return hits;
}

}  // namespace

void GameEventInput::SetJoystickNotifications(const JoystickNotifications& n) { Joystick() = n; }

bool GameEventInput::IsPositionOnUI(const engine::Vector3& screen_position) { return !CastAt(screen_position).empty(); }

// Only the front hit decides: when another object covers go, the result is false even if go is
// further back in the list. The hit is a weak reference, hence the null test.
bool GameEventInput::IsPositionOnGo(engine::GameObject* go, const engine::Vector3& screen_position) {
  if (!go) return false;
  const std::vector<engine::RaycastResult> hits = CastAt(screen_position);
  if (hits.empty()) return false;
  engine::GameObject* front = hits.front().gameObject.Get();
  return front && IsContainTransform(go->transform(), front->transform());
}

std::vector<engine::RaycastResult> GameEventInput::RayCastUI(const engine::Vector3& screen_position) {
  return CastAt(screen_position);
}

bool GameEventInput::IsContainTransform(const engine::Transform* target, const engine::Transform* t) {
  // With t = C under B under target A, the walk visits C, B and A, then returns true.
  for (; t; t = t->parent()) {
    if (t == target) return true;
  }
  return false;
}

bool GameEventInput::IsTouchOnUI(const engine::Touch& touch) {
  engine::EventSystem* es = engine::EventSystem::current();
  return es && es->IsPointerOverGameObject(touch.fingerId);
}

void GameEventInput::Start() {
  // A duplicate that a script enables again stays silent: only the registered relay forwards.
  if (Instance() != this) return;
  // Taken after the duplicate check, so a duplicate's Start leaves this null and its focus and
  // pause handlers do nothing.
  _event_mgr_ = GameEventMgr::GetInstance();
  const JoystickNotifications& n = Joystick();
  auto subscribe = [this](engine::Event<engine::Vector2>* event, void (GameEventInput::*handler)(engine::Vector2)) {
    if (!event) return;
    // The handler goes with the component: a relay destroyed without being disabled first can't be
    // reached through a stale subscription.
    engine::Ref<GameEventInput> self(this);
    const int token = event->Add([self, handler](engine::Vector2 d) {
      if (GameEventInput* relay = self.Get()) (relay->*handler)(d);
    });
    subscriptions_.push_back({event, token});
  };
  subscribe(n.start, &GameEventInput::_OnJoysticStart);
  subscribe(n.move, &GameEventInput::_OnJoysticMove);
  subscribe(n.end, &GameEventInput::_OnJoysticEnd);
  subscribe(n.click, &GameEventInput::_OnJoysticClick);
}

void GameEventInput::OnDisable() {
  Unsubscribe();
  Singleton<GameEventInput>::OnDisable();
}

// The list holds raw event pointers, so the events must outlive the subscriptions. Clearing it
// makes a second call do nothing.
void GameEventInput::Unsubscribe() {
  for (const Subscription& s : subscriptions_) s.event->Remove(s.token);
  subscriptions_.clear();
}

void GameEventInput::_OnJoysticStart(engine::Vector2 direction) { Raise(GameEventMgr::InputType_JoystickStart, direction); }
void GameEventInput::_OnJoysticMove(engine::Vector2 direction) { Raise(GameEventMgr::InputType_JoystickMove, direction); }
void GameEventInput::_OnJoysticEnd(engine::Vector2 direction) { Raise(GameEventMgr::InputType_JoystickEnd, direction); }
void GameEventInput::_OnJoysticClick(engine::Vector2 direction) { Raise(GameEventMgr::InputType_JoystickClick, direction); }

void GameEventInput::Raise(int kind, engine::Vector2 direction) {
  // The {} tag is a monostate, so HasTag is false and the Lua table gets no event_tag.
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_Input, {}, {int32_t(kind), direction});
}

void GameEventInput::OnApplicationFocus(bool has_focus) {
  if (_event_mgr_) _event_mgr_->GenerateEvent(GameEventMgr::ET_ApplicationFocus, {}, {has_focus});
}

void GameEventInput::OnApplicationPause(bool paused) {
  if (_event_mgr_) _event_mgr_->GenerateEvent(GameEventMgr::ET_ApplicationPause, {}, {paused});
}

void GameEventInput::RegisterType() { engine::ComponentRegistry::Register<GameEventInput>("GameEventInput"); }
