// Step-wise routines: work that spans frames, started on a behaviour.
//
//   engine::Routine Blink(GameObject* go) {
//     for (int i = 0; i < 3; ++i) {
//       go->SetActive(!go->activeSelf());
//       co_yield engine::WaitForSeconds{0.5f};   // scaled time
//     }
//     co_yield nullptr;                           // one frame
//     co_yield LoadAll();                         // another Routine: runs nested, this one waits for it
//   }
//   Coroutine c = behaviour->StartCoroutine(Blink(go));
//
// A routine is anything with the Enumerator protocol: MoveNext() advances one step and returns false once
// finished; Current() says what to wait for before the next step. engine::Routine (a C++20 coroutine) is
// one; the Lua binding and load operations provide others. StartCoroutine runs the first step at once,
// then the frame loop resumes the routine when its wait is over:
//
//   yield                         resumes
//   nullptr / Yield{}             the next frame, after Update
//   WaitForSeconds{s}             after Update of the first frame at which s seconds of scaled time passed
//   WaitForSecondsRealtime{s}     the same in unscaled real time
//   WaitUntil{f} / WaitWhile{f}   after Update of the first frame where f() is true / false
//   WaitForFixedUpdate{}          after the next fixed step's FixedUpdate (and physics)
//   WaitForEndOfFrame{}           at the end of the frame (after LateUpdate), also the current frame
//   Routine / shared_ptr<Enumerator>   runs it nested (its first step at once); resumes the same frame it
//   ends Coroutine (a started routine) right when that routine ends (stopped or finished)
//
// Write routines as functions or capture-less lambdas that take what they need as parameters (by value or
// as pointers): a capturing lambda is destroyed before its routine runs, and its captures with it.
//
// WaitUntil, WaitWhile and nested enumerators are checked at once when yielded, so a condition that already
// holds, or a nested routine that finishes in its first step, does not cost a frame.
//
// Routines of a behaviour stop when its GameObject is deactivated or destroyed, and with StopCoroutine /
// StopAllCoroutines. Setting `enabled` to false does not stop them (the mainstream rule). A stopped
// routine's coroutine frame is destroyed, running destructors of its locals. An exception escaping a
// routine step ends that routine and is logged with Debug::LogException.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace engine {

class Enumerator;
class Behaviour;
class RoutineState;

struct WaitForSeconds {
  float seconds = 0;
};
struct WaitForSecondsRealtime {
  float seconds = 0;
};
struct WaitUntil {
  std::function<bool()> predicate;
};
struct WaitWhile {
  std::function<bool()> predicate;
};
struct WaitForEndOfFrame {};
struct WaitForFixedUpdate {};

// A started routine: a handle to stop it or to wait for it. Empty when the start failed.
class Coroutine {
 public:
  Coroutine() = default;
  explicit Coroutine(std::shared_ptr<RoutineState> state) : state_(std::move(state)) {}
  bool IsValid() const { return state_ != nullptr; }
  // Whether the routine still runs (false when finished, stopped or never started).
  bool IsRunning() const;
  const std::shared_ptr<RoutineState>& state() const { return state_; }
  friend bool operator==(const Coroutine& a, const Coroutine& b) { return a.state_ == b.state_; }

 private:
  std::shared_ptr<RoutineState> state_;
};

// What a routine waits for before its next step. The empty state (std::monostate) is one frame.
using Yield = std::variant<std::monostate, WaitForSeconds, WaitForSecondsRealtime, WaitUntil, WaitWhile,
                           WaitForEndOfFrame, WaitForFixedUpdate, std::shared_ptr<Enumerator>, Coroutine>;

// The step protocol every routine follows.
class Enumerator {
 public:
  virtual ~Enumerator() = default;
  // Advances one step; false when there are no more steps.
  virtual bool MoveNext() = 0;
  // What to wait for after the step MoveNext just made; one frame by default.
  virtual Yield Current() { return {}; }
};

// A routine written as a C++20 coroutine (co_yield the waits above). Move-only; not started until given
// to StartCoroutine or yielded from another routine. Dropping an unstarted Routine destroys it unrun.
class Routine final : public Enumerator {
 public:
  struct promise_type {
    Yield current;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    std::suspend_always yield_value(std::nullptr_t) {
      current = std::monostate{};
      return {};
    }
    template <class W>
    requires std::is_constructible_v<Yield, W&&> &&
        (!std::is_same_v<std::decay_t<W>, Routine>)std::suspend_always yield_value(W&& wait) {
      current = Yield(std::forward<W>(wait));
      return {};
    }
    std::suspend_always yield_value(Routine&& nested);
  };

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine() override;

  // Resumes the coroutine to its next co_yield; false once it returned. Rethrows an exception it raised.
  bool MoveNext() override;
  Yield Current() override;
  bool done() const { return !handle_ || handle_.done(); }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

// Makes an enumerator from a plain step function: called once per step, returns false when finished;
// `wait` (optional) says what to wait for after each step.
std::shared_ptr<Enumerator> MakeEnumerator(std::function<bool()> step, std::function<Yield()> wait = nullptr);

}  // namespace engine
