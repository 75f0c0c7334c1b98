// The engine's bundle file format, and the low-level reader and writer of it.
//
// A bundle is one contiguous block of bytes. It may be a file of its own, or sit at any byte offset
// inside a larger file (a download with a prefix in front, a pack file holding many bundles); every
// offset below is relative to the bundle's first byte, and the header says how long the bundle is,
// so a reader never looks past it. All integers are little-endian.
//
//   Header, 48 bytes
//     0   4  magic "FWBF"
//     4   2  format version, kBundleFormatVersion
//     6   2  header size, 48
//     8   4  flags: bit 0 set = scene bundle (holds scenes and no assets)
//     12  4  CRC-32 (the zlib polynomial) of bytes [48, total size)
//     16  8  total size of the bundle in bytes, header included
//     24  8  index offset
//     32  8  index size
//     40  8  reserved, 0
//   Payloads: each asset's, sub-asset's and scene's bytes, in index order, anywhere in [48, index offset)
//   Index, at index offset; strings are a varint byte length then UTF-8, counts and sizes varints:
//     str   bundle name
//     count direct dependencies, then a str per bundle name
//     count assets, then per asset:
//       str name, str type name, varint offset, varint size,
//       count sub-assets, then per sub-asset: str name, str type name, varint offset, varint size
//     count scenes, then per scene: str path, str name, varint offset, varint size
//
// Assets are sorted by (name in ASCII lower case, type name), and no two share both; a reader rejects
// any other order, so lookups by name are binary searches over the index and opening builds no table.
// An asset's payload is decoded by the loader registered for its type name (asset_type_registry.h);
// this layer treats payloads as opaque bytes.
//
// Opening reads the header and the index only. Every bound is checked on open: a bad magic, an
// unknown version, a total size past the end of the file, an index or payload outside the bundle,
// sizes whose sum overflows, counts the index cannot hold, or unsorted assets fail with an error
// saying which, never a read outside the given bytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr char kBundleMagic[4] = {'F', 'W', 'B', 'F'};
inline constexpr uint16_t kBundleFormatVersion = 1;
inline constexpr uint16_t kBundleHeaderSize = 48;
inline constexpr uint32_t kBundleFlagScenes = 1u;

struct BundleHeader {
  uint16_t version = kBundleFormatVersion;
  uint32_t flags = 0;
  uint32_t crc = 0;
  uint64_t total_size = 0;
  uint64_t index_offset = 0;
  uint64_t index_size = 0;
};

// One stored block: where its bytes lie inside the bundle. In a parsed index the names are views into
// the index's own bytes (BundleIndex::bytes), so a bundle of many assets is opened without a string each.
struct BundleBlock {
  std::string_view name;
  std::string_view type;  // asset type name
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct BundleAssetEntry : BundleBlock {
  std::span<const BundleBlock> sub_assets;  // into BundleIndex::sub_assets
};

struct BundleSceneEntry {
  std::string_view path;  // as given at build time, e.g. "Scenes/Level1"
  std::string_view name;  // the path's last element, e.g. "Level1"
  uint64_t offset = 0;
  uint64_t size = 0;
};

// A parsed index. It owns the bytes its entries' views point into; moving it keeps them valid (a moved
// vector keeps its buffer), copying would not, so it is move-only.
struct BundleIndex {
  std::string bundle_name;
  std::vector<std::string> dependencies;
  std::vector<BundleAssetEntry> assets;
  std::vector<BundleBlock> sub_assets;  // every asset's sub-assets, in index order
  std::vector<BundleSceneEntry> scenes;
  std::vector<uint8_t> bytes;           // the index block as read

