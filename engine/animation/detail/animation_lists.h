// The components the Animation phase walks; entries are removed by nulling, and compacted between passes.
#pragma once

#include <algorithm>
#include <vector>

namespace engine {
class Animator;
class Animation;
namespace detail {

template <class T>
class ComponentList {
 public:
  void Add(T* c) {
    if (std::find(items_.begin(), items_.end(), c) == items_.end()) items_.push_back(c);
  }
  void Remove(T* c) { std::replace(items_.begin(), items_.end(), c, static_cast<T*>(nullptr)); }
  // Calls f on each entry; entries added during the pass are reached too, removed ones skipped.
  template <class F>
  void ForEach(F&& f) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (T* c = items_[i]) f(c);
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
  }

 private:
  std::vector<T*> items_;
};

ComponentList<Animator>& AnimatorList();
ComponentList<Animation>& AnimationList();

}  // namespace detail
}  // namespace engine
