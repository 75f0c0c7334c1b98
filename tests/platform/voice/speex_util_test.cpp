/*
 * Tests the conversion of audio clips to raw 16-bit values, to 4-bit ADPCM codes and to Speex data
 * that ends in a four-byte sample count, and the way back from the last two. Speex encoding first
 * brings the clip to 8000 Hz by picking samples, then compresses them and appends the count.
 * Decoding refuses a count that the coded bytes or max_decode_samples cannot cover. That limit and
 * the plug-in binding are shared static state, so tests that change them set them back. Failures
 * come as an exception, a missing result or a log line, and the tests tell these apart.
 */
#include "platform/voice/speex_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/native_plugin.h"
#include "engine/core/application.h"

namespace {

// A clip whose value k (interleaved) is `value(k)`.
template <class F>
std::shared_ptr<engine::AudioClip> MakeClip(int samples, int channels, int frequency, F value) {
  auto clip = engine::AudioClip::Create("test", samples, channels, frequency, false);
  std::vector<float> values(static_cast<std::size_t>(samples) * channels);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = value(k);
  clip->SetData(values, 0);
  return clip;
}

// A value that converts to exactly the integer i.
float Exact(int i) { return (static_cast<float>(i) + (i >= 0 ? 0.5f : -0.5f)) / 32767.0f; }

// Reads the sample count that Speex data carries in its last four bytes, lowest byte first; the
// data must have at least four. The top byte is made unsigned before the shift, so a set high bit
// is not shifted into the sign of an int.
int32_t Trailer(const std::vector<uint8_t>& bytes) {
  const std::size_t at = bytes.size() - 4;
  return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
}

// Collects log lines while it lives. The callback holds this, so the destructor must remove it
// before lines goes away.
class LogCapture {
 public:
  LogCapture() {
    token_ = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType) { lines.push_back(text); });
  }
  ~LogCapture() { engine::Application::logMessageReceived().Remove(token_); }
  std::vector<std::string> lines;

 private:
  int token_;
};

}  // namespace

TEST(SpeexUtilRaw, ConvertsByTruncationAndWraps) {
  // The value is x * 32767 cut toward zero, stored low byte first: 0.99999 gives about 32766.67,
  // so 32766 or 0x7FFE, and 2.0 gives 65534, whose 16 bits 0xFFFE read as -2.
  struct Case {
    float x;
    uint8_t lo, hi;
  } cases[] = {{1.0f, 0xFF, 0x7F}, {-1.0f, 0x01, 0x80}, {0.0f, 0, 0}, {0.99999f, 0xFE, 0x7F}, {2.0f, 0xFE, 0xFF}};
  for (const auto& c : cases) {
    auto clip = MakeClip(1, 1, 8000, [&](std::size_t) { return c.x; });
    auto bytes = SpeexUtil::GetRaw16BitData(*clip);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], c.lo) << c.x;
    EXPECT_EQ(bytes[1], c.hi) << c.x;
  }
}

// A value x * 32767 can't be an integer of: infinities and huge values are full scale, NaN is silence;
// a value the integer holds still wraps in 16 bits. Each encoder reads it the same way.
TEST(SpeexUtilRaw, ValuesNoIntegerHoldsCountAsFullScale) {
  struct Case {
    float x;
    int16_t raw;
    uint8_t adpcm_code;  // the first nibble: 0 for no change, 7 up, 15 down
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {std::numeric_limits<float>::infinity(), 32767, 7},
      {-std::numeric_limits<float>::infinity(), -32767, 15},
      {1e10f, 32767, 7},
      {-1e10f, -32767, 15},
      {65536.0f, 32767, 7},
      {3.0f, 98301 - 65536, 7},  // wraps, as before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    // A Speex narrowband frame is 160 samples, and at 8000 Hz decimation keeps them as they are,
    // so index 0 stands for the same value in each format.
    auto clip = MakeClip(160, 1, 8000, [&](std::size_t) { return c.x; });
    auto bytes = SpeexUtil::GetRaw16BitData(*clip);
    ASSERT_EQ(bytes.size(), 320u);
    EXPECT_EQ(static_cast<int16_t>(bytes[0] | bytes[1] << 8), c.raw);
    // The low nibble holds the first sample's code, taken against a start value of 0.
    EXPECT_EQ(SpeexUtil::ADPCMEnCodeData(*clip)[0] & 0x0F, c.adpcm_code);
    const std::vector<int16_t> picked = SpeexUtil::DecimateTo8k(*clip);
    ASSERT_EQ(picked.size(), 160u);
    EXPECT_EQ(picked[0], c.raw);
    auto spx = SpeexUtil::SpeexEncodeData(*clip);
    ASSERT_TRUE(spx.has_value());
    EXPECT_EQ(Trailer(*spx), 160);
  }
}

