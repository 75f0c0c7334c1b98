#pragma once
// SceneAutoFrameShow: reveals its object's renderers some frames after it is enabled, to spread the cost
// of a scene's first frames.
//
// Enabling sets the counter to 0. Each frame, while not yet shown, the counter grows by
// `one_frame_show_count_` (saturating); once it reaches `show_frame_`, TriggerShow runs. After showing
// (at once when already shown) the component disables itself. So `show_frame_` 0 shows on the first
// frame, and 10 with a step of 3 on the fourth (counter 12).
//
// TriggerShow / TriggerHide enable / disable every renderer and every terrain on the component's own
// object (not its children) and mark it shown / not shown; they are public for animation events.
//
// Designer fields: `show_frame_`, `one_frame_show_count_` (default 1). Main thread only.
#include <cstdint>

#include "engine/core/behaviour.h"

class SceneAutoFrameShow : public engine::Behaviour {
 public:
  bool is_show_ = false;
  int32_t _cur_frame_count_ = 0;
  int32_t show_frame_ = 0;
  int32_t one_frame_show_count_ = 1;

  void TriggerShow();
  void TriggerHide();

  void OnEnable() override;
  void Update() override;

 private:
  void SetShown(bool shown);
};
