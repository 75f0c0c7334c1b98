// AudioClip: a clip of float samples in [-1, 1], interleaved by channel, at a sample rate.
//
//   auto clip = engine::AudioClip::Create("voice", 8000, 1, 8000, false);   // one second, mono
//   clip->SetData(values, 0);                  // values.size() floats from frame 0 on
//   std::vector<float> out(clip->samples() * clip->channels());
//   clip->GetData(out, 0);
//
// samples() counts frames (one value per channel each), as game programmers know it: a stereo clip of
// 100 samples holds 200 values. GetData/SetData move as many values as the vector holds, starting at a
// frame; they fail (false, nothing moved) when that runs past the clip's end or the offset is negative.
// Values are stored as given (no clamping). Not thread-safe; the clip owns its samples.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class AudioClip final : public Object {
 public:
  // Null when the sample count is negative, the channel count below 1 or the frequency below 1.
  static std::shared_ptr<AudioClip> Create(std::string name, int length_samples, int channels, int frequency,
                                           bool stream);

  int samples() const { return samples_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  bool stream() const { return stream_; }
  // Length in seconds.
  float length() const { return static_cast<float>(samples_) / static_cast<float>(frequency_); }

  bool GetData(std::vector<float>& data, int offset_samples) const;
  bool SetData(const std::vector<float>& data, int offset_samples);
  // All values, interleaved.
  const std::vector<float>& values() const { return values_; }

  AudioClip(std::string name, int length_samples, int channels, int frequency, bool stream);

 private:
  bool Fits(std::size_t count, int offset_samples) const;

  int samples_;
  int channels_;
  int frequency_;
  bool stream_;
  std::vector<float> values_;
};

}  // namespace engine
