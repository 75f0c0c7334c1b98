/*
 * Turns voice clips into byte strings and back in three ways: plain 16-bit samples (encode only),
 * 4-bit ADPCM computed here, and Speex compression done by a native plug-in. Both ADPCM directions
 * walk the same two tables and start from the same zero state, so a change to one side must be
 * matched in the other. The Speex path decimates to 8000 Hz, compresses, and appends the sample
 * count, which the decoder reads back first to size its buffer. Plug-in functions are looked up on
 * first use and cached in the atomic slots.
 */
#include "platform/voice/speex_util.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/audio/native_plugin.h"
#include "engine/audio/speex_plugin.h"
#include "engine/core/debug.h"
#include "platform/sdk/sdk_log_redactor.h"

// Indexed by the 3-bit magnitude: 0 to 3 moves one step down the table for quiet passages, 4 to 7
// moves 2 to 8 steps up to catch fast changes.
const int SpeexUtil::index_adjust_[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
// Quantiser step sizes, each roughly a tenth larger than the last. The index stays within 0 to 88.
const int SpeexUtil::step_table_[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace {

int ClampIndex(int index) { return index < 0 ? 0 : (index > 88 ? 88 : index); }

// The clip's sample count of values (not times its channels).
std::vector<float> FirstValues(const engine::AudioClip& clip) {
  std::vector<float> values(static_cast<std::size_t>(clip.samples()));
  clip.GetData(values, 0);
  return values;
}

std::shared_ptr<engine::AudioClip> MakeVoiceClip(const std::vector<float>& samples) {
  auto clip = engine::AudioClip::Create("convert_audio", static_cast<int>(samples.size()), 1, SpeexUtil::sampling_rate_,
                                        false);
  clip->SetData(samples, 0);
  return clip;
}

// Returns the cached pointer, or looks it up and stores it. A failed lookup stores nothing, so the
// next call searches again. F must match the plug-in's real signature, since the cast checks
// nothing.
template <class F>
F Bind(std::atomic<void*>& slot, const char* name) {
  void* f = slot.load(std::memory_order_acquire);
  if (!f) {
    f = engine::NativePlugin::Find(SpeexDLL::SPEEXDLL, name);
    if (!f) throw std::runtime_error(std::string("SpeexDLL: entry point ") + name + " not found in " + SpeexDLL::SPEEXDLL);
    slot.store(f, std::memory_order_release);
  }
  return reinterpret_cast<F>(f);
}

// One slot per entry point, null until bound. Slots can't be shared, because each holds an untyped
// pointer that its wrapper casts to its own signature.
std::atomic<void*> g_bound_bound{nullptr};
std::atomic<void*> g_bound_compress{nullptr};
std::atomic<void*> g_bound_uncompress{nullptr};

}  // namespace

int32_t SpeexDLL::MySPXGetCompressBound(int32_t samples) {
  return Bind<int32_t (*)(int32_t)>(g_bound_bound, "MySPXGetCompressBound")(samples);
}

// As SpeexEncodeData calls it, dest_len counts bytes and src_len counts 16-bit samples; the result
// is the number of bytes written.
int32_t SpeexDLL::MySPXCompress(uint8_t* dest_buff, int32_t dest_len, const int16_t* src_buff, int32_t src_len) {
  using F = int32_t (*)(uint8_t*, int32_t, const int16_t*, int32_t);
  return Bind<F>(g_bound_compress, "MySPXCompress")(dest_buff, dest_len, src_buff, src_len);
}

// The units are the other way round here: dest_len counts 16-bit samples and src_len counts bytes.
// SpeexDecodeData takes 0 as success.
int32_t SpeexDLL::MySPXUncompress(int16_t* dest_buff, int32_t dest_len, const uint8_t* src_buff, int32_t src_len) {
  using F = int32_t (*)(int16_t*, int32_t, const uint8_t*, int32_t);
  return Bind<F>(g_bound_uncompress, "MySPXUncompress")(dest_buff, dest_len, src_buff, src_len);
}

void SpeexDLL::Unbind() {
  g_bound_bound = nullptr;
  g_bound_compress = nullptr;
  g_bound_uncompress = nullptr;
}

std::vector<uint8_t> SpeexUtil::GetRaw16BitData(const engine::AudioClip& clip) {
  const std::vector<float> values = FirstValues(clip);
  std::vector<uint8_t> out(values.size() * 2);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Unsigned before the shift, so no sign bits reach the high byte. For example, 0.5 gives 16383
    // (0x3FFF), stored as FF 3F, and -1 gives -32767 (0x8001), stored as 01 80.
    const auto v = static_cast<uint16_t>(ToInt16(values[i]));
    out[2 * i] = static_cast<uint8_t>(v & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return out;
}

std::vector<uint8_t> SpeexUtil::ADPCMEnCodeData(const engine::AudioClip& clip) {
  const std::vector<float> values = FirstValues(clip);
  // Rounded up for an odd count, leaving the last high nibble 0. Three samples take 2 bytes, which
  // decode to 4 samples.
  std::vector<uint8_t> out((values.size() + 1) / 2, 0);
  int32_t previous = 0;
  int index = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The integer before any 16-bit wrapping, as the decoder's prediction is clamped, not wrapped.
    const int32_t x = ToInt(values[i]);
    // Unwrapped values reach about 2.1 billion either way, so their difference needs 64 bits.
    const int64_t diff = static_cast<int64_t>(x) - previous;
    const int step = step_table_[index];
    // The difference in quarter steps, truncated. With inputs 10 then 6: 10 at step 7 gives 40 / 7
    // = 5 and moves the index to 4 (step 11); then -4 gives 16 / 11 = 1 with the sign bit, so 9.
    // The byte is 0x95.
    int64_t magnitude = (std::llabs(diff) * 4) / step;
    if (magnitude >= 8) magnitude = 7;
    const auto code = static_cast<uint8_t>(magnitude + (diff < 0 ? 8 : 0));
    if (i % 2 == 0) out[i / 2] = code;
    else out[i / 2] = static_cast<uint8_t>(out[i / 2] | (code << 4));
    index = ClampIndex(index + index_adjust_[magnitude]);
    // The encoder follows the input itself, not what a decoder reconstructs.
    previous = x;
  }
  return out;
}

std::shared_ptr<engine::AudioClip> SpeexUtil::ADPCMDeCodeData(const std::vector<uint8_t>& adpcm_data) {
  std::vector<float> samples(adpcm_data.size() * 2);
  int32_t prediction = 0;
  int index = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int code = i % 2 == 0 ? (adpcm_data[i / 2] & 0x0F) : (adpcm_data[i / 2] >> 4);
    const int step = step_table_[index];
    const int magnitude = code & 7;
    // The added eighth of a step lands in the middle of the quarter step the encoder truncated.
    // Byte 0x95 decodes to 35 / 4 + 0 = 8, then down by 11 / 4 + 11 / 8 = 3 to 5, for inputs of 10
    // and 6.
    const int delta = (step * magnitude) / 4 + step / 8;
    prediction = (code & 8) ? prediction - delta : prediction + delta;
    if (prediction < -32768) prediction = -32768;
    if (prediction > 32767) prediction = 32767;
    samples[i] = static_cast<float>(prediction) / rescale_factor_;
    index = ClampIndex(index + index_adjust_[magnitude]);
  }
  return MakeVoiceClip(samples);
}

// A 48000 Hz clip has ratio 6, so 48000 samples give 8000; at 4000 Hz the ratio is 0.5 and 100
// samples give 200.
int64_t SpeexUtil::DecimatedCount(const engine::AudioClip& clip) {
  // Single precision, as the ratio and the pick positions are defined by it; at most 8000 x INT_MAX.
  const float ratio = static_cast<float>(clip.frequency()) / static_cast<float>(sampling_rate_);
  return static_cast<int64_t>(static_cast<float>(clip.samples()) / ratio);
}

std::vector<int16_t> SpeexUtil::DecimateTo8k(const engine::AudioClip& clip) {
  const float ratio = static_cast<float>(clip.frequency()) / static_cast<float>(sampling_rate_);
  const int64_t count = DecimatedCount(clip);
  if (count > max_decode_samples) {
    throw std::length_error("SpeexUtil.DecimateTo8k: '" + clip.name() + "' gives " + std::to_string(count) +
                            " samples at 8000 Hz, over max_decode_samples (" +
                            std::to_string(max_decode_samples) + ")");
  }
  const auto n = static_cast<int32_t>(count);
  std::vector<float> values(static_cast<std::size_t>(clip.samples()) * static_cast<std::size_t>(clip.channels()));
  clip.GetData(values, 0);
  std::vector<int16_t> picked(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // In a 48000 Hz stereo clip, i = 3 picks frame 18, which is values[36]. Rounding in single
    // precision could place a late pick past the end; the bounds check below turns that into
    // silence.
    const auto frame = static_cast<std::size_t>(ratio * static_cast<float>(i));
    const std::size_t at = frame * static_cast<std::size_t>(clip.channels());
    picked[static_cast<std::size_t>(i)] = at < values.size() ? ToInt16(values[at]) : int16_t{0};
  }
  return picked;
}

std::optional<std::vector<uint8_t>> SpeexUtil::SpeexEncodeData(const engine::AudioClip& clip) {
  // A clip the decoder would refuse is not encoded: a long one below 8000 Hz could not even be counted.
  if (const int64_t count = DecimatedCount(clip); count > max_decode_samples) {
    engine::Debug::LogError("SpeexEncodeData: '" + SDKLogRedactor::Cut(clip.name()) + "' gives " +
                            std::to_string(count) +
                            " samples at 8000 Hz, over max_decode_samples (" +
                            std::to_string(max_decode_samples) + ")");
    return std::nullopt;
  }
  std::vector<int16_t> picked = DecimateTo8k(clip);
  const auto n = static_cast<int32_t>(picked.size());
  const int32_t bound = SpeexDLL::MySPXGetCompressBound(n);
  int32_t written = -1;
  std::vector<uint8_t> out;
  // A negative bound skips compression and leaves written at -1, so both failures end in the same
  // log line.
  if (bound >= 0) {
    // The 4 spare bytes leave room for the trailer, but the plug-in is told only of bound.
    out.resize(static_cast<std::size_t>(bound) + 4);
    written = SpeexDLL::MySPXCompress(out.data(), bound, picked.data(), n);
  }
  if (written <= 0) {
    engine::Debug::LogError("SpeexEnCodeData Failed!!!!! ret_len:" + std::to_string(written) +
                            ", src_len:" + std::to_string(n));
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written));
  const auto count = static_cast<uint32_t>(n);
  // Lowest byte first: 8000 (0x1F40) is appended as 40 1F 00 00.
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(count >> (8 * b)));
  return out;
}

