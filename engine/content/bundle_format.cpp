#include "engine/content/bundle_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/content/byte_io.h"

namespace engine {

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

bool AsciiIEquals(std::string_view a, std::string_view b) {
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

int AsciiICompare(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// A payload must lie inside the bundle after the header and must not reach into the index.
bool BlockInside(const BundleHeader& h, uint64_t offset, uint64_t size) {
  return offset >= kBundleHeaderSize && offset <= h.index_offset && size <= h.index_offset - offset;
}

bool BlockOutside(const BundleHeader& h, uint64_t offset, uint64_t size, const std::string& what, std::string* error) {
  return SetError(error, what + " lies outside the bundle's data (offset " + std::to_string(offset) + ", size " +
                             std::to_string(size) + ", data ends at " + std::to_string(h.index_offset) + ")");
}

class MemorySource final : public BundleSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool Read(uint64_t at, uint64_t n, std::vector<uint8_t>* out, std::string* error) override {
    if (at > bytes_.size() || n > bytes_.size() - at)
      return SetError(error, "read of " + std::to_string(n) + " bytes at " + std::to_string(at) + " passes the end");
    out->assign(bytes_.begin() + ptrdiff_t(at), bytes_.begin() + ptrdiff_t(at + n));
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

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
      ssize_t r = ::pread(fd_, out->data() + done, size_t(n - done), off_t(offset_ + at + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        out->clear();
        return SetError(error, "cannot read " + path_ + (r < 0 ? std::string(": ") + std::strerror(errno) : ""));
      }
      done += uint64_t(r);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t offset_, size_;
  std::string path_;
};

}  // namespace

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

bool BundleAssetLess(const BundleAssetEntry& a, const BundleAssetEntry& b) {
  int c = AsciiICompare(a.name, b.name);
  if (c != 0) return c < 0;
  return a.type < b.type;
}

std::unique_ptr<BundleSource> BundleSource::FromMemory(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

std::unique_ptr<BundleSource> BundleSource::FromFile(const std::string& path, uint64_t offset, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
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
  return std::make_unique<FileSource>(fd, offset, file_size - offset, path);
}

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
  if (h.total_size > available)
    return SetError(error, "truncated bundle: header says " + std::to_string(h.total_size) + " bytes, " +
                               std::to_string(available) + " present");
  if (h.index_offset < kBundleHeaderSize || h.index_offset > h.total_size ||
      h.index_size > h.total_size - h.index_offset)
    return SetError(error, "index lies outside the bundle (offset " + std::to_string(h.index_offset) + ", size " +
                               std::to_string(h.index_size) + ", bundle " + std::to_string(h.total_size) + ")");
  *out = h;
  return true;
}

bool ParseBundleIndex(std::span<const uint8_t> bytes, const BundleHeader& h, BundleIndex* out, std::string* error) {
  ByteReader r(bytes);
  BundleIndex ix;
  ix.bundle_name = std::string(r.Str("bundle name"));
  size_t ndeps = r.ReadCount("dependency count");
  for (size_t i = 0; i < ndeps && r.ok(); ++i) ix.dependencies.emplace_back(r.Str("dependency name"));
  // An asset entry takes at least 5 bytes (two empty strings, offset, size, sub count).
  size_t nassets = r.ReadCount("asset count", 5);
  ix.assets.reserve(nassets);
  for (size_t i = 0; i < nassets && r.ok(); ++i) {
    BundleAssetEntry& a = ix.assets.emplace_back();
    a.name = std::string(r.Str("asset name"));
    a.type = std::string(r.Str("asset type"));
    a.offset = r.VarUint("asset offset");
    a.size = r.VarUint("asset size");
    size_t nsubs = r.ReadCount("sub-asset count", 4);
    a.sub_assets.reserve(nsubs);
    for (size_t j = 0; j < nsubs && r.ok(); ++j) {
      BundleBlock& s = a.sub_assets.emplace_back();
      s.name = std::string(r.Str("sub-asset name"));
      s.type = std::string(r.Str("sub-asset type"));
      s.offset = r.VarUint("sub-asset offset");
      s.size = r.VarUint("sub-asset size");
    }
  }
  size_t nscenes = r.ReadCount("scene count", 4);
  ix.scenes.reserve(nscenes);
  for (size_t i = 0; i < nscenes && r.ok(); ++i) {
    BundleSceneEntry& s = ix.scenes.emplace_back();
    s.path = std::string(r.Str("scene path"));
    s.name = std::string(r.Str("scene name"));
    s.offset = r.VarUint("scene offset");
    s.size = r.VarUint("scene size");
  }
  if (!r.ok()) return SetError(error, "bad index: " + r.error());
  if (!r.AtEnd()) return SetError(error, "bad index: " + std::to_string(r.remaining()) + " stray bytes at its end");

  for (size_t i = 0; i < ix.assets.size(); ++i) {
    const BundleAssetEntry& a = ix.assets[i];
    if (a.name.empty() || a.type.empty()) return SetError(error, "bad index: asset " + std::to_string(i) + " has no name or type");
    if (!BlockInside(h, a.offset, a.size)) return BlockOutside(h, a.offset, a.size, "asset \"" + a.name + "\"", error);
    for (const BundleBlock& s : a.sub_assets)
      if (!BlockInside(h, s.offset, s.size))
        return BlockOutside(h, s.offset, s.size, "sub-asset \"" + a.name + ":" + s.name + "\"", error);
    if (i > 0 && !BundleAssetLess(ix.assets[i - 1], a))
      return SetError(error, "bad index: assets out of order or repeated at \"" + a.name + "\"");
  }
  for (const BundleSceneEntry& s : ix.scenes) {
    if (s.name.empty()) return SetError(error, "bad index: a scene has no name");
    if (!BlockInside(h, s.offset, s.size)) return BlockOutside(h, s.offset, s.size, "scene \"" + s.path + "\"", error);
  }
  bool scene_flag = (h.flags & kBundleFlagScenes) != 0;
  if (scene_flag != !ix.scenes.empty() || (scene_flag && !ix.assets.empty()))
    return SetError(error, "bad index: the scene flag does not match the content");
  *out = std::move(ix);
  return true;
}

std::unique_ptr<BundleFile> BundleFile::Open(std::unique_ptr<BundleSource> source, std::string* error) {
  if (!source) {
    SetError(error, "no source");
    return nullptr;
  }
  std::vector<uint8_t> head;
  uint64_t avail = source->size();
  if (!source->Read(0, std::min<uint64_t>(avail, kBundleHeaderSize), &head, error)) return nullptr;
  auto f = std::unique_ptr<BundleFile>(new BundleFile());
  if (!ParseBundleHeader(head, avail, &f->header_, error)) return nullptr;
  std::vector<uint8_t> index;
  if (!source->Read(f->header_.index_offset, f->header_.index_size, &index, error)) return nullptr;
  if (!ParseBundleIndex(index, f->header_, &f->index_, error)) return nullptr;
  f->source_ = std::move(source);
  return f;
}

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
  for (const auto& s : index_.scenes)
    if (AsciiIEquals(s.path, name_or_path)) return &s;
  for (const auto& s : index_.scenes)
    if (AsciiIEquals(s.name, name_or_path)) return &s;
  return nullptr;
}

bool BundleFile::ReadBlock(uint64_t offset, uint64_t size, std::vector<uint8_t>* out, std::string* error) {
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

void BundleFileWriter::AddAsset(std::string name, std::string type, std::vector<uint8_t> payload,
                                std::vector<SubAsset> subs) {
  assets_.push_back({std::move(name), std::move(type), std::move(payload), std::move(subs)});
}

void BundleFileWriter::AddScene(std::string path, std::vector<uint8_t> payload) {
  std::string name = path;
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  scenes_.push_back({std::move(path), std::move(name), std::move(payload)});
}

bool BundleFileWriter::Finish(std::vector<uint8_t>* out, std::string* error) const {
  if (!assets_.empty() && !scenes_.empty())
    return SetError(error, "bundle \"" + name_ + "\" mixes assets and scenes; a scene bundle holds scenes only");
  std::vector<size_t> order(assets_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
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
    if (i > 0 && !BundleAssetLess(keys[order[i - 1]], keys[order[i]]))
      return SetError(error, "bundle \"" + name_ + "\": asset \"" + a.name + "\" of type " + a.type +
                                 " appears twice (names are matched without regard to case)");
  }
  for (size_t i = 0; i < scenes_.size(); ++i) {
    if (scenes_[i].name.empty()) return SetError(error, "bundle \"" + name_ + "\": a scene has no name");
    for (size_t j = 0; j < i; ++j)
      if (AsciiIEquals(scenes_[i].name, scenes_[j].name))
        return SetError(error, "bundle \"" + name_ + "\": scene \"" + scenes_[i].name + "\" appears twice");
  }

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
  auto put64 = [&](size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  };
  put64(16, bytes.size());
  put64(24, index_offset);
  put64(32, ix.size());
  uint32_t crc = BundleCrc32(std::span<const uint8_t>(bytes).subspan(kBundleHeaderSize));
  for (int i = 0; i < 4; ++i) bytes[12 + i] = uint8_t(crc >> (8 * i));
  *out = std::move(bytes);
  return true;
}

}  // namespace engine
