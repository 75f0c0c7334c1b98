/*
 * Keeps a catalogue in up to three places: the names of a read file, a sorted pointer vector and a
 * small unsorted tail with a hash index. Rebuild leaves the records in the file's bytes; lookups
 * search the three in turn and make a file entry only when it is hit. Iteration, Remove and
 * copying first fold everything into the sorted vector. A name is in only one place, because Put
 * looks it up before adding. Const methods may reorganise the mutable members, so even reads can
 * change the list's state.
 */
#include "assets/bundle_list.h"

#include <algorithm>
#include <new>
#include <utility>

namespace AssetBundles {
namespace {

bool EntryLess(const AssetBundleInfo* a, const AssetBundleInfo* b) { return a->name_ < b->name_; }

}  // namespace

BundleList::BundleList() = default;
BundleList::~BundleList() = default;
BundleList::BundleList(BundleList&& other) noexcept { *this = std::move(other); }

BundleList& BundleList::operator=(BundleList&& other) noexcept {
  chunks_ = std::exchange(other.chunks_, {});
  blocks_ = std::exchange(other.blocks_, {});
  sorted_ = std::exchange(other.sorted_, {});
  tail_ = std::exchange(other.tail_, {});
  tail_index_ = std::exchange(other.tail_index_, {});
  file_names_ = std::move(other.file_names_);
  // The counts are zeroed along with the storage they describe: a moved-from list must read as
  // empty, since a left-over file_count_ would index names that are gone.
  file_count_ = std::exchange(other.file_count_, 0);
  file_as_read_ = std::exchange(other.file_as_read_, false);
  file_capacity_ = std::exchange(other.file_capacity_, 0);
  file_entries_ = std::move(other.file_entries_);
  file_made_ = std::exchange(other.file_made_, {});
  decode_ = other.decode_;
  return *this;
}

BundleList::BundleList(const BundleList& other) { CopyFrom(other); }

BundleList& BundleList::operator=(const BundleList& other) {
  if (this != &other) {
    // Copied in full before this list is touched, so an exception while copying leaves it as it
    // was.
    BundleList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void BundleList::CopyFrom(const BundleList& other) {
  Reserve(other.size());
  // The source is visited in ascending order, so Put appends straight to sorted_ and the tail
  // stays empty.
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
  // Only the last chunk is ever filled; free slots of an earlier one stay unused.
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
  // Sorted {a, d} and tail {c, b}: the tail becomes {b, c}, is appended to give {a, d, b, c}, and
  // merging at index 2 gives {a, b, c, d}. Only pointers move, the entries stay.
  std::sort(tail_.begin(), tail_.end(), EntryLess);
  std::size_t middle = sorted_.size();
  sorted_.insert(sorted_.end(), tail_.begin(), tail_.end());
  std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(middle), sorted_.end(), EntryLess);
  tail_.clear();
  tail_index_.clear();
}

AssetBundleInfo* BundleList::FindMutable(std::string_view name) const {
  if (file_count_ != 0) {
    std::size_t low = 0, high = file_count_;
    // Ends with low at the first name not below the wanted one, or at file_count_ when all are
    // below, hence the range check before the comparison.
    while (low < high) {
      std::size_t middle = low + (high - low) / 2;
      if (FileName(middle) < name)
        low = middle + 1;
      else
        high = middle;
    }
    if (low < file_count_ && FileName(low) == name) return FileEntry(low);
  }
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                             [](const AssetBundleInfo* e, std::string_view n) { return e->name_ < n; });
  if (it != sorted_.end() && (*it)->name_ == name) return const_cast<AssetBundleInfo*>(*it);
  if (!tail_index_.empty()) {
    auto t = tail_index_.find(name);
    if (t != tail_index_.end()) return const_cast<AssetBundleInfo*>(t->second);
  }
  return nullptr;
}

AssetBundleInfo* BundleList::FileEntries() const {
  if (!file_entries_) {
    // Plain new[] of bytes: the slots are made one by one as they are used.
    file_entries_.reset(new unsigned char[file_count_ * sizeof(AssetBundleInfo)]);
    // Rounded up: 65 records need two words.
    file_made_.assign((file_count_ + 63) / 64, 0);
  }
  return reinterpret_cast<AssetBundleInfo*>(file_entries_.get());
}

AssetBundleInfo* BundleList::FileEntry(std::size_t i) const {
  AssetBundleInfo* e = FileEntries() + i;
  // Slot 70 is bit 6 of word 1.
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  if (!(file_made_[i / 64] & bit)) {
    ::new (e) AssetBundleInfo(decode_(*blocks_.front(), FileName(i)));
    file_made_[i / 64] |= bit;
  }
  return e;
}

void BundleList::Flatten() const {
  if (file_count_ == 0) return;
  Normalize();
  // Make the entries not made yet, in one pass.
  AssetBundleInfo* entries = FileEntries();
  const std::string_view bytes = *blocks_.front();
  for (std::size_t word = 0; word < file_made_.size(); ++word) {
    if (file_made_[word] == ~std::uint64_t{0}) continue;
    // With 70 records, word 1 covers slots 64 to 69 only.
    const std::size_t last = std::min(file_count_, word * 64 + 64);
    for (std::size_t i = word * 64; i < last; ++i)
      if (!(file_made_[word] >> (i % 64) & 1)) ::new (entries + i) AssetBundleInfo(decode_(bytes, FileName(i)));
    file_made_[word] = ~std::uint64_t{0};
  }
  // The file's names and sorted_'s are disjoint: Put finds a file entry before it adds a name.
  std::vector<const AssetBundleInfo*> merged;
  merged.reserve(file_count_ + sorted_.size());
  auto other = sorted_.cbegin();
  for (std::size_t i = 0; i < file_count_; ++i) {
    const AssetBundleInfo* e = entries + i;
    while (other != sorted_.cend() && (*other)->name_ < e->name_) merged.push_back(*other++);
    merged.push_back(e);
  }
  merged.insert(merged.end(), other, sorted_.cend());
  sorted_.swap(merged);
  // The entries stay where they are: their storage becomes a full chunk.
  Chunk chunk;
  chunk.bytes = std::move(file_entries_);
  // Marked full so that NewEntry never writes into it.
  chunk.capacity = chunk.used = file_count_;
  chunks_.push_back(std::move(chunk));
  // Freed only now, because decoding above still needed the names. With file_count_ at 0, size()
  // counts these entries through sorted_ alone and later calls return at once.
  file_names_.reset();
  file_count_ = file_capacity_ = 0;
  file_made_.clear();
}

const AssetBundleInfo* BundleList::Find(std::string_view name) const { return FindMutable(name); }

const AssetBundleInfo& BundleList::Put(std::string_view name, std::string_view md5, std::int32_t size,
                                       std::int32_t priority) {
  file_as_read_ = false;
  if (AssetBundleInfo* e = FindMutable(name)) {
    // Replaced text stays in its block until the storage goes, so equal text is not stored again.
    if (e->md5_ != md5) e->md5_ = Store(md5);
    e->size_ = size;
    e->priority_ = priority;
    return *e;
  }
  AssetBundleInfo* e = NewEntry(AssetBundleInfo{Store(name), Store(md5), size, priority, 0, {}});
  // Adding a, c, b, d puts a and c in sorted_, then b in the tail; d follows it there, as the tail
  // is no longer empty.
  if (tail_.empty() && (sorted_.empty() || sorted_.back()->name_ < e->name_)) {
    sorted_.push_back(e);  // the common case of names added in order
  } else {
    // With 800 sorted names the 165th tail entry triggers the merge below (64 + 800 / 8 = 164).
    tail_.push_back(e);
    // The key is the view into the list's storage, not the caller's text, which may be gone after
    // the call.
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
  file_as_read_ = false;
  Flatten();
  // Flatten returns early when there are no file records, so the tail still needs merging here.
  Normalize();
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                             [](const AssetBundleInfo* e, std::string_view n) { return e->name_ < n; });
  if (it == sorted_.end() || (*it)->name_ != name) return false;
  sorted_.erase(it);  // the entry's slot stays unused until the list is cleared
  return true;
}

void BundleList::Clear() { *this = BundleList(); }

BundleList::Iterator BundleList::begin() const {
  Flatten();
  Normalize();
  return Iterator(sorted_.cbegin());
}

// begin and end both prepare the list, so their evaluation order does not matter. Adding or
// removing an entry can change sorted_ and invalidate both iterators.
BundleList::Iterator BundleList::end() const {
  Flatten();
  Normalize();
  return Iterator(sorted_.cend());
}

BundleList::Builder::Slots BundleList::Builder::Start(BundleList& list, std::size_t expected) {
  // At least one slot, since Grow doubles the capacity and twice 0 is still 0.
  if (expected == 0) expected = 1;
  list.file_names_.reset(new NameRef[expected]);  // trivial: not zeroed
  list.file_capacity_ = expected;
  return Slots{list.blocks_.front()->data(), list.file_names_.get(), list.file_names_.get() + expected};
}

BundleList::Builder::Slots BundleList::Builder::Grow(BundleList& list, Slots slots) {
  // The cursor is the only record of how many names are filled; file_count_ is not set until
  // FinishBuild.
  const auto count = static_cast<std::size_t>(slots.next - list.file_names_.get());
  const std::size_t capacity = list.file_capacity_ * 2;
  std::unique_ptr<NameRef[]> grown(new NameRef[capacity]);
  std::copy(list.file_names_.get(), list.file_names_.get() + count, grown.get());
  list.file_names_ = std::move(grown);
  list.file_capacity_ = capacity;
  return Slots{slots.base, list.file_names_.get() + count, list.file_names_.get() + capacity};
}

void BundleList::FinishBuild(std::size_t count, bool in_order) {
  file_count_ = count;
  file_as_read_ = true;
  if (in_order || count == 0) return;
  // A file not written by our writer (or with repeated names): order it, keeping the last record
  // of a repeated name.
  const char* base = blocks_.front()->data();
  auto name = [base](const NameRef& r) { return std::string_view(base + r.at, r.size); };
  NameRef* names = file_names_.get();
  // Stability keeps repeats in file order: b1, a, b2 sorts to a, b1, b2, and the loop below
  // overwrites b1 with b2, leaving two names.
  std::stable_sort(names, names + count, [&](const NameRef& a, const NameRef& b) { return name(a) < name(b); });
  std::size_t unique = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (unique != 0 && name(names[unique - 1]) == name(names[i]))
      names[unique - 1] = names[i];
    else
      names[unique++] = names[i];
  }
  file_count_ = unique;
}

}  // namespace AssetBundles
