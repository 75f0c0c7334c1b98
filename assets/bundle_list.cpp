#include "assets/bundle_list.h"

#include <algorithm>
#include <new>

namespace AssetBundles {
namespace {

bool EntryLess(const AssetBundleInfo* a, const AssetBundleInfo* b) { return a->name_ < b->name_; }

}  // namespace

BundleList::BundleList() = default;
BundleList::~BundleList() = default;
BundleList::BundleList(BundleList&&) noexcept = default;
BundleList& BundleList::operator=(BundleList&&) noexcept = default;

BundleList::BundleList(const BundleList& other) { CopyFrom(other); }

BundleList& BundleList::operator=(const BundleList& other) {
  if (this != &other) {
    BundleList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void BundleList::CopyFrom(const BundleList& other) {
  Reserve(other.size());
  for (const AssetBundleInfo& e : other) {
    const AssetBundleInfo& mine = Put(e.name_, e.md5_, e.size_, e.priority_);
    if (!e.pack_name_.empty() || e.offset_ != 0) SetPack(mine.name_, e.pack_name_, e.offset_);
  }
}

BundleList::Chunk& BundleList::AddChunk(std::size_t capacity) {
  Chunk chunk;
  // Plain new[] of bytes: no zeroing of the reservation.
  chunk.bytes.reset(new unsigned char[capacity * sizeof(AssetBundleInfo)]);
  chunk.capacity = capacity;
  chunks_.push_back(std::move(chunk));
  return chunks_.back();
}

void BundleList::Reserve(std::size_t count) {
  if (count == 0) return;
  AddChunk(count);
  sorted_.reserve(count);
}

AssetBundleInfo* BundleList::NewEntry(const AssetBundleInfo& value) {
  if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) AddChunk(kChunk);
  Chunk& c = chunks_.back();
  return new (c.at(c.used++)) AssetBundleInfo(value);
}

std::string_view BundleList::Store(std::string_view text) {
  if (text.empty()) return {};
  std::string* block = blocks_.empty() ? nullptr : blocks_.back().get();
  // Only blocks made here have spare capacity; appending within it never moves earlier texts.
  if (!block || block->capacity() - block->size() < text.size()) {
    auto fresh = std::make_unique<std::string>();
    fresh->reserve(std::max(kBlock, text.size()));
    block = fresh.get();
    blocks_.push_back(std::move(fresh));
  }
  std::size_t at = block->size();
  block->append(text);
  return std::string_view(block->data() + at, text.size());
}

void BundleList::Normalize() const {
  if (tail_.empty()) return;
  std::sort(tail_.begin(), tail_.end(), EntryLess);
  std::size_t middle = sorted_.size();
  sorted_.insert(sorted_.end(), tail_.begin(), tail_.end());
  std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(middle), sorted_.end(), EntryLess);
  tail_.clear();
  tail_index_.clear();
}

AssetBundleInfo* BundleList::FindMutable(std::string_view name) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                             [](const AssetBundleInfo* e, std::string_view n) { return e->name_ < n; });
  if (it != sorted_.end() && (*it)->name_ == name) return const_cast<AssetBundleInfo*>(*it);
  if (!tail_index_.empty()) {
    auto t = tail_index_.find(name);
    if (t != tail_index_.end()) return const_cast<AssetBundleInfo*>(t->second);
  }
  return nullptr;
}

const AssetBundleInfo* BundleList::Find(std::string_view name) const { return FindMutable(name); }

const AssetBundleInfo& BundleList::Put(std::string_view name, std::string_view md5, std::int32_t size,
                                       std::int32_t priority) {
  if (AssetBundleInfo* e = FindMutable(name)) {
    if (e->md5_ != md5) e->md5_ = Store(md5);
    e->size_ = size;
    e->priority_ = priority;
    return *e;
  }
  AssetBundleInfo* e = NewEntry(AssetBundleInfo{Store(name), Store(md5), size, priority, 0, {}});
  if (tail_.empty() && (sorted_.empty() || sorted_.back()->name_ < e->name_)) {
    sorted_.push_back(e);  // the common case of names added in order
  } else {
    tail_.push_back(e);
    tail_index_.emplace(e->name_, e);
    // Merging when the tail outgrows a fraction of the list keeps a Put at O(log n) amortised.
    if (tail_.size() > 64 + sorted_.size() / 8) Normalize();
  }
  return *e;
}

bool BundleList::SetPack(std::string_view name, std::string_view pack_name, std::int64_t offset) {
  AssetBundleInfo* e = FindMutable(name);
  if (!e) return false;
  if (e->pack_name_ != pack_name) e->pack_name_ = Store(pack_name);
  e->offset_ = offset;
  return true;
}

bool BundleList::Remove(std::string_view name) {
  Normalize();
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                             [](const AssetBundleInfo* e, std::string_view n) { return e->name_ < n; });
  if (it == sorted_.end() || (*it)->name_ != name) return false;
  sorted_.erase(it);  // the entry's slot stays unused until the list is cleared
  return true;
}

void BundleList::Clear() { *this = BundleList(); }

BundleList::Iterator BundleList::begin() const {
  Normalize();
  return Iterator(sorted_.cbegin());
}

BundleList::Iterator BundleList::end() const {
  Normalize();
  return Iterator(sorted_.cend());
}

BundleList::Builder::Slots BundleList::Builder::Start(BundleList& list, std::size_t expected) {
  if (expected == 0) expected = 1;
  Chunk& chunk = list.AddChunk(expected);
  // Sized, not reserved, so that Add writes through a plain pointer; Finish trims the rest.
  list.sorted_.resize(expected);
  return Slots{chunk.at(0), chunk.at(expected), list.sorted_.data(), list.sorted_.data()};
}

BundleList::Builder::Slots BundleList::Builder::Grow(BundleList& list, Slots slots) {
  std::size_t count = static_cast<std::size_t>(slots.out - slots.first);
  list.chunks_.back().used = list.chunks_.back().capacity;
  Chunk& chunk = list.AddChunk(kChunk);
  if (list.sorted_.size() < count + kChunk) list.sorted_.resize(count + kChunk);
  return Slots{chunk.at(0), chunk.at(kChunk), list.sorted_.data() + count, list.sorted_.data()};
}

void BundleList::Builder::Finish(BundleList& list, Slots slots) {
  Chunk& chunk = list.chunks_.back();
  chunk.used = static_cast<std::size_t>(slots.next - chunk.at(0));
  list.sorted_.resize(static_cast<std::size_t>(slots.out - slots.first));
}

void BundleList::FinishBuild(bool sorted) {
  if (sorted) return;
  // A file not written by our writer (or with repeated names): order it, keeping the last record
  // of a repeated name.
  std::stable_sort(sorted_.begin(), sorted_.end(), EntryLess);
  std::vector<const AssetBundleInfo*> unique;
  unique.reserve(sorted_.size());
  for (const AssetBundleInfo* e : sorted_) {
    if (!unique.empty() && unique.back()->name_ == e->name_)
      unique.back() = e;
    else
      unique.push_back(e);
  }
  sorted_.swap(unique);
}

}  // namespace AssetBundles
