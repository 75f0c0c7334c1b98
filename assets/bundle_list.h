// BundleList: the entries of one bundle catalogue, by bundle name (the `list_` of AssetBundleSet).
//
// Built for catalogues of 100,000 entries that are read at every start-up: the texts of the entries
// live in the list's own storage (the set file's bytes are kept and referenced as they are, added
// texts are copied in), entries are never moved once made, and lookups are binary searches over
// the names in byte order (the order the set file is written in). Reading a set file costs one
// pass over its bytes that checks every record and keeps where each name is (8 bytes a record);
// the entry of a record read from the file is made when it is first found, changed or visited
// (the first iteration, Remove or copy makes all of them).
//
//   const AssetBundleInfo* info = set.list_.Find("ui.login.abd");     // nullptr when absent
//   if (info) std::string path = std::string(info->md5_);           // copy a text to keep it
//   set.list_.Put("ui.login.abd", md5, size, priority);               // add or overwrite
//   for (const AssetBundleInfo& e : set.list_) ...                     // ascending by name
//
// Lifetime: an AssetBundleInfo and the texts it shows belong to the list. Pointers and references
// stay valid until that entry is removed or the list is cleared, replaced (a ReadSet) or destroyed;
// the string_views inside stay valid as long as the list keeps its storage (the same events).
// Entries change only through the list (Put, SetPack), never by writing their fields.
//
// Copying a list copies every entry into fresh storage. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace AssetBundles {

struct AssetBundleInfo {
  std::string_view name_;       // the bundle name (the key)
  std::string_view md5_;        // MD5 of the bundle, 32 hexadecimal digits; names its file
  std::int32_t size_ = 0;       // bundle length without the 32-byte file prefix
  std::int32_t priority_ = 0;   // download priority, lower = earlier
  std::int64_t offset_ = 0;     // packed inner set only: where the bundle file starts in its pack file
  std::string_view pack_name_;  // packed inner set only: the pack file's name; empty otherwise
};
// Fields ordered so that nothing pads them: 64 bytes an entry on 64-bit targets.
static_assert(sizeof(void*) != 8 || sizeof(AssetBundleInfo) == 64);

class BundleList {
 public:
  BundleList();
  ~BundleList();
  BundleList(const BundleList& other);
  BundleList& operator=(const BundleList& other);
  BundleList(BundleList&&) noexcept;
  BundleList& operator=(BundleList&&) noexcept;

