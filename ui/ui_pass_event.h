#pragma once
// UIPassEvent: passes the pointer events its object gets through to the button (or, for clicks, the
// inline-picture text) lying beneath it, e.g. a tutorial overlay that must not block the button under it.
//
// Each handler ray-casts all of the event system's ray casters at the event's position (topmost first) and
// takes the second hit (the first is the relay's own object; hits below the second are never tried). From
// that object upwards, the first object with an enabled Button, or with a TextPic when the kind is click,
// gets the same handler kind with the same record (every component of it that implements the kind) and
// the search stops; at the root the event is dropped. Nothing passes while switch_pass is off, nor while a
// pass is running (a pass that would reach this relay again is ignored). The raw second hit of the last
// passed pointer-down also gets the pointer-up directly on release (no button test), unless it is the
// relay's own object; the release's own pass runs first.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/event_system.h"

class UIPassEvent : public engine::Behaviour,
                    public engine::PointerDownHandler,
                    public engine::PointerUpHandler,
                    public engine::PointerEnterHandler,
                    public engine::PointerExitHandler,
                    public engine::PointerClickHandler,
                    public engine::DragHandler {
 public:
  bool is_pass_ = false;                      // a pass is in progress
  engine::Ref<engine::GameObject> temp_down_go;  // the raw second hit of the last passed pointer-down
  bool _switch_pass = true;

  bool switch_pass() const { return _switch_pass; }
  void SetSwitchPass(bool on) { _switch_pass = on; }

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;

  template <class H>
  void PassEvent(engine::PointerEventData& event_data, void (H::*function)(engine::PointerEventData&));
  template <class H>
  void _PassEvent(engine::GameObject* go, engine::PointerEventData& event_data,
                  void (H::*function)(engine::PointerEventData&));
};
