// AsyncOperation: work that completes over frames (scene loads and unloads here; the content layer derives
// its own load requests from it).
//
//   auto op = SceneManager::LoadSceneAsync("World", LoadSceneMode::Additive);
//   op->SetAllowSceneActivation(false);      // hold at 0.9 until we say so
//   op->completed().Add([](AsyncOperation&) { ... });
//   co_yield op;                            // a routine waits until isDone
//
// progress runs 0..1; isDone turns true once, together with progress 1, and then `completed` fires.
// An operation that could not do its work completes too, with error() saying why (empty on success).
// Adding a completed handler to an operation that is already done calls it at once. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/core/event.h"
#include "engine/core/routine.h"

namespace engine {

class AsyncOperation : public Enumerator, public std::enable_shared_from_this<AsyncOperation> {
 public:
  class CompletedEvent {
   public:
    explicit CompletedEvent(AsyncOperation& op) : op_(op) {}
    int Add(std::function<void(AsyncOperation&)> handler);
    bool Remove(int id) { return event_.Remove(id); }

   private:
    friend class AsyncOperation;
    AsyncOperation& op_;
    Event<AsyncOperation&> event_;
  };

  AsyncOperation() : completed_(*this) {}
  AsyncOperation(const AsyncOperation&) = delete;
  ~AsyncOperation() override = default;

  bool isDone() const { return done_; }
  float progress() const { return progress_; }
  // Higher runs first among queued operations of the same kind.
  int priority() const { return priority_; }
  void SetPriority(int p) { priority_ = p; }
  // For scene loads: false holds the load at progress 0.9 before activation (and, as in the mainstream
  // engines, every scene operation queued after it waits too).
  bool allowSceneActivation() const { return allow_activation_; }
  void SetAllowSceneActivation(bool allow) { allow_activation_ = allow; }
  CompletedEvent& completed() { return completed_; }
  // Why the operation failed; empty while it runs and after a success.
  const std::string& error() const { return error_; }

  // Enumerator: keeps a routine waiting while not done.
  bool MoveNext() override { return !done_; }

 protected:
  void SetProgress(float p) { progress_ = p; }
  // Marks done (progress 1) and fires `completed`; later calls do nothing.
  void Complete();
  // Completes as failed: `why` becomes error().
  void Fail(std::string why);

 private:
  friend class SceneManager;
  float progress_ = 0.0f;
  bool done_ = false;
  int priority_ = 0;
  bool allow_activation_ = true;
  std::string error_;
  CompletedEvent completed_;
};

}  // namespace engine
