#include "assets/catalogue_io.h"

#include <array>
#include <cstring>

namespace AssetBundles {

bool CatalogueReader::Fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(pos_);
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
  // Every set file record passes through here: check 16 bytes at a time without branches.
  using V16 = unsigned char __attribute__((vector_size(16)));
  bool ok = true;
  for (int half = 0; half < 2; ++half) {
    V16 v;
    std::memcpy(&v, text.data() + 16 * half, 16);
    V16 folded = v | 0x20;  // 'A'-'F' -> 'a'-'f'
    auto good = ((v >= '0') & (v <= '9')) | ((folded >= 'a') & (folded <= 'f'));
    std::uint64_t lanes[2];
    std::memcpy(lanes, &good, 16);
    ok &= (lanes[0] & lanes[1]) == ~std::uint64_t{0};
  }
  return ok;
}

}  // namespace AssetBundles
