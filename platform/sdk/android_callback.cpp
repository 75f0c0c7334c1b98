/*
 * Moves an answer from whatever thread Java calls on to the main thread: Invoke recognises the
 * one-argument Callback call, pairs its text with the stored function and puts the pair in the
 * static queue of SDK, where one mutex guards each operation.
 */
#include "platform/sdk/android_callback.h"

#include "platform/sdk.h"

void NativeCallbackQueue::Enqueue(NativeCallback entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push(std::move(entry));
}

bool NativeCallbackQueue::TryDequeue(NativeCallback& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.empty()) return false;
  out = std::move(entries_.front());
  entries_.pop();
  return true;
}

size_t NativeCallbackQueue::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void NativeCallbackQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_ = {};
}

AndroidCallback::AndroidCallback(std::function<void(const std::string&)> cb)
    : engine::AndroidJavaProxy(kJavaInterface), cb_(std::move(cb)) {}

void AndroidCallback::Callback(const std::string& json_str) { SDK::native_callback_queue.Enqueue({cb_, json_str}); }

engine::JavaValue AndroidCallback::Invoke(const std::string& method, const std::vector<engine::JavaValue>& args) {
  if (method == "Callback" && args.size() == 1) {
    if (const auto* text = std::get_if<std::string>(&args[0])) {
      Callback(*text);
      return {};
    }
    // An argument that holds no value is queued as empty text, so cb_ still runs instead of the
    // call falling through to the base class.
    if (std::holds_alternative<std::monostate>(args[0])) {
      Callback("");
      return {};
    }
  }
  return engine::AndroidJavaProxy::Invoke(method, args);
}