  BundleIndex() = default;
  BundleIndex(BundleIndex&&) = default;
  BundleIndex& operator=(BundleIndex&&) = default;
  BundleIndex(const BundleIndex&) = delete;
  BundleIndex& operator=(const BundleIndex&) = delete;
};

// Orders asset entries the way the index stores them.
bool BundleAssetLess(const BundleAssetEntry& a, const BundleAssetEntry& b);
// ASCII lower case; asset and scene names are matched without regard to ASCII case.
std::string AsciiLower(std::string_view s);
bool AsciiIEquals(std::string_view a, std::string_view b);
// zlib's CRC-32 of a byte range, continuing from crc.
uint32_t BundleCrc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Parses a 48-byte header. available = bytes of the container from the bundle's start onwards,
// so the header's total size can be checked against it. False with *error on any fault.
bool ParseBundleHeader(std::span<const uint8_t> bytes, uint64_t available, BundleHeader* out, std::string* error);
// Parses the index block and checks every entry against the header's bounds. The index keeps the
// bytes (its names are views into them).
bool ParseBundleIndex(std::vector<uint8_t> bytes, const BundleHeader& header, BundleIndex* out, std::string* error);

// Where a bundle's bytes come from: a memory block, or a file window [offset, offset + length).
// Reads are positional and bounded by the window.
class BundleSource {
 public:
  virtual ~BundleSource() = default;
  virtual uint64_t size() const = 0;
  // Reads [at, at + n) of the window into out; false when it lies outside or the read fails.
  virtual bool Read(uint64_t at, uint64_t n, std::vector<uint8_t>* out, std::string* error) = 0;
  // The status of the opened file itself (its descriptor, not its path); false for other sources.
  virtual bool FileStatus(struct ::stat* out) const {
    (void)out;
    return false;
  }

  static std::unique_ptr<BundleSource> FromMemory(std::vector<uint8_t> bytes);
  // Opens path and serves its bytes from offset to the end of the file.
  static std::unique_ptr<BundleSource> FromFile(const std::string& path, uint64_t offset, std::string* error);
  // As FromFile, for a file the caller opened (for reading): the source takes the descriptor, and closes
  // it on failure too; -1 (errno set) is the failed open. `path` names it in messages.
  static std::unique_ptr<BundleSource> FromDescriptor(int fd, const std::string& path, uint64_t offset,
                                                      std::string* error);
};

// An opened bundle at the byte level: header and index parsed, payloads read on request.
class BundleFile {
 public:
  // Reads and checks the header and the index; nullptr with *error on any fault.
  static std::unique_ptr<BundleFile> Open(std::unique_ptr<BundleSource> source, std::string* error);

  const BundleHeader& header() const { return header_; }
  const BundleIndex& index() const { return index_; }
  bool is_scene_bundle() const { return (header_.flags & kBundleFlagScenes) != 0; }

  // Index positions of the assets whose name matches (ASCII case ignored), in index order.
  std::vector<size_t> FindAssets(std::string_view name) const;
  const BundleSceneEntry* FindScene(std::string_view name_or_path) const;

  // Reads one block's bytes. The source stays open until the BundleFile is destroyed.
  bool ReadBlock(uint64_t offset, uint64_t size, std::vector<uint8_t>* out, std::string* error);
  // CRC of everything after the header, read through the source (reads the whole bundle).
  bool ComputeCrc(uint32_t* crc, std::string* error);
  const BundleSource& source() const { return *source_; }

 private:
  std::unique_ptr<BundleSource> source_;
  BundleHeader header_;
  BundleIndex index_;
};

// Assembles one bundle in memory. Same calls in any order of AddAsset give the same bytes: assets are
// sorted as the index requires, everything else keeps the order of the calls.
class BundleFileWriter {
 public:
  explicit BundleFileWriter(std::string bundle_name) : name_(std::move(bundle_name)) {}

  void AddDependency(std::string bundle_name) { dependencies_.push_back(std::move(bundle_name)); }
  struct SubAsset {
    std::string name;
    std::string type;
    std::vector<uint8_t> payload;
  };
  void AddAsset(std::string name, std::string type, std::vector<uint8_t> payload, std::vector<SubAsset> subs = {});
  // path "Scenes/Level1": the name is the last element ("Level1").
  void AddScene(std::string path, std::vector<uint8_t> payload);

  size_t asset_count() const { return assets_.size(); }
  size_t scene_count() const { return scenes_.size(); }
  // False with *error when the content cannot form a bundle (assets and scenes mixed, empty or
  // duplicate names of the same type, duplicate scene names).
  bool Finish(std::vector<uint8_t>* out, std::string* error) const;

 private:
  struct PendingAsset {
    std::string name, type;
    std::vector<uint8_t> payload;
    std::vector<SubAsset> subs;
  };
  struct PendingScene {
    std::string path, name;
    std::vector<uint8_t> payload;
  };
  std::string name_;
  std::vector<std::string> dependencies_;
  std::vector<PendingAsset> assets_;
  std::vector<PendingScene> scenes_;
};

}  // namespace engine
