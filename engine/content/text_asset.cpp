/*
 * Keeps text as unchanged bytes and skips a byte-order mark only on reading, so dataSize() still
 * counts it.
 */
#include "engine/content/text_asset.h"

namespace engine {

TextAsset::TextAsset(std::string text) : bytes_(text.begin(), text.end()) {}

std::string TextAsset::text() const {
  size_t skip = bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF ? 3 : 0;
  return std::string(bytes_.begin() + ptrdiff_t(skip), bytes_.end());
}

}  // namespace engine
