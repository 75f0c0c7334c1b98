#pragma once
// AndroidCallback and the queue that carries answers from other threads to the main thread.
//
// The Java side may answer on any thread. AndroidCallback implements the Java interface
// "com.zekgame.sdk.AndroidCallback"; its one method Callback(json_str) only appends (cb, json_str) to
// SDK::native_callback_queue, and the bridge drains that queue once a frame on the main thread, calling
// each cb with its text in queue order.
//
//   auto proxy = std::make_shared<AndroidCallback>([](const std::string& json) { ... main thread ... });
//   // hand `proxy` to Java; Java calls proxy.Callback("{...}") on its own thread
#include <functional>
#include <mutex>
#include <queue>
#include <string>

#include "engine/android/android_java.h"

struct NativeCallback {
  std::function<void(const std::string&)> cb;
  std::string json_str;
};

// First in, first out, safe from any thread. Enqueue never blocks for long: the lock is only held to
// move one entry in or out, never while a callback runs.
class NativeCallbackQueue {
 public:
  void Enqueue(NativeCallback entry);
  // Takes the oldest entry; false when empty.
  bool TryDequeue(NativeCallback& out);
  size_t Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::queue<NativeCallback> entries_;
};

class AndroidCallback : public engine::AndroidJavaProxy {
 public:
  static constexpr const char* kJavaInterface = "com.zekgame.sdk.AndroidCallback";

  explicit AndroidCallback(std::function<void(const std::string&)> cb);

  // Called by Java on any thread: queues (cb, json_str).
  void Callback(const std::string& json_str);
  // "Callback(String)" goes to Callback; other methods fail as Java's missing method.
  engine::JavaValue Invoke(const std::string& method, const std::vector<engine::JavaValue>& args) override;

 private:
  std::function<void(const std::string&)> cb_;
};
