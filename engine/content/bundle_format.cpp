/*
 * Reads and writes one bundle: a fixed header, the payloads, then an index of where the payloads
 * lie. BundleFile::Open takes a source in memory or in a file, parses the header first because it
 * says where the index is, and takes ownership of the source once both have passed their checks.
 * Lookups then work on the parsed index, and payload bytes are read from the source on request.
 * BundleFileWriter collects entries and does its checking and layout in Finish. Both sides share
 * BundleAssetLess: Finish sorts by it, ParseBundleIndex refuses another order, and FindAssets
 * searches by halves on the strength of it.
 */
#include "engine/content/bundle_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "engine/content/byte_io.h"

namespace engine {

// Folds A to Z only, whatever the locale. Bytes of 0x80 and up pass through, so UTF-8 text stays
// intact but its accented letters keep their case.
std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

bool AsciiIEquals(std::string_view a, std::string_view b) {
  // Folding never changes a length, so names of different length cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {

// The subtraction is unsigned, so one comparison tests both ends of the range: 'A' gives 0 and 'Z'
// gives 25, while '0' (48 - 65) wraps to a huge value and stays as it is.
inline unsigned char LowerAscii(unsigned char c) { return (unsigned(c) - 'A' < 26u) ? (unsigned char)(c + 32) : c; }

// Orders names by their lower-case bytes, a shorter name before a longer one it begins. The
// folding direction is part of the file order: '_' (95) sorts before 'Z', which counts as 'z'
// (122), though plain byte order would put it after. Changing it would make ParseBundleIndex
// refuse bundles already written.
int AsciiICompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Names in one bundle often share long prefixes: skip identical bytes eight at a time.
  for (uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      // On a little-endian machine the lowest set bit of the XOR lies in the first differing byte:
      // bit 19 gives 19 / 8 = 2, so two more bytes are skipped. Elsewhere i stays at the start of
      // the block. The loop below decides either way, since the difference may be one of case
      // only.
      if constexpr (std::endian::native == std::endian::little) i += size_t(std::countr_zero(x ^ y)) / 8;
      break;
    }
  }
  for (; i < n; ++i) {
    const unsigned char x = LowerAscii((unsigned char)a[i]), y = LowerAscii((unsigned char)b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns false so that a caller can report and fail in one statement; error may be null.
bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// A payload must lie inside the bundle after the header and must not reach into the index.
bool BlockInside(const BundleHeader& h, uint64_t offset, uint64_t size) {
  // The offset is compared with index_offset first, so the subtraction cannot wrap, as offset +
  // size could with damaged values. With the index at 100, offset 90 takes sizes up to 10. Offset
  // 100 with size 0 passes too, which is what Finish writes for an empty last payload.
  return offset >= kBundleHeaderSize && offset <= h.index_offset && size <= h.index_offset - offset;
}

bool BlockOutside(const BundleHeader& h, uint64_t offset, uint64_t size, const std::string& what, std::string* error) {
  return SetError(error, what + " lies outside the bundle's data (offset " + std::to_string(offset) + ", size " +
                             std::to_string(size) + ", data ends at " + std::to_string(h.index_offset) + ")");
}

// What a block entry's fields are called in errors.
struct BlockLabels {
  const char *name, *type, *offset, *size;
};
constexpr BlockLabels kAssetLabels{"asset name", "asset type", "asset offset", "asset size"};
constexpr BlockLabels kSubAssetLabels{"sub-asset name", "sub-asset type", "sub-asset offset", "sub-asset size"};

// The most bytes the unchecked decoder below reads for one entry: two strings with one-byte lengths
// (at most 127 bytes each) and two varints of at most ten bytes.
constexpr size_t kFastBlockBytes = 2 * (1 + 127) + 2 * 10;

// A varint read with no bounds check (the caller made sure ten bytes remain); null when overlong, so
// the checked reader can name the fault.
inline const uint8_t* FastVarUint(const uint8_t* p, uint64_t* v) {
  // Seven bits a byte, lowest group first, the high bit meaning that more follow: 0xAC 0x02 is
  // 0x2C + (2 << 7) = 300.
  uint64_t b = *p++;
  if (b < 0x80) {
    *v = b;
    return p;
  }
  uint64_t r = b & 0x7f;
  // Shifts 7 to 56 take the second to the ninth byte, which makes 63 bits together with the first.
  for (int shift = 7; shift < 63; shift += 7) {
    b = *p++;
    r |= (b & 0x7f) << shift;
    if (b < 0x80) {
      *v = r;
      return p;
    }
  }
  b = *p++;  // the tenth byte holds bit 63 only
  // A value above 1 would either carry bits beyond the 64th or announce an eleventh byte.
  if (b > 1) return nullptr;
  *v = r | (b << 63);
  return p;
}

// Reads name, type, offset and size of one entry. With enough bytes left and the fields in their short
// forms, one bounds check covers the whole entry; otherwise (near the end of the index, long names,
// damaged bytes) the checked reader takes it from the same place and gives the same fields or the error.
inline void ReadBlockFields(ByteReader& r, const uint8_t* base, const BlockLabels& what, BundleBlock* out) {
  // base must be the start of the buffer r reads, because r.position() is added to it. The fast
  // path works on its own pointer and leaves r where it was until the entry has been decoded, so
  // falling through at any point starts the entry over.
  if (r.remaining() >= kFastBlockBytes) {
    const uint8_t* start = base + r.position();
    const uint8_t* p = start;
    const size_t n = *p++;
    if (n < 0x80) {
      std::string_view name(reinterpret_cast<const char*>(p), n);
      p += n;
      const size_t m = *p++;
      if (m < 0x80) {
        std::string_view type(reinterpret_cast<const char*>(p), m);
        p += m;
        uint64_t offset = 0, size = 0;
        if ((p = FastVarUint(p, &offset)) && (p = FastVarUint(p, &size))) {
          // The name and type are views into the index buffer, not copies; they last as long as
          // that buffer does.
          out->name = name;
          out->type = type;
          out->offset = offset;
          out->size = size;
          // Moves the checked reader past the bytes just decoded, so that the next read starts at
          // the right place.
          r.Bytes(size_t(p - start), what.name);
          return;
        }
      }
    }
  }
  out->name = r.Str(what.name);
  out->type = r.Str(what.type);
  out->offset = r.VarUint(what.offset);
  out->size = r.VarUint(what.size);
}

class MemorySource final : public BundleSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool Read(uint64_t at, uint64_t n, std::vector<uint8_t>* out, std::string* error) override {
    // Written as a subtraction after the first test, so that a huge n cannot wrap around and pass.
    if (at > bytes_.size() || n > bytes_.size() - at)
      return SetError(error, "read of " + std::to_string(n) + " bytes at " + std::to_string(at) + " passes the end");
    out->assign(bytes_.begin() + ptrdiff_t(at), bytes_.begin() + ptrdiff_t(at + n));
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Owns the descriptor and closes it when destroyed. Positions given to Read count from offset_, so
// a bundle may start partway into a larger file.
class FileSource final : public BundleSource {
 public:
  FileSource(int fd, uint64_t offset, uint64_t size, std::string path)
      : fd_(fd), offset_(offset), size_(size), path_(std::move(path)) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool Read(uint64_t at, uint64_t n, std::vector<uint8_t>* out, std::string* error) override {
    if (at > size_ || n > size_ - at)
      return SetError(error, "read of " + std::to_string(n) + " bytes at " + std::to_string(at) + " passes the end of " +
                                 path_);
    out->resize(size_t(n));
    uint64_t done = 0;
    while (done < n) {
      // pread takes its position as an argument and leaves the descriptor's own file position
      // alone. It may return fewer bytes than asked for, hence the loop.
      ssize_t r = ::pread(fd_, out->data() + done, size_t(n - done), off_t(offset_ + at + done));
      if (r < 0 && errno == EINTR) continue;
      // Zero means the file ended early, for instance because it shrank after its size was taken;
      // errno says nothing then, so the message leaves it out.
      if (r <= 0) {
        out->clear();
        return SetError(error, "cannot read " + path_ + (r < 0 ? std::string(": ") + std::strerror(errno) : ""));
      }
      done += uint64_t(r);
    }
    return true;
  }

  bool FileStatus(struct ::stat* out) const override { return ::fstat(fd_, out) == 0; }

 private:
  int fd_;
  uint64_t offset_, size_;
  std::string path_;
};

}  // namespace

// Pass the result for one range as crc to carry on with the next; the final value equals that of a
// single run over both. An empty range returns crc unchanged.
uint32_t BundleCrc32(std::span<const uint8_t> bytes, uint32_t crc) {
  // zlib takes uInt lengths; feed large ranges in pieces.
  uLong c = crc;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t n = std::min<size_t>(bytes.size() - pos, 1u << 30);
    c = crc32(c, bytes.data() + pos, uInt(n));
    pos += n;
  }
  return uint32_t(c);
}

// The name is compared without regard to case, the type exactly. One name may therefore stand in a
// bundle once per type, and those entries are neighbours, which FindAssets needs.
bool BundleAssetLess(const BundleAssetEntry& a, const BundleAssetEntry& b) {
  int c = AsciiICompare(a.name, b.name);
  if (c != 0) return c < 0;
  return a.type < b.type;
}

std::unique_ptr<BundleSource> BundleSource::FromMemory(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

std::unique_ptr<BundleSource> BundleSource::FromFile(const std::string& path, uint64_t offset, std::string* error) {
  // A failed open gives -1, which FromDescriptor reports using the errno that open left behind.
  return FromDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path, offset, error);
}

// Takes over fd: it is closed on the failures below and otherwise belongs to the returned source.
std::unique_ptr<BundleSource> BundleSource::FromDescriptor(int fd, const std::string& path, uint64_t offset,
                                                           std::string* error) {
  if (fd < 0) {
    SetError(error, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  // The size comes from st_size and reads go by position, which suits a regular file but not a
  // pipe or a directory.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, path + " is not a regular file");
    return nullptr;
  }
  uint64_t file_size = uint64_t(st.st_size);
  if (offset > file_size) {
    ::close(fd);
    SetError(error, "offset " + std::to_string(offset) + " is past the end of " + path + " (" +
                        std::to_string(file_size) + " bytes)");
    return nullptr;
  }
  // The source runs to the end of the file, perhaps beyond the bundle. An offset equal to the file
  // size gives an empty source, which ParseBundleHeader then refuses as truncated.
  return std::make_unique<FileSource>(fd, offset, file_size - offset, path);
}

// bytes needs to hold the header only; available is how much the whole source has. The stored crc
// is passed on without being compared with the content, and out is written only on success.
bool ParseBundleHeader(std::span<const uint8_t> bytes, uint64_t available, BundleHeader* out, std::string* error) {
  if (bytes.size() < kBundleHeaderSize || available < kBundleHeaderSize)
    return SetError(error, "truncated bundle: " + std::to_string(std::min<uint64_t>(bytes.size(), available)) +
                               " bytes, the header alone takes " + std::to_string(kBundleHeaderSize));
  if (std::memcmp(bytes.data(), kBundleMagic, 4) != 0) return SetError(error, "not a bundle: bad magic");
  ByteReader r(bytes.subspan(4));
  BundleHeader h;
  h.version = r.U16();
  uint16_t header_size = r.U16();
  h.flags = r.U32();
  h.crc = r.U32();
  h.total_size = r.U64();
  h.index_offset = r.U64();
  h.index_size = r.U64();
  if (h.version != kBundleFormatVersion)
    return SetError(error, "unsupported bundle version " + std::to_string(h.version) + " (this build reads " +
                               std::to_string(kBundleFormatVersion) + ")");
  if (header_size != kBundleHeaderSize) return SetError(error, "bad header size " + std::to_string(header_size));
  if (h.total_size < kBundleHeaderSize)
    return SetError(error, "bad total size " + std::to_string(h.total_size));
  // Fewer bytes than stated is an error, but more are accepted, so other data may follow the
  // bundle in its file.
  if (h.total_size > available)
    return SetError(error, "truncated bundle: header says " + std::to_string(h.total_size) + " bytes, " +
                               std::to_string(available) + " present");
  // index_offset is bounded by total_size before the subtraction, which therefore cannot wrap.
  if (h.index_offset < kBundleHeaderSize || h.index_offset > h.total_size ||
      h.index_size > h.total_size - h.index_offset)
    return SetError(error, "index lies outside the bundle (offset " + std::to_string(h.index_offset) + ", size " +
                               std::to_string(h.index_size) + ", bundle " + std::to_string(h.total_size) + ")");
  *out = h;
  return true;
}

// Decodes the whole index first, then checks the entries against the header and each other. out is
// set only when everything holds, so a failure leaves the caller's index as it was.
bool ParseBundleIndex(std::vector<uint8_t> bytes, const BundleHeader& h, BundleIndex* out, std::string* error) {
  BundleIndex ix;
  ix.bytes = std::move(bytes);  // the views below point into this buffer, which moves with the index
  ByteReader r(ix.bytes);
  const uint8_t* base = ix.bytes.data();
  ix.bundle_name = std::string(r.Str("bundle name"));
  size_t ndeps = r.ReadCount("dependency count");
  ix.dependencies.reserve(ndeps);
  for (size_t i = 0; i < ndeps && r.ok(); ++i) ix.dependencies.emplace_back(r.Str("dependency name"));
  // An asset entry takes at least 5 bytes (two empty strings, offset, size, sub count).
  size_t nassets = r.ReadCount("asset count", 5);
  ix.assets.reserve(nassets);
  // Sub-assets go to one list; (asset, first, count) of the assets that have any, to point their spans
  // at once the list stops growing.
  struct SubRange {
    size_t asset, first, count;
  };
  std::vector<SubRange> with_subs;
  for (size_t i = 0; i < nassets && r.ok(); ++i) {
    BundleAssetEntry& a = ix.assets.emplace_back();
    ReadBlockFields(r, base, kAssetLabels, &a);
    // A sub-asset entry takes at least 4 bytes: two empty strings, offset and size.
    size_t nsubs = r.ReadCount("sub-asset count", 4);
    if (nsubs == 0) continue;
    // With 0, 2 and 3 sub-assets on three assets, this records (1, 0, 2) and (2, 2, 3); the first
    // asset keeps an empty span.
    with_subs.push_back({i, ix.sub_assets.size(), nsubs});
    for (size_t j = 0; j < nsubs && r.ok(); ++j) {
      ReadBlockFields(r, base, kSubAssetLabels, &ix.sub_assets.emplace_back());
    }
  }
  size_t nscenes = r.ReadCount("scene count", 4);
  ix.scenes.reserve(nscenes);
  for (size_t i = 0; i < nscenes && r.ok(); ++i) {
    BundleSceneEntry& s = ix.scenes.emplace_back();
    s.path = r.Str("scene path");
    s.name = r.Str("scene name");
    s.offset = r.VarUint("scene offset");
    s.size = r.VarUint("scene size");
  }
  // Tested before the entries are looked at, because the loops stop at the first failed read and
  // leave the last entry incomplete.
  if (!r.ok()) return SetError(error, "bad index: " + r.error());
  if (!r.AtEnd()) return SetError(error, "bad index: " + std::to_string(r.remaining()) + " stray bytes at its end");
  for (const SubRange& sr : with_subs)
    ix.assets[sr.asset].sub_assets = std::span<const BundleBlock>(ix.sub_assets).subspan(sr.first, sr.count);

  for (size_t i = 0; i < ix.assets.size(); ++i) {
    const BundleAssetEntry& a = ix.assets[i];
    if (a.name.empty() || a.type.empty()) return SetError(error, "bad index: asset " + std::to_string(i) + " has no name or type");
    if (!BlockInside(h, a.offset, a.size))
      return BlockOutside(h, a.offset, a.size, "asset \"" + std::string(a.name) + "\"", error);
    for (const BundleBlock& s : a.sub_assets)
      if (!BlockInside(h, s.offset, s.size))
        return BlockOutside(h, s.offset, s.size, "sub-asset \"" + std::string(a.name) + ":" + std::string(s.name) + "\"",
                            error);
    // Strictly rising neighbours prove both that the list is sorted and that no name and type pair
    // repeats. The binary search in FindAssets relies on this.
    if (i > 0 && !BundleAssetLess(ix.assets[i - 1], a))
      return SetError(error, "bad index: assets out of order or repeated at \"" + std::string(a.name) + "\"");
  }
  for (const BundleSceneEntry& s : ix.scenes) {
    if (s.name.empty()) return SetError(error, "bad index: a scene has no name");
    if (!BlockInside(h, s.offset, s.size))
      return BlockOutside(h, s.offset, s.size, "scene \"" + std::string(s.path) + "\"", error);
  }
  bool scene_flag = (h.flags & kBundleFlagScenes) != 0;
  // The flag must be set exactly when there are scenes, and then there may be no assets. A bundle
  // with neither is valid with the flag clear.
  if (scene_flag != !ix.scenes.empty() || (scene_flag && !ix.assets.empty()))
    return SetError(error, "bad index: the scene flag does not match the content");
  *out = std::move(ix);
  return true;
}

// The source is destroyed on failure, which closes its file. The crc is not verified here; that
// takes a read of the whole bundle through ComputeCrc.
std::unique_ptr<BundleFile> BundleFile::Open(std::unique_ptr<BundleSource> source, std::string* error) {
  if (!source) {
    SetError(error, "no source");
    return nullptr;
  }
  std::vector<uint8_t> head;
  uint64_t avail = source->size();
  // A source shorter than the header is read as far as it goes, so that ParseBundleHeader can
  // report it as truncated.
  if (!source->Read(0, std::min<uint64_t>(avail, kBundleHeaderSize), &head, error)) return nullptr;
  auto f = std::unique_ptr<BundleFile>(new BundleFile());
  if (!ParseBundleHeader(head, avail, &f->header_, error)) return nullptr;
  std::vector<uint8_t> index;
  if (!source->Read(f->header_.index_offset, f->header_.index_size, &index, error)) return nullptr;
  if (!ParseBundleIndex(std::move(index), f->header_, &f->index_, error)) return nullptr;
  f->source_ = std::move(source);
  return f;
}

// Returns positions in the index, ordered by type, one for each asset of that name; empty when
// there is none.
std::vector<size_t> BundleFile::FindAssets(std::string_view name) const {
  const auto& assets = index_.assets;
  auto lo = std::partition_point(assets.begin(), assets.end(),
                                 [&](const BundleAssetEntry& a) { return AsciiICompare(a.name, name) < 0; });
  std::vector<size_t> found;
  for (auto it = lo; it != assets.end() && AsciiICompare(it->name, name) == 0; ++it)
    found.push_back(size_t(it - assets.begin()));
  return found;
}

const BundleSceneEntry* BundleFile::FindScene(std::string_view name_or_path) const {
  // Paths are tried on all scenes before names, so a full path wins: with scenes "Old/Level1" and
  // "Level1", asking for "Level1" gives the second even though the first has that name. The
  // pointer is into this file's index, and null means no match.
  for (const auto& s : index_.scenes)
    if (AsciiIEquals(s.path, name_or_path)) return &s;
  for (const auto& s : index_.scenes)
    if (AsciiIEquals(s.name, name_or_path)) return &s;
  return nullptr;
}

bool BundleFile::ReadBlock(uint64_t offset, uint64_t size, std::vector<uint8_t>* out, std::string* error) {
  // The limit is the bundle's own size, as the source may hold further bytes after it.
  if (offset > header_.total_size || size > header_.total_size - offset)
    return SetError(error, "block outside the bundle");
  return source_->Read(offset, size, out, error);
}

bool BundleFile::ComputeCrc(uint32_t* crc, std::string* error) {
  uint32_t c = 0;
  std::vector<uint8_t> chunk;
  for (uint64_t at = kBundleHeaderSize; at < header_.total_size;) {
    uint64_t n = std::min<uint64_t>(header_.total_size - at, 1u << 20);
    if (!source_->Read(at, n, &chunk, error)) return false;
    c = BundleCrc32(chunk, c);
    at += n;
  }
  *crc = c;
  return true;
}

// Nothing is checked on adding; empty and repeated names come up in Finish.
void BundleFileWriter::AddAsset(std::string name, std::string type, std::vector<uint8_t> payload,
                                std::vector<SubAsset> subs) {
  assets_.push_back({std::move(name), std::move(type), std::move(payload), std::move(subs)});
}

void BundleFileWriter::AddScene(std::string path, std::vector<uint8_t> payload) {
  std::string name = path;
  // "Scenes/Level1" gets the name "Level1", and a path without a slash is its own name. A path
  // ending in a slash leaves an empty name, which Finish refuses.
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  scenes_.push_back({std::move(path), std::move(name), std::move(payload)});
}

// Leaves the writer unchanged, since it sorts positions and not the assets themselves. The order
// in which assets were added does not affect the bytes, while dependencies, sub-assets and scenes
// keep the order they were given in.
bool BundleFileWriter::Finish(std::vector<uint8_t>* out, std::string* error) const {
  if (!assets_.empty() && !scenes_.empty())
    return SetError(error, "bundle \"" + name_ + "\" mixes assets and scenes; a scene bundle holds scenes only");
  std::vector<size_t> order(assets_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The keys hold views of the names and types in assets_, just enough for BundleAssetLess to
  // compare them.
  std::vector<BundleAssetEntry> keys(assets_.size());
  for (size_t i = 0; i < assets_.size(); ++i) {
    keys[i].name = assets_[i].name;
    keys[i].type = assets_[i].type;
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return BundleAssetLess(keys[a], keys[b]); });
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& a = assets_[order[i]];
    if (a.name.empty() || a.type.empty())
      return SetError(error, "bundle \"" + name_ + "\": an asset has no name or type");
    // After sorting, equal pairs are neighbours, so comparing each asset with the one before finds
    // the repeats.
    if (i > 0 && !BundleAssetLess(keys[order[i - 1]], keys[order[i]]))
      return SetError(error, "bundle \"" + name_ + "\": asset \"" + a.name + "\" of type " + a.type +
                                 " appears twice (names are matched without regard to case)");
  }
  for (size_t i = 0; i < scenes_.size(); ++i) {
    if (scenes_[i].name.empty()) return SetError(error, "bundle \"" + name_ + "\": a scene has no name");
    // Names are compared, not paths: "A/Level1" and "B/Level1" collide, since FindScene could
    // reach only the first by name.
    for (size_t j = 0; j < i; ++j)
      if (AsciiIEquals(scenes_[i].name, scenes_[j].name))
        return SetError(error, "bundle \"" + name_ + "\": scene \"" + scenes_[i].name + "\" appears twice");
  }

  // The header goes in first at full length, with zeros for what is not known yet, so that
  // w.size() is already the final offset of whatever is appended next.
  ByteWriter w;
  w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kBundleMagic), 4));
  w.U16(kBundleFormatVersion);
  w.U16(kBundleHeaderSize);
  w.U32(scenes_.empty() ? 0 : kBundleFlagScenes);
  w.U32(0);  // crc, patched below
  w.U64(0);  // total size
  w.U64(0);  // index offset
  w.U64(0);  // index size
  w.U64(0);  // reserved

  // The index is built on the side while payloads go to w, because each entry needs the offset its
  // payload landed at. It is appended after the last payload.
  ByteWriter ix;
  ix.Str(name_);
  ix.VarUint(dependencies_.size());
  for (const auto& d : dependencies_) ix.Str(d);
  ix.VarUint(order.size());
  for (size_t i : order) {
    const auto& a = assets_[i];
    uint64_t off = w.size();
    w.Bytes(a.payload);
    ix.Str(a.name);
    ix.Str(a.type);
    ix.VarUint(off);
    ix.VarUint(a.payload.size());
    ix.VarUint(a.subs.size());
    for (const auto& s : a.subs) {
      uint64_t soff = w.size();
      w.Bytes(s.payload);
      ix.Str(s.name);
      ix.Str(s.type);
      ix.VarUint(soff);
      ix.VarUint(s.payload.size());
    }
  }
  ix.VarUint(scenes_.size());
  for (const auto& s : scenes_) {
    uint64_t off = w.size();
    w.Bytes(s.payload);
    ix.Str(s.path);
    ix.Str(s.name);
    ix.VarUint(off);
    ix.VarUint(s.payload.size());
  }
  uint64_t index_offset = w.size();
  w.Bytes(ix.data());
  std::vector<uint8_t> bytes = w.Take();
  // Writes the lowest byte first, whatever the machine's byte order.
  auto put64 = [&](size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  };
  // The places follow from the writes above: magic 4, version 2, header size 2, flags 4 and crc 4
  // put the total size at 16, with the crc itself at 12.
  put64(16, bytes.size());
  put64(24, index_offset);
  put64(32, ix.size());
  // The sum starts after the header, so the fields patched here do not affect it, but the index
  // has to be in place already.
  uint32_t crc = BundleCrc32(std::span<const uint8_t>(bytes).subspan(kBundleHeaderSize));
  for (int i = 0; i < 4; ++i) bytes[12 + i] = uint8_t(crc >> (8 * i));
  *out = std::move(bytes);
  return true;
}

}  // namespace engine
