// TweenCallback: a multicast callback without arguments, as held by the tween's `onStart`, `onUpdate`, ...
//
// Invoking it calls every handler in the order added. The list is immutable once built: adding or removing a
// handler makes a new list, so a handler that changes the callback while it runs does not disturb the
// invocation in progress (the change takes effect on the next call). The object is one pointer wide;
// copying it shares the list (a reference count, main thread only).
//
//   tween->onComplete = [] { ... };            // replaces every handler
//   tween->onComplete.Add(fn, key);            // appends; `key` identifies it for Remove (0: anonymous)
//   tween->onComplete.Remove(key);             // removes the last handler added with that key
//   if (tween->onComplete) tween->onComplete();
//
// A handler may throw; the exception leaves the invocation and the handlers after it are not called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Tweening {

class TweenCallback {
 public:
  using Handler = std::function<void()>;

  TweenCallback() = default;
  TweenCallback(std::nullptr_t) {}
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<void, F&> &&
                                                    !std::is_same_v<std::decay_t<F>, TweenCallback>>>
  TweenCallback(F&& f) {
    Handler h(std::forward<F>(f));
    if (h) Add(std::move(h));
  }
  TweenCallback(const TweenCallback& other) : list_(other.list_) { Retain(list_); }
  TweenCallback(TweenCallback&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  TweenCallback& operator=(TweenCallback other) noexcept {
    std::swap(list_, other.list_);
    return *this;
  }
  ~TweenCallback() { Release(list_); }

  explicit operator bool() const { return list_ != nullptr; }
  size_t size() const;

  // Appends a handler; an empty std::function is ignored. `key` 0 means the handler cannot be removed singly.
  void Add(Handler handler, uintptr_t key = 0);
  // Removes the most recently added handler with this key; returns whether one was found.
  bool Remove(uintptr_t key);
  void Clear() { Release(std::exchange(list_, nullptr)); }

  // Calls every handler in order; does nothing when empty.
  void operator()() const;

 private:
  struct Entry {
    Handler fn;
    uintptr_t key;
  };
  struct List {
    size_t refs = 1;
    std::vector<Entry> entries;
  };
  static void Retain(List* l) {
    if (l) ++l->refs;
  }
  static void Release(List* l) {
    if (l && --l->refs == 0) delete l;
  }

  List* list_ = nullptr;
};

}  // namespace Tweening
