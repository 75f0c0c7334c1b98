#pragma once
// UITweenAnimation (least form): interface tween component with a list of tracks;
// CompleteCallBack(track index) runs when that track's tween completes (TrackCompleted). An empty
// field: nothing.
#include <functional>

#include "engine/core/behaviour.h"

class UITweenAnimation : public engine::Behaviour {
 public:
  std::function<void(int)> CompleteCallBack;

  void TrackCompleted(int track_index) {
    if (CompleteCallBack) CompleteCallBack(track_index);
  }
};
