#include "engine/math/random.h"

#include <array>
#include <cstring>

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

namespace {

// 128 bits of state; a matrix over them as its 128 columns (the image of each unit state).
using State = std::array<uint32_t, 4>;
using Matrix = std::array<State, 128>;

State Apply(const Matrix& m, const State& v) {
  State out{};
  for (int j = 0; j < 128; ++j)
    if (v[size_t(j >> 5)] >> (j & 31) & 1u)
      for (size_t w = 0; w < 4; ++w) out[w] ^= m[size_t(j)][w];
  return out;
}

State Step(State s) {
  Random r;
  // One generator step on a raw state, through the generator itself so the two never differ.
  static_assert(sizeof(Random) == sizeof(State));
  std::memcpy(static_cast<void*>(&r), s.data(), sizeof(State));
  r.NextUInt();
  std::memcpy(s.data(), static_cast<const void*>(&r), sizeof(State));
  return s;
}

// powers[i] = the generator's step matrix to the power 2^i.
const std::array<Matrix, 64>& Powers() {
  static const std::array<Matrix, 64>* powers = [] {
    auto* p = new std::array<Matrix, 64>();
    for (int j = 0; j < 128; ++j) {
      State unit{};
      unit[size_t(j >> 5)] = 1u << (j & 31);
      (*p)[0][size_t(j)] = Step(unit);
    }
    for (size_t i = 1; i < 64; ++i)
      for (size_t j = 0; j < 128; ++j) (*p)[i][j] = Apply((*p)[i - 1], (*p)[i - 1][j]);
    return p;
  }();
  return *powers;
}

}  // namespace

void Random::Skip(uint64_t n) {
  if (n < 256) {
    while (n--) NextUInt();
    return;
  }
  State s{s_[0], s_[1], s_[2], s_[3]};
  const auto& powers = Powers();
  for (size_t i = 0; i < 64; ++i)
    if (n >> i & 1u) s = Apply(powers[i], s);
  for (size_t w = 0; w < 4; ++w) s_[w] = s[w];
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
