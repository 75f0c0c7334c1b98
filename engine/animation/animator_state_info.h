// The records an animation event and the animator's state queries carry: which state played a clip,
// how far in, and with what weight the clip reached the pose.
//
//   int h = AnimatorStateInfo::StringToHash("walk");   // CRC-32 of the UTF-8 bytes, as a signed int
//   if (animator->GetCurrentAnimatorStateInfo(0).IsName("walk")) ...
//
// Two records are the same state at the same moment when operator== holds: every field compares equal.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace engine {

class AnimationClip;

struct AnimatorStateInfo {
  int fullPathHash = 0;    // hash of "<layer name>.<state name>"; the clip's name for graph clip nodes
  int shortNameHash = 0;   // hash of the state's name (of the clip's name for graph clip nodes)
  float normalizedTime = 0;  // seconds in the state / its length; the integer part counts whole loops
  float length = 0;          // the state's clip length in seconds
  float speed = 1;           // the state's (or clip node's) own speed
  float speedMultiplier = 1; // the speed parameter's value, 1 without one
  int tagHash = 0;
  bool loop = false;

  static int StringToHash(std::string_view name);
  bool IsName(std::string_view name) const {
    int h = StringToHash(name);
    return h == fullPathHash || h == shortNameHash;
  }
  bool IsTag(std::string_view tag) const { return StringToHash(tag) == tagHash; }
  friend bool operator==(const AnimatorStateInfo&, const AnimatorStateInfo&) = default;
};

// A clip and the weight it had in the pose of the evaluation that raised the event (the product of the
// input weights from the output down to the clip node, normalised mixers included).
struct AnimatorClipInfo {
  std::shared_ptr<AnimationClip> clip;
  float weight = 0;
};

}  // namespace engine
