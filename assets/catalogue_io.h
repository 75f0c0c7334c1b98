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
#include <string>
#include <string_view>

namespace AssetBundles {

class CatalogueReader {
 public:
  explicit CatalogueReader(std::string_view bytes) : bytes_(bytes) {}

  bool ReadText(std::string_view* out);
  bool ReadInt(std::int32_t* out);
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
// becomes a file name.
bool IsMD5Text(std::string_view text);

}  // namespace AssetBundles
