#pragma once
// SpeexUtil: voice clips to compact byte strings and back. Static, stateless, main thread or any.
//
//   std::vector<uint8_t> pcm = SpeexUtil::GetRaw16BitData(*clip);     // 16-bit little-endian
//   std::vector<uint8_t> adpcm = SpeexUtil::ADPCMEnCodeData(*clip);   // 4-bit IMA ADPCM, low nibble first
//   auto back = SpeexUtil::ADPCMDeCodeData(adpcm);                    // "convert_audio", mono, 8000 Hz
//   std::optional<std::vector<uint8_t>> spx = SpeexUtil::SpeexEncodeData(*clip);
//   std::shared_ptr<engine::AudioClip> voice = SpeexUtil::SpeexDecodeData(*spx);   // null on failure
//
// Formats:
//   - raw: one 16-bit signed little-endian value per sample, no header.
//   - ADPCM: two samples per byte, the earlier in the low nibble; each nibble a sign bit (8) and a 3-bit
//     magnitude. No header; the sample count is twice the byte count.
//   - Speex clip: the "speex" plug-in's bytes (engine/audio/speex_plugin.h) followed by the number of
//     8000 Hz samples as a 4-byte little-endian signed integer.
//
// Conversions: a float x becomes (int)(x * 32767) truncated toward zero and kept in 16 bits (values
// past +-1 wrap); a 16-bit v becomes v / 32767. A value the integer can't hold (infinite, or 65536 or
// more in size) counts as +-1, and NaN as 0. The raw and ADPCM encoders read the clip's sample count
// of values only (a stereo clip gives the first half of its interleaved values) and do not resample;
// the Speex encoder decimates to 8000 Hz by picking the first channel of the frame at floor(ratio * i).
//
// Failures: the Speex functions log an error and give none (no partial clip) for compression that
// writes nothing, data of 4 bytes or less, a plug-in result other than 0, or a clip that gives more
// 8000 Hz samples than max_decode_samples (a clip below 8000 Hz gives more than it has). A trailer count
// below 0, above what the data can carry (kFrameSamples per compressed byte) or above max_decode_samples
// throws std::runtime_error before anything is allocated, as does a missing plug-in entry point. The ADPCM
// functions accept any input.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/audio/audio_clip.h"

class SpeexUtil {
 public:
  static constexpr int sampling_rate_ = 8000;
  static constexpr int rescale_factor_ = 32767;
  static const int index_adjust_[8];
  static const int step_table_[89];
  // The most samples a Speex clip's trailer may ask for: a setting, 10 minutes at 8000 Hz by default.
  static inline int32_t max_decode_samples = 10 * 60 * sampling_rate_;

  static std::vector<uint8_t> GetRaw16BitData(const engine::AudioClip& clip);
  static std::vector<uint8_t> ADPCMEnCodeData(const engine::AudioClip& clip);
  static std::shared_ptr<engine::AudioClip> ADPCMDeCodeData(const std::vector<uint8_t>& adpcm_data);
  static std::optional<std::vector<uint8_t>> SpeexEncodeData(const engine::AudioClip& clip);
  static std::shared_ptr<engine::AudioClip> SpeexDecodeData(const std::vector<uint8_t>& byte_data);

  // The samples SpeexEncodeData compresses: the clip decimated to 8000 Hz, first channel, 16 bits.
  // Throws std::length_error, before allocating, when they would be more than max_decode_samples.
  static std::vector<int16_t> DecimateTo8k(const engine::AudioClip& clip);
  // How many samples DecimateTo8k gives: floor(sample count / (frequency / 8000)), in single precision.
  static int64_t DecimatedCount(const engine::AudioClip& clip);
  // The float-to-integer rule above, before the 16-bit wrap (the ADPCM encoder works on it).
  static int32_t ToInt(float x) {
    if (x != x) return 0;
    if (!(x > -65536.0f && x < 65536.0f)) x = x > 0 ? 1.0f : -1.0f;
    return static_cast<int32_t>(x * rescale_factor_);
  }
  static int16_t ToInt16(float x) { return static_cast<int16_t>(ToInt(x)); }
};

// SpeexDLL: the "speex" plug-in's entry points, each bound by name on its first use; a missing one
// throws std::runtime_error "SpeexDLL: entry point <name> not found in speex".
class SpeexDLL {
 public:
  static constexpr const char* SPEEXDLL = "speex";
  static int32_t MySPXGetCompressBound(int32_t samples);
  static int32_t MySPXCompress(uint8_t* dest_buff, int32_t dest_len, const int16_t* src_buff, int32_t src_len);
  static int32_t MySPXUncompress(int16_t* dest_buff, int32_t dest_len, const uint8_t* src_buff, int32_t src_len);
  // Forgets the bound entry points, so the next call looks them up again (tests).
  static void Unbind();
};
