// The engine's animation classes for the scripts: clips, masks, controllers, the animator and the legacy
// animation component, and the playable graph with its node and output handles (values that read invalid
// once destroyed; calls on them are logged no-ops).
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/animation_types.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/avatar_mask.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"

namespace lua_api {

namespace {

using namespace engine;
namespace lua = engine::lua;

// Layers from scripts: -1 (any layer with the state) or an existing layer.
int CheckLayer(const Animator& a, std::optional<int> layer, bool allowAny) {
  int l = layer.value_or(allowAny ? -1 : 0);
  if ((allowAny && l == -1) || (l >= 0 && l < a.layerCount())) return l;
  throw lua::ScriptError("layer " + std::to_string(l) + " is out of range (the animator has " +
                         std::to_string(a.layerCount()) + " layers)");
}

}  // namespace

void RegisterEngineAnimation(lua_State* L) {
  RegisterAnimationTypes();

  lua::Enum<WrapMode>(L, "WrapMode")
      .Value("Default", WrapMode::Default).Value("Once", WrapMode::Once).Value("Clamp", WrapMode::Clamp)
      .Value("Loop", WrapMode::Loop).Value("PingPong", WrapMode::PingPong).Value("ClampForever", WrapMode::ClampForever);
  lua::Enum<AnimatorUpdateMode>(L, "AnimatorUpdateMode")
      .Value("Normal", AnimatorUpdateMode::Normal).Value("AnimatePhysics", AnimatorUpdateMode::AnimatePhysics)
      .Value("UnscaledTime", AnimatorUpdateMode::UnscaledTime);
  lua::Enum<DirectorUpdateMode>(L, "DirectorUpdateMode")
      .Value("GameTime", DirectorUpdateMode::GameTime).Value("UnscaledGameTime", DirectorUpdateMode::UnscaledGameTime)
      .Value("Manual", DirectorUpdateMode::Manual);
  lua::Enum<PlayState>(L, "PlayState").Value("Paused", PlayState::Paused).Value("Playing", PlayState::Playing);

  lua::Class<AnimationClip, Object>(L, "AnimationClip")
      .Property("length", &AnimationClip::length)
      .Property("frameRate", &AnimationClip::frameRate)
      .Property("wrapMode", &AnimationClip::wrapMode)
      .Property("isLooping", &AnimationClip::isLooping)
      .Property("legacy", &AnimationClip::legacy)
      .Property("empty", &AnimationClip::empty);

  lua::Class<AnimatorStateInfo>(L, "AnimatorStateInfo")
      .Property("fullPathHash", [](const AnimatorStateInfo& s) { return s.fullPathHash; })
      .Property("shortNameHash", [](const AnimatorStateInfo& s) { return s.shortNameHash; })
      .Property("nameHash", [](const AnimatorStateInfo& s) { return s.shortNameHash; })
      .Property("normalizedTime", [](const AnimatorStateInfo& s) { return s.normalizedTime; })
      .Property("length", [](const AnimatorStateInfo& s) { return s.length; })
      .Property("speed", [](const AnimatorStateInfo& s) { return s.speed; })
      .Property("speedMultiplier", [](const AnimatorStateInfo& s) { return s.speedMultiplier; })
      .Property("tagHash", [](const AnimatorStateInfo& s) { return s.tagHash; })
      .Property("loop", [](const AnimatorStateInfo& s) { return s.loop; })
      .Method("IsName", &AnimatorStateInfo::IsName)
      .Method("IsTag", &AnimatorStateInfo::IsTag);

  // Masks come with the bundles (a script-made one would have no owner).
  lua::Class<AvatarMask, Object>(L, "AvatarMask")
      .Property("transformCount", &AvatarMask::transformCount)
      .Method("AddTransformPath", [](AvatarMask& m, std::string path, std::optional<bool> active) {
        m.AddTransformPath(std::move(path), active.value_or(true));
      })
      .Method("AddTransformPath", [](AvatarMask& m, const Transform* root, std::optional<bool> recursive) {
        m.AddTransformPath(root, recursive.value_or(true));
      })
      .Method("RemoveTransformPath", &AvatarMask::RemoveTransformPath)
      .Method("GetTransformPath", &AvatarMask::GetTransformPath)
      .Method("GetTransformActive", &AvatarMask::GetTransformActive)
      .Method("SetTransformActive", &AvatarMask::SetTransformActive);

  lua::Class<AnimatorController, Object>(L, "AnimatorController")
      .Property("layerCount", &AnimatorController::layerCount)
      .Property("animationClips", &AnimatorController::animationClips);

  auto speed_ok = [](float v, const char* what) {
    if (!std::isfinite(v)) throw lua::ScriptError(std::string(what) + " is not a finite number");
    return v;
  };
  lua::Class<Animator, Behaviour>(L, "Animator")
      .Property("runtimeAnimatorController", &Animator::runtimeAnimatorController,
                [](Animator& a, std::shared_ptr<AnimatorController> c) { a.SetRuntimeAnimatorController(std::move(c)); })
      .Property("speed", &Animator::speed, [speed_ok](Animator& a, float s) { a.SetSpeed(speed_ok(s, "speed")); })
      .Property("updateMode", &Animator::updateMode,
                [](Animator& a, int m) {
                  if (m < 0 || m > 2) throw lua::ScriptError(std::to_string(m) + " is not an update mode (0 to 2)");
                  a.SetUpdateMode(static_cast<AnimatorUpdateMode>(m));
                })
      .Property("layerCount", &Animator::layerCount)
      .Property("parameterCount", &Animator::parameterCount)
      .Property("hasBoundPlayables", &Animator::hasBoundPlayables)
      .Static("StringToHash", &Animator::StringToHash)
      .Method("Update", [speed_ok](Animator& a, float dt) { a.Update(speed_ok(dt, "the time step")); })
      .Method("Rebind", &Animator::Rebind)
      .Method("GetLayerName", &Animator::GetLayerName)
      .Method("GetLayerIndex", &Animator::GetLayerIndex)
      .Method("GetLayerWeight", &Animator::GetLayerWeight)
      .Method("SetLayerWeight", &Animator::SetLayerWeight)
      .Method("HasState", &Animator::HasState)
      .Method("Play", [](Animator& a, std::string_view s, std::optional<int> layer, std::optional<float> t) {
        a.Play(s, CheckLayer(a, layer, true), t.value_or(Animator::kUnset));
      })
      .Method("Play", [](Animator& a, int hash, std::optional<int> layer, std::optional<float> t) {
        a.Play(hash, CheckLayer(a, layer, true), t.value_or(Animator::kUnset));
      })
      .Method("PlayInFixedTime", [](Animator& a, std::string_view s, std::optional<int> layer, std::optional<float> t) {
        a.PlayInFixedTime(s, CheckLayer(a, layer, true), t.value_or(Animator::kUnset));
      })
      .Method("CrossFade", [](Animator& a, std::string_view s, float d, std::optional<int> layer, std::optional<float> off) {
        a.CrossFade(s, d, CheckLayer(a, layer, true), off.value_or(Animator::kUnset));
      })
      .Method("CrossFade", [](Animator& a, int hash, float d, std::optional<int> layer, std::optional<float> off) {
        a.CrossFade(hash, d, CheckLayer(a, layer, true), off.value_or(Animator::kUnset));
      })
      .Method("CrossFadeInFixedTime",
              [](Animator& a, std::string_view s, float d, std::optional<int> layer, std::optional<float> off) {
                a.CrossFadeInFixedTime(s, d, CheckLayer(a, layer, true), off.value_or(0.0f));
              })
      .Method("CrossFadeInFixedTime",
              [](Animator& a, int hash, float d, std::optional<int> layer, std::optional<float> off) {
                a.CrossFadeInFixedTime(hash, d, CheckLayer(a, layer, true), off.value_or(0.0f));
              })
      .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
      .Method("GetNextAnimatorStateInfo", &Animator::GetNextAnimatorStateInfo)
      .Method("IsInTransition", &Animator::IsInTransition)
      .Method("SetFloat", &Animator::SetFloat)
      .Method("GetFloat", &Animator::GetFloat)
      .Method("SetInteger", &Animator::SetInteger)
      .Method("GetInteger", &Animator::GetInteger)
      .Method("SetBool", &Animator::SetBool)
      .Method("GetBool", &Animator::GetBool)
      .Method("SetTrigger", &Animator::SetTrigger)
      .Method("ResetTrigger", &Animator::ResetTrigger);

  lua::Class<Animation, Behaviour>(L, "Animation")
      .Property("clip", &Animation::clip, [](Animation& a, std::shared_ptr<AnimationClip> c) { a.SetClip(std::move(c)); })
      .Property("playAutomatically", &Animation::playAutomatically, &Animation::SetPlayAutomatically)
      .Property("isPlaying", &Animation::isPlaying)
      .Method("GetClipCount", &Animation::GetClipCount)
      .Method("AddClip", [](Animation& a, std::shared_ptr<AnimationClip> c, std::optional<std::string> name) {
        a.AddClip(std::move(c), name.value_or(std::string()));
      })
      .Method("RemoveClip", &Animation::RemoveClip)
      .Method("Play", [](Animation& a, std::optional<std::string> name) { return name ? a.Play(*name) : a.Play(); })
      .Method("CrossFade", [](Animation& a, std::string_view name, std::optional<float> fade) {
        a.CrossFade(name, fade.value_or(0.3f));
      })
      .Method("Stop", [](Animation& a, std::optional<std::string> name) { name ? a.Stop(*name) : a.Stop(); })
      .Method("IsPlaying", &Animation::IsPlaying);

  // ---- the playable graph ----
  lua::Class<PlayableGraph>(L, "PlayableGraph")
      .Static("Create", [](std::optional<std::string> name) { return PlayableGraph::Create(name.value_or(std::string())); })
      .Method("IsValid", &PlayableGraph::IsValid)
      .Method("Destroy", &PlayableGraph::Destroy)
      .Method("GetEditorName", &PlayableGraph::GetEditorName)
      .Method("Play", &PlayableGraph::Play)
      .Method("Stop", &PlayableGraph::Stop)
      .Method("IsPlaying", &PlayableGraph::IsPlaying)
      .Method("GetTimeUpdateMode", &PlayableGraph::GetTimeUpdateMode)
      .Method("SetTimeUpdateMode", &PlayableGraph::SetTimeUpdateMode)
      .Method("Evaluate", [speed_ok](PlayableGraph& g, std::optional<float> dt) { g.Evaluate(speed_ok(dt.value_or(0), "the time step")); })
      .Method("Connect", &PlayableGraph::Connect)
      .Method("Disconnect", &PlayableGraph::Disconnect)
      .Method("DestroyPlayable", &PlayableGraph::DestroyPlayable)
      .Method("DestroySubgraph", &PlayableGraph::DestroySubgraph)
      .Method("GetOutputCount", &PlayableGraph::GetOutputCount)
      .Method("GetOutput", &PlayableGraph::GetOutput)
      .Method("GetPlayableCount", &PlayableGraph::GetPlayableCount)
      .Method("GetRootPlayableCount", &PlayableGraph::GetRootPlayableCount)
      .Method("GetRootPlayable", &PlayableGraph::GetRootPlayable)
      .Meta("__eq", [](const PlayableGraph& a, const PlayableGraph& b) { return a == b; });

  lua::Class<Playable>(L, "Playable")
      .StaticProperty("Null", [] { return Playable::Null(); })
      .Method("IsValid", &Playable::IsValid)
      .Method("IsNull", &Playable::IsNull)
      .Method("GetGraph", &Playable::GetGraph)
      .Method("GetInputCount", &Playable::GetInputCount)
      .Method("SetInputCount", &Playable::SetInputCount)
      .Method("GetInput", &Playable::GetInput)
      .Method("IsInputConnected", &Playable::IsInputConnected)
      .Method("GetInputWeight", &Playable::GetInputWeight)
      .Method("SetInputWeight", &Playable::SetInputWeight)
      .Method("ConnectInput", [](Playable& p, int port, const Playable& src, std::optional<int> srcPort, std::optional<float> w) {
        return p.ConnectInput(port, src, srcPort.value_or(0), w.value_or(0));
      })
      .Method("DisconnectInput", &Playable::DisconnectInput)
      .Method("AddInput", [](Playable& p, const Playable& src, std::optional<int> srcPort, std::optional<float> w) {
        return p.AddInput(src, srcPort.value_or(0), w.value_or(0));
      })
      .Method("GetOutput", [](const Playable& p, std::optional<int> port) { return p.GetOutput(port.value_or(0)); })
      .Method("GetTime", &Playable::GetTime)
      .Method("SetTime", &Playable::SetTime)
      .Method("GetPreviousTime", &Playable::GetPreviousTime)
      .Method("GetSpeed", &Playable::GetSpeed)
      .Method("SetSpeed", &Playable::SetSpeed)
      .Method("GetDuration", &Playable::GetDuration)
      .Method("SetDuration", &Playable::SetDuration)
      .Method("IsDone", &Playable::IsDone)
      .Method("SetDone", &Playable::SetDone)
      .Method("GetPlayState", &Playable::GetPlayState)
      .Method("Play", &Playable::Play)
      .Method("Pause", &Playable::Pause)
      .Method("Destroy", &Playable::Destroy)
      .Method("DestroySubgraph", &Playable::DestroySubgraph)
      .Meta("__eq", [](const Playable& a, const Playable& b) { return a == b; });

  lua::StaticClass(L, "AnimationClipPlayable")
      .Static("Create", &AnimationClipPlayable::Create)
      .Static("GetAnimationClip", &AnimationClipPlayable::GetAnimationClip)
      .Static("SetApplyFootIK", &AnimationClipPlayable::SetApplyFootIK)
      .Static("GetApplyFootIK", &AnimationClipPlayable::GetApplyFootIK);
  lua::StaticClass(L, "AnimationMixerPlayable")
      .Static("Create", [](const PlayableGraph& g, std::optional<int> inputs, std::optional<bool> normalize) {
        return AnimationMixerPlayable::Create(g, inputs.value_or(0), normalize.value_or(false));
      });
  lua::StaticClass(L, "AnimationLayerMixerPlayable")
      .Static("Create", [](const PlayableGraph& g, std::optional<int> inputs) {
        return AnimationLayerMixerPlayable::Create(g, inputs.value_or(0));
      })
      .Static("SetLayerMaskFromAvatarMask", &AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask)
      .Static("SetLayerAdditive", &AnimationLayerMixerPlayable::SetLayerAdditive)
      .Static("IsLayerAdditive", &AnimationLayerMixerPlayable::IsLayerAdditive);

  lua::Class<AnimationPlayableOutput>(L, "AnimationPlayableOutput")
      .Static("Create", [](const PlayableGraph& g, std::string name, Animator* target) {
        return AnimationPlayableOutput::Create(g, std::move(name), target);
      })
      .Method("IsValid", &AnimationPlayableOutput::IsValid)
      .Method("GetName", &AnimationPlayableOutput::GetName)
      .Method("GetTarget", &AnimationPlayableOutput::GetTarget)
      .Method("SetTarget", &AnimationPlayableOutput::SetTarget)
      .Method("GetSourcePlayable", &AnimationPlayableOutput::GetSourcePlayable)
      .Method("SetSourcePlayable", [](AnimationPlayableOutput& o, const Playable& p, std::optional<int> port) {
        o.SetSourcePlayable(p, port.value_or(0));
      })
      .Method("GetWeight", &AnimationPlayableOutput::GetWeight)
      .Method("SetWeight", &AnimationPlayableOutput::SetWeight);
}

}  // namespace lua_api
