#pragma once
// UIJoystick: virtual joystick. Four static notifications shared by all joysticks, each passing the
// direction: the knob's offset from the pad centre in the pad's local units, limited to
// area_radius, not normalised.
//   OnJoystickStart  once per touch, when the knob first leaves the dead zone (farther than
//                    dead_radius from the centre)
//   OnJoystickMove   every frame (Update) while the pad is touched and the start was raised
//   OnJoystickEnd    with the zero vector when the knob comes back within dead_radius after a start,
//                    and when the pad resets while started (pointer lifted, joystick disabled, a new
//                    press while one is held, fixed-position mode changed)
//   OnJoystickClick  declared, never raised
// The event system calls its pointer handlers; a record's screen position is taken into the pad's local
// units through its RectTransform (overlay canvas), or used as it is on an object without one. Only the
// pointer that pressed moves or lifts the knob. The Vector2 forms take local positions directly.
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/gui/event_system.h"
#include "engine/math/vector2.h"

class UIJoystick : public engine::Behaviour,
                   public engine::PointerDownHandler,
                   public engine::PointerUpHandler,
                   public engine::DragHandler {
 public:
  static inline engine::Event<engine::Vector2> OnJoystickStart;
  static inline engine::Event<engine::Vector2> OnJoystickMove;
  static inline engine::Event<engine::Vector2> OnJoystickEnd;
  static inline engine::Event<engine::Vector2> OnJoystickClick;

  float dead_radius = 10.0f;
  float area_radius = 100.0f;

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerDown(engine::Vector2 local_position);
  void OnDrag(engine::Vector2 local_position);
  void OnPointerUp();
  void SetFixedPosition(bool fixed);
  bool fixed_position() const { return fixed_; }
  engine::Vector2 direction() const { return direction_; }

  void Update() override;
  void OnDisable() override { Reset(); }

 private:
  void Track(engine::Vector2 local_position);
  engine::Vector2 Local(const engine::PointerEventData& e) const;
  void Reset();

  bool touched_ = false;
  bool started_ = false;
  bool fixed_ = false;
  int pointer_id_ = -1;
  engine::Vector2 direction_;
};
