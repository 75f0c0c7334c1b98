// Bounds-checked little-endian byte reading and writing for the engine's binary formats.
//
// ByteReader walks a span it does not own. Every read is checked against the end: the first read
// that would pass it records an error naming what was being read, and from then on every read
// returns zero or empty, so a decoder can read a whole record and test ok() once. Counts read from
// outside input are checked with ReadCount(), which refuses a count that the remaining bytes cannot
// hold (each element takes at least one byte), so a hostile count never triggers a huge allocation.
//
// ByteWriter appends to a growable buffer it owns; its output is fully determined by the calls made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok() ? data_.size() - pos_ : 0; }
  bool AtEnd() const { return pos_ >= data_.size(); }

  // Records the first failure only; later reads yield zeros.
  void Fail(std::string what);

  uint8_t U8(const char* what = "byte");
  uint16_t U16(const char* what = "u16");
  uint32_t U32(const char* what = "u32");
  uint64_t U64(const char* what = "u64");
  float F32(const char* what = "f32");
  double F64(const char* what = "f64");
  // LEB128, at most 10 bytes. A bundle index is mostly one-byte varints: that case is inline.
  uint64_t VarUint(const char* what = "varint") {
    if (pos_ < data_.size() && data_[pos_] < 0x80 && error_.empty()) return data_[pos_++];
    return VarUintLong(what);
  }
  int64_t VarInt(const char* what = "varint");  // zigzag
  // A count of elements each at least min_element_size bytes long; fails when they cannot fit.
  // A one-byte count that fits is taken inline.
  size_t ReadCount(const char* what, size_t min_element_size = 1) {
    if (pos_ < data_.size() && data_[pos_] < 0x80 && error_.empty() && min_element_size != 0) {
      const size_t n = data_[pos_];
      if (n <= (data_.size() - pos_ - 1) / min_element_size) {
        ++pos_;
        return n;
      }
    }
    return ReadCountLong(what, min_element_size);
  }
  // Varint length then UTF-8 bytes; the view points into the reader's span. A short string that fits
  // is taken inline, with one bounds check.
  std::string_view Str(const char* what = "string") {
    if (pos_ < data_.size() && error_.empty()) {
      const size_t n = data_[pos_];
      if (n < 0x80 && n < data_.size() - pos_) {
        std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_ + 1), n);
        pos_ += n + 1;
        return s;
      }
    }
    return StrLong(what);
  }
  std::span<const uint8_t> Bytes(size_t n, const char* what = "bytes");

 private:
  bool Need(size_t n, const char* what) {
    if (!ok()) return false;
    if (n > data_.size() - pos_) return Truncated(n, what);
    return true;
  }
  bool Truncated(size_t n, const char* what);
  uint64_t VarUintLong(const char* what);
  size_t ReadCountLong(const char* what, size_t min_element_size);
  std::string_view StrLong(const char* what);
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::string error_;
};

class ByteWriter {
 public:
  void U8(uint8_t v) { buf_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void F32(float v);
  void F64(double v);
  void VarUint(uint64_t v);
  void VarInt(int64_t v);
  void Str(std::string_view s);
  void Bytes(std::span<const uint8_t> b) { buf_.insert(buf_.end(), b.begin(), b.end()); }
  // Overwrites 4 or 8 bytes written earlier (for sizes known only at the end).
  void PatchU32(size_t at, uint32_t v);
  void PatchU64(size_t at, uint64_t v);

  size_t size() const { return buf_.size(); }
  const std::vector<uint8_t>& data() const { return buf_; }
  std::vector<uint8_t> Take() { return std::move(buf_); }

 private:
  std::vector<uint8_t> buf_;
};

}  // namespace engine
