#pragma once
// UITweenAnimation: the track animation of an interface object: anchored position, rotation, scale,
// alpha (its canvas group, added when missing), size and image fill (its image, added when missing).
// GameEventMgr.RegisterUIEvent(object, 123) stores a delegate in CompleteCallBack that queues 123 with the
// track index.
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/image.h"
#include "tween/tween_track.h"

class UITweenAnimation : public TrackTweenAnimation<TweenAnim> {
 public:
  engine::Ref<engine::RectTransform> _rect_;
  engine::Ref<engine::CanvasGroup> _canvas_group_;
  engine::Ref<engine::Image> _fill_image_;

  // Each appends a track of that type with these values.
  void AddAnchorPosAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                        Tweening::Ease ease_type, engine::Vector3 from_vector3, engine::Vector3 to_vector3);
  void AddFadeAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                   Tweening::Ease ease_type, float from_float, float to_float);
  void AddFillAmountAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                         Tweening::Ease ease_type, float from_float, float to_float);
  void AddSizeDeltaAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                        Tweening::Ease ease_type, engine::Vector2 from_vector2, engine::Vector2 to_vector2);

  // With auto-play and exactly a Scale track of one loop followed by a Fade track: the longer of their
  // durations; else -1.
  float IsPopupAnim() const;

  // The object's rectangle transform (null without one), its canvas group and its image (both added when
  // missing); each looked up once.
  engine::RectTransform* rect();
  engine::CanvasGroup* canvas_group();
  engine::Image* fill_image();

 protected:
  bool WriteStart(const TweenAnim& track) override;
  Tweening::TweenPtr<Tweening::Tweener> CreateTween(const TweenAnim& track) override;
  // AnchorPos tracks: both objects' places as local points of the parent's rectangle, through the camera.
  bool PlacesByGo(TweenAnim& track, engine::GameObject* from_go, engine::GameObject* to_go,
                  engine::Camera* canvas_camera) override;
  const char* TypeName() const override { return "UITweenAnimation"; }
  void ForgetComponents() override {
    _rect_ = nullptr;
    _canvas_group_ = nullptr;
    _fill_image_ = nullptr;
  }
};
