/*
 * Scrambles a block into a random header, length, payload and random tail, masked with the
 * header's own first bytes, and recovers the payload from that layout. XOR is its own inverse, so
 * both directions apply the same mask: RandomEncrypt in place over the buffer, Decrypt byte by
 * byte through Unmask. A separate helper spells random bytes as hex digits.
 */
#include "assets/encrypt_util.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "assets/asset_log.h"
#include "assets/pack_random.h"

namespace AssetBundles {
namespace {

constexpr std::size_t K = EncryptUtil::kKeyLength;
constexpr std::size_t H = EncryptUtil::kHeaderLength;

// The mask repeats every K bytes: position 513 is XORed with bytes[1] and with 1. Positions below
// K hold the key itself and are read as they are. `p` must lie inside `bytes`.
std::uint8_t Unmask(std::string_view bytes, std::size_t p) {
  auto b = static_cast<std::uint8_t>(bytes[p]);
  if (p < K) return b;
  return static_cast<std::uint8_t>(b ^ static_cast<std::uint8_t>(bytes[p % K]) ^ static_cast<std::uint8_t>(p % K));
}

}  // namespace

std::string EncryptUtil::RandomEncrypt(std::string_view block, PackRandom& random) {
  // Keeps the whole result, tail included, below 2^31, so the length field never reads back as
  // negative.
  if (block.size() > 0x7fffffffu - H - 4 - kTailMax) throw std::runtime_error("EncryptUtil.RandomEncrypt: block too large");
  std::string out(H + 4 + block.size(), '\0');
  random.NextBytes(reinterpret_cast<std::uint8_t*>(out.data()), H);
  auto length = static_cast<std::uint32_t>(block.size());
  for (std::size_t i = 0; i < 4; ++i) out[H + i] = static_cast<char>(length >> (8 * i));
  std::copy(block.begin(), block.end(), out.begin() + static_cast<std::ptrdiff_t>(H + 4));
  std::size_t tail = static_cast<std::size_t>(random.Next(kTailMin, kTailMax));
  out.resize(out.size() + tail);
  random.NextBytes(reinterpret_cast<std::uint8_t*>(out.data()) + H + 4 + block.size(), tail);
  auto* data = reinterpret_cast<std::uint8_t*>(out.data());
  // Starting at K leaves the key bytes unchanged while later positions use them.
  for (std::size_t p = K; p < out.size(); ++p)
    data[p] = static_cast<std::uint8_t>(data[p] ^ data[p % K] ^ static_cast<std::uint8_t>(p % K));
  return out;
}

std::string EncryptUtil::Decrypt(std::string_view scrambled) {
  if (scrambled.size() < H + 4)
    throw std::runtime_error("EncryptUtil.Decrypt: " + std::to_string(scrambled.size()) +
                             " bytes are shorter than the header and length (" + std::to_string(H + 4) + ")");
  std::uint32_t raw = 0;
  for (std::size_t i = 0; i < 4; ++i) raw |= static_cast<std::uint32_t>(Unmask(scrambled, H + i)) << (8 * i);
  auto length = static_cast<std::int32_t>(raw);
  LogInfo("length " + std::to_string(length));
  // The sign is tested first, since the cast would turn -1 into a huge size. The subtraction
  // cannot wrap after the size check above: 600 bytes allow a payload of up to 84.
  if (length < 0 || static_cast<std::size_t>(length) > scrambled.size() - H - 4)
    throw std::runtime_error("EncryptUtil.Decrypt: payload length " + std::to_string(length) + " does not fit in " +
                             std::to_string(scrambled.size()) + " bytes");
  std::string out(static_cast<std::size_t>(length), '\0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(Unmask(scrambled, H + 4 + i));
  return out;
}

std::string _RandomMD5(PackRandom& random, int count) {
  static const char* digits = "0123456789ABCDEF";
  // A count of zero or less yields an empty string.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count > 0 ? count : 0));
  random.NextBytes(bytes.data(), bytes.size());
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace AssetBundles
