#pragma once
// UITweenScale: scales the object from from_ to to_ (local scale).
#include "engine/math/vector3.h"
#include "tween/ui_tween_base.h"

class UITweenScale : public UITweenWithCompletion {
 public:
  engine::Vector3 from_;
  engine::Vector3 to_;

  void Play() override { PlayFromStart(false); }
  void PlayBack() override { PlayFromStart(true); }
  void Reset() override { WriteFrom(); }
  void OnTweenScaleComplete() { TweenCompleted(); }

 protected:
  Tweening::TweenPtr<Tweening::Tweener> MakeTweener() override;
  void WriteFrom() override;
};
