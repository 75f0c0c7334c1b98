/*
 * Start switches the object off and leaves a frame-loop hook that holds the due time and switches
 * it back on. CancelWake takes the hook down, whether from the hook itself, OnDestroy or the
 * destructor.
 */
#include "effects/effect_delay_play.h"

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

EffectDelayPlay::EffectDelayPlay(const EffectDelayPlay& other) : engine::Behaviour(other), delay_time_(other.delay_time_) {}

EffectDelayPlay::~EffectDelayPlay() { CancelWake(); }

void EffectDelayPlay::Start() {
  if (done_) return;
  done_ = true;
  engine::FrameLoop* loop = engine::FrameLoop::Current();
  engine::GameObject* go = gameObject();
  if (!loop || !go) return;
  // The object goes inactive, so its own callbacks stop: the loop keeps the clock instead.
  const double due = engine::Time::timeAsDouble() + static_cast<double>(delay_time_);
  engine::Ref<engine::GameObject> target(go);
  go->SetActive(false);
  loop_ = loop;
  engine::Ref<EffectDelayPlay> self(this);
  hook_ = loop->AddHook(engine::LoopPhase::EarlyUpdate, [self, target, due]() {
    if (!self || self->hook_ == 0 || engine::Time::timeAsDouble() < due) return;
    // Cancelled before the activation, so waiting() already reads false for whatever the
    // activation runs.
    self->CancelWake();
    if (target) target->SetActive(true);
  });
}

void EffectDelayPlay::OnDestroy() { CancelWake(); }

void EffectDelayPlay::CancelWake() {
  if (hook_ == 0) return;
  engine::FrameLoop* loop = engine::FrameLoop::Current();
  // The hook number belongs to the loop that issued it; after a change of loop it is only
  // forgotten.
  if (loop && loop == loop_) loop->RemoveHook(hook_);
  hook_ = 0;
  loop_ = nullptr;
}
