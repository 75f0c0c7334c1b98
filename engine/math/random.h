// Random: a seeded stream of pseudo-random numbers (xorshift128), the same sequence for the same seed on
// every machine, so that effects, particles and tests repeat exactly.
//
//   Random r(42);                 // or r.InitState(42)
//   float f = r.Value();          // [0, 1], both ends included
//   float x = r.Range(-1.0f, 1.0f);   // [min, max]; min when max <= min
//   int i = r.Range(0, 5);        // [min, max): 0..4; min when max <= min
//   Random::Shared().Range(0, n)  // the process-wide stream for code without a stream of its own
//   r.Skip(n);                    // as n NextUInt calls, without making them
//
// The four words of state come from the seed by the multiply-add s[i+1] = s[i] * 1812433253 + 1, so a
// seed of 0 still gives a working stream. Shared() starts from seed 0 and is reseeded with 0 whenever the
// engine resets (every FrameLoop starts from the same sequence). Not thread-safe: main thread only.
#pragma once

#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(uint32_t seed = 0) { InitState(seed); }

  void InitState(uint32_t seed);
  uint32_t NextUInt();
  // The stream as it would be after n NextUInt calls, in time logarithmic in n (the generator is linear
  // over bits, so n steps are one precomputed matrix per set bit of n).
  void Skip(uint64_t n);
  float Value();
  float Range(float min, float max);
  int Range(int min, int max);

  static Random& Shared();

 private:
  uint32_t s_[4] = {};
};

}  // namespace engine
