#pragma once
// Calls a component's listener through a copy: the listener may replace or clear itself, or destroy its
// component, while it runs, and the function being run must outlive that.
#include <functional>
#include <utility>

namespace ui_tween {

template <class... Args>
void CallListener(const std::function<void(Args...)>& listener, Args... args) {
  if (!listener) return;
  std::function<void(Args...)> running = listener;
  running(std::forward<Args>(args)...);
}

}  // namespace ui_tween
