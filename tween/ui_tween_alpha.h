#pragma once
// UITweenAlpha (least form): single-tween interface component; CompleteCallBack() runs when the
// component's tween completes (TweenCompleted). An empty field: nothing.
#include <functional>

#include "engine/core/behaviour.h"

class UITweenAlpha : public engine::Behaviour {
 public:
  std::function<void()> CompleteCallBack;

  void TweenCompleted() {
    if (CompleteCallBack) CompleteCallBack();
  }
};
