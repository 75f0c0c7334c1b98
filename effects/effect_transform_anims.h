// The effect animations of an object's own values: its interface group's alpha and its local position,
// rotation and scale. p is the progress SetAnim gets (effect_anim_base.h); lerps clamp p to [0, 1].
//
//   EffectCanvasFadeAnim  group alpha = lerp(start_fade_, end_fade_, p) (the object's CanvasGroup, found
//                         when the component wakes; none: nothing)
//   EffectPositionAnim    v = lerp(start, end, p); local position += v - last_pos; last_pos = v, so it
//                         moves relative to wherever the object is
//   EffectRotationAnim    local rotation = Euler(lerp(start, end, p)), degrees
//   EffectScaleAnim       local scale = base_sacle * lerp(start, end, p) per axis, base_sacle being the
//                         local scale when the component wakes
#pragma once

#include "effects/effect_anim_base.h"
#include "engine/gui/canvas_group.h"
#include "engine/math/vector3.h"

class EffectCanvasFadeAnim : public EffectAnimBase {
 public:
  float start_fade_ = 0.0f;
  float end_fade_ = 1.0f;
  engine::Ref<engine::CanvasGroup> canvas_group;

  EffectCanvasFadeAnim() = default;
  EffectCanvasFadeAnim(const EffectCanvasFadeAnim& other);
  void Awake() override;
  void SetAnim(float time, float process) override;
};

class EffectPositionAnim : public EffectAnimBase {
 public:
  engine::Vector3 start_posotion_{0.0f, 0.0f, 0.0f};
  engine::Vector3 end_posotion_{1.0f, 0.0f, 0.0f};
  engine::Vector3 last_pos{0.0f, 0.0f, 0.0f};

  void SetAnim(float time, float process) override;
};

class EffectRotationAnim : public EffectAnimBase {
 public:
  engine::Vector3 start_rotation_{0.0f, 0.0f, 0.0f};
  engine::Vector3 end_rotation_{0.0f, 360.0f, 0.0f};

  void SetAnim(float time, float process) override;
};

class EffectScaleAnim : public EffectAnimBase {
 public:
  engine::Vector3 start_scale_{1.0f, 1.0f, 1.0f};
  engine::Vector3 end_scale_{2.0f, 2.0f, 2.0f};
  engine::Vector3 base_sacle{1.0f, 1.0f, 1.0f};

  void Awake() override;
  void SetAnim(float time, float process) override;
};
