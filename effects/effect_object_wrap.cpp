/*
 * Controls all parts of an effect's object tree together: time source, speed, clearing, fast
 * forward and end of life. It keeps no state; the methods search the tree afresh and change the
 * components they find. Time source and speed reach inactive children too, while clearing, fast
 * forward and the alive check take active ones only. BeginDelayKill starts the fades and returns
 * how long to wait, and ClearDelayKill brings renderers and graphics back.
 */
#include "effects/effect_object_wrap.h"

#include <algorithm>
#include <cmath>

#include "effects/effect_anim_base.h"
#include "effects/effect_delay_kill.h"
#include "engine/animation/animator.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gui/graphic.h"
#include "engine/particles/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/sdks/skeletal_animation_graphic.h"
#include "ui/ui_particle_system.h"
#include "units/playable_animator.h"

using engine::GameObject;

namespace {
constexpr bool kAll = true;
constexpr bool kActive = false;

template <class T, class F>
void Each(GameObject& go, bool include_inactive, F&& f) {
  for (T* c : go.GetComponentsInChildren<T>(include_inactive)) f(*c);
}
}  // namespace

void EffectObjectWrap::SetUseUnscaledTime(GameObject& go, bool use_unscaled_time) {
  Each<EffectAnimBase>(go, kAll, [&](EffectAnimBase& a) { a.use_unscale_time = use_unscaled_time; });
  Each<engine::ParticleSystem>(go, kAll, [&](engine::ParticleSystem& p) { p.main.useUnscaledTime = use_unscaled_time; });
  Each<UIParticleSystem>(go, kAll, [&](UIParticleSystem& p) { p.useUnscaledTime = use_unscaled_time; });
  Each<engine::Animator>(go, kAll, [&](engine::Animator& a) {
    a.SetUpdateMode(use_unscaled_time ? engine::AnimatorUpdateMode::UnscaledTime : engine::AnimatorUpdateMode::Normal);
  });
  Each<PlayableAnimation::PlayableAnimator>(go, kAll, [&](auto& a) { a.SetUseUnscaledTime(use_unscaled_time); });
  Each<engine::SkeletalAnimationGraphic>(go, kAll, [&](auto& g) { g.unscaledTime = use_unscaled_time; });
}

void EffectObjectWrap::SetEffectPlaySpeed(GameObject& go, float speed) {
  // Refused once here, rather than by every clock below on every frame.
  if (!std::isfinite(speed)) {
    engine::Debug::LogWarning("EffectObjectWrap.SetEffectPlaySpeed: " + go.name() + ": the speed is not a finite number; refused");
    return;
  }
  Each<EffectAnimBase>(go, kAll, [&](EffectAnimBase& a) { a.speed_ = speed; });
  Each<engine::ParticleSystem>(go, kAll, [&](engine::ParticleSystem& p) { p.main.simulationSpeed = speed; });
  Each<engine::Animator>(go, kAll, [&](engine::Animator& a) { a.SetSpeed(speed); });
  Each<PlayableAnimation::PlayableAnimator>(go, kAll, [&](PlayableAnimation::PlayableAnimator& a) {
    // The speed sits on the layers, so without a controller there is nothing to set, and layers
    // added later are not covered by this call.
    if (!a.controller) return;
    for (const auto& layer : a.controller->state_layers)
      if (layer) layer->SetLayerSpeed(speed);
  });
}

// Drops the trails and particles already drawn; the effect clocks and animators are not rewound.
void EffectObjectWrap::ResetEffect(GameObject& go) {
  Each<engine::TrailRenderer>(go, kActive, [](engine::TrailRenderer& t) { t.Clear(); });
  Each<engine::ParticleSystem>(go, kActive, [](engine::ParticleSystem& p) { p.Clear(true); });
}

