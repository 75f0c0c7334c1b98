// AnimationClip: keyframed curves bound to object paths and properties, plus timed events, as data.
//
//   auto clip = std::make_shared<AnimationClip>();
//   clip->SetCurve("Body/Arm", "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 2));
//   clip->AddEvent({0.5f, "OnStep"});
//
// A binding is (path from the animated root, component type name, property name); setting a curve on a
// binding that has one replaces it, an empty curve removes it. length is the latest key time of any
// curve, unless SetLength gave one; events are kept sorted by time (stable). Evaluation against objects
// belongs to the animation system (playable_graph.h); a clip only stores and answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/animation/animator_state_info.h"
#include "engine/core/object.h"

namespace engine {

struct AnimationEvent {
  float time = 0;
  std::string functionName;
  std::string stringParameter;
  float floatParameter = 0;
  int intParameter = 0;
  std::shared_ptr<Object> objectReferenceParameter;
  // Filled in when the event fires (empty in the clip itself).
  AnimatorStateInfo animatorStateInfo;
  AnimatorClipInfo animatorClipInfo;
  bool isFiredByAnimator = false;
  bool isFiredByLegacy = false;

  AnimationEvent() = default;
  AnimationEvent(float t, std::string function) : time(t), functionName(std::move(function)) {}
};

struct AnimationCurveBinding {
  std::string path;
  std::string type;
  std::string propertyName;
  AnimationCurve curve;
};

class AnimationClip final : public Object {
 public:
  AnimationClip() = default;
  AnimationClip(const AnimationClip&) = default;

  float length() const;
  void SetLength(float seconds) { length_ = seconds; }
  float frameRate() const { return frame_rate_; }
  void SetFrameRate(float fps) { frame_rate_ = fps; }
  WrapMode wrapMode() const { return wrap_mode_; }
  void SetWrapMode(WrapMode m) { wrap_mode_ = m; }
  bool isLooping() const { return wrap_mode_ == WrapMode::Loop || wrap_mode_ == WrapMode::PingPong; }
  bool legacy() const { return legacy_; }
  void SetLegacy(bool legacy) { legacy_ = legacy; }
  bool empty() const { return curves_.empty(); }

  void SetCurve(std::string_view path, std::string_view type, std::string_view propertyName, AnimationCurve curve);
  const AnimationCurve* GetCurve(std::string_view path, std::string_view type, std::string_view propertyName) const;
  const std::vector<AnimationCurveBinding>& curves() const { return curves_; }
  void ClearCurves() {
    curves_.clear();
    ++version_;
  }
  // Bumped by every change of the curves, so bindings made from them know when to refresh.
  uint64_t curvesVersion() const { return version_; }

  void AddEvent(AnimationEvent e);
  const std::vector<AnimationEvent>& events() const { return events_; }
  void SetEvents(std::vector<AnimationEvent> events);

 protected:
  std::shared_ptr<Object> CloneObject() const override { return std::make_shared<AnimationClip>(*this); }

 private:
  std::vector<AnimationCurveBinding> curves_;
  std::vector<AnimationEvent> events_;
  float length_ = -1;  // -1: from the curves
  float frame_rate_ = 60;
  WrapMode wrap_mode_ = WrapMode::Default;
  bool legacy_ = false;
  uint64_t version_ = 1;
  // length() from the curves, for the curves of cached_version_ (the evaluation asks every frame).
  mutable float cached_length_ = 0;
  mutable uint64_t cached_version_ = 0;
};

}  // namespace engine
