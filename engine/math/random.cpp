#include "engine/math/random.h"

namespace engine {

void Random::InitState(uint32_t seed) {
  s_[0] = seed;
  for (int i = 1; i < 4; ++i) s_[i] = s_[i - 1] * 1812433253u + 1u;
}

uint32_t Random::NextUInt() {
  uint32_t t = s_[0] ^ (s_[0] << 11);
  s_[0] = s_[1];
  s_[1] = s_[2];
  s_[2] = s_[3];
  s_[3] = s_[3] ^ (s_[3] >> 19) ^ t ^ (t >> 8);
  return s_[3];
}

float Random::Value() {
  // 23 bits over 2^23 - 1 steps: both 0 and 1 can come out, each step exact in a float.
  return float(NextUInt() & 0x7FFFFFu) / 8388607.0f;
}

float Random::Range(float min, float max) {
  if (!(max > min)) return min;
  float t = Value();
  float v = min + (max - min) * t;
  return v > max ? max : v;
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  uint64_t span = uint64_t(int64_t(max) - int64_t(min));
  return int(int64_t(min) + int64_t(NextUInt() % span));
}

Random& Random::Shared() {
  static Random shared(0);
  return shared;
}

}  // namespace engine