TEST(SpeexUtilRaw, StereoClipGivesTheFirstHalfOfItsValues) {
  // The clip has 8 values, but its 4 samples give 4 * 2 = 8 bytes. So just the values 0 to 3 are
  // written, which are both channels of the first two frames.
  auto clip = MakeClip(4, 2, 8000, [](std::size_t k) { return Exact(static_cast<int>(k)); });
  auto bytes = SpeexUtil::GetRaw16BitData(*clip);
  ASSERT_EQ(bytes.size(), 8u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes[2 * k], k);
}

TEST(SpeexUtilAdpcm, DecodesZeroByteToTwoZeros) {
  auto clip = SpeexUtil::ADPCMDeCodeData({0x00});
  EXPECT_EQ(clip->name(), "convert_audio");
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->frequency(), 8000);
  EXPECT_FALSE(clip->stream());
  ASSERT_EQ(clip->samples(), 2);
  EXPECT_EQ(clip->values()[0], 0.0f);
  EXPECT_EQ(clip->values()[1], 0.0f);
}

TEST(SpeexUtilAdpcm, OddCountLeavesTheLastHighNibbleEmpty) {
  auto clip = MakeClip(3, 1, 8000, [](std::size_t) { return 0.5f; });
  auto bytes = SpeexUtil::ADPCMEnCodeData(*clip);
  ASSERT_EQ(bytes.size(), 2u);
  EXPECT_EQ(bytes[1] >> 4, 0);
  // The byte count does not tell whether the last nibble was used, so three samples come back as
  // four.
  EXPECT_EQ(SpeexUtil::ADPCMDeCodeData(bytes)->samples(), 4);
}

TEST(SpeexUtilAdpcm, CodesFollowTheStepTable) {
  // 100 after 0 with step 7: 400 / 7 = 57, capped at 7; then -100 - 100 with step 16 (index 8): 7 + 8.
  auto clip = MakeClip(2, 1, 8000, [](std::size_t k) { return k == 0 ? Exact(100) : Exact(-100); });
  auto bytes = SpeexUtil::ADPCMEnCodeData(*clip);
  ASSERT_EQ(bytes.size(), 1u);
  // The earlier sample is in the low nibble: 7 | 15 << 4 = 0xF7.
  EXPECT_EQ(bytes[0], 0xF7);
  // The decoder: +(7*7/4 + 7/8) = 12, index 8 (step 16); then -(16*7/4 + 2) = -30 -> -18.
  auto back = SpeexUtil::ADPCMDeCodeData(bytes);
  EXPECT_FLOAT_EQ(back->values()[0], 12.0f / 32767.0f);
  EXPECT_FLOAT_EQ(back->values()[1], -18.0f / 32767.0f);
}

TEST(SpeexUtilSpeex, DecimatesByPickingSamples) {
  // Pick i comes from frame i * frequency / 8000, rounded down: at 22050 Hz, i = 5 gives 13.78, so
  // 13. The count is samples * 8000 / frequency, such as 160 * 8000 / 16000 = 80.
  struct Case {
    int frequency, samples, channels;
    int32_t n;
    std::vector<int> first_picks;
  } cases[] = {
      {22050, 22050, 1, 8000, {0, 2, 5, 8, 11, 13, 16, 19}},
      {16000, 160, 1, 80, {0, 2, 4, 6, 8, 10}},
      {8000, 400, 2, 400, {0, 1, 2, 3, 4}},  // stereo: the left value of each frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    // Each frame's left value is its frame number; the right one is negative.
    auto clip = MakeClip(c.samples, c.channels, c.frequency, [&](std::size_t k) {
      // A pick from the wrong channel would show up as -1000.
      const int frame = static_cast<int>(k) / c.channels;
      return k % c.channels == 0 ? Exact(frame % 30000) : Exact(-1000);
    });
    std::vector<int16_t> picked = SpeexUtil::DecimateTo8k(*clip);
    ASSERT_EQ(static_cast<int32_t>(picked.size()), c.n);
    for (std::size_t i = 0; i < c.first_picks.size(); ++i) EXPECT_EQ(picked[i], c.first_picks[i]) << i;
    if (c.frequency == 16000) {
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(picked[i], 2 * i);
    }
    auto bytes = SpeexUtil::SpeexEncodeData(*clip);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(Trailer(*bytes), c.n);
  }
}

