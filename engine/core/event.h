// Event<Args...>: a list of callbacks raised together, the engine's notification type.
//
//   int id = Application::lowMemory().Add([] { ... });
//   Application::lowMemory().Remove(id);
//
// Add returns a token that removes exactly that handler; handlers can't be compared, so the token is the
// only way back. Tokens are unique across all events of the process, so a token kept for an event that
// was since replaced (or freed, and another made in its place) never names a handler of the new one. Invoke calls the handlers present when it starts, in the order they were added; a handler
// may add or remove handlers (also itself) while being called: removed ones that were not reached yet are
// skipped, added ones run from the next Invoke on. Single-threaded: use it from the main thread only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// The tokens of every event, whatever its handler type.
inline int NextEventToken() {
  static std::atomic<int> last{0};
  return ++last;
}

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Adds a handler; an empty function is ignored and gives 0. Returns the removal token (> 0).
  int Add(Handler handler) {
    if (!handler) return 0;
    const int id = NextEventToken();
    entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(handler)}));
    return id;
  }
  // Removes the handler with that token; unknown tokens are ignored. Returns whether one was removed.
  bool Remove(int id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->removed = true;
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }
  void Clear() {
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
  }
  // Whether the handler with that token is still present.
  bool Has(int id) const {
    for (const auto& e : entries_) {
      if (e->id == id) return true;
    }
    return false;
  }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  void Invoke(Args... args) const {
    if (entries_.empty()) return;
    if (entries_.size() == 1) {  // the usual single listener: held alive without copying the list
      const auto only = entries_.front();
      if (!only->removed) only->handler(args...);
      return;
    }
    const auto snapshot = entries_;  // handlers may change the list
    for (const auto& e : snapshot) {
      if (!e->removed) e->handler(args...);
    }
  }

 private:
  struct Entry {
    int id;
    Handler handler;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace engine
