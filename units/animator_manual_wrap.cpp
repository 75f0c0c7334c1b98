/*
 * Starts cross-fades on engine animators and reads clip lengths and play times back, keeping no
 * state of its own. Clips does the walk over a controller's clips, and GetAnimLength searches its
 * result. The two per-animator play calls convert their offset through StartOffset, while the
 * scene object's call drives each animation component it finds.
 */
#include "units/animator_manual_wrap.h"

#include <stdexcept>

namespace {
// Only a positive speed divides: 0 would divide by zero and a negative one would flip the offset's
// sign.
float StartOffset(float offset, float speed) { return speed > 0 ? offset / speed : offset; }
}  // namespace

bool AnimatorManualWrap::IsStateExist(const engine::Animator& a, const std::string& state, int layer) {
  return a.HasState(layer, engine::Animator::StringToHash(state));
}

std::vector<AnimatorManualWrap::ClipLength> AnimatorManualWrap::Clips(const engine::Animator& a) {
  std::vector<ClipLength> out;
  if (!a.runtimeAnimatorController()) return out;
  for (const auto& clip : a.runtimeAnimatorController()->animationClips())
    if (clip) out.push_back({clip->name(), clip->isLooping(), clip->length()});
  return out;
}

float AnimatorManualWrap::GetAnimLength(const engine::Animator& a, const std::string& clip) {
  if (!a.runtimeAnimatorController())
    throw std::runtime_error("Animator.GetAnimLength: the animator on " +
                             (a.gameObject() ? a.gameObject()->name() : std::string("?")) + " has no controller");
  // The first clip of that name wins, and an unknown name gives 0 rather than an error.
  for (const auto& c : Clips(a))
    if (c.name == clip) return c.length;
  return 0;
}

void AnimatorManualWrap::PlayAnim(engine::Animator& a, const std::string& state, float speed, float offset,
                                  float fade) {
  a.SetSpeed(speed);
  a.CrossFadeInFixedTime(state, fade, 0, StartOffset(offset, speed));
}

void AnimatorManualWrap::PlayLayerAnim(engine::Animator& a, const std::string& state, float speed, int layer,
                                       float offset, float fade, const std::string& speed_parameter) {
  // The speed goes into a float parameter, so the animator's overall speed, which PlayAnim
  // changes, stays as it is.
  a.SetFloat(speed_parameter, speed);
  a.CrossFadeInFixedTime(state, fade, layer, StartOffset(offset, speed));
}

float AnimatorManualWrap::GetCurAnimTime(const engine::Animator& a, int layer) {
  const engine::AnimatorStateInfo info = a.GetCurrentAnimatorStateInfo(layer);
  // Nothing wraps here: normalizedTime 1.5 on a 2 second state gives 3.
  return info.normalizedTime * info.length;
}

std::map<std::string, std::shared_ptr<engine::AnimationClip>> PlayableAnimatorManualWrap::GetAnimDict(
    const PlayableAnimation::PlayableAnimator& pa) {
  if (!pa.controller) return {};
  return pa.controller->GetAllState();
}

void UnitAnimation::PlayAnim(engine::GameObject& go, const std::string& name, float fade, float offset) {
  if (auto* pa = go.GetComponent<PlayableAnimation::PlayableAnimator>()) pa->Crossfade(name, 1, 0, fade, 0);
  if (auto* legacy = go.GetComponent<engine::Animation>()) legacy->CrossFade(name, fade);
  // The offset reaches only the animator, undivided by any speed.
  if (auto* a = go.GetComponent<engine::Animator>())
    for (int layer = 0; layer < a->layerCount(); ++layer) a->CrossFadeInFixedTime(name, fade, layer, offset);
}