void EffectObjectWrap::FastForwardEffect(GameObject& go, float time) {
  Each<engine::ParticleSystem>(go, kActive, [&](engine::ParticleSystem& p) {
    // A stopped system is skipped, because the Play below would start it.
    if (!p.isPlaying()) return;
    // Child systems are left out, as the walk visits each one itself. The simulation restarts from
    // zero, and since Simulate leaves a system paused, Play sets it going again.
    p.Simulate(time, false, true, true);
    p.Play(false);
  });
  Each<EffectAnimBase>(go, kActive, [&](EffectAnimBase& a) {
    if (a.is_play_) a.SetTime(time);
  });
  // Animators advance by `time` from where they stand, while the particles and effect clocks are
  // put at `time`. A second call with the same value therefore moves only the animators on.
  Each<engine::Animator>(go, kActive, [&](engine::Animator& a) { a.Update(time); });
}

bool EffectObjectWrap::CheckParticleAlive(GameObject& go) {
  // One enabled mesh is enough to count as alive, with or without particles, so an effect with a
  // mesh stays alive until that renderer is disabled or its object goes inactive. Trails and lines
  // do not count.
  for (engine::Renderer* r : go.GetComponentsInChildren<engine::Renderer>(kActive))
    if (r->enabled() && (dynamic_cast<engine::MeshRenderer*>(r) || dynamic_cast<engine::SkinnedMeshRenderer*>(r)))
      return true;
  // Both tests are needed: a system that is still running but has no particles at the moment does
  // not count.
  for (engine::ParticleSystem* p : go.GetComponentsInChildren<engine::ParticleSystem>(kActive))
    if (p->particleCount() > 0 && p->IsAlive()) return true;
  return false;
}

float EffectObjectWrap::BeginDelayKill(GameObject& go) {
  // The parts run side by side, so the longest one decides. It stays 0 when there is no fade and
  // no live particle.
  float wait = 0.0f;
  // Inactive renderers are included but only active graphics; ClearDelayKill walks the same two
  // sets and has to be kept in step.
  for (engine::Renderer* r : go.GetComponentsInChildren<engine::Renderer>(kAll)) {
    if (auto* kill = r->GetComponent<EffectDelayKill>()) {
      // The fade's own duration times its speed, as effects have always been timed.
      wait = std::max(wait, kill->time_ * kill->speed_);
      kill->Play();
    } else if (!r->GetComponent<engine::ParticleSystem>()) {
      // Renderers of particle systems stay enabled, or their live particles would vanish instead
      // of running out.
      r->SetEnabled(false);
    }
  }
  for (engine::Graphic* g : go.GetComponentsInChildren<engine::Graphic>(kActive)) {
    if (auto* kill = g->GetComponent<EffectDelayKill>()) {
      wait = std::max(wait, kill->time_ * kill->speed_);
      kill->Play();
    } else {
      g->SetEnabled(false);
    }
  }
  // Particle systems emit no more; the live particles run out, and the last one's remaining life (when
  // it is an ordinary one, under 100 s) is part of the wait.
  for (engine::ParticleSystem* p : go.GetComponentsInChildren<engine::ParticleSystem>(kActive)) {
    p->Stop(false, engine::ParticleSystemStopBehavior::StopEmitting);
    if (p->particleCount() > 0 && p->IsAlive()) {
      const float left = p->particles().back().remainingLifetime;
      // With a wait of 1.5 so far, 2.3 s left raises it to 2.3, while 100 s or more leaves it at
      // 1.5.
      if (left < 100.0f) wait = std::max(wait, left);
    }
  }
  return wait;
}

// Parts with a fade get back the flag and colour it remembered, and Reset does nothing if no kill
// was started. For the others no earlier flag was kept, so they are simply switched on. Particle
// systems are not started again here.
void EffectObjectWrap::ClearDelayKill(GameObject& go) {
  for (engine::Renderer* r : go.GetComponentsInChildren<engine::Renderer>(kAll)) {
    if (auto* kill = r->GetComponent<EffectDelayKill>())
      kill->Reset();
    else if (!r->GetComponent<engine::ParticleSystem>())
      r->SetEnabled(true);
  }
  for (engine::Graphic* g : go.GetComponentsInChildren<engine::Graphic>(kActive)) {
    if (auto* kill = g->GetComponent<EffectDelayKill>())
      kill->Reset();
    else
      g->SetEnabled(true);
  }
}
