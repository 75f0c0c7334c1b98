/*
 * Converts between little-endian bytes and numbers, varints and strings. The reader's fixed-size
 * reads pass through Need, which stops at the end of the data or after an earlier error; the
 * functions ending in Long take what the inline fast paths in the class decline, including the
 * failures. The writer mirrors these encodings, so fields must be read back in the order and with
 * the types they were written.
 */
#include "engine/content/byte_io.h"

#include <bit>
#include <cstring>

namespace engine {

// ok() tests whether error_ is empty, so an empty message is replaced; otherwise the failure would
// go unnoticed.
void ByteReader::Fail(std::string what) {
  if (error_.empty()) error_ = what.empty() ? std::string("malformed data") : std::move(what);
}

// Returns false so that Need can pass it straight on; pos_ stays at the start of the value that
// did not fit.
bool ByteReader::Truncated(size_t n, const char* what) {
  Fail(std::string("truncated ") + what + " at byte " + std::to_string(pos_) + " (needs " + std::to_string(n) +
       ", " + std::to_string(data_.size() - pos_) + " left)");
  return false;
}

uint8_t ByteReader::U8(const char* what) {
  if (!Need(1, what)) return 0;
  return data_[pos_++];
}

uint16_t ByteReader::U16(const char* what) {
  if (!Need(2, what)) return 0;
  uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t ByteReader::U32(const char* what) {
  if (!Need(4, what)) return 0;
  uint32_t v = 0;
  // Goes from the last byte to the first, so the first ends up lowest: 78 56 34 12 gives
  // 0x12345678 on a host of any byte order.
  for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
  pos_ += 4;
  return v;
}

uint64_t ByteReader::U64(const char* what) {
  if (!Need(8, what)) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
  pos_ += 8;
  return v;
}

float ByteReader::F32(const char* what) { return std::bit_cast<float>(U32(what)); }
double ByteReader::F64(const char* what) { return std::bit_cast<double>(U64(what)); }

// Each byte gives seven bits, lowest group first, and its top bit says that more follow: AC 02 is
// 0x2C + (2 << 7) = 300. Padded forms such as 80 00 for zero are accepted.
uint64_t ByteReader::VarUintLong(const char* what) {
  // Ten bytes or more left: no bounds check per byte (offsets and sizes take several).
  if (ok() && data_.size() - pos_ >= 10) {
    uint64_t v = 0;
    for (int shift = 0; shift < 63; shift += 7) {
      const uint8_t b = data_[pos_++];
      v |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    const uint8_t b = data_[pos_++];  // the tenth byte holds bit 63 only
    if (!(b & 0x7e) && !(b & 0x80)) return v | (uint64_t(b) << 63);
    Fail(std::string("overlong ") + what + " at byte " + std::to_string(pos_));
    return 0;
  }
  uint64_t v = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (!Need(1, what)) return 0;
    uint8_t b = data_[pos_++];
    if (shift == 63 && (b & 0x7e)) break;  // would overflow 64 bits
    v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  Fail(std::string("overlong ") + what + " at byte " + std::to_string(pos_));
  return 0;
}

int64_t ByteReader::VarInt(const char* what) {
  uint64_t u = VarUint(what);
  // Undoes the zigzag mapping, where the low bit carries the sign: 3 gives 1 ^ -1 = -2, and 4
  // gives 2.
  return int64_t(u >> 1) ^ -int64_t(u & 1);
}

size_t ByteReader::ReadCountLong(const char* what, size_t min_element_size) {
  uint64_t n = VarUint(what);
  if (!ok()) return 0;
  if (min_element_size == 0) min_element_size = 1;
  // Dividing avoids the overflow that n * min_element_size could have. With 19 bytes left and
  // elements of 4, at most 4 fit, so a count of 5 fails.
  if (n > remaining() / min_element_size) {
    Fail(std::string(what) + " " + std::to_string(n) + " exceeds the remaining " + std::to_string(remaining()) +
         " bytes");
    return 0;
  }
  return size_t(n);
}

std::string_view ByteReader::StrLong(const char* what) {
  uint64_t n = VarUint(what);
  if (!ok()) return {};
  // Compared as 64 bits, before the cast to size_t could cut a huge length down to one that seems
  // to fit.
  if (n > remaining()) {
    Fail(std::string(what) + " length " + std::to_string(n) + " exceeds the remaining " + std::to_string(remaining()) +
         " bytes");
    return {};
  }
  std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_), size_t(n));
  pos_ += size_t(n);
  return s;
}

std::span<const uint8_t> ByteReader::Bytes(size_t n, const char* what) {
  if (!Need(n, what)) return {};
  auto s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

void ByteWriter::U16(uint16_t v) {
  U8(uint8_t(v));
  U8(uint8_t(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
}

void ByteWriter::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) U8(uint8_t(v >> (8 * i)));
}

void ByteWriter::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
void ByteWriter::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void ByteWriter::VarUint(uint64_t v) {
  while (v >= 0x80) {
    // The cast keeps the low seven bits plus the continuation bit: 300 is written as AC 02.
    U8(uint8_t(v | 0x80));
    v >>= 7;
  }
  U8(uint8_t(v));
}

// v >> 63 is all ones for a negative value and zero otherwise, so small magnitudes stay short: -2
// becomes 3 and 2 becomes 4.
void ByteWriter::VarInt(int64_t v) { VarUint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }

void ByteWriter::Str(std::string_view s) {
  VarUint(s.size());
  buf_.insert(buf_.end(), s.begin(), s.end());
}

// at() throws if the range was not written before, so a patch cannot extend the buffer.
void ByteWriter::PatchU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf_.at(at + i) = uint8_t(v >> (8 * i));
}

void ByteWriter::PatchU64(size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) buf_.at(at + i) = uint8_t(v >> (8 * i));
}

}  // namespace engine
