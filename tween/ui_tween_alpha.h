/*
 * Play and PlayBack both go through PlayFromStart, told apart by its flag, while Reset only calls
 * WriteFrom and starts no tween.
 */
#pragma once
// UITweenAlpha: fades the object's canvas group (added when missing) from from_ to to_.
#include "engine/gui/canvas_group.h"
#include "tween/ui_tween_base.h"

class UITweenAlpha : public UITweenWithCompletion {
 public:
  float from_ = 0.0f;
  float to_ = 0.0f;
  engine::Ref<engine::CanvasGroup> canvas_group_;

  void Play() override { PlayFromStart(false); }
  void PlayBack() override { PlayFromStart(true); }
  void Reset() override { WriteFrom(); }
  void SetAlpha(float alpha);
  void OnTweenAlphaComplete() { TweenCompleted(); }
  engine::CanvasGroup* canvas_group();
  void OnCloned(const engine::CloneMap& map) override {
    UITweenWithCompletion::OnCloned(map);
    // Dropped after the base class has done its part, so the clone does not keep the group of its
    // source.
    canvas_group_ = nullptr;
  }

 protected:
  Tweening::TweenPtr<Tweening::Tweener> MakeTweener() override;
  void WriteFrom() override;
};
