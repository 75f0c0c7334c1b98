#pragma once
// UITweenRotation: turns the local rotation of the object's rectangle from the euler angles from_ to to_.
// It has no completion delegate and raises no event. PlayBack does as its siblings: it writes from_ and
// plays a From tween, so the object jumps to to_ and turns back to from_.
#include "engine/core/game_object.h"
#include "engine/math/vector3.h"
#include "tween/ui_tween_base.h"

class UITweenRotation : public UITweenBase {
 public:
  engine::Vector3 from_;
  engine::Vector3 to_;

  void Play() override { PlayFromStart(false); }
  void PlayBack() override { PlayFromStart(true); }
  void Reset() override { WriteFrom(); }
  // from_ = P⁻¹ · from_go's world rotation (this object's own local angles without from_go), to_ = P⁻¹ ·
  // to_go's, with P the parent's world rotation. False (logged, nothing changed) without to_go.
  bool SetFromAndToRotationByGo(engine::GameObject* from_go, engine::GameObject* to_go);

 protected:
  Tweening::TweenPtr<Tweening::Tweener> MakeTweener() override;
  void WriteFrom() override;
  bool HasCompletion() const override { return false; }
};
