#pragma once
// UITweenBase: an interface component that tweens one property of its object and keeps the tweener.
//
// With is_auto_kill_ false one tweener is made on the first play and replayed afterwards; with it true
// every play kills the cached one (no completion) and makes a new one. The designer values are read from
// object templates; duration and delay changes take effect on the next tweener made.
#include <cstdint>
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "tween/listener_call.h"
#include "tween/tween_core.h"

class UITweenBase : public engine::Behaviour {
 public:
  bool is_auto_play_ = true;
  bool is_auto_kill_ = true;
  float duration_ = 0.2f;
  float delay_time_ = 0.0f;
  int32_t loops_ = 1;
  Tweening::Ease ease_type_ = Tweening::Ease::Linear;
  Tweening::LoopType loop_type_ = Tweening::LoopType::Restart;
  engine::Ref<engine::RectTransform> _rect_;
  Tweening::TweenPtr<Tweening::Tweener> tweener_;

  virtual void Play() = 0;
  virtual void PlayBack() = 0;
  virtual void Reset() = 0;

  // Kills the cached tweener and forgets it.
  void KillTween();
  float GetDurationTime() const { return duration_; }
  void SetDurationTime(float duration) { duration_ = duration; }
  float GetDelayTime() const { return delay_time_; }
  void SetDelayTime(float delay_time) { delay_time_ = delay_time; }
  // The object's rectangle transform, looked up once; null when the object has none.
  engine::RectTransform* rect();

  void OnEnable() override;
  void OnDestroy() override;
  // A copy plays its own tweener on its own object.
  void OnCloned(const engine::CloneMap& map) override;

 protected:
  // The cached tweener (auto-kill off) or a new one made by MakeTweener, set up and paused.
  Tweening::Tweener* GetTweener();
  // Writes from_, then restarts the tweener (a From tween when `back`, always a new one).
  void PlayFromStart(bool back);
  virtual Tweening::TweenPtr<Tweening::Tweener> MakeTweener() = 0;
  virtual void WriteFrom() = 0;
  // Runs when the tweener completes; the rotation component has none.
  virtual void OnTweenerComplete() {}
  virtual bool HasCompletion() const { return true; }
};

// The components with a completion delegate: CompleteCallBack runs when their tweener completes.
class UITweenWithCompletion : public UITweenBase {
 public:
  std::function<void()> CompleteCallBack;

  void TweenCompleted() {
    ui_tween::CallListener(CompleteCallBack);
  }
  // The copy of an object has no listener of its own yet.
  void OnCloned(const engine::CloneMap& map) override {
    UITweenBase::OnCloned(map);
    CompleteCallBack = nullptr;
  }

 protected:
  void OnTweenerComplete() override { TweenCompleted(); }
};
