// Behaviour: a component with the per-frame lifecycle and routines; derive game components from it.
//
// Lifecycle (the order game programmers know from mainstream engines):
//   Awake       once, when the component first sits on an object that is active in the hierarchy (at once on
//               AddComponent to an active object, else at the object's first activation); even when
//               `enabled` is false.
//   OnEnable    each time it becomes enabled and active in the hierarchy (right after Awake the first time).
//   Start       once, at the start of the first frame after it was first enabled (a behaviour added during
//               a frame starts at the next frame), before its first FixedUpdate/Update.
//   FixedUpdate each fixed step, Update each frame, LateUpdate each frame after all Updates; only while
//               enabled and active, and only after Start.
//   OnGUI       in every pass of the immediate-mode interface, late in the frame (one or more passes per
//               frame; engine/gui/immediate_gui.h says which), under the same conditions as Update.
//   OnDisable   each time it stops being enabled and active (also before OnDestroy).
//   OnDestroy   once, when destroyed, only if it had awoken.
//   OnApplicationPause(bool), OnApplicationFocus(bool), OnApplicationQuit(): sent to every enabled behaviour
//               on an active object.
//   OnTriggerEnter(other), OnTriggerExit(other): raised by Physics::Simulate when a trigger collider starts
//               or stops overlapping another collider (engine/physics/collider.h); sent to every behaviour
//               of both objects, disabled ones too, with the other object's collider.
//
// Cost: the frame loop keeps each behaviour in one list per callback. The base implementations of Update,
// FixedUpdate, LateUpdate and OnGUI are empty and take the behaviour out of that list on their first call, so a
// behaviour only pays for the callbacks it overrides. Do not call Behaviour::Update() from an override.
//
// Iteration is safe: behaviours may add, enable, disable or destroy any behaviour (also themselves) from
// any callback; one that is removed before its turn is skipped, one added during a callback pass joins
// from the next pass.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {

class Behaviour;
class Collider;
namespace detail {
struct Loop;
void RegisterBehaviour(Behaviour* b);
void UnregisterBehaviour(Behaviour* b);
void RegisterCallbacks(Behaviour* b);
void UnlistCallback(Behaviour* b, int kind);
}  // namespace detail

class Behaviour : public Component {
 public:
  Behaviour() = default;
  Behaviour(const Behaviour& other);
  ~Behaviour() override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and its object is active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Starts a routine: its first step runs now. Fails (logged, empty Coroutine) when the object is inactive
  // or the behaviour destroyed.
  Coroutine StartCoroutine(Routine routine);
  Coroutine StartCoroutine(std::shared_ptr<Enumerator> routine);
  // Stops one of this behaviour's routines; others' or finished ones are ignored.
  void StopCoroutine(const Coroutine& routine);
  void StopAllCoroutines();
  // Routines of this behaviour still running.
  size_t runningCoroutineCount() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnGUI();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  virtual void OnApplicationFocus(bool hasFocus) { (void)hasFocus; }
  virtual void OnApplicationQuit() {}
  virtual void OnTriggerEnter(Collider* other) { (void)other; }
  virtual void OnTriggerExit(Collider* other) { (void)other; }

 protected:
  void InternalAwake() override;
  void InternalOnDestroy() override;

 private:
  friend class FrameLoop;
  friend struct detail::Loop;
  friend void detail::RegisterBehaviour(Behaviour* b);
  friend void detail::UnregisterBehaviour(Behaviour* b);
  friend void detail::RegisterCallbacks(Behaviour* b);
  friend void detail::UnlistCallback(Behaviour* b, int kind);
  friend class GameObject;
  friend class RoutineState;
  // Called by the GameObject when enabled-and-active may have changed.
  void RefreshEnabledState();
  void ForgetRoutine(RoutineState* s);

  bool enabled_ = true;
  bool active_enabled_ = false;  // OnEnable was called without its OnDisable
  bool started_ = false;
  bool destroying_ = false;
  // Slots in the frame loop's lists; -1 when not in the list.
  int start_slot_ = -1;
  int slot_[5] = {-1, -1, -1, -1, -1};  // fixed, update, late, all enabled, gui
  bool skip_[5] = {};                    // base implementation seen: never list again
  std::vector<std::shared_ptr<RoutineState>> routines_;
};

}  // namespace engine