std::shared_ptr<engine::AudioClip> SpeexUtil::SpeexDecodeData(const std::vector<uint8_t>& byte_data) {
  // Exactly 4 bytes is refused too, as that is a trailer with nothing compressed before it.
  if (byte_data.size() <= 4) {
    engine::Debug::LogError("SpeexDecodeData 错误，数据长度小于4");
    return nullptr;
  }
  const std::size_t body = byte_data.size() - 4;
  uint32_t raw = 0;
  for (int b = 0; b < 4; ++b) raw |= static_cast<uint32_t>(byte_data[body + static_cast<std::size_t>(b)]) << (8 * b);
  // A trailer with its top bit set turns negative here and is refused by the range check below.
  const auto n = static_cast<int32_t>(raw);
  // A corrupted trailer must not ask for an unbounded buffer.
  const int64_t carried = static_cast<int64_t>(body) * engine::speex_plugin::kFrameSamples;
  if (n < 0 || n > max_decode_samples || n > carried) {
    throw std::runtime_error("SpeexDecodeData: sample count " + std::to_string(n) + " out of range (0 to " +
                             std::to_string(std::min<int64_t>(max_decode_samples, carried)) + ")");
  }
  std::vector<int16_t> pcm(static_cast<std::size_t>(n));
  const int32_t rc = SpeexDLL::MySPXUncompress(pcm.data(), n, byte_data.data(), static_cast<int32_t>(body));
  if (rc != 0) {
    engine::Debug::LogError("SpeexDecodeData Failed!!!!! " + std::to_string(rc));
    return nullptr;
  }
  std::vector<float> samples(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) samples[i] = static_cast<float>(pcm[i]) / rescale_factor_;
  return MakeVoiceClip(samples);
}
