// TweenManager: creates, registers, advances and kills every live tween; play controls.
//
//   auto t = Tweening::TweenManager::To([&] { return alpha; }, [&](float v) { alpha = v; }, 1.0f, 0.5f);
//   t->target_ = some_engine_object;   // a tween without a live target is killed at its first application
//
// Most callers go through the shortcuts and settings (tween_extensions.h, tween_setting_extensions.h),
// which check their input; the operations here assume a registered tween.
//
// Registration: every new tween takes the next slot of one active array (its `active_id_`), playing,
// auto-kill, update type Normal. The array starts with MAX_TWEENERS + MAX_SEQUENCES = 60 slots and doubles
// one of the two capacities as soon as its last slot is taken; it never shrinks. Removal leaves a hole
// that one compaction closes, in order, before the next pass or registration.
//
// Update pass (`UpdateTweens`, called each frame by the driver object "TweenGo", tween_component.h): every
// tween registered before the pass started and playing is advanced by the step (its delay first), then
// moved with `DoGoto`. Kills requested during a pass are deferred: the tween turns inactive at once and is
// despawned (onKill) at the end of a pass that reaches its slot; the array is never compacted mid-pass.
// A pass allocates nothing unless something was killed. It walks the tweens' hot lines (tween.h), which lie
// side by side: the usual frame of a tween with its kind's shared plugin (inside a loop, no onUpdate, plain
// options, its target seen alive since the last destruction of any engine object) reads nothing else and
// gives the same result as DoGoto; a shortcut's frame then writes through the engine setter directly. A float
// tween inside its loop that does not yoyo and whose ease reads no parameters takes the shortest of these
// frames: one test of its flags and mode words, the step, the ease and the write. Each tween checks its target
// again by itself once something was destroyed (no pass over every tween for it); the destroy epoch is read
// for every tween, so a setter that destroys another tween's target is noticed within the pass.
//
// Faults handled here rather than passed on:
//   - A tween whose target is destroyed while it waits out its delay is killed by its next advancing pass
//     (neither read nor written); any tween whose target is gone is killed at its next application.
//   - An exception from a callback, getter or setter of one tween is logged
//     ("TweenManager.UpdateTweens: ...") and that tween is killed; the pass goes on with the others, and
//     each tween is despawned exactly once. An exception from onKill is logged and the removal completes.
//   - ClearAll called from inside a pass (a callback) runs at the end of that pass.
//
// `ClearAll()` despawns everything (firing each onKill once), resets the counters and destroys the driver;
// the host calls it before the Lua state goes (restart, quit), so no callback can reach a closed state.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "tween/sequence.h"
#include "tween/tween_core.h"

namespace Tweening {

class TweenComponent;

class TweenManager {
 public:
  // --- creation ---
  static TweenPtr<FloatTweener> To(TweenGetter<float> getter, TweenSetter<float> setter, float end_value,
                                   float duration);
  static TweenPtr<Vector2Tweener> To(TweenGetter<engine::Vector2> getter, TweenSetter<engine::Vector2> setter,
                                     engine::Vector2 end_value, float duration);
  static TweenPtr<Vector3Tweener> To(TweenGetter<engine::Vector3> getter, TweenSetter<engine::Vector3> setter,
                                     engine::Vector3 end_value, float duration);
  // A rotation tween: the end value is in euler angles (degrees).
  static TweenPtr<QuaternionTweener> To(TweenGetter<engine::Quaternion> getter,
                                        TweenSetter<engine::Quaternion> setter, engine::Vector3 end_value,
                                        float duration);

  // Creates the driver when needed, registers a new tween and initialises it (nullptr plugin: the default).
  template <typename T1, typename T2, typename TPlugOptions>
  static TweenPtr<TweenCore<T1, T2, TPlugOptions>> ApplyTo(TweenGetter<T1> getter, TweenSetter<T1> setter,
                                                           const T2& end_value, float duration,
                                                           TweenPlugin<T1, T2, TPlugOptions>* plugin) {
    CheckTweenComp();
    auto t = GetTweener<T1, T2, TPlugOptions>();
    t->Init(std::move(getter), std::move(setter), end_value, duration, plugin);
    return t;
  }
  // Registers a new tween, not yet initialised; `second_line` as TweenCore's constructor takes it.
  template <typename T1, typename T2, typename TPlugOptions>
  static TweenPtr<TweenCore<T1, T2, TPlugOptions>> GetTweener(bool second_line = false) {
    TweenPtr<TweenCore<T1, T2, TPlugOptions>> t(new TweenCore<T1, T2, TPlugOptions>(second_line));
    AddActiveTween(t.get());
    CheckIncreaseCapacities(true);
    return t;
  }
  static TweenPtr<Sequence> GetSequence();

  // --- registry ---
  static void AddActiveTween(Tween* tween);
  static void DelActiveTween(Tween* tween);
  static void ReorganizeActiveTween();
  static void CheckIncreaseCapacities(bool is_increase_tweener);
  // Deactivates the tween and queues it for the despawn at the end of the running pass.
  static void MarkForKilling(Tween* tween);
  // Fires onKill and removes the tween; a second despawn of the same tween does nothing. The tween's
  // callbacks are released afterwards (it can never fire them again), which also frees script references.
  static void Despawn(Tween* tween);
  static bool IsUpdateTweens();

  // One update pass over the tweens of `update_type`.
  static void UpdateTweens(UpdateType update_type, float delta_time);

  // --- play controls (each returns whether it changed something; callers check the tween first) ---
  static bool Pause(Tween* t);
  static bool Play(Tween* t);
  static bool PlayBackwards(Tween* t);
  static bool PlayForward(Tween* t);
  static bool Restart(Tween* t, bool include_delay = true, float new_delay_time = -1.0f);
  static bool Rewind(Tween* t, bool include_delay = true);

  // --- driver ---
  static void CheckTweenComp();
  // Kills everything (each onKill once), resets the counters and removes the driver object. The next tween
  // creates a new driver.
  static void ClearAll();

  // --- state, read-only for callers (tests and diagnostics) ---
  static TweenComponent* tween_comp();  // the live driver, or nullptr
  static bool is_init();
  static int32_t MAX_TWEENERS();
  static int32_t MAX_SEQUENCES();
  static int32_t total_active_tween();
  static int32_t total_active_tweener();
  static int32_t total_active_sequence();
  static int32_t normal_tween_count();
  static int32_t late_tween_count();
  static int32_t fixed_tween_count();
  static int32_t max_active_id();
  static int32_t reorganize_active_id();
  static bool is_need_reorganize();
  static const std::vector<TweenPtr<Tween>>& active_tweens();
  static const std::vector<TweenPtr<Tween>>& kill_tweens();

 private:
  static bool Advance(Tween* t, float delta_time);
  static bool ApplyValue(Tween* t, float prev_pos, bool is_inverse);
  static bool StepInsideLoop(TweenHot* h, Tween* t, float delta_time, bool& kill);
  static void ClearAllNow();
};

}  // namespace Tweening
