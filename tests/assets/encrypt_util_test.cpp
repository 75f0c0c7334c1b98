/*
 * Checks the scrambling of byte blocks and the random names drawn from the same kind of generator.
 * RandomEncrypt draws from a seeded PackRandom and lays out a header that begins with the key, a
 * four-byte length, the payload and a tail of varying size; Decrypt undoes this from the bytes
 * alone, without the seed. Fixed seeds make every run repeatable.
 */
#include "assets/encrypt_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "assets/pack_random.h"

using AssetBundles::EncryptUtil;
using AssetBundles::PackRandom;

TEST(EncryptUtil, DecryptGivesBackWhatRandomEncryptWrapped) {
  // 255, 256 and 257 lie around the 256-byte period of the key; 0 covers an empty payload.
  for (std::size_t length : {0u, 1u, 3u, 255u, 256u, 257u, 1000u, 70000u}) {
    for (std::uint64_t seed : {1u, 2u, 99u}) {
      SCOPED_TRACE(testing::Message() << length << " bytes, seed " << seed);
      std::string block(length, '\0');
      for (std::size_t i = 0; i < length; ++i) block[i] = static_cast<char>(i * 37 + seed);
      PackRandom random(seed);
      std::string scrambled = EncryptUtil::RandomEncrypt(block, random);
      EXPECT_GE(scrambled.size(), block.size() + EncryptUtil::kHeaderLength + 4 + EncryptUtil::kTailMin);
      EXPECT_LT(scrambled.size(), block.size() + EncryptUtil::kHeaderLength + 4 + EncryptUtil::kTailMax);
      EXPECT_EQ(EncryptUtil::Decrypt(scrambled), block);
      // Shorter blocks are left out: an empty one is found at position 0 of any string, and a few
      // bytes could turn up by chance.
      if (length >= 64) EXPECT_EQ(scrambled.find(block.substr(0, 64)), std::string::npos);
    }
  }
}

TEST(EncryptUtil, KeyBlockIsTheFirst256BytesAndStaysAsDrawn) {
  PackRandom a(5), b(5);
  std::string scrambled = EncryptUtil::RandomEncrypt(std::string(100, 'x'), a);
  std::uint8_t header[EncryptUtil::kKeyLength];
  // Same seed as `a`, so the two agree only if RandomEncrypt takes the key as its first draw.
  b.NextBytes(header, sizeof header);
  EXPECT_EQ(scrambled.substr(0, EncryptUtil::kKeyLength), std::string(reinterpret_cast<char*>(header), sizeof header));
  // Position 256 onwards: byte ^ key[p % 256] ^ (p % 256).
  std::size_t p = EncryptUtil::kHeaderLength + 4;  // first payload byte
  auto plain = static_cast<std::uint8_t>(scrambled[p]) ^ static_cast<std::uint8_t>(scrambled[p % 256]) ^ (p % 256);
  EXPECT_EQ(plain, 'x');
}

TEST(EncryptUtil, SameSeedSameBytes) {
  PackRandom a(42), b(42), c(43);
  std::string x = EncryptUtil::RandomEncrypt("payload", a);
  EXPECT_EQ(x, EncryptUtil::RandomEncrypt("payload", b));
  EXPECT_NE(x, EncryptUtil::RandomEncrypt("payload", c));
}

TEST(EncryptUtil, DecryptRefusesShortOrLyingInput) {
  PackRandom random(1);
  std::string good = EncryptUtil::RandomEncrypt(std::string(300, 'a'), random);
  // Overwrites the length field of a good block, low byte first, scrambled with the block's own
  // key so that Decrypt reads back the chosen value; -1 is four 0xFF bytes before the XOR.
  auto with_length = [&](std::int32_t length) {
    std::string s = good;
    std::size_t h = EncryptUtil::kHeaderLength;
    for (std::size_t i = 0; i < 4; ++i) {
      std::size_t p = h + i;
      auto byte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> (8 * i));
      s[p] = static_cast<char>(byte ^ static_cast<std::uint8_t>(s[p % 256]) ^ (p % 256));
    }
    return s;
  };
  // good.size() is too large as a length because the header and the length field stand before the
  // payload.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"only the header", good.substr(0, EncryptUtil::kHeaderLength)},
      {"cut inside the payload", good.substr(0, EncryptUtil::kHeaderLength + 4 + 100)},
      {"negative length", with_length(-1)},
      {"length past the end", with_length(static_cast<std::int32_t>(good.size()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(EncryptUtil::Decrypt(c.bytes), std::runtime_error);
  }
  // The 300 payload bytes still follow, yet the length field alone decides how much comes back.
  EXPECT_EQ(EncryptUtil::Decrypt(with_length(0)), "");
}

TEST(EncryptUtil, RandomMD5GivesTwoUpperHexDigitsPerByte) {
  PackRandom random(9);
  std::string name = AssetBundles::_RandomMD5(random, 16);
  ASSERT_EQ(name.size(), 32u);
  EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}