  std::size_t size() const { return file_count_ + sorted_.size() + tail_.size(); }
  bool empty() const { return size() == 0; }
  const AssetBundleInfo* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }

  // Adds an entry, or overwrites MD5, size and priority of the entry of that name (its pack name
  // and offset stay). The texts are copied. No check of the MD5 here: AssetBundleSet::Add checks.
  const AssetBundleInfo& Put(std::string_view name, std::string_view md5, std::int32_t size, std::int32_t priority);
  // Sets the pack name and offset of an existing entry; false when the name is absent.
  bool SetPack(std::string_view name, std::string_view pack_name, std::int64_t offset);
  bool Remove(std::string_view name);
  void Clear();
  // The set file's bytes the list was read from, while no entry was added, changed or removed since
  // (a file in any record order is then exactly the list); none otherwise.
  const std::string* FileBytes() const { return file_as_read_ ? blocks_.front().get() : nullptr; }

  // Ascending by name in byte order.
  using const_iterator = std::vector<const AssetBundleInfo*>::const_iterator;
  class Iterator {
   public:
    explicit Iterator(const_iterator it) : it_(it) {}
    const AssetBundleInfo& operator*() const { return **it_; }
    const AssetBundleInfo* operator->() const { return *it_; }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return it_ == o.it_; }
    bool operator!=(const Iterator& o) const { return it_ != o.it_; }

   private:
    const_iterator it_;
  };
  Iterator begin() const;
  Iterator end() const;

  // --- for AssetBundleSet's readers ---
  // Replaces the whole list by the records of `bytes`, which the list keeps as storage. `fill`
  // checks every record and gives its name to the Builder, in the file's order; the entry of a
  // name is made later, when needed, by `decode` from the kept bytes and the name's view into them.
  // A repeated name keeps its last record.
  using Decode = AssetBundleInfo (*)(std::string_view bytes, std::string_view name);

 private:
  struct NameRef {
    std::uint32_t at;  // offset of the name in the kept bytes
    std::uint32_t size;
  };
  static_assert(std::is_trivial_v<NameRef>);

 public:
  class Builder {
   public:
    // Inline, on state that the compiler can keep in registers (the out-of-line helper takes it by
    // value): it runs once per record of a set file. `name` must point into the kept bytes.
    [[gnu::always_inline]] void Add(std::string_view name) {
      if (slots_.next == slots_.limit) slots_ = Grow(list_, slots_);
      *slots_.next++ = NameRef{static_cast<std::uint32_t>(name.data() - slots_.base),
                               static_cast<std::uint32_t>(name.size())};
    }
    // The caller compares each name with the previous one (it knows how far its bytes may be read)
    // and tells when a name does not come strictly after it; the names are then sorted at the end.
    void NotInOrder() { in_order_ = false; }

   private:
    friend class BundleList;
    struct Slots {
      const char* base;  // the kept bytes
      NameRef* next;     // file_names_'s free slots, sized ahead
      NameRef* limit;
    };
    Builder(BundleList& list, std::size_t expected) : list_(list), slots_(Start(list, expected)) {}
    static Slots Start(BundleList& list, std::size_t expected);
    static Slots Grow(BundleList& list, Slots slots);

    BundleList& list_;
    Slots slots_;
    bool in_order_ = true;
  };
  // Kept bytes of 4 GiB and more are refused (false) before `fill` runs.
  template <class Fill>
  bool Rebuild(std::unique_ptr<std::string> bytes, std::size_t expected, Decode decode, Fill&& fill) {
    if (bytes->size() > 0xffffffffu) return false;
    BundleList fresh;
    const std::string* kept = bytes.get();
    fresh.blocks_.push_back(std::move(bytes));
    fresh.decode_ = decode;
    Builder builder(fresh, expected);
    if (!fill(builder, *kept)) return false;
    fresh.FinishBuild(static_cast<std::size_t>(builder.slots_.next - fresh.file_names_.get()), builder.in_order_);
    *this = std::move(fresh);
    return true;
  }

 private:
  AssetBundleInfo* NewEntry(const AssetBundleInfo& value);
  AssetBundleInfo* FindMutable(std::string_view name) const;
  std::string_view Store(std::string_view text);
  void Reserve(std::size_t count);
  void FinishBuild(std::size_t count, bool in_order);
  std::string_view FileName(std::size_t i) const {
    return std::string_view(blocks_.front()->data() + file_names_[i].at, file_names_[i].size);
  }
  AssetBundleInfo* FileEntries() const;          // the slots, allocated on first use
  AssetBundleInfo* FileEntry(std::size_t i) const;  // slot i, made on first use
  // Makes every entry of the file's records and moves them into sorted_.
  void Flatten() const;
  void Normalize() const;
  void CopyFrom(const BundleList& other);

  static constexpr std::size_t kChunk = 4096;
  static constexpr std::size_t kBlock = 64 * 1024;
  // Raw storage: entries are made as they are used, so a generous reservation costs no writes.
  struct Chunk {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
    AssetBundleInfo* at(std::size_t i) { return reinterpret_cast<AssetBundleInfo*>(bytes.get()) + i; }
  };
  Chunk& AddChunk(std::size_t capacity);
  static_assert(std::is_trivially_destructible_v<AssetBundleInfo>);
  mutable std::vector<Chunk> chunks_;
  std::vector<std::unique_ptr<std::string>> blocks_;  // text storage; a block never reallocates
  // sorted_ holds names in byte order; tail_ the names added since the last merge, unsorted.
  mutable std::vector<const AssetBundleInfo*> sorted_;
  mutable std::vector<const AssetBundleInfo*> tail_;
  mutable std::unordered_map<std::string_view, const AssetBundleInfo*> tail_index_;

  // The records read from the set file (blocks_.front()) whose entries live apart from sorted_:
  // their names in byte order, one per name (NameRef), and their entries, made on first use.
  mutable std::unique_ptr<NameRef[]> file_names_;  // new[] without zeroing; file_count_ used
  mutable std::size_t file_count_ = 0;
  bool file_as_read_ = false;
  mutable std::size_t file_capacity_ = 0;
  mutable std::unique_ptr<unsigned char[]> file_entries_;  // file_count_ AssetBundleInfo slots
  mutable std::vector<std::uint64_t> file_made_;           // one bit per slot: made
  Decode decode_ = nullptr;
};

}  // namespace AssetBundles
