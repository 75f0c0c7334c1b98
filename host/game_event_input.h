#pragma once
// GameEventInput: the scene's input relay. Placed once in a scene, it turns the virtual joystick's
// notifications and the application's focus and pause changes into events of the queue
// (GameEventMgr), and offers the scripts static tests of what the interface's ray cast finds.
//
//   701 ET_Input, no tag, (int kind, Vector2 direction): kind 20 start, 21 move, 22 end, 23 click
//   3 ET_ApplicationFocus (bool has focus), 4 ET_ApplicationPause (bool paused), no tag
//
// Lifecycle: on its first frame (Start) it takes GameEventMgr::GetInstance() as `_event_mgr_` and
// subscribes to the joystick's four notifications; disabling it unsubscribes them. Enabling it again
// does not subscribe again (that happens only on the first frame), so a relay disabled once forwards
// no more joystick input. Focus and pause changes are forwarded while it is enabled, from its first
// frame on. A second relay is disabled by the singleton base when it wakes and forwards nothing, also
// when a script enables it again.
//
// host does not know the joystick (it lives in ui/, above host): ui's registration entry hands the
// notifications over with SetJoystickNotifications before any scene wakes. Without them the relay
// forwards focus and pause only.
//
// The ray-cast tests use a pointer record of the current event system at the given x and y; with no
// event system they find nothing (false, empty).
#include <vector>

#include "engine/core/event.h"
#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/gui/event_system.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "host/game_event_mgr.h"
#include "host/singleton.h"

class GameEventInput : public Singleton<GameEventInput> {
 public:
  // Set on the first frame; null before.
  GameEventMgr* _event_mgr_ = nullptr;

  // The joystick's static notifications (UIJoystick's OnJoystickStart, Move, End, Click).
  struct JoystickNotifications {
    engine::Event<engine::Vector2>* start = nullptr;
    engine::Event<engine::Vector2>* move = nullptr;
    engine::Event<engine::Vector2>* end = nullptr;
    engine::Event<engine::Vector2>* click = nullptr;
  };
  static void SetJoystickNotifications(const JoystickNotifications& n);

  // True when the interface ray cast at (x, y) hits anything.
  static bool IsPositionOnUI(const engine::Vector3& screen_position);
  // True when the front-most hit at (x, y) is `go` or lies below it in the hierarchy.
  static bool IsPositionOnGo(engine::GameObject* go, const engine::Vector3& screen_position);
  // Every hit at (x, y), front-most first (the event system's order).
  static std::vector<engine::RaycastResult> RayCastUI(const engine::Vector3& screen_position);
  // True when t is target or a descendant of it; false for a null t.
  static bool IsContainTransform(const engine::Transform* target, const engine::Transform* t);
  // True when the event system reports the touch's finger over an interface object.
  static bool IsTouchOnUI(const engine::Touch& touch);

  void _OnJoysticStart(engine::Vector2 direction);
  void _OnJoysticMove(engine::Vector2 direction);
  void _OnJoysticEnd(engine::Vector2 direction);
  void _OnJoysticClick(engine::Vector2 direction);

  void Start() override;
  void OnDisable() override;
  void OnApplicationFocus(bool has_focus) override;
  void OnApplicationPause(bool paused) override;

  static void RegisterType();

 private:
  void Raise(int kind, engine::Vector2 direction);
  void Unsubscribe();

  struct Subscription {
    engine::Event<engine::Vector2>* event = nullptr;
    int token = 0;
  };
  std::vector<Subscription> subscriptions_;
};
