// The "speex" native plug-in: narrowband Speex (8000 Hz, one channel, 16-bit samples) on Debian's
// libspeex, behind three C entry points. Reached by name through engine::NativePlugin.
//
// Stream format (ours): the samples are cut into frames of kFrameSamples (the last one padded with
// silence); each frame is one length byte L (1..255) followed by the L bytes libspeex wrote for it.
// Nothing else: no header, no sample count (the caller keeps that).
//
//   int32_t bound = MySPXGetCompressBound(n);          // bytes enough for n samples
//   int32_t written = MySPXCompress(out, bound, samples, n);           // > 0 on success
//   int32_t rc = MySPXUncompress(samples, n, bytes, written);          // 0 on success
//
// Results: MySPXGetCompressBound gives -1 for a negative or too large count; MySPXCompress gives the
// byte count, 0 for no input and -1 for bad arguments or a destination that is too small;
// MySPXUncompress gives 0 once dest_len samples are decoded, -1 for bad arguments, -2 when the bytes
// end or a frame's length runs past them before dest_len samples, -3 for a frame libspeex refuses.
// Stateless between calls and thread-safe (each call makes its own coder).
#pragma once

#include <cstdint>

namespace engine::speex_plugin {

constexpr int32_t kFrameSamples = 160;
// The most bytes one narrowband frame takes at the quality we encode with, with room to spare.
constexpr int32_t kMaxFrameBytes = 100;
constexpr int32_t kQuality = 8;

}  // namespace engine::speex_plugin

extern "C" {
int32_t MySPXGetCompressBound(int32_t samples);
int32_t MySPXCompress(uint8_t* dest_buff, int32_t dest_len, const int16_t* src_buff, int32_t src_len);
int32_t MySPXUncompress(int16_t* dest_buff, int32_t dest_len, const uint8_t* src_buff, int32_t src_len);
}
