// Event<Args...>: a list of callbacks raised together, the engine's notification type.
//
//   int id = Application::lowMemory().Add([] { ... });
//   Application::lowMemory().Remove(id);
//
// Add returns a token that removes exactly that handler; handlers can't be compared, so the token is the
// only way back. Tokens are unique across all events of the process, so a token kept for an event that
// was since replaced (or freed, and another made in its place) never names a handler of the new one.
// Invoke calls the handlers present when it starts, in the order they were added; a handler
// may add or remove handlers (also itself) while being called: removed ones that were not reached yet are
// skipped, added ones run from the next Invoke on. Single-threaded: use it from the main thread only.
//
// Removal is O(log n): tokens grow, so the slots are sorted by token and found by binary search; a
// removed slot stays behind as an empty tombstone, and the tombstones are dropped together once they
// outnumber the handlers, so removing n handlers one by one costs O(n log n), not O(n^2).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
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

namespace detail {
// Slots looked at by Event::Remove and Event::Has on this thread (tests check the search stays short).
inline uint64_t& EventSearchSteps() {
  static thread_local uint64_t steps = 0;
  return steps;
}
}  // namespace detail

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Adds a handler; an empty function is ignored and gives 0. Returns the removal token (> 0).
  int Add(Handler handler) {
    if (!handler) return 0;
    const int id = NextEventToken();
    if (!slots_.empty() && id <= slots_.back().id) sorted_ = false;  // only if the token counter wrapped
    slots_.push_back(Slot{id, std::make_shared<Entry>(Entry{std::move(handler)})});
    return id;
  }
  // Removes the handler with that token; unknown tokens are ignored. Returns whether one was removed.
  bool Remove(int id) {
    const size_t at = Find(id);
    if (at == kNone) return false;
    slots_[at].entry->removed = true;
    slots_[at].entry.reset();  // an Invoke running it holds its own reference
    ++dead_;
    if (dead_ > slots_.size() - dead_) Compact();
    return true;
  }
  void Clear() {
    for (auto& s : slots_)
      if (s.entry) s.entry->removed = true;
    slots_.clear();
    dead_ = 0;
    sorted_ = true;
  }
  // Whether the handler with that token is still present.
  bool Has(int id) const { return Find(id) != kNone; }
  size_t size() const { return slots_.size() - dead_; }
  bool empty() const { return size() == 0; }

  void Invoke(Args... args) const {
    if (slots_.empty()) return;
    if (slots_.size() == 1) {  // the usual single listener: held alive without copying the list
      const auto only = slots_.front().entry;
      if (only && !only->removed) only->handler(args...);
      return;
    }
    std::vector<std::shared_ptr<Entry>> snapshot;  // handlers may change the list
    snapshot.reserve(size());
    for (const auto& s : slots_)
      if (s.entry) snapshot.push_back(s.entry);
    for (const auto& e : snapshot) {
      if (!e->removed) e->handler(args...);
    }
  }

 private:
  struct Entry {
    Handler handler;
    bool removed = false;
  };
  // A removed handler leaves its token with an empty entry until the next compaction.
  struct Slot {
    int id;
    std::shared_ptr<Entry> entry;
  };

  static constexpr size_t kNone = size_t(-1);
  // The slot of a present handler with that token, or kNone.
  size_t Find(int id) const {
    uint64_t& steps = detail::EventSearchSteps();
    size_t at = kNone;
    if (sorted_) {
      size_t lo = 0, hi = slots_.size();
      while (lo < hi) {
        ++steps;
        const size_t mid = lo + (hi - lo) / 2;
        if (slots_[mid].id < id) lo = mid + 1;
        else hi = mid;
      }
      if (lo < slots_.size() && slots_[lo].id == id) at = lo;
    } else {
      for (size_t i = 0; i < slots_.size() && at == kNone; ++i) {
        ++steps;
        if (slots_[i].id == id) at = i;
      }
    }
    return at != kNone && slots_[at].entry ? at : kNone;
  }
  void Compact() {
    std::erase_if(slots_, [](const Slot& s) { return !s.entry; });
    dead_ = 0;
    if (slots_.empty()) sorted_ = true;
  }

  std::vector<Slot> slots_;  // in the order added
  size_t dead_ = 0;          // empty slots among them
  bool sorted_ = true;       // tokens ascending, so the search can halve
};

}  // namespace engine
