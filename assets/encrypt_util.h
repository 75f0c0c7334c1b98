// EncryptUtil: the scrambler of the pack index. It hides a block from a casual look; it is not
// encryption (the key travels with the data).
//
// RandomEncrypt(block) lays out
//   header  kHeaderLength random bytes (the first kKeyLength of them are the key block)
//   length  4 bytes, the block's length, little-endian
//   payload the block
//   tail    kTailMin to kTailMax - 1 random bytes
// and then XORs every byte at position p >= kKeyLength with the byte at p % kKeyLength and with the
// number p % kKeyLength. Decrypt undoes it and returns the payload.
//
// Decrypt checks every length against the bytes it has: input shorter than the header and the
// length field, or a length that is negative or runs past the end, throws std::runtime_error
// ("EncryptUtil.Decrypt: ...") instead of reading past the buffer.
#pragma once

#include <string>
#include <string_view>

namespace AssetBundles {

class PackRandom;

class EncryptUtil {
 public:
  static constexpr int kKeyLength = 256;
  static constexpr int kHeaderLength = 512;  // the constant `offset`; larger than the key block
  static constexpr int offset = kHeaderLength;
  static constexpr int kTailMin = 16;
  static constexpr int kTailMax = 256;

  static std::string RandomEncrypt(std::string_view block, PackRandom& random);
  static std::string Decrypt(std::string_view scrambled);
};

// `count` random bytes as upper-case hexadecimal digits, two per byte.
std::string _RandomMD5(PackRandom& random, int count);

}  // namespace AssetBundles
