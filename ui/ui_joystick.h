#pragma once
// UIJoystick: the virtual joystick. Its object's rect is the touch region; the template holds the pad
// "Joystick" under it, "DeadZone" and the knob "Touch" under the pad, and the knob's two looks "Static"
// (idle) and "Dynamic" (touched) under the knob. They are looked up once, when the component wakes; the
// radii are half the widths of pad, knob and dead zone (again whenever the region's rect changes size).
//
// Four static events shared by every joystick, each passing the direction: the knob's offset from the pad
// centre in the pad's local units, at most the pad radius, not normalised.
//   OnJoystickStart  when the knob leaves the dead zone (farther than its radius from the centre)
//   OnJoystickMove   every frame while touched and started
//   OnJoystickEnd    (0, 0), when the knob comes back into the dead zone after a start, and when the
//                    joystick resets while started (owning pointer lifted, a new press, SetJoystickFixPos,
//                    disable)
//   OnJoystickClick  declared for its subscribers, never raised here
//
// A press puts the pad under the finger (clamped into the region: both axes at least pad + knob radius,
// at most region size - pad radius, the lower bound winning) and makes its pointer the owner; other
// pointers' drags and releases are ignored, and a second press ends the first touch and takes over. A knob
// dragged past the rim stops there; unless is_pos_fixed_, the pad follows the finger so the knob stays on
// the rim under it. Screen points go through canvas_'s event camera (none for an overlay canvas; without
// canvas_, the camera the press was cast through); a point off the region or pad plane is ignored.
// Subscribers may destroy the joystick.
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/event_system.h"
#include "engine/math/vector2.h"

class UIJoystick : public engine::Behaviour,
                   public engine::TransformCallbacks,
                   public engine::PointerDownHandler,
                   public engine::PointerUpHandler,
                   public engine::DragHandler {
 public:
  using JoystickEventFunc = engine::Event<engine::Vector2>;
  static inline JoystickEventFunc OnJoystickStart;
  static inline JoystickEventFunc OnJoystickMove;
  static inline JoystickEventFunc OnJoystickEnd;
  static inline JoystickEventFunc OnJoystickClick;

  bool is_pos_fixed_ = false;
  engine::Ref<engine::Canvas> canvas_;
  bool _is_touching_ = false;
  bool _is_joystick_start_ = false;
  engine::Ref<engine::RectTransform> _js_region_trans_;
  engine::Ref<engine::RectTransform> _js_trans_;
  engine::Ref<engine::RectTransform> _js_dead_trans_;
  engine::Ref<engine::RectTransform> _js_touch_trans_;
  engine::Ref<engine::GameObject> _js_touch_static_go_;
  engine::Ref<engine::GameObject> _js_touch_dynamic_go_;
  float _area_radius_ = 0.0f;
  float _touch_radius_ = 0.0f;
  float _dead_radius_ = 0.0f;
  engine::Vector2 _js_default_pos_;
  engine::Vector2 _region_size_;
  engine::Vector2 _cur_touch_pos_;
  engine::Vector2 _cur_joystick_dir_;
  int _cur_pointer_id_ = -1;

  void ResetJoystick();
  void SetJoystickFixPos(bool is_fix_pos);
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;

  void _CalcAllSize();
  void _SetAreaPos(const engine::PointerEventData& data);
  void _SetAreaPos(engine::Vector2 pos);
  void _UpdateTouchPosAndDir(const engine::PointerEventData& data);

  void Awake() override;
  void Start() override { ResetJoystick(); }
  void Update() override;
  void OnDisable() override { ResetJoystick(); }
  void OnRectTransformDimensionsChange() override { _CalcAllSize(); }

 private:
  const engine::Camera* EventCamera(const engine::PointerEventData& data) const;
};
