#pragma once
// UIEventTrigger: pointer relay on an interface object, one delegate per kind (an empty one: nothing).
// GameEventMgr.RegisterUIEvent fills them (events 103-106, 113, 114, tag: the object's instance id).
//
//   OnPressFunc(press position, object under the pointer)   pointer down
//   OnReleaseFunc(object under the pointer, or null once it no longer exists)   pointer up
//   OnEnterFunc() / OnExitFunc()                             pointer enter / exit
//   OnLongPressFunc()   once per press, after _long_press_time seconds (1 unless set) of scaled frame time
//                       held down over the object; only a press that found this delegate is timed
//   OnPointerClickFunc(click count)   a click, unless the last timed press became a long press
//
// The hold counts while the pointer is over the object (enter .. exit); leaving resets it to 0, so a
// pointer that comes back while still down starts again. The long-press mark outlives its press: clicks
// stay swallowed until the next pointer-down that finds a long-press delegate clears it.
// A delegate may destroy the object; the relay stops touching itself then.
#include <functional>
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/event_system.h"
#include "engine/math/vector2.h"

class UIEventTrigger : public engine::Behaviour,
                       public engine::PointerDownHandler,
                       public engine::PointerUpHandler,
                       public engine::PointerEnterHandler,
                       public engine::PointerExitHandler,
                       public engine::PointerClickHandler {
 public:
  using PressEventTriggerFunc = std::function<void(engine::Vector2 pos, engine::GameObject* go)>;
  using ReleaseEventTriggerFunc = std::function<void(engine::GameObject* go)>;
  using DefaultTriggerFunc = std::function<void()>;
  using ClickEventTriggerFunc = std::function<void(int click_count)>;

  PressEventTriggerFunc OnPressFunc;
  ReleaseEventTriggerFunc OnReleaseFunc;
  DefaultTriggerFunc OnEnterFunc;
  DefaultTriggerFunc OnExitFunc;
  DefaultTriggerFunc OnLongPressFunc;
  ClickEventTriggerFunc OnPointerClickFunc;
  bool _press_flag = false;       // a press that can become a long press is in progress
  bool _long_press_flag = false;  // the long press of the last timed press has fired
  float _press_time = 0.0f;       // seconds held so far
  bool _press_on_go = false;      // the pointer is over the object
  float _long_press_time = 1.0f;  // threshold, seconds

  void SetPressFunc(PressEventTriggerFunc f) { OnPressFunc = std::move(f); }
  void SetReleasFunc(ReleaseEventTriggerFunc f) { OnReleaseFunc = std::move(f); }
  void SetEnterFunc(DefaultTriggerFunc f) { OnEnterFunc = std::move(f); }
  void SetExitFunc(DefaultTriggerFunc f) { OnExitFunc = std::move(f); }
  void SetPointerClickFunc(ClickEventTriggerFunc f) { OnPointerClickFunc = std::move(f); }
  void SetLongPressFunc(DefaultTriggerFunc f) { OnLongPressFunc = std::move(f); }
  void SetLongPressTime(float time) { _long_press_time = time; }

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;
  void Update() override;
};
