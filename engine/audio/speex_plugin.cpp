/*
 * Packs 16-bit samples into a run of Speex narrowband packets, each a length byte followed by that
 * many payload bytes, and unpacks them again. Each call makes its own codec state, which carries
 * over from frame to frame, so a buffer is decoded from its first packet on. The sample count is
 * not stored: the caller keeps it and passes it as dest_len when unpacking.
 */
#include "engine/audio/speex_plugin.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using engine::speex_plugin::kFrameSamples;
using engine::speex_plugin::kMaxFrameBytes;

// One coder and its bit buffer for the length of a call.
struct Encoder {
  Encoder() {
    state = speex_encoder_init(&speex_nb_mode);
    int quality = engine::speex_plugin::kQuality;
    speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
    speex_bits_init(&bits);
  }
  ~Encoder() {
    speex_bits_destroy(&bits);
    speex_encoder_destroy(state);
  }
  void* state;
  SpeexBits bits;
};

struct Decoder {
  Decoder() {
    state = speex_decoder_init(&speex_nb_mode);
    int enhance = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
    speex_bits_init(&bits);
  }
  ~Decoder() {
    speex_bits_destroy(&bits);
    speex_decoder_destroy(state);
  }
  void* state;
  SpeexBits bits;
};

}  // namespace

extern "C" int32_t MySPXGetCompressBound(int32_t samples) {
  if (samples < 0) return -1;
  // Rounds up to whole frames, so kFrameSamples + 1 samples count as two; the next line adds one
  // length byte to each.
  const int64_t frames = (static_cast<int64_t>(samples) + kFrameSamples - 1) / kFrameSamples;
  const int64_t bound = frames * (kMaxFrameBytes + 1);
  return bound > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(bound);
}

extern "C" int32_t MySPXCompress(uint8_t* dest_buff, int32_t dest_len, const int16_t* src_buff, int32_t src_len) {
  if (src_len < 0 || dest_len < 0 || (src_len > 0 && (!src_buff || !dest_buff))) return -1;
  if (src_len == 0) return 0;
  Encoder enc;
  int32_t written = 0;
  spx_int16_t frame[kFrameSamples];
  char packet[256];
  // 64-bit position: the last frame's step past a count near INT32_MAX must not overflow.
  for (int64_t at = 0; at < src_len; at += kFrameSamples) {
    const auto take = static_cast<int32_t>(std::min<int64_t>(kFrameSamples, src_len - at));
    std::memcpy(frame, src_buff + at, static_cast<std::size_t>(take) * sizeof(int16_t));
    // Pads a short last frame with silence, because the encoder reads a full frame.
    std::fill(frame + take, frame + kFrameSamples, spx_int16_t{0});
    // Without the reset, the packet would also hold the bits of earlier frames.
    speex_bits_reset(&enc.bits);
    speex_encode_int(enc.state, frame, &enc.bits);
    const int n = speex_bits_write(&enc.bits, packet, kMaxFrameBytes);
    // The 1 is the length byte. Failing here leaves the packets already written in dest_buff.
    if (n <= 0 || n > kMaxFrameBytes || int64_t{written} + 1 + n > dest_len) return -1;
    dest_buff[written++] = static_cast<uint8_t>(n);
    std::memcpy(dest_buff + written, packet, static_cast<std::size_t>(n));
    written += n;
  }
  return written;
}

extern "C" int32_t MySPXUncompress(int16_t* dest_buff, int32_t dest_len, const uint8_t* src_buff, int32_t src_len) {
  if (dest_len < 0 || src_len < 0 || (dest_len > 0 && !dest_buff) || (src_len > 0 && !src_buff)) return -1;
  Decoder dec;
  int32_t produced = 0;
  int32_t at = 0;
  spx_int16_t frame[kFrameSamples];
  while (produced < dest_len) {
    if (at >= src_len) return -2;
    const int32_t n = src_buff[at++];
    // With 6 bytes left after the length byte, n may be 1 to 6; this check keeps the copy below
    // inside src_buff.
    if (n == 0 || n > src_len - at) return -2;
    // libspeex reads from a non-const buffer; hand it a copy of the frame.
    char packet[256];
    std::memcpy(packet, src_buff + at, static_cast<std::size_t>(n));
    at += n;
    speex_bits_read_from(&dec.bits, packet, n);
    if (speex_decode_int(dec.state, &dec.bits, frame) != 0) return -3;
    // The last frame is cut to what the caller asked for, which drops the encoder's padding.
    const int32_t take = std::min(kFrameSamples, dest_len - produced);
    std::memcpy(dest_buff + produced, frame, static_cast<std::size_t>(take) * sizeof(int16_t));
    produced += take;
  }
  return 0;
}
