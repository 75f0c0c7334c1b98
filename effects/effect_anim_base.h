// EffectAnimBase: the timed animation components of effects. Each runs a clock `cur_time_` from
// `start_time_` towards `time_` seconds, maps it through `process_` (of the normalised time) to a
// progress and hands (clock, progress) to SetAnim, which subclasses apply to one property.
//
//   Play    is_play_, cur_time_ = start_time_, SetTime(start_time_)
//   Resume  is_play_, SetTime(cur_time_)        Stop  clears is_play_, keeps the clock
//   SetTime(t): looping and t > loop_start_: t = loop_start_ + fmod(t - loop_start_, time_ - loop_start_);
//           not looping and t > time_: stops and holds time_. Then SetAnim(t, process_(t / time_)).
//   Each frame while playing: SetTime(cur_time_ + dt * speed_), dt unscaled with use_unscale_time.
//   Enabling plays when auto_play_; disabling stops.
//
// Guards for values scripts may write: a looping clock whose time_ is not above loop_start_ holds at
// loop_start_; a time_ of 0 or less gives the progress at normalised time 1; a SetTime that is not a
// finite number is ignored (logged). A speed that is not a finite number is refused where it is written
// (SetSpeed logs once and keeps the old speed; the scripts' speed_ and SetSpeed raise an error), so no
// clock ever steps by it.
//
// EffectMaterialAnimBase adds the material side: the object's renderer (found on Play), its property
// block (all materials with material_id_ < 0, else that material index's block) and the material list
// GetMats() (the renderer's own material copies, or one of them; without a renderer the interface
// graphic's material, replaced once by a copy marked not to be saved unless it already is one).
//
// Copies (templates instantiated) take the designer values and clock; what Play or creation finds
// (renderer, materials, graphics) is found again by the copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/material_property_block.h"
#include "engine/render/renderer.h"

class EffectAnimBase : public engine::Behaviour {
 public:
  float time_ = 1.0f;
  float start_time_ = 0.0f;
  bool is_loop_ = true;
  float loop_start_ = 0.0f;
  bool auto_play_ = true;
  bool use_unscale_time = false;
  engine::AnimationCurve process_ = DefaultProcess();
  bool is_play_ = false;
  float cur_time_ = 0.0f;
  float speed_ = 1.0f;

  static engine::AnimationCurve DefaultProcess();

  virtual void Play();
  virtual void Stop();
  virtual void Resume();
  virtual void SetAnim(float time, float process) {
    (void)time;
    (void)process;
  }

  // A speed that is not a finite number is refused (logged), the old one kept; false then.
  bool SetSpeed(float speed);
  float GetSpeed() const { return speed_; }
  void SetTime(float time);
  // Advances the clock by delta_time when playing, without the speed factor.
  void UpdateAnim(float delta_time);

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 protected:
  // transform(), kept between frames: refetched only once GameObject::TransformEpoch() moved.
  engine::Transform* CachedTransform() {
    const uint64_t epoch = engine::GameObject::TransformEpoch();
    if (!cached_transform_.t || cached_transform_.epoch != epoch) cached_transform_ = {transform(), epoch};
    return cached_transform_.t;
  }

 private:
  void ApplyTime(float time);

  // Not copied: a copy sits on another object.
  struct TransformCache {
    engine::Transform* t = nullptr;
    uint64_t epoch = 0;
    TransformCache() = default;
    TransformCache(engine::Transform* t_, uint64_t epoch_) : t(t_), epoch(epoch_) {}
    TransformCache(const TransformCache&) {}
    TransformCache& operator=(const TransformCache&) = default;
  };
  TransformCache cached_transform_;
};

class EffectMaterialAnimBase : public EffectAnimBase {
 public:
  int material_id_ = -1;

  EffectMaterialAnimBase() = default;
  EffectMaterialAnimBase(const EffectMaterialAnimBase& other);

  void Play() override;
  engine::Renderer* renderer() const { return renderer_.Get(); }
  // The renderer's block read into properties_ (empty without a renderer).
  engine::MaterialPropertyBlock& GetMaterialPropertyBlock();
  void SetMaterialPropertyBlock();
  const std::vector<std::shared_ptr<engine::Material>>& GetMats();

 protected:
  engine::Ref<engine::Renderer> renderer_;
  std::unique_ptr<engine::MaterialPropertyBlock> properties_;
  std::vector<std::shared_ptr<engine::Material>> materials_;
  bool materials_cached_ = false;
};
