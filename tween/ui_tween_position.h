#pragma once
// UITweenPosition: moves the 3D anchored position of the object's rectangle from from_ to to_.
#include "engine/core/game_object.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"
#include "tween/ui_tween_base.h"

class UITweenPosition : public UITweenWithCompletion {
 public:
  engine::Vector3 from_;
  engine::Vector3 to_;

  void Play() override { PlayFromStart(false); }
  void PlayBack() override { PlayFromStart(true); }
  void Reset() override { WriteFrom(); }
  // from_ and to_ become the two objects' places as local points of the parent's rectangle, through the
  // camera; false (logged, nothing changed) when an object, the camera or the parent rectangle is missing.
  bool SetFromAndToPosByGo(engine::GameObject* from_go, engine::GameObject* to_go, engine::Camera* canvas_camera);
  void OnTweenPositionComplete() { TweenCompleted(); }

 protected:
  Tweening::TweenPtr<Tweening::Tweener> MakeTweener() override;
  void WriteFrom() override;
};
