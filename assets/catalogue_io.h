// The primitive encodings of the binary catalogue files and the pack index.
//
//   text: the UTF-8 byte count in groups of 7 bits, least significant group first, every byte but
//         the last with its top bit set (at most 5 bytes, at most 2^31 - 1), then the bytes;
//   int:  4 bytes, signed, little-endian.
//
// CatalogueReader never reads past the bytes it was given: every read checks the remaining length
// and a failed read leaves the reader failed (ok() false, error() says what and where); later reads
// fail too, so a caller may read a whole record and check once.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace AssetBundles {

class CatalogueReader {
 public:
  explicit CatalogueReader(std::string_view bytes) : bytes_(bytes) {}
  // Starts at byte `start` (at most bytes.size()); positions in errors still count from the first byte.
  CatalogueReader(std::string_view bytes, std::size_t start) : bytes_(bytes), pos_(start) {}

  inline bool ReadText(std::string_view* out);
  inline bool ReadInt(std::int32_t* out);
  // `length` raw bytes.
  bool ReadBytes(std::size_t length, std::string_view* out);

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* what);

  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::string error_;
};

// The set file is read at every start-up: the two hot reads are inline.
bool CatalogueReader::ReadText(std::string_view* out) {
  if (!ok()) return false;
  std::uint64_t length = 0;
  for (int group = 0;; ++group) {
    if (group == 5) return Fail("text length prefix longer than 5 bytes");
    if (pos_ >= bytes_.size()) return Fail("text length prefix cut short");
    auto byte = static_cast<unsigned char>(bytes_[pos_++]);
    length |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * group);
    if (!(byte & 0x80)) break;
  }
  if (length > 0x7fffffffu) return Fail("text length out of range");
  if (length > remaining()) return Fail("text cut short");
  *out = bytes_.substr(pos_, length);
  pos_ += length;
  return true;
}

bool CatalogueReader::ReadInt(std::int32_t* out) {
  if (!ok()) return false;
  if (remaining() < 4) return Fail("int cut short");
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
  *out = static_cast<std::int32_t>(v);
  pos_ += 4;
  return true;
}

class CatalogueWriter {
 public:
  void WriteText(std::string_view text);
  void WriteInt(std::int32_t value);
  void WriteBytes(std::string_view bytes) { out_.append(bytes); }

  const std::string& bytes() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Exactly 32 hexadecimal digits (either case): the only MD5 text a catalogue may hold, since it
// becomes a file name. Every set file record passes through here: inline, 16 bytes at a time
// without branches.
inline bool IsMD5Text(std::string_view text) {
  if (text.size() != 32) return false;
  using V16 = unsigned char __attribute__((vector_size(16)));
  V16 lo, hi;
  std::memcpy(&lo, text.data(), 16);
  std::memcpy(&hi, text.data() + 16, 16);
  auto digits = [](V16 v) {
    V16 folded = v | 0x20;  // 'A'-'F' -> 'a'-'f'
    return ((v >= '0') & (v <= '9')) | ((folded >= 'a') & (folded <= 'f'));
  };
  auto good = digits(lo) & digits(hi);
  std::uint64_t lanes[2];
  std::memcpy(lanes, &good, 16);
  return (lanes[0] & lanes[1]) == ~std::uint64_t{0};
}

}  // namespace AssetBundles
