/*
 * Ends an operation at most once and tells its listeners; Fail records the reason, then takes
 * Complete's path.
 */
#include "engine/core/async_operation.h"

namespace engine {

int AsyncOperation::CompletedEvent::Add(std::function<void(AsyncOperation&)> handler) {
  if (!handler) return 0;
  if (op_.done_) {
    handler(op_);
    return 0;
  }
  return event_.Add(std::move(handler));
}

void AsyncOperation::Complete() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  auto keep = weak_from_this().lock();  // a handler may drop the last reference
  // done_ is already true here, so a handler added during Invoke runs at once.
  completed_.event_.Invoke(*this);
  completed_.event_.Clear();
}

void AsyncOperation::Fail(std::string why) {
  if (done_) return;
  error_ = std::move(why);
  Complete();
}

}  // namespace engine
