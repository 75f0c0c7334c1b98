#pragma once
// UITweenParallel (least form): interface tween component with groups of tweens;
// CompleteCallBack() runs when a group tween whose completion flag is set completes.
#include <functional>

#include "engine/core/behaviour.h"

class UITweenParallel : public engine::Behaviour {
 public:
  std::function<void()> CompleteCallBack;

  // A group tween completed; `reports_completion`: the group's completion flag.
  void GroupCompleted(bool reports_completion) {
    if (reports_completion && CompleteCallBack) CompleteCallBack();
  }
};
