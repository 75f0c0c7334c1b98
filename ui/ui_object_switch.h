#pragma once
// UIObjectSwitch: alternates its two children "Value1" and "Value2" for ever. Each round fades the
// object's CanvasGroup in over alpha_time, holds it until continue_time, fades it out until
// continue_time + alpha_time, then shows the other child (Value2 first, from enabling or ResetSwitch()).
// With t the seconds into the round (scaled frame time), a = alpha_time, c = continue_time:
//   0 <= t <= a: t / a;   a < t <= c: 1;   c < t <= c + a: (c + a - t) / a;   past c + a: 0 and switch.
// Without a CanvasGroup on the object only the children switch. The scripts may set both times; a value
// that is negative or not a number is refused (the old one kept, logged), and alpha_time 0 switches
// without fading.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"

class UIObjectSwitch : public engine::Behaviour {
 public:
  UIObjectSwitch() = default;
  UIObjectSwitch(const UIObjectSwitch& other)
      : engine::Behaviour(other), continue_time(other.continue_time), alpha_time(other.alpha_time) {}

  engine::Ref<engine::GameObject> go1, go2;
  int cur_show_index = 2;
  float continue_time = 10.0f;
  float alpha_time = 0.5f;
  float cur_time = 0.0f;

  void ResetSwitch();
  // False (logged, value kept) for a negative or NaN time.
  bool SetContinueTime(float v);
  bool SetAlphaTime(float v);

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  bool CheckTime(float v, const char* what) const;
};
