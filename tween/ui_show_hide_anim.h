#pragma once
// UIShowHideAnim: plays an animator's "show" and "hide" states driven by a progress value, 0 hidden to 1
// shown, so a hide started half-way through a show plays only the part the show had reached.
//
//   auto* a = panel->AddComponent<UIShowHideAnim>();   // on an object with an Animator: starts showing
//   a->onShowFinish = [] { ... };                       // once process reaches 1
//   a->PlayHideAnim();                                  // cross-fades into "hide" where the show stood
//
// On enable the durations are read from the controller's clips (a name ending in "show" or "hide"), and
// the show starts from hidden. The progress moves by the animator's own time (unscaled in its unscaled
// mode). Without an animator the progress and the callbacks still run (a warning says so on enable).
// A duration of 0 finishes on the next frame with a time step.
#include <functional>

#include "engine/animation/animator.h"
#include "engine/core/behaviour.h"

using OnShowFinishDelegate = std::function<void()>;
using OnHideFinishDelegate = std::function<void()>;

class UIShowHideAnim : public engine::Behaviour {
 public:
  static constexpr float kFadeSeconds = 0.1f;

  engine::Ref<engine::Animator> animator;
  float show_duration = 1.0f;
  float hide_duration = 1.0f;
  float speed = 0.0f;    // progress per second: > 0 showing, < 0 hiding, 0 still
  float process = 0.0f;  // 0 hidden .. 1 shown
  OnShowFinishDelegate onShowFinish;
  OnHideFinishDelegate onHideFinish;

  UIShowHideAnim() = default;
  // A copy has no listeners of its own yet and finds its own animator when enabled.
  UIShowHideAnim(const UIShowHideAnim& other);

  void PlayShowAnim();
  void PlayHideAnim();
  void OnEnable() override;
  void Update() override;
};
