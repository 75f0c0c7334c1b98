/*
 * One 64-bit seed is expanded by SplitMix into the four state words, which NextU64 then steps with
 * xoshiro256**; Next and NextBytes both draw from it, so their results depend on the order of
 * calls too.
 */
#include "assets/pack_random.h"

#include <chrono>

namespace AssetBundles {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

PackRandom::PackRandom()
    : PackRandom(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())) {}

PackRandom::PackRandom(std::uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

std::uint64_t PackRandom::NextU64() {
  // xoshiro256**
  std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int PackRandom::Next(int min, int max) {
  if (max <= min) return min;
  auto range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  // Scales the top 32 bits of a draw to the range: for Next(10, 14), a draw of 0x80000000 times 4,
  // shifted right by 32, is 2, giving 12. Both factors fit in 32 bits, so the product cannot
  // overflow.
  auto draw = static_cast<std::uint64_t>(static_cast<std::uint32_t>(NextU64() >> 32));
  return static_cast<int>(min + static_cast<std::int64_t>((draw * range) >> 32));
}

void PackRandom::NextBytes(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    std::uint64_t v = NextU64();
    // Bytes leave lowest first, and what remains of the last draw is dropped.
    for (int i = 0; i < 8 && count > 0; ++i, --count) {
      *out++ = static_cast<std::uint8_t>(v);
      v >>= 8;
    }
  }
}

}  // namespace AssetBundles