TEST(SpeexUtilSpeex, ToneKeepsItsPitchAndLength) {
  const float kHz = 440.0f;
  auto clip = MakeClip(8000, 1, 8000, [&](std::size_t k) { return 0.5f * std::sin(2.0f * 3.14159265f * kHz * k / 8000.0f); });
  auto bytes = SpeexUtil::SpeexEncodeData(*clip);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_LT(bytes->size(), 8000u * 2 / 4);  // it does compress
  auto back = SpeexUtil::SpeexDecodeData(*bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->samples(), 8000);
  EXPECT_EQ(back->frequency(), 8000);
  // Pitch: the strongest of 400..480 Hz (Goertzel over the steady part) is within 5 Hz of the tone.
  auto power = [&](float f) {
    double re = 0, im = 0;
    // The first 800 samples, a tenth of a second, are left out so that the start of the coded
    // signal does not weigh in.
    for (int k = 800; k < 8000; ++k) {
      re += back->values()[k] * std::cos(2 * M_PI * f * k / 8000.0);
      im += back->values()[k] * std::sin(2 * M_PI * f * k / 8000.0);
    }
    return re * re + im * im;
  };
  float best = 0;
  double best_power = -1;
  for (float f = 400; f <= 480; f += 1) {
    if (double p = power(f); p > best_power) best_power = p, best = f;
  }
  EXPECT_NEAR(best, kHz, 5.0f);
  double rms = 0;
  for (int k = 800; k < 8000; ++k) rms += back->values()[k] * back->values()[k];
  rms = std::sqrt(rms / 7200);
  // A sine of amplitude 0.5 has an RMS of about 0.354; the wide margin leaves room for the codec's
  // loss.
  EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.15);  // the loudness survives too
}

TEST(SpeexUtilSpeex, EmptyClipFailsWithTheLoggedCounts) {
  LogCapture log;
  auto clip = engine::AudioClip::Create("empty", 0, 1, 8000, false);
  EXPECT_FALSE(SpeexUtil::SpeexEncodeData(*clip).has_value());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), "SpeexEnCodeData Failed!!!!! ret_len:0, src_len:0");
}

TEST(SpeexUtilSpeex, DecodeRefusesShortOrBrokenData) {
  // Four bytes are a count without coded data, so the shortest input that reaches the plug-in has
  // five. In {9, 1, 0, 0, 0} the coded data is the 9 and the count is 1.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* log;  // last log line, or null for a clip of no samples
  } cases[] = {
      {{1, 2, 3, 4}, "SpeexDecodeData 错误，数据长度小于4"},
      {{}, "SpeexDecodeData 错误，数据长度小于4"},
      {{9, 0, 0, 0, 0}, nullptr},                      // one byte reaches the plug-in, no samples asked
      {{9, 1, 0, 0, 0}, "SpeexDecodeData Failed!!!!! -2"},  // the plug-in sees its one byte run out
      {{0, 100, 0, 0, 0}, "SpeexDecodeData Failed!!!!! -2"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    auto clip = SpeexUtil::SpeexDecodeData(c.bytes);
    if (c.log) {
      EXPECT_EQ(clip, nullptr);
      ASSERT_FALSE(log.lines.empty());
      EXPECT_EQ(log.lines.back(), c.log);
    } else {
      ASSERT_NE(clip, nullptr);
      EXPECT_EQ(clip->samples(), 0);
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

TEST(SpeexUtilSpeex, TrailerCountOutOfRangeThrowsBeforeAllocating) {
  auto clip = MakeClip(1600, 1, 8000, [](std::size_t k) { return 0.3f * std::sin(k * 0.3f); });
  std::vector<uint8_t> good = *SpeexUtil::SpeexEncodeData(*clip);
  // Swaps the count for n and leaves the coded bytes as they are. The shift works on an unsigned
  // value, so negative counts are written the same way.
  auto with_count = [&](int32_t n) {
    std::vector<uint8_t> b(good.begin(), good.end() - 4);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
    return b;
  };
  // The bound is 160 samples for each coded byte, with the four count bytes left out.
  const int32_t carried = static_cast<int32_t>(good.size() - 4) * 160;
  EXPECT_THROW(SpeexUtil::SpeexDecodeData(with_count(-1)), std::runtime_error);
  EXPECT_THROW(SpeexUtil::SpeexDecodeData(with_count(INT32_MAX)), std::runtime_error);
  EXPECT_THROW(SpeexUtil::SpeexDecodeData(with_count(carried + 1)), std::runtime_error);
  const int32_t saved = SpeexUtil::max_decode_samples;
  SpeexUtil::max_decode_samples = 1000;
  // good decodes to 1600 samples below, so its coded bytes cover 1001 and only the lowered limit
  // can refuse that count. The next check shows that a count equal to the limit is allowed.
  EXPECT_THROW(SpeexUtil::SpeexDecodeData(with_count(1001)), std::runtime_error);
  EXPECT_NE(SpeexUtil::SpeexDecodeData(with_count(1000)), nullptr);  // fewer samples than coded is fine
  SpeexUtil::max_decode_samples = saved;
  EXPECT_EQ(SpeexUtil::SpeexDecodeData(good)->samples(), 1600);
}

// A clip below 8000 Hz gives more samples than it has: one that would give more than the decoder takes
// (or than a 32-bit count holds) is refused before anything is allocated for them.
TEST(SpeexUtilSpeex, AClipGivingMoreSamplesThanTheDecoderTakesIsRefused) {
  // Counts follow samples * 8000 / frequency: 300000 samples at 1 Hz give 2400000000, above
  // INT32_MAX (2147483647), hence the 64-bit count. The rows with 1001 and 1000 samples sit on
  // both sides of a limit of 1000.
  struct Case {
    int frequency, samples;
    int32_t max_decode;
    int64_t count;
    bool encoded;
  } cases[] = {
      {1, 300000, SpeexUtil::max_decode_samples, 2400000000, false},  // past INT32_MAX
      {100, 20, 1000, 1600, false},
      {8000, 1001, 1000, 1001, false},
      {100, 12, 1000, 960, true},
      {8000, 1000, 1000, 1000, true},
  };
  const int32_t saved = SpeexUtil::max_decode_samples;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + " Hz, " + std::to_string(c.samples) + " samples");
    SpeexUtil::max_decode_samples = c.max_decode;
    auto clip = MakeClip(c.samples, 1, c.frequency, [](std::size_t k) { return 0.25f * std::sin(k * 0.5f); });
    EXPECT_EQ(SpeexUtil::DecimatedCount(*clip), c.count);
    LogCapture log;
    auto spx = SpeexUtil::SpeexEncodeData(*clip);
    EXPECT_EQ(spx.has_value(), c.encoded);
    if (c.encoded) {
      EXPECT_EQ(Trailer(*spx), c.count);
      EXPECT_EQ(SpeexUtil::SpeexDecodeData(*spx)->samples(), c.count);
    } else {
      // The refusal has two forms: SpeexEncodeData logs one line and returns nothing, while
      // DecimateTo8k throws.
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0], "SpeexEncodeData: 'test' gives " + std::to_string(c.count) +
                                  " samples at 8000 Hz, over max_decode_samples (" +
                                  std::to_string(c.max_decode) + ")");
      EXPECT_THROW(SpeexUtil::DecimateTo8k(*clip), std::length_error);
    }
  }
  SpeexUtil::max_decode_samples = saved;
}

