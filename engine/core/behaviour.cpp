/*
 * Turns changes of enabled, active and destroying state into paired OnEnable and OnDisable calls
 * and frame loop registration, and starts and stops the behaviour's routines. RefreshEnabledState
 * is the one place that changes active_enabled_, so SetEnabled and InternalOnDestroy both go
 * through it. A started routine is held in routines_ and in the engine-wide list. Standard
 * exceptions from the lifecycle callbacks called here are logged, not passed on.
 */
#include "engine/core/behaviour.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"

namespace engine {

// The copy takes over only enabled_; slots, started_ and routines keep their defaults, so it
// doesn't claim the original's places in the frame loop's lists.
Behaviour::Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

Behaviour::~Behaviour() {
  // Normally unregistered by OnDestroy/OnDisable; this covers behaviours freed without destruction.
  if (active_enabled_ || start_slot_ >= 0) detail::UnregisterBehaviour(this);
}

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  RefreshEnabledState();
}

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && !IsDestroyed() && gameObject() && gameObject()->activeInHierarchy();
}

void Behaviour::RefreshEnabledState() {
  // awoken() keeps OnEnable from running before Awake, and destroying_ forces the disable path
  // even while the object is still active.
  const bool want = enabled_ && awoken() && !IsDestroyed() && gameObject() &&
                    gameObject()->activeInHierarchy() && !destroying_;
  if (want == active_enabled_) return;
  // Stored before the callback runs, so a SetEnabled call made inside OnEnable or OnDisable is
  // compared with the new state.
  active_enabled_ = want;
  if (want) {
    detail::RegisterBehaviour(this);
    try {
      OnEnable();
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  } else {
    detail::UnregisterBehaviour(this);
    // Routines end with the object's activity (or destruction), not with `enabled`.
    if (destroying_ || !gameObject() || !gameObject()->activeInHierarchy()) StopAllCoroutines();
    try {
      OnDisable();
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
}

void Behaviour::InternalAwake() {
  try {
    Awake();
  } catch (const std::exception& e) {
    Debug::LogException(e);
  }
}

void Behaviour::InternalOnDestroy() {
  const bool was_awake = awoken();
  // Must be set before the refresh: it makes that call run OnDisable ahead of OnDestroy, and it
  // makes StartCoroutine refuse new routines from here on.
  destroying_ = true;
  RefreshEnabledState();
  StopAllCoroutines();
  detail::UnregisterBehaviour(this);
  if (was_awake) {
    try {
      OnDestroy();
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
  // A routine started from OnDestroy must not outlive the behaviour.
  StopAllCoroutines();
}

void Behaviour::FixedUpdate() {
  skip_[detail::kFixed] = true;
  detail::UnlistCallback(this, detail::kFixed);
}
void Behaviour::Update() {
  skip_[detail::kUpdate] = true;
  detail::UnlistCallback(this, detail::kUpdate);
}
void Behaviour::LateUpdate() {
  skip_[detail::kLate] = true;
  detail::UnlistCallback(this, detail::kLate);
}
void Behaviour::OnGUI() {
  skip_[detail::kGui] = true;
  detail::UnlistCallback(this, detail::kGui);
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
  return StartCoroutine(std::make_shared<Routine>(std::move(routine)));
}

Coroutine Behaviour::StartCoroutine(std::shared_ptr<Enumerator> routine) {
  if (!routine) {
    Debug::LogError("Behaviour.StartCoroutine: the routine is null");
    return {};
  }
  if (IsDestroyed() || destroying_ || !gameObject()) {
    Debug::LogError("Behaviour.StartCoroutine: '" + name() + "' is destroyed; the routine was not started");
    return {};
  }
  if (!gameObject()->activeInHierarchy()) {
    Debug::LogError("Behaviour.StartCoroutine: '" + name() +
                    "' is on an inactive object; the routine was not started");
    return {};
  }
  auto state = std::make_shared<RoutineState>();
  state->owner = this;
  state->stack.push_back(std::move(routine));
  routines_.push_back(state);
  detail::State().routines.push_back(state);
  // Runs the routine's own code now. Both lists are filled first, so that code can already reach
  // its routine through StopAllCoroutines.
  state->Advance();
  return Coroutine(state);
}

void Behaviour::StopCoroutine(const Coroutine& routine) {
  const auto& s = routine.state();
  if (!s || s->owner != this) return;
  s->Stop();
}

void Behaviour::StopAllCoroutines() {
  // Stop may end a routine at once, which removes it from routines_.
  auto copy = routines_;
  for (auto& s : copy) s->Stop();
}

size_t Behaviour::runningCoroutineCount() const {
  return static_cast<size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](const auto& s) { return s->running(); }));
}

void Behaviour::ForgetRoutine(RoutineState* s) {
  auto it = std::find_if(routines_.begin(), routines_.end(), [s](const auto& p) { return p.get() == s; });
  if (it != routines_.end()) routines_.erase(it);
}

}  // namespace engine
