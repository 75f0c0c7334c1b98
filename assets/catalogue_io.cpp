#include "assets/catalogue_io.h"

#include <cstring>

namespace AssetBundles {

bool CatalogueReader::Fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(pos_);
  pos_ = bytes_.size();
  return false;
}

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

bool CatalogueReader::ReadBytes(std::size_t length, std::string_view* out) {
  if (!ok()) return false;
  if (length > remaining()) return Fail("block cut short");
  *out = bytes_.substr(pos_, length);
  pos_ += length;
  return true;
}

void CatalogueWriter::WriteText(std::string_view text) {
  auto n = static_cast<std::uint32_t>(text.size());
  while (n >= 0x80) {
    out_.push_back(static_cast<char>((n & 0x7f) | 0x80));
    n >>= 7;
  }
  out_.push_back(static_cast<char>(n));
  out_.append(text);
}

void CatalogueWriter::WriteInt(std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool IsMD5Text(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

}  // namespace AssetBundles
