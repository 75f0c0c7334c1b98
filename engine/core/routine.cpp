/*
 * Runs each routine as a stack of enumerators: RoutineState::Advance steps the top one, turns the
 * Yield it reports into a wait state and returns, or loops on when there is nothing to wait for.
 * Nested enumerators are pushed and popped in that same loop. Ended and stopped routines both go
 * through Finish, which frees the frames, detaches from the owner and then advances the routines
 * that waited for this one.
 */
#include "engine/core/routine.h"

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/time.h"

namespace engine {

bool Coroutine::IsRunning() const {
  return state_ && state_->running();
}

std::suspend_always Routine::promise_type::yield_value(Routine&& nested) {
  // Yield holds enumerators only by shared_ptr, so the nested coroutine moves to the heap; the
  // yielded Routine is left empty.
  current = std::shared_ptr<Enumerator>(std::make_shared<Routine>(std::move(nested)));
  return {};
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool Routine::MoveNext() {
  if (!handle_ || handle_.done()) return false;
  // Drops the previous yield first, so a step can't report a stale wait.
  handle_.promise().current = std::monostate{};
  handle_.resume();
  if (auto e = handle_.promise().error) {
    // Cleared so the error surfaces once; the coroutine is then at its final suspend point and a
    // further call returns false.
    handle_.promise().error = nullptr;
    std::rethrow_exception(e);
  }
  return !handle_.done();
}

Yield Routine::Current() {
  return handle_ ? handle_.promise().current : Yield{};
}

namespace {
class FunctionEnumerator final : public Enumerator {
 public:
  FunctionEnumerator(std::function<bool()> step, std::function<Yield()> wait)
      : step_(std::move(step)), wait_(std::move(wait)) {}
  bool MoveNext() override { return step_ && step_(); }
  Yield Current() override { return wait_ ? wait_() : Yield{}; }

 private:
  std::function<bool()> step_;
  std::function<Yield()> wait_;
};
}  // namespace

std::shared_ptr<Enumerator> MakeEnumerator(std::function<bool()> step, std::function<Yield()> wait) {
  return std::make_shared<FunctionEnumerator>(std::move(step), std::move(wait));
}

void RoutineState::Stop() {
  if (!running()) return;
  // A frame can't be destroyed while its step is on the call stack, so a routine that stops itself
  // only sets the flag and Advance calls Finish after the step returns.
  stop_requested = true;
  if (!stepping) Finish();
}

void RoutineState::Finish() {
  wait = Wait::Done;
  predicate = nullptr;
  other.reset();
  // Destroying a coroutine frame runs destructors that may touch the engine; move out first.
  auto frames = std::move(stack);
  stack.clear();
  frames.clear();
  // Keeps this object alive until the function returns, should ForgetRoutine drop the last
  // reference.
  auto keep = weak_from_this().lock();
  if (owner) {
    Behaviour* o = owner;
    owner = nullptr;
    o->ForgetRoutine(this);
  }
  // Routines waiting for this one go on at once, as the frame would otherwise decide by list order.
  auto waiting = std::move(waiters);
  waiters.clear();
  for (auto& w : waiting) {
    auto r = w.lock();
    // A waiter may have stopped or moved on since it registered, so it resumes only if it still
    // waits for this very routine.
    if (r && r->running() && !r->stepping && r->wait == Wait::Routine && r->other.get() == this) {
      r->other.reset();
      r->wait = Wait::Step;
      r->Advance();
    }
  }
}

void RoutineState::Advance() {
  stepping = true;
  auto& st = detail::State();
  for (;;) {
    if (stop_requested || stack.empty()) break;
    std::shared_ptr<Enumerator> top = stack.back();
    bool more = false;
    try {
      more = top->MoveNext();
    } catch (const std::exception& e) {
      Debug::LogException(e);
      // An exception in a nested routine ends its parents too; they get no chance to catch it.
      stack.clear();
      break;
    } catch (...) {
      Debug::LogError("Routine: a step raised an unknown exception; the routine ends");
      stack.clear();
      break;
    }
    if (stop_requested) break;
    if (!more) {
      // A finished nested routine hands back to its parent within the same frame.
      stack.pop_back();
      continue;
    }
    Yield y = top->Current();
    bool resume_now = false;
    switch (y.index()) {
      case 0:  // one frame
        wait = Wait::Frame;
        frame = st.frame_count;
        break;
      case 1:
        wait = Wait::Seconds;
        frame = st.frame_count;
        // At time 10, a wait of 0.5 s is due at 10.5.
        until = st.time + std::get<WaitForSeconds>(y).seconds;
        break;
      case 2:
        wait = Wait::Realtime;
        frame = st.frame_count;
        until = Time::realtimeSinceStartupAsDouble() + std::get<WaitForSecondsRealtime>(y).seconds;
        break;
      case 3: {
        auto& p = std::get<WaitUntil>(y).predicate;
        // An empty predicate counts as already satisfied.
        if (!p || p()) {
          resume_now = true;
        } else {
          wait = Wait::Until;
          predicate = std::move(p);
        }
        break;
      }
      case 4: {
        auto& p = std::get<WaitWhile>(y).predicate;
        if (!p || !p()) {
          resume_now = true;
        } else {
          wait = Wait::While;
          predicate = std::move(p);
        }
        break;
      }
      case 5:
        wait = Wait::EndOfFrame;
        break;
      case 6:
        wait = Wait::FixedUpdate;
        break;
      case 7: {
        auto& nested = std::get<std::shared_ptr<Enumerator>>(y);
        if (nested) {
          stack.push_back(std::move(nested));
          resume_now = true;
        } else {
          wait = Wait::Frame;
          frame = st.frame_count;
        }
        break;
      }
      case 8: {
        auto& c = std::get<Coroutine>(y);
        // A routine waiting for itself would never end, so that case, like an ended routine,
        // continues at once.
        if (!c.IsRunning() || c.state().get() == this) {
          resume_now = true;
        } else {
          wait = Wait::Routine;
          frame = st.frame_count;
          other = c.state();
          other->waiters.push_back(weak_from_this());
        }
        break;
      }
    }
    if (!resume_now) {
      stepping = false;
      return;
    }
  }
  stepping = false;
  Finish();
}

}  // namespace engine
