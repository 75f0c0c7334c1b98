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
  // A missing layer means -1 when any layer is allowed and layer 0 otherwise. A layer the script
  // does give is kept as it is and judged below.
  int l = layer.value_or(allowAny ? -1 : 0);
  // With two layers and allowAny set, -1, 0 and 1 pass, while -2 and 2 are refused. With no layers
  // at all, only -1 can pass.
  if ((allowAny && l == -1) || (l >= 0 && l < a.layerCount())) return l;
  // Callers use CheckLayer inside their argument list, so this is thrown before the animator is
  // called and what it is playing stays as it was. For layer 3 of two the script reads "layer 3 is
  // out of range (the animator has 2 layers)".
  throw lua::ScriptError("layer " + std::to_string(l) + " is out of range (the animator has " +
                         std::to_string(a.layerCount()) + " layers)");
}

}  // namespace

// Registers the enums first, then clips, masks, controllers, the two animation components and the
// playable graph. Two patterns repeat. Optional Lua arguments arrive as std::optional and get
// their defaults in a lambda, because a bound member pointer carries no C++ default arguments. A
// method name registered twice offers two forms that differ in the type of their first argument.
// PlayableGraph and Playable also define __eq, without which Lua would compare two handles by
// userdata identity.
void RegisterEngineAnimation(lua_State* L) {
  // Runs ahead of every Lua registration below, so the animation types are set up before any class
  // that refers to them is declared.
  RegisterAnimationTypes();

  // Each name is paired with its enumerator rather than a number, so renumbering the C++ enum
  // needs no change here.
  lua::Enum<WrapMode>(L, "WrapMode")
      .Value("Default", WrapMode::Default).Value("Once", WrapMode::Once).Value("Clamp", WrapMode::Clamp)
      .Value("Loop", WrapMode::Loop).Value("PingPong", WrapMode::PingPong).Value("ClampForever", WrapMode::ClampForever);
  // Animator.updateMode takes a plain integer and checks it against 0 to 2. Adding a mode here
  // means widening that check as well.
  lua::Enum<AnimatorUpdateMode>(L, "AnimatorUpdateMode")
      .Value("Normal", AnimatorUpdateMode::Normal).Value("AnimatePhysics", AnimatorUpdateMode::AnimatePhysics)
      .Value("UnscaledTime", AnimatorUpdateMode::UnscaledTime);
  // This is a separate enum from AnimatorUpdateMode, though both have an entry for unscaled time.
  // Their names differ, so one cannot stand in for the other.
  lua::Enum<DirectorUpdateMode>(L, "DirectorUpdateMode")
      .Value("GameTime", DirectorUpdateMode::GameTime).Value("UnscaledGameTime", DirectorUpdateMode::UnscaledGameTime)
      .Value("Manual", DirectorUpdateMode::Manual);
  lua::Enum<PlayState>(L, "PlayState").Value("Paused", PlayState::Paused).Value("Playing", PlayState::Playing);

  // These properties have getters only, so scripts can inspect a clip but not change it through
  // this class.
  lua::Class<AnimationClip, Object>(L, "AnimationClip")
      .Property("length", &AnimationClip::length)
      .Property("frameRate", &AnimationClip::frameRate)
      .Property("wrapMode", &AnimationClip::wrapMode)
      .Property("isLooping", &AnimationClip::isLooping)
      .Property("legacy", &AnimationClip::legacy)
      .Property("empty", &AnimationClip::empty);

  // The hashes, times and flags are data members, so small lambdas read them, and there are no
  // setters. nameHash and shortNameHash both return shortNameHash, so they always agree;
  // fullPathHash is a different member. Compare a hash with the property it was made for, or use
  // IsName, which accepts both the short and the layered form.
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
      .Args("name", "whether the state is the one of that name (or \"<layer>.<state>\")")
      .Method("IsTag", &AnimatorStateInfo::IsTag)
      .Args("tag", "whether the state carries that tag");

  // Masks come with the bundles (a script-made one would have no owner).
  lua::Class<AvatarMask, Object>(L, "AvatarMask")
      .Property("transformCount", &AvatarMask::transformCount)
      .Method("AddTransformPath", [](AvatarMask& m, std::string path, std::optional<bool> active) {
        // value_or supplies true only when active is missing, so an explicit false survives. The
        // path arrives by value and is moved on, which avoids a second copy of the string.
        m.AddTransformPath(std::move(path), active.value_or(true));
      })
      .Args("path, active", "lists the transform path (active unless active is false)")
      .Method("AddTransformPath", [](AvatarMask& m, const Transform* root, std::optional<bool> recursive) {
        // The second form of the same script name, chosen by passing a transform instead of a
        // string. The transform is only read, through a const pointer, and a missing recursive
        // means the whole subtree.
        m.AddTransformPath(root, recursive.value_or(true));
      })
      .Args("transform, recursive", "lists transform (path \"\") and, unless recursive is false, every transform below it by its path")
      .Method("RemoveTransformPath", &AvatarMask::RemoveTransformPath)
      .Args("path")
      .Method("GetTransformPath", &AvatarMask::GetTransformPath)
      .Args("index", "the path at index (from 0); \"\" out of range")
      .Method("GetTransformActive", &AvatarMask::GetTransformActive)
      .Args("index", "whether the path at index (from 0) is active")
      .Method("SetTransformActive", &AvatarMask::SetTransformActive)
      .Args("index, value");

  // A controller is read-only here. Scripts put it to use by assigning it to
  // Animator.runtimeAnimatorController.
  lua::Class<AnimatorController, Object>(L, "AnimatorController")
      .Property("layerCount", &AnimatorController::layerCount)
      .Property("animationClips", &AnimatorController::animationClips);

  // Shared by Animator.speed, Animator.Update and PlayableGraph.Evaluate. The lambdas that use it
  // capture it by value because they are kept and called after this function has returned; a
  // capture by reference would dangle.
  auto speed_ok = [](float v, const char* what) {
    // NaN is the worst case: once added to a clock, every later sum is NaN too, and the clock
    // never recovers. Zero and negative numbers are finite and pass. The what text tells the
    // script which value was wrong.
    if (!std::isfinite(v)) throw lua::ScriptError(std::string(what) + " is not a finite number");
    return v;
  };
  // States can be reached by name or by hash: Play, CrossFade and CrossFadeInFixedTime are each
  // registered in both forms, while PlayInFixedTime takes a name only. The forms of one method
  // must keep the same layer check and defaults, or a script would see different behaviour after
  // switching to hashes. The controller setter takes its shared pointer by value and moves it into
  // the animator.
  lua::Class<Animator, Behaviour>(L, "Animator")
      .Property("runtimeAnimatorController", &Animator::runtimeAnimatorController,
                [](Animator& a, std::shared_ptr<AnimatorController> c) { a.SetRuntimeAnimatorController(std::move(c)); })
      .Property("speed", &Animator::speed, [speed_ok](Animator& a, float s) { a.SetSpeed(speed_ok(s, "speed")); })
      .Property("updateMode", &Animator::updateMode,
                [](Animator& a, int m) {
                  // The setter takes an int, so nothing else stops a number that matches no mode.
                  // A value of 3 gives "3 is not an update mode (0 to 2)", and the animator keeps
                  // its mode.
                  if (m < 0 || m > 2) throw lua::ScriptError(std::to_string(m) + " is not an update mode (0 to 2)");
                  // The cast relies on the check above, since static_cast itself does not test
                  // whether a number matches an enumerator.
                  a.SetUpdateMode(static_cast<AnimatorUpdateMode>(m));
                })
      .Property("layerCount", &Animator::layerCount)
      .Property("parameterCount", &Animator::parameterCount)
      .Property("hasBoundPlayables", &Animator::hasBoundPlayables)
      .Static("StringToHash", &Animator::StringToHash)
      .Args("name", "the hash a state or parameter of that name is found by")
      .Method("Update", [speed_ok](Animator& a, float dt) { a.Update(speed_ok(dt, "the time step")); })
      .Args("deltaTime", "evaluates the animator by deltaTime seconds now")
      .Method("Rebind", &Animator::Rebind)
      .Method("GetLayerName", &Animator::GetLayerName)
      .Args("layerIndex")
      .Method("GetLayerIndex", &Animator::GetLayerIndex)
      .Args("layerName", "the layer's index, -1 when none")
      .Method("GetLayerWeight", &Animator::GetLayerWeight)
      .Args("layerIndex")
      .Method("SetLayerWeight", &Animator::SetLayerWeight)
      .Args("layerIndex, weight")
      .Method("HasState", &Animator::HasState)
      .Args("layerIndex, stateID", "whether the layer has the state of that hash")
      .Method("Play", [](Animator& a, std::string_view s, std::optional<int> layer, std::optional<float> t) {
        // kUnset marks a start time the script did not give, which keeps it apart from an explicit
        // 0. Play("Run") passes layer -1 and kUnset; Play("Run", 0, 0.5) passes layer 0 and 0.5,
        // which is one second into a two-second state.
        a.Play(s, CheckLayer(a, layer, true), t.value_or(Animator::kUnset));
      })
      .Args("stateName, layer, normalizedTime", "layer -1 (default): the first with that state; normalizedTime a fraction of its length")
      .Method("Play", [](Animator& a, int hash, std::optional<int> layer, std::optional<float> t) {
        // Takes the number StringToHash gives for the name, then follows the same steps as the
        // form above.
        a.Play(hash, CheckLayer(a, layer, true), t.value_or(Animator::kUnset));
      })
      .Args("stateNameHash, layer, normalizedTime", "as Play by name, by StringToHash of it")
      .Method("PlayInFixedTime", [](Animator& a, std::string_view s, std::optional<int> layer, std::optional<float> t) {
        // The third argument is in seconds here. In a two-second state 0.5 starts a quarter of the
        // way in, where the same number given to Play starts halfway.
        a.PlayInFixedTime(s, CheckLayer(a, layer, true), t.value_or(Animator::kUnset));
      })
      .Args("stateName, layer, fixedTime", "as Play, the start time in seconds")
      .Method("CrossFade", [](Animator& a, std::string_view s, float d, std::optional<int> layer, std::optional<float> off) {
        // The duration has no default and is relative: 0.25 while a two-second state plays makes a
        // fade of half a second. A missing offset goes on as kUnset, not as 0.
        a.CrossFade(s, d, CheckLayer(a, layer, true), off.value_or(Animator::kUnset));
      })
      .Args("stateName, normalizedTransitionDuration, layer, normalizedTimeOffset", "a linear fade, its length a fraction of the current state's length")
      .Method("CrossFade", [](Animator& a, int hash, float d, std::optional<int> layer, std::optional<float> off) {
        // Same layer check and same unset offset as the name form, so switching a script to hashes
        // changes nothing else.
        a.CrossFade(hash, d, CheckLayer(a, layer, true), off.value_or(Animator::kUnset));
      })
      .Args("stateHashName, normalizedTransitionDuration, layer, normalizedTimeOffset", "as CrossFade by name")
      .Method("CrossFadeInFixedTime",
              [](Animator& a, std::string_view s, float d, std::optional<int> layer, std::optional<float> off) {
                // A missing offset becomes 0 here, not kUnset as in CrossFade, so leaving it out
                // and passing 0 mean the same: the target starts at its beginning. The duration is
                // in seconds, so 0.25 is a quarter of a second whatever the current state's
                // length.
                a.CrossFadeInFixedTime(s, d, CheckLayer(a, layer, true), off.value_or(0.0f));
              })
      .Args("stateName, fixedTransitionDuration, layer, fixedTimeOffset", "a linear fade of that many seconds; the target starts fixedTimeOffset seconds in")
      .Method("CrossFadeInFixedTime",
              [](Animator& a, int hash, float d, std::optional<int> layer, std::optional<float> off) {
                // Keeps the same default of 0 as the name form; change the two together.
                a.CrossFadeInFixedTime(hash, d, CheckLayer(a, layer, true), off.value_or(0.0f));
              })
      .Args("stateHashName, fixedTransitionDuration, layer, fixedTimeOffset", "as CrossFadeInFixedTime by name")
      .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
      .Args("layerIndex")
      .Method("GetNextAnimatorStateInfo", &Animator::GetNextAnimatorStateInfo)
      .Args("layerIndex", "the state a fade on the layer goes to")
      .Method("IsInTransition", &Animator::IsInTransition)
      .Args("layerIndex")
      .Method("SetFloat", &Animator::SetFloat)
      .Args("name, value")
      .Method("GetFloat", &Animator::GetFloat)
      .Args("name")
      .Method("SetInteger", &Animator::SetInteger)
      .Args("name, value")
      .Method("GetInteger", &Animator::GetInteger)
      .Args("name")
      .Method("SetBool", &Animator::SetBool)
      .Args("name, value")
      .Method("GetBool", &Animator::GetBool)
      .Args("name")
      .Method("SetTrigger", &Animator::SetTrigger)
      .Args("name")
      .Method("ResetTrigger", &Animator::ResetTrigger)
      .Args("name");

  // The legacy component finds its clips by name and has no layers or hashes. Play and Stop pick a
  // C++ overload by whether a name was given: without one, Play starts the default clip and Stop
  // ends every clip. Play hands its result back, so a script can tell whether anything started.
  lua::Class<Animation, Behaviour>(L, "Animation")
      .Property("clip", &Animation::clip, [](Animation& a, std::shared_ptr<AnimationClip> c) { a.SetClip(std::move(c)); })
      .Property("playAutomatically", &Animation::playAutomatically, &Animation::SetPlayAutomatically)
      .Property("isPlaying", &Animation::isPlaying)
      .Method("GetClipCount", &Animation::GetClipCount)
      .Method("AddClip", [](Animation& a, std::shared_ptr<AnimationClip> c, std::optional<std::string> name) {
        // A missing newName is passed on as a default-constructed string, which leaves the choice
        // of the clip's own name to the component. The clip is moved in, so its shared ownership
        // is passed on rather than counted twice.
        a.AddClip(std::move(c), name.value_or(std::string()));
      })
      .Args("clip, newName", "adds clip under newName (its own name when none)")
      .Method("RemoveClip", &Animation::RemoveClip)
      .Args("clipName")
      .Method("Play", [](Animation& a, std::optional<std::string> name) { return name ? a.Play(*name) : a.Play(); })
      .Args("animation", "plays the clip of that name (the default clip when none); whether it could")
      .Method("CrossFade", [](Animation& a, std::string_view name, std::optional<float> fade) {
        // The 0.3 seconds is used only when no length is given; an explicit 0 reaches the
        // component as 0.
        a.CrossFade(name, fade.value_or(0.3f));
      })
      .Args("animation, fadeLength", "fades to the clip over fadeLength seconds (default 0.3)")
      .Method("Stop", [](Animation& a, std::optional<std::string> name) { name ? a.Stop(*name) : a.Stop(); })
      .Args("animation", "stops that clip (every clip when none)")
      .Method("IsPlaying", &Animation::IsPlaying)
      .Args("name");

  // ---- the playable graph ----
  lua::Class<PlayableGraph>(L, "PlayableGraph")
      .Static("Create", [](std::optional<std::string> name) { return PlayableGraph::Create(name.value_or(std::string())); })
      .Args("name", "a new graph named name")
      .Method("IsValid", &PlayableGraph::IsValid)
      .Method("Destroy", &PlayableGraph::Destroy)
      .Method("GetEditorName", &PlayableGraph::GetEditorName)
      .Method("Play", &PlayableGraph::Play)
      .Method("Stop", &PlayableGraph::Stop)
      .Method("IsPlaying", &PlayableGraph::IsPlaying)
      .Method("GetTimeUpdateMode", &PlayableGraph::GetTimeUpdateMode)
      .Method("SetTimeUpdateMode", &PlayableGraph::SetTimeUpdateMode)
      .Args("value")
      .Method("Evaluate", [speed_ok](PlayableGraph& g, std::optional<float> dt) { g.Evaluate(speed_ok(dt.value_or(0), "the time step")); })
      .Args("deltaTime", "advances the graph by deltaTime seconds (default 0) and evaluates it now")
      .Method("Connect", &PlayableGraph::Connect)
      .Args("source, sourceOutputPort, destination, destinationPort", "connects source into the destination's port")
      .Method("Disconnect", &PlayableGraph::Disconnect)
      .Args("input, inputPort", "disconnects the port of input")
      .Method("DestroyPlayable", &PlayableGraph::DestroyPlayable)
      .Args("playable")
      .Method("DestroySubgraph", &PlayableGraph::DestroySubgraph)
      .Args("playable", "destroys playable and everything connected into it")
      .Method("GetOutputCount", &PlayableGraph::GetOutputCount)
      .Method("GetOutput", &PlayableGraph::GetOutput)
      .Args("index")
      .Method("GetPlayableCount", &PlayableGraph::GetPlayableCount)
      .Method("GetRootPlayableCount", &PlayableGraph::GetRootPlayableCount)
      .Method("GetRootPlayable", &PlayableGraph::GetRootPlayable)
      .Args("index", "the root node at index (from 0): one with no output connected")
      .Meta("__eq", [](const PlayableGraph& a, const PlayableGraph& b) { return a == b; });

  // One handle class serves every kind of node, so time, speed, inputs and weights are managed
  // here, while functions particular to a kind are in the static tables below. Null is read
  // through a function, so each read makes a null handle, and IsNull and IsValid are separate
  // questions a script can ask of any handle.
  lua::Class<Playable>(L, "Playable")
      .StaticProperty("Null", [] { return Playable::Null(); })
      .Method("IsValid", &Playable::IsValid)
      .Method("IsNull", &Playable::IsNull)
      .Method("GetGraph", &Playable::GetGraph)
      .Method("GetInputCount", &Playable::GetInputCount)
      .Method("SetInputCount", &Playable::SetInputCount)
      .Args("value")
      .Method("GetInput", &Playable::GetInput)
      .Args("inputPort")
      .Method("IsInputConnected", &Playable::IsInputConnected)
      .Args("inputPort")
      .Method("GetInputWeight", &Playable::GetInputWeight)
      .Args("inputPort")
      .Method("SetInputWeight", &Playable::SetInputWeight)
      .Args("inputIndex, weight")
      .Method("ConnectInput", [](Playable& p, int port, const Playable& src, std::optional<int> srcPort, std::optional<float> w) {
        // Only the port and the source are required. ConnectInput(0, clip) joins output 0 of clip
        // to port 0 with weight 0, so in a mixer that blends by weight the clip adds nothing until
        // SetInputWeight raises it, or the weight is given here.
        return p.ConnectInput(port, src, srcPort.value_or(0), w.value_or(0));
      })
      .Args("inputIndex, sourcePlayable, sourceOutputIndex, weight", "connects sourcePlayable into the port (added when it is the next one); defaults 0, 0")
      .Method("DisconnectInput", &Playable::DisconnectInput)
      .Args("inputPort")
      .Method("AddInput", [](Playable& p, const Playable& src, std::optional<int> srcPort, std::optional<float> w) {
        // Uses the same defaults, including the weight of 0. On a node with two inputs the new
        // port is 2, and that returned index is what SetInputWeight then needs.
        return p.AddInput(src, srcPort.value_or(0), w.value_or(0));
      })
      .Args("sourcePlayable, sourceOutputIndex, weight", "connects sourcePlayable into a new port; its index")
      .Method("GetOutput", [](const Playable& p, std::optional<int> port) { return p.GetOutput(port.value_or(0)); })
      .Args("outputPort", "the node connected to the output port (default 0)")
      .Method("GetTime", &Playable::GetTime)
      .Method("SetTime", &Playable::SetTime)
      .Args("value", "the local time in seconds")
      .Method("GetPreviousTime", &Playable::GetPreviousTime)
      .Method("GetSpeed", &Playable::GetSpeed)
      .Method("SetSpeed", &Playable::SetSpeed)
      .Args("value", "the rate the local time advances at")
      .Method("GetDuration", &Playable::GetDuration)
      .Method("SetDuration", &Playable::SetDuration)
      .Args("value", "in seconds")
      .Method("IsDone", &Playable::IsDone)
      .Method("SetDone", &Playable::SetDone)
      .Args("value")
      .Method("GetPlayState", &Playable::GetPlayState)
      .Method("Play", &Playable::Play)
      .Method("Pause", &Playable::Pause)
      .Method("Destroy", &Playable::Destroy)
      .Method("DestroySubgraph", &Playable::DestroySubgraph)
      .Meta("__eq", [](const Playable& a, const Playable& b) { return a == b; });

  // This is a static table, not a class of its own, so its functions take the node as an argument:
  // AnimationClipPlayable.GetAnimationClip(node), not node:GetAnimationClip().
  lua::StaticClass(L, "AnimationClipPlayable")
      .Static("Create", &AnimationClipPlayable::Create)
      .Args("graph, clip", "a node that plays clip")
      .Static("GetAnimationClip", &AnimationClipPlayable::GetAnimationClip)
      .Args("playable")
      .Static("SetApplyFootIK", &AnimationClipPlayable::SetApplyFootIK)
      .Args("playable, value")
      .Static("GetApplyFootIK", &AnimationClipPlayable::GetApplyFootIK)
      .Args("playable");
  lua::StaticClass(L, "AnimationMixerPlayable")
      .Static("Create", [](const PlayableGraph& g, std::optional<int> inputs, std::optional<bool> normalize) {
        // Without a count the mixer starts with no inputs and can grow through AddInput or
        // SetInputCount. A missing normalizeWeights means false.
        return AnimationMixerPlayable::Create(g, inputs.value_or(0), normalize.value_or(false));
      })
      .Args("graph, inputCount, normalizeWeights", "a node that blends its inputs by weight");
  // Each input port is a layer, so the layerIndex of these functions is the port the source was
  // connected to. With two inputs the layers are 0 and 1, and an additive layer 1 adds onto layer
  // 0.
  lua::StaticClass(L, "AnimationLayerMixerPlayable")
      .Static("Create", [](const PlayableGraph& g, std::optional<int> inputs) {
        // The count defaults to 0, which gives a node without layers until inputs are added. There
        // is no normalizing flag as in the plain mixer.
        return AnimationLayerMixerPlayable::Create(g, inputs.value_or(0));
      })
      .Args("graph, inputCount", "a node that layers its inputs, each a layer")
      .Static("SetLayerMaskFromAvatarMask", &AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask)
      .Args("playable, layerIndex, mask", "the layer animates the mask's active transforms only")
      .Static("SetLayerAdditive", &AnimationLayerMixerPlayable::SetLayerAdditive)
      .Args("playable, layerIndex, value", "the layer adds onto the layers below instead of replacing them")
      .Static("IsLayerAdditive", &AnimationLayerMixerPlayable::IsLayerAdditive)
      .Args("playable, layerIndex");

  // An output is where the graph meets an Animator. The usual order is to create it for a target,
  // give it a source node with SetSourcePlayable, then play the graph or call Evaluate on it. It
  // is not a Playable, so it has none of the node methods for inputs or time.
  lua::Class<AnimationPlayableOutput>(L, "AnimationPlayableOutput")
      .Static("Create", [](const PlayableGraph& g, std::string name, Animator* target) {
        // The target comes in as a bare pointer, so this wrapper takes no share in the Animator's
        // lifetime, unlike the setters above that receive a clip or controller as a shared
        // pointer. The name is moved, not copied.
        return AnimationPlayableOutput::Create(g, std::move(name), target);
      })
      .Args("graph, name, target", "an output of the graph that animates target")
      .Method("IsValid", &AnimationPlayableOutput::IsValid)
      .Method("GetName", &AnimationPlayableOutput::GetName)
      .Method("GetTarget", &AnimationPlayableOutput::GetTarget)
      .Method("SetTarget", &AnimationPlayableOutput::SetTarget)
      .Args("value")
      .Method("GetSourcePlayable", &AnimationPlayableOutput::GetSourcePlayable)
      .Method("SetSourcePlayable", [](AnimationPlayableOutput& o, const Playable& p, std::optional<int> port) {
        // The port belongs to the source node: it says which of that node's outputs to read.
        // SetSourcePlayable(mixer) therefore takes the pose from output 0 of the mixer.
        o.SetSourcePlayable(p, port.value_or(0));
      })
      .Args("value, port", "the node the output takes its pose from, and that node's output port (default 0)")
      .Method("GetWeight", &AnimationPlayableOutput::GetWeight)
      .Method("SetWeight", &AnimationPlayableOutput::SetWeight)
      .Args("value");
}

}  // namespace lua_api
