/*
 * Stores a clip's curves and events and works out its length. Each change of the curves here
 * raises version_, which outdates both the length cached in the clip and bindings made from the
 * curves. Events stay sorted by time whichever way they are added, and leave version_ alone.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>

namespace engine {

float AnimationClip::length() const {
  // A length set by hand wins, even 0. Otherwise the last key of each curve counts, which relies
  // on keys being in time order: curves ending at 1 and 1.5 s give 1.5, no curves give 0.
  if (length_ >= 0) return length_;
  if (cached_version_ == version_) return cached_length_;
  float end = 0;
  for (const auto& b : curves_)
    if (!b.curve.keys().empty()) end = std::max(end, b.curve.keys().back().time);
  cached_length_ = end;
  cached_version_ = version_;
  return end;
}

void AnimationClip::SetCurve(std::string_view path, std::string_view type, std::string_view propertyName,
                             AnimationCurve curve) {
  // Raised for removals too, since erasing a curve shifts the indices that bindings hold.
  ++version_;
  auto it = std::find_if(curves_.begin(), curves_.end(), [&](const AnimationCurveBinding& b) {
    return b.path == path && b.type == type && b.propertyName == propertyName;
  });
  if (curve.keys().empty()) {
    if (it != curves_.end()) curves_.erase(it);
    return;
  }
  if (it != curves_.end()) {
    it->curve = std::move(curve);
    return;
  }
  curves_.push_back({std::string(path), std::string(type), std::string(propertyName), std::move(curve)});
}

const AnimationCurve* AnimationClip::GetCurve(std::string_view path, std::string_view type,
                                              std::string_view propertyName) const {
  for (const auto& b : curves_)
    if (b.path == path && b.type == type && b.propertyName == propertyName) return &b.curve;
  return nullptr;
}

void AnimationClip::AddEvent(AnimationEvent e) {
  // upper_bound puts an event after those with the same time, so equal times keep the order of
  // adding.
  auto pos = std::upper_bound(events_.begin(), events_.end(), e.time,
                              [](float t, const AnimationEvent& x) { return t < x.time; });
  events_.insert(pos, std::move(e));
}

void AnimationClip::SetEvents(std::vector<AnimationEvent> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  events_ = std::move(events);
}

}  // namespace engine
