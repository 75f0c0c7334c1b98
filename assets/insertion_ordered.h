// Internal to assets/: insertion-ordered containers for the loading manager's tables, whose walks
// decide the order in which callbacks run.
//
//   InsertionOrderedMap<std::shared_ptr<ABInfo>> loading;
//   loading.Add("ui.abd", info);      // false when the key is there
//   loading.ForEach([](const std::string& key, std::shared_ptr<ABInfo>& v) { ... });
//
// Removal leaves a hole that later walks skip; holes are compacted once they outnumber the entries,
// so Add, Remove and Find are O(1) amortised and a walk is O(entries + holes). Do not add or remove
// while walking (collect first). Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace AssetBundles {

template <class Value>
class InsertionOrderedMap {
 public:
  bool Add(const std::string& key, Value value) {
    if (index_.count(key)) return false;
    index_.emplace(key, slots_.size());
    slots_.push_back(Slot{key, std::move(value)});
    return true;
  }
  bool Remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    slots_[it->second].value.reset();
    index_.erase(it);
    if (slots_.size() > 16 && slots_.size() > 2 * index_.size()) Compact();
    return true;
  }
  Value* Find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &*slots_[it->second].value;
  }
  const Value* Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &*slots_[it->second].value;
  }
  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  void Clear() {
    slots_.clear();
    index_.clear();
  }
  template <class F>
  void ForEach(F&& f) {
    for (Slot& s : slots_)
      if (s.value) f(static_cast<const std::string&>(s.key), *s.value);
  }
  template <class F>
  void ForEach(F&& f) const {
    for (const Slot& s : slots_)
      if (s.value) f(s.key, *s.value);
  }

 private:
  struct Slot {
    std::string key;
    std::optional<Value> value;
  };
  void Compact() {
    std::vector<Slot> kept;
    kept.reserve(index_.size());
    for (Slot& s : slots_)
      if (s.value) {
        index_[s.key] = kept.size();
        kept.push_back(std::move(s));
      }
    slots_.swap(kept);
  }
  std::vector<Slot> slots_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A set of pointers that walks in the order members were first added.
template <class T>
class InsertionOrderedSet {
 public:
  bool Add(T* item) {
    if (index_.count(item)) return false;
    index_.emplace(item, items_.size());
    items_.push_back(item);
    return true;
  }
  bool Remove(T* item) {
    auto it = index_.find(item);
    if (it == index_.end()) return false;
    items_[it->second] = nullptr;
    index_.erase(it);
    if (items_.size() > 16 && items_.size() > 2 * index_.size()) Compact();
    return true;
  }
  bool Contains(T* item) const { return index_.count(item) != 0; }
  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  void Clear() {
    items_.clear();
    index_.clear();
  }
  // A copy of the members in order: safe to walk while the set changes.
  std::vector<T*> Items() const {
    std::vector<T*> out;
    out.reserve(index_.size());
    for (T* p : items_)
      if (p) out.push_back(p);
    return out;
  }
  template <class F>
  void ForEach(F&& f) const {
    for (T* p : items_)
      if (p) f(p);
  }
  // Moves the members, in order, into `out` (appending) and empties the set.
  void TakeInto(std::vector<T*>& out) {
    for (T* p : items_)
      if (p) out.push_back(p);
    Clear();
  }

 private:
  void Compact() {
    std::vector<T*> kept;
    kept.reserve(index_.size());
    for (T* p : items_)
      if (p) {
        index_[p] = kept.size();
        kept.push_back(p);
      }
    items_.swap(kept);
  }
  std::vector<T*> items_;
  std::unordered_map<T*, std::size_t> index_;
};

}  // namespace AssetBundles
