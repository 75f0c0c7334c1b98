// A copy of a short list taken before calling out (callbacks may change the list): up to N elements on
// the stack, so the usual few cost no allocation; longer lists are copied to the heap.
//   SmallSnapshot<std::shared_ptr<Component>, 8> comps(components_);  for (auto& c : comps) ...
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace engine {

template <class T, size_t N>
class SmallSnapshot {
 public:
  explicit SmallSnapshot(const std::vector<T>& v) : size_(v.size()) {
    if (size_ <= N) std::copy(v.begin(), v.end(), inline_.begin());
    else heap_ = v;
  }
  const T* begin() const { return size_ <= N ? inline_.data() : heap_.data(); }
  const T* end() const { return begin() + size_; }

 private:
  size_t size_;
  std::array<T, N> inline_{};
  std::vector<T> heap_;
};

}  // namespace engine
