/*
 * Holds interleaved float samples in a buffer sized once at construction, and copies ranges in and
 * out of it. Create screens the arguments before constructing, and both copy methods ask Fits
 * first, so a refused call moves nothing.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int length_samples, int channels, int frequency,
                                             bool stream) {
  if (length_samples < 0 || channels < 1 || frequency < 1) return nullptr;
  return std::make_shared<AudioClip>(std::move(name), length_samples, channels, frequency, stream);
}

AudioClip::AudioClip(std::string name, int length_samples, int channels, int frequency, bool stream)
    : Object(std::move(name)),
      samples_(length_samples),
      channels_(channels),
      frequency_(frequency),
      stream_(stream),
      values_(static_cast<std::size_t>(length_samples) * static_cast<std::size_t>(channels), 0.0f) {}

// Turns the frame offset into a value index, then compares count with the room left after it,
// since adding the two could wrap around. In a stereo clip of 100 frames, offset 90 starts at
// value 180, so 20 values fit and 21 do not; offset 100 takes only an empty vector.
bool AudioClip::Fits(std::size_t count, int offset_samples) const {
  if (offset_samples < 0) return false;
  const std::size_t start = static_cast<std::size_t>(offset_samples) * static_cast<std::size_t>(channels_);
  return start <= values_.size() && count <= values_.size() - start;
}

bool AudioClip::GetData(std::vector<float>& data, int offset_samples) const {
  if (!Fits(data.size(), offset_samples)) return false;
  const auto start = values_.begin() + static_cast<std::ptrdiff_t>(offset_samples) * channels_;
  std::copy(start, start + static_cast<std::ptrdiff_t>(data.size()), data.begin());
  return true;
}

bool AudioClip::SetData(const std::vector<float>& data, int offset_samples) {
  if (!Fits(data.size(), offset_samples)) return false;
  std::copy(data.begin(), data.end(), values_.begin() + static_cast<std::ptrdiff_t>(offset_samples) * channels_);
  return true;
}

}  // namespace engine
