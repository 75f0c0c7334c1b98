/*
 * Holds the reader's failure path and raw block read, and the writers of the two encodings.
 */
#include "assets/catalogue_io.h"

namespace AssetBundles {

bool CatalogueReader::Fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(pos_);
  // Nothing remains, so a loop that tests only AtEnd stops too.
  pos_ = bytes_.size();
  return false;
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
  // 300 is written as 0xAC 0x02: the low seven bits 0x2C with the top bit set, then 2.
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

}  // namespace AssetBundles
