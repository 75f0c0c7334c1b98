#pragma once
// TweenAnimation: the track animation of a scene object: world position, rotation, scale and local
// position. The scripts set CompleteCallBack themselves (the interface event registry does not wire it).
#include "engine/core/transform.h"
#include "tween/tween_track.h"

class TweenAnimation : public TrackTweenAnimation<TweenTrack<SceneAnimType>> {
 public:
  using AnimType = SceneAnimType;
  using TweenAnim = TweenTrack<SceneAnimType>;

  engine::Ref<engine::Transform> _rect_;  // the object's transform

  // Each appends a track of that type with these values.
  void AddPosAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                  Tweening::Ease ease_type, engine::Vector3 from_vector3, engine::Vector3 to_vector3);
  void AddLocalPosAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                       Tweening::Ease ease_type, engine::Vector3 from_vector3, engine::Vector3 to_vector3);

  engine::Transform* rect();

 protected:
  bool WriteStart(const TweenAnim& track) override;
  Tweening::TweenPtr<Tweening::Tweener> CreateTween(const TweenAnim& track) override;
  // Position tracks: both objects' world positions (the camera is not used).
  bool PlacesByGo(TweenAnim& track, engine::GameObject* from_go, engine::GameObject* to_go,
                  engine::Camera* canvas_camera) override;
  const char* TypeName() const override { return "TweenAnimation"; }
  void ForgetComponents() override { _rect_ = nullptr; }
};
