#pragma once
// The plain pointer lists of the world streaming registries.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace KAREA::lists {

template <class T>
std::vector<T*> Reserved(size_t capacity) {
  std::vector<T*> v;
  v.reserve(capacity);
  return v;
}

template <class T>
void RemoveFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

template <class T>
bool Holds(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace KAREA::lists
