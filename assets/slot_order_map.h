// SlotOrderMap: a map from text keys whose enumeration order is the order of its slots.
//
// The downloader's tie-breaks follow this order, so it is reproduced exactly: entries live in an
// array of slots; a new entry takes the most recently freed slot when there is one, else a new slot
// at the end; enumeration walks the slots from the first. So after removing B from [A, B, C] and
// adding D, the order is [A, D, C]; after removing A then C and adding D and E, it is [E, D] (D took
// C's slot, the most recently freed, E took A's).
//
//   SlotOrderMap<std::shared_ptr<DownloadInfo>> running;
//   running.Add(url, info);                     // the key must be absent
//   for (auto& [url, info] : running) ...       // slot order; do not add or remove while walking
//   running.Remove(url);
//
// Lookups are hashed (O(1)); enumeration is O(slots). Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace AssetBundles {

template <class Value>
class SlotOrderMap {
  struct Slot {
    bool used = false;
    std::pair<std::string, Value> entry;
  };

 public:
  bool Add(const std::string& key, Value value) {
    if (index_.count(key)) return false;
    std::size_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
      slots_[slot] = Slot{true, {key, std::move(value)}};
    } else {
      slot = slots_.size();
      slots_.push_back(Slot{true, {key, std::move(value)}});
    }
    index_.emplace(key, slot);
    return true;
  }

  bool Remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t slot = it->second;
    index_.erase(it);
    slots_[slot].used = false;
    slots_[slot].entry = {};
    free_.push_back(slot);
    return true;
  }

  Value* Find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &slots_[it->second].entry.second;
  }
  const Value* Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &slots_[it->second].entry.second;
  }
  bool Contains(const std::string& key) const { return index_.count(key) != 0; }
  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  void Clear() {
    slots_.clear();
    free_.clear();
    index_.clear();
  }

  // Values in slot order (a copy: safe to change the map while going through it).
  std::vector<Value> Values() const {
    std::vector<Value> out;
    out.reserve(size());
    for (const auto& s : slots_)
      if (s.used) out.push_back(s.entry.second);
    return out;
  }

  class Iterator {
   public:
    using Entry = std::pair<std::string, Value>;
    Iterator(const std::vector<Slot>* slots, std::size_t at) : slots_(slots), at_(at) { Skip(); }
    const Entry& operator*() const { return (*slots_)[at_].entry; }
    const Entry* operator->() const { return &(*slots_)[at_].entry; }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return at_ != o.at_; }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }

   private:
    void Skip() {
      while (at_ < slots_->size() && !(*slots_)[at_].used) ++at_;
    }
    const std::vector<Slot>* slots_;
    std::size_t at_;
  };
  Iterator begin() const { return Iterator(&slots_, 0); }
  Iterator end() const { return Iterator(&slots_, slots_.size()); }

 private:
  std::vector<Slot> slots_;
  std::vector<std::size_t> free_;  // a stack: the most recently freed slot is reused first
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace AssetBundles