TEST(SpeexUtilSpeex, MissingEntryPointFailsTheCall) {
  // Unbind follows Hide so that the next call looks up its entry points afresh and meets the
  // hidden one. Reset and Unbind at the end bring it back in the same order.
  engine::NativePlugin::Hide("speex", "MySPXCompress");
  SpeexDLL::Unbind();
  auto clip = MakeClip(160, 1, 8000, [](std::size_t) { return 0.1f; });
  try {
    SpeexUtil::SpeexEncodeData(*clip);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "SpeexDLL: entry point MySPXCompress not found in speex");
  }
  engine::NativePlugin::Reset();
  SpeexDLL::Unbind();
  EXPECT_TRUE(SpeexUtil::SpeexEncodeData(*clip).has_value());
}

// Both decoders over mutated and random inputs: never a crash, a clip or none (or the range error).
TEST(SpeexUtilFuzz, DecodersSurviveMutatedInput) {
  auto clip = MakeClip(800, 1, 8000, [](std::size_t k) { return 0.4f * std::sin(k * 0.2f); });
  const std::vector<uint8_t> good = *SpeexUtil::SpeexEncodeData(*clip);
  // The fixed seed gives the same inputs on each run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  LogCapture log;  // keeps the expected error lines out of the test output's way
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> b = good;
    const int edits = 1 + static_cast<int>(rng() % 8);
    // An edit can hit the coded data or the trailing count, so both the plug-in and the range
    // checks can get bad input.
    for (int e = 0; e < edits; ++e) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    // Every fifth round cuts the data to a random length from 0 to its full size, which can also
    // leave it too short for a count.
    if (round % 5 == 0) b.resize(rng() % (b.size() + 1));
    try {
      auto out = SpeexUtil::SpeexDecodeData(b);
      if (out) EXPECT_LE(out->samples(), static_cast<int>(b.size()) * 160);
    } catch (const std::runtime_error&) {
    }
    // ADPCM has no header or count: each byte gives two samples, whatever its value, and empty
    // input gives a clip of none.
    EXPECT_EQ(SpeexUtil::ADPCMDeCodeData(b)->samples(), static_cast<int>(b.size() * 2));
  }
}
