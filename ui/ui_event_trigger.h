#pragma once
// UIEventTrigger: pointer relay on an interface object with six single-callback fields (an empty
// field: nothing). Least form: the pointer notifications are called by the event system (or tests);
// the long press is timed in Update with unscaled time.
//
//   OnPressFunc(press position, object under the pointer)   pointer down
//   OnReleaseFunc(object under the pointer or null)          pointer up
//   OnEnterFunc() / OnExitFunc()                             pointer enter / exit
//   OnLongPressFunc()      once, when held down for _long_press_time seconds (1 s unless changed)
//   OnPointerClickFunc(click count)   a click, except after a press that became a long press
#include <functional>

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
  std::function<void(engine::Vector2, engine::GameObject*)> OnPressFunc;
  std::function<void(engine::GameObject*)> OnReleaseFunc;
  std::function<void()> OnEnterFunc;
  std::function<void()> OnExitFunc;
  std::function<void()> OnLongPressFunc;
  std::function<void(int)> OnPointerClickFunc;
  float _long_press_time = 1.0f;

  // Press: the record's press position and the object under the pointer; release: the object under the
  // pointer; click: the record's click count.
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;
  void Update() override;

 private:
  bool pressed_ = false;
  bool long_pressed_ = false;
  float held_ = 0.0f;
};
