/*
 * Drives timed effects from one clock: Play, Resume, SetTime and the frame update all end in
 * ApplyTime, which wraps or stops the clock and hands the result to the subclass through SetAnim.
 * The material variant adds the renderer, property block and materials that such subclasses write
 * to; its Play must run before the renderer can be used.
 */
#include "effects/effect_anim_base.h"

#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/gui/graphic.h"

engine::AnimationCurve EffectAnimBase::DefaultProcess() {
  return engine::AnimationCurve({engine::Keyframe(0.0f, 0.0f, 0.0f, 1.0f), engine::Keyframe(1.0f, 1.0f, 1.0f, 0.0f)});
}

void EffectAnimBase::Play() {
  // Set before SetTime because that call may clear it again: without looping, a start_time_ beyond
  // time_ ends the run at once.
  is_play_ = true;
  cur_time_ = start_time_;
  SetTime(start_time_);
}

void EffectAnimBase::Stop() { is_play_ = false; }

// After a finished run the clock rests at time_, so this applies the end value again and the next
// forward step stops it.
void EffectAnimBase::Resume() {
  is_play_ = true;
  SetTime(cur_time_);
}

bool EffectAnimBase::SetSpeed(float speed) {
  if (!std::isfinite(speed)) {
    engine::Debug::LogWarning("EffectAnimBase.SetSpeed: " + name() + ": the speed is not a finite number; refused");
    return false;
  }
  speed_ = speed;
  return true;
}

namespace {
// Out of the clock's way: the warning's text is built only when it is given.
[[gnu::cold, gnu::noinline]] void WarnTimeNotFinite(const std::string& name) {
  engine::Debug::LogWarning("EffectAnimBase.SetTime: " + name + ": the time is not a finite number, ignored");
}
}  // namespace

// The step every clock write takes; small, so that the per-frame Update has it inline.
inline void EffectAnimBase::ApplyTime(float time) {
  if (!std::isfinite(time)) {
    WarnTimeNotFinite(name());
    return;
  }
  cur_time_ = time;
  if (is_loop_) {
    if (time > loop_start_) {
      const float span = time_ - loop_start_;
      // No span to wrap in: the loop holds at its start.
      time = span > 0.0f ? loop_start_ + std::fmod(time - loop_start_, span) : loop_start_;
      cur_time_ = time;
    }
  } else if (time > time_) {
    // Cleared before SetAnim receives the final value, so an override already sees the animation
    // as stopped.
    is_play_ = false;
    time = cur_time_ = time_;
  }
  SetAnim(time, process_.Evaluate(time_ > 0.0f ? time / time_ : 1.0f));
}

void EffectAnimBase::SetTime(float time) { ApplyTime(time); }

void EffectAnimBase::UpdateAnim(float delta_time) {
  if (is_play_) ApplyTime(cur_time_ + delta_time);
}

void EffectAnimBase::OnEnable() {
  if (auto_play_) Play();
}

void EffectAnimBase::OnDisable() {
  if (is_play_) Stop();
}

void EffectAnimBase::Update() {
  if (!is_play_) return;
  const float dt = use_unscale_time ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
  ApplyTime(cur_time_ + dt * speed_);
}

EffectMaterialAnimBase::EffectMaterialAnimBase(const EffectMaterialAnimBase& other)
    : EffectAnimBase(other), material_id_(other.material_id_) {}

void EffectMaterialAnimBase::Play() {
  if (!properties_) properties_ = std::make_unique<engine::MaterialPropertyBlock>();
  // The renderer must be found before the base Play, which calls SetAnim straight away; an
  // override writing the property block there would otherwise have no renderer to write to.
  renderer_ = engine::Ref<engine::Renderer>(GetComponent<engine::Renderer>());
  EffectAnimBase::Play();
}

// Reads the renderer's current block first, so that changing one property and calling
// SetMaterialPropertyBlock keeps the values already in it. material_id_ must stay the same between
// the two calls, or the values go to another slot.
engine::MaterialPropertyBlock& EffectMaterialAnimBase::GetMaterialPropertyBlock() {
  if (!properties_) properties_ = std::make_unique<engine::MaterialPropertyBlock>();
  if (engine::Renderer* r = renderer_.Get()) {
    if (material_id_ < 0)
      r->GetPropertyBlock(*properties_);
    else
      r->GetPropertyBlock(*properties_, material_id_);
  }
  return *properties_;
}

void EffectMaterialAnimBase::SetMaterialPropertyBlock() {
  engine::Renderer* r = renderer_.Get();
  if (!r || !properties_) return;
  if (material_id_ < 0)
    r->SetPropertyBlock(*properties_);
  else
    r->SetPropertyBlock(*properties_, material_id_);
}

const std::vector<std::shared_ptr<engine::Material>>& EffectMaterialAnimBase::GetMats() {
  if (materials_cached_) return materials_;
  // Marked before the search, so even an empty result is kept and not looked up again here. Call
  // this after Play: with no renderer found yet, the graphic is tried instead.
  materials_cached_ = true;
  materials_.clear();
  if (engine::Renderer* r = renderer_.Get()) {
    const auto& own = r->materials();
    if (material_id_ < 0) {
      materials_ = own;
    } else if (size_t(material_id_) < own.size()) {
      materials_.push_back(own[size_t(material_id_)]);
    }
  } else if (auto* g = GetComponent<engine::Graphic>()) {
    std::shared_ptr<engine::Material> m = g->material();
    // The copy keeps changes off the material the graphic was given. The mark on it lets another
    // component on the same graphic reuse that copy instead of making its own.
    if (m && !m->dontSave()) {
      auto copy = std::make_shared<engine::Material>(*m);
      copy->SetDontSave(true);
      g->SetMaterial(copy);
      m = copy;
    }
    if (m) materials_.push_back(m);
  }
  return materials_;
}
