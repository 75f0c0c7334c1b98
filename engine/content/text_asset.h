// TextAsset: a text or binary file from a bundle, kept as its bytes.
//
// text() gives the bytes as UTF-8 text (a leading UTF-8 byte-order mark is dropped), bytes() the raw
// bytes. Built from any source file ("TextAsset" in a bundle manifest); the bytes are stored as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class TextAsset final : public Object {
 public:
  TextAsset() = default;
  explicit TextAsset(std::string text);
  explicit TextAsset(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::string text() const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t dataSize() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace engine
