// Both voice-clip decoders over arbitrary bytes: a clip, none, or the sample-count error; never a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/voice/speex_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    SpeexUtil::SpeexDecodeData(bytes);
  } catch (const std::runtime_error&) {
  }
  SpeexUtil::ADPCMDeCodeData(bytes);
  return 0;
}
