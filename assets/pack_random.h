// PackRandom: the seedable pseudo-random source of the shipped pack and its scrambler.
//
// The same seed gives the same numbers on every platform and standard library (the generator and
// the range reduction are our own), so packed sets made with a seed are reproducible fixtures.
// Without a seed the clock seeds it. Not for anything secret.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AssetBundles {

class PackRandom {
 public:
  PackRandom();  // seeded from the clock
  explicit PackRandom(std::uint64_t seed);

  // A number in [min, max); min when max <= min.
  int Next(int min, int max);
  void NextBytes(std::uint8_t* out, std::size_t count);
  std::uint64_t NextU64();

 private:
  std::uint64_t s_[4];
};

}  // namespace AssetBundles
