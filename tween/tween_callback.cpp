/*
 * Changes a callback by building a new handler list and swapping it in, while a running call keeps
 * its own reference to the old one. A null list stands for no handlers; an empty list is not
 * stored.
 */
#include "tween/tween_callback.h"

namespace Tweening {

size_t TweenCallback::size() const { return list_ ? list_->entries.size() : 0; }

void TweenCallback::Add(Handler handler, uintptr_t key) {
  if (!handler) return;
  auto* next = new List;
  if (list_) {
    next->entries.reserve(list_->entries.size() + 1);
    next->entries = list_->entries;
  }
  next->entries.push_back({std::move(handler), key});
  Release(std::exchange(list_, next));
}

bool TweenCallback::Remove(uintptr_t key) {
  if (!list_ || key == 0) return false;
  const auto& old = list_->entries;
  for (size_t i = old.size(); i-- > 0;) {
    if (old[i].key != key) continue;
    List* next = nullptr;
    if (old.size() > 1) {
      next = new List;
      next->entries.reserve(old.size() - 1);
      for (size_t j = 0; j < old.size(); ++j) {
        if (j != i) next->entries.push_back(old[j]);
      }
    }
    // When the only entry goes, next is still null, so the callback tests false again.
    Release(std::exchange(list_, next));
    return true;
  }
  return false;
}

void TweenCallback::operator()() const {
  if (!list_) return;
  // Hold the list for the whole call: a handler may replace or clear this very callback.
  List* held = list_;
  Retain(held);
  // Releases the held list on a throwing handler too.
  struct Guard {
    List* l;
    ~Guard() { Release(l); }
  } guard{held};
  for (const Entry& e : held->entries) e.fn();
}

}  // namespace Tweening
