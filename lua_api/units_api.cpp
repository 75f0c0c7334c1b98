// What the scripts can call of units/: the dither fade of an object's renderers, the unit controller, and
// the playable animator with its controller, layers, states, blend trees and parameters (namespace
// PlayableAnimation), the model combiner and the face and skeleton assets (GameUnit.Face, GameUnit.Skeleton).
//
//   local pa = go:GetComponent("PlayableAnimator")
//   pa:Crossfade("run", 1, 0, 0.2, 0)                      -- state, speed, start time, blend time, layer
//   pa.controller:SetLayerWeight(1, 0.5)                   -- applied at the next evaluation
//   local c = PlayableAnimation.PlayableAnimatorController(graph, go)   -- a controller of one's own
//
// Hand-written members (arguments by position, the success marker first; a wrong count is "No matched
// override function to call"): Animator's IsStateExist, GetAllAnimLength, GetAnimLength, PlayAnim,
// PlayLayerAnim, SetFloatParam, GetCurAnimTime, GetAnimDict; PlayableAnimator's GetAnimDict;
// CharacterController's MoveOffset; GameObject's PlayAnim (units/animator_manual_wrap.h has the rules).
//
// The maps and lists of the plain classes (state_dict, active_state_dict, index2state_list, state_layers,
// parameter_dict, a tree's motions, and the asset's avatar_masks, parameters, motions and blend_trees)
// are handles on the owner's own containers (lua_api/list_ref.h), so what a script writes through them
// is what the operations see; a removed layer's position of state_layers reads nil. The handles hold
// their owner weakly. A parameter or motion fetched from them writes through to its owner's element
// (looked up by name or position at each use). Taking a state out of a map only takes it out
// (RemoveState also destroys its nodes); a slot, index or name written by hand is the script's to keep in
// step with the others.
//   local l = pa.controller:GetLayer(0)
//   l.state_dict:Remove("hit")                              -- l:FindState("hit") is nil from now on
//   l.index2state_list:Get(0)  c.state_layers:Get(2)  #tree.motions  params.parameter_dict:Keys()
//   params.parameter_dict:Get("x").float_value = 0.25       -- params:GetFloat("x") is 0.25
//   local mc = ModelCombine.New(objs, names, uv_from, uv_to, mats, faces)  -- errors: the set-up texts
//   local left, is_finish = mc:Update(0.002)                               -- once a frame
//   local skin = mc:Apply(skeleton, "b_Root")
//   mc:Release()
// New reads its material and face tables at the keys 1 to #objs (a nil material: the part's own; a
// face entry is a 1-based part number).
//   local face = GameUnit.Face.FaceAsset()                -- empty; faces come from the bundles
//   local skel = GameUnit.Skeleton.SkeletonAsset()
//   local set = GameUnit.Skeleton.BoneBlendSet(); set.name = "height"; skel.blend_sets = {set}
// The two lists read as tables of copies and are replaced whole by assignment.
#include "lua_api/units_api.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_value_types.h"
#include "engine/physics/character_controller.h"
#include "host/game_event_lua.h"
#include "lua_api/list_ref.h"
#include "lua_api/lua_api.h"
#include "lua_api/manual_args.h"
#include "units/animator_manual_wrap.h"
#include "units/face_asset.h"
#include "units/game_character_controller.h"
#include "units/game_dither_fade_control.h"
#include "units/game_unit_controller.h"
#include "units/material_modifier.h"
#include "units/model_combine.h"
#include "units/playable_animator.h"
#include "units/skeleton_asset.h"

namespace lua = engine::lua;

namespace {

using namespace PlayableAnimation;
using namespace lua_api::manual;
using engine::AnimationClip;
using engine::GameObject;
using engine::Playable;
using engine::PlayableGraph;

// Numbers the scripts write into animation and movement state: one that is not finite would spread into
// every frame after it, so it is a script error and the old value stays.
void RequireFinite(double v, const char* where) {
  // isfinite turns away NaN and both infinities. The text in where leads the message, so a bad
  // threshold is reported as "PlayableMotion.threshold: the value is not a finite number". As this
  // throws, a caller has to call it ahead of its assignment.
  if (!std::isfinite(v)) throw lua::ScriptError(std::string(where) + ": the value is not a finite number");
}
void RequireFinite(const engine::Vector2& v, const char* where) {
  RequireFinite(v.x, where);
  RequireFinite(v.y, where);
}
void RequireFinite(const engine::Vector3& v, const char* where) {
  RequireFinite(v.x, where);
  RequireFinite(v.y, where);
  RequireFinite(v.z, where);
}

// The returned lambda copies the member out. A vector a script reads this way is detached from its
// owner: changing one component has no effect until the whole vector is assigned back, which then
// runs the setter's check.
template <class T, class M>
auto Get(M T::*member) {
  return [member](const T& self) { return self.*member; };
}
// where is captured as a bare pointer and used for as long as the class is registered, so it must
// be a string literal or something else that lives that long.
template <class T, class M>
auto SetFinite(M T::*member, const char* where) {
  return [member, where](T& self, M v) {
    // The overload is picked by the member's type, so M must be a number or one of the two vector
    // types above. What follows the check is a bare write to the field: none of the owner's
    // methods run and no dirty flag is raised by it.
    RequireFinite(v, where);
    self.*member = v;
  };
}

using lua_api::ListRef;
using lua_api::MapRef;
using lua_api::MemberOf;
using StatePtr = std::shared_ptr<PlayableStateInfo>;
using StateMapRef = MapRef<std::string, StatePtr, PlayableStateLayer::StateMap>;
using ParameterMapRef =
    MapRef<std::string, PlayableParameter, decltype(PlayableAnimatorParameter::parameter_dict)>;

// The handle on member `member` of a shared owner, named `what` in its errors.
template <class R, class O, class C>
std::shared_ptr<R> RefOf(const char* what, const std::shared_ptr<O>& owner, C O::*member) {
  // The getter's shared_ptr is turned into a weak one here, which is why those getters take the
  // owner as a shared_ptr and not as a reference. Each read of the property makes a new handle,
  // and all of them work on the same container.
  return std::make_shared<R>(what, MemberOf(std::weak_ptr<O>(owner), member));
}

// The getter of an engine object's list as a handle, and the setter that replaces it by a table.
template <class R, class O, class C>
auto ListOf(const char* what, C O::*member) {
  return [what, member](O& o) { return std::make_shared<R>(what, MemberOf(&o, member)); };
}
template <class O, class C>
auto ReplaceAll(C O::*member) {
  // The binding builds a complete new container from the script's table, and it is moved in as a
  // whole. The member itself stays where it is, so a handle taken before the assignment shows the
  // new contents.
  return [member](O& o, C v) { o.*member = std::move(v); };
}

// Goes from the enums to the single parameter and then to the set that holds parameters by name. A
// PlayableParameter is returned by value, while the set is made as a shared_ptr, because a layer
// takes it as one and RefOf needs a shared owner.
void RegisterParameters(lua_State* L) {
  lua::Enum<PlayableParameterType>(L, "PlayableAnimation.PlayableParameterType")
      .Value("Int", PlayableParameterType::Int)
      .Value("Float", PlayableParameterType::Float)
      .Value("Bool", PlayableParameterType::Bool)
      .Closed();
  lua::Enum<BlendTreeType>(L, "PlayableAnimation.BlendTreeType")
      .Value("Simple1D", BlendTreeType::Simple1D)
      .Value("Simple2D", BlendTreeType::Simple2D)
      .Closed();
  // The overloads are told apart by what follows the name: nothing at all, a boolean or a number.
  // type and the three value fields are independent members: writing type converts nothing, so a
  // script that changes it has to set the matching value field too.
  lua::Class<PlayableParameter>(L, "PlayableAnimation.PlayableParameter")
      .Constructor([] { return PlayableParameter(); })
      .Constructor([](const std::string& name, bool v) { return PlayableParameter(name, v); })
      .Args("name, value", "a Bool parameter")
      // An integer makes an Int parameter, any other number a Float one (math.type decides).
      .Constructor([](lua_State* L, const std::string& name, double v) {
        // v has already become a double, which hides whether the script wrote 3 or 3.0, so the
        // original argument is looked at again. It is the last one and therefore at the top of the
        // stack. 3 makes an Int parameter, 3.0 a Float one.
        if (lua_isinteger(L, lua_gettop(L))) {
          const lua_Integer i = lua_tointeger(L, lua_gettop(L));
          // Lua integers are normally 64 bits wide, and the cast below would change a value
          // outside int: 2147483647 passes, 2147483648 is an error.
          if (i < INT_MIN || i > INT_MAX)
            throw lua::ScriptError("PlayableParameter: " + std::to_string(i) + " does not fit an Int parameter");
          return PlayableParameter(name, static_cast<int>(i));
        }
        RequireFinite(v, "PlayableParameter");
        // A finite double can still be too large: 1e39 gets past RequireFinite but lies above
        // FLT_MAX, about 3.4e38, and converting it to float would be undefined. Doing the finite
        // test first gives NaN and infinity their own message.
        if (std::fabs(v) > FLT_MAX) throw lua::ScriptError("PlayableParameter: the value does not fit a float");
        return PlayableParameter(name, static_cast<float>(v));
      })
      .Args("name, value", "an Int parameter for an integer value, else a Float one")
      .Field("type", &PlayableParameter::type)
      .Field("name", &PlayableParameter::name)
      .Field("int_value", &PlayableParameter::int_value)
      .Property("float_value", Get(&PlayableParameter::float_value),
                SetFinite(&PlayableParameter::float_value, "PlayableParameter.float_value"))
      .Field("bool_value", &PlayableParameter::bool_value)
      .Method("Copy", &PlayableParameter::Copy);
  ParameterMapRef::Register(L, "PlayableAnimation.ParameterMap");
  lua::Class<PlayableAnimatorParameter>(L, "PlayableAnimation.PlayableAnimatorParameter")
      .Constructor([] { return std::make_shared<PlayableAnimatorParameter>(); })
      .Property("parameter_dict",
                [](std::shared_ptr<PlayableAnimatorParameter> p) {
                  return RefOf<ParameterMapRef>("PlayableAnimatorParameter.parameter_dict", p,
                                                &PlayableAnimatorParameter::parameter_dict);
                })
      .Method("AddParameter", &PlayableAnimatorParameter::AddParameter)
      .Args("parameter")
      .Method("AddBool", &PlayableAnimatorParameter::AddBool)
      .Args("name, val")
      .Method("AddFloat", &PlayableAnimatorParameter::AddFloat)
      .Args("name, val")
      .Method("AddInt", &PlayableAnimatorParameter::AddInt)
      .Args("name, val")
      .Method("GetBool", &PlayableAnimatorParameter::GetBool)
      .Args("name")
      .Method("GetFloat", &PlayableAnimatorParameter::GetFloat)
      .Args("name")
      .Method("GetInt", &PlayableAnimatorParameter::GetInt)
      .Args("name")
      .Method("SetBool", &PlayableAnimatorParameter::SetBool)
      .Args("name, val")
      .Method("SetFloat", &PlayableAnimatorParameter::SetFloat)
      .Args("name, val")
      .Method("SetInt", &PlayableAnimatorParameter::SetInt)
      .Args("name, val");
}

void RegisterBlendTrees(lua_State* L) {
  // Motions are values, not shared objects. One that a script builds and puts into a table for a
  // tree is copied there, and later changes to the script's own object do not reach the tree;
  // changes made through an element of the motions handle do.
  lua::Class<PlayableMotion>(L, "PlayableAnimation.PlayableMotion")
      .Constructor([] { return PlayableMotion(); })
      .Constructor([](const std::string& name, std::shared_ptr<AnimationClip> clip, float speed) {
        return PlayableMotion(name, std::move(clip), speed);
      })
      .Args("state_name, clip, speed")
      .Field("state_name", &PlayableMotion::state_name)
      .Field("clip", &PlayableMotion::clip)
      .Property("threshold", Get(&PlayableMotion::threshold), SetFinite(&PlayableMotion::threshold, "PlayableMotion.threshold"))
      .Property("pos", Get(&PlayableMotion::pos), SetFinite(&PlayableMotion::pos, "PlayableMotion.pos"))
      .Property("speed", Get(&PlayableMotion::speed), SetFinite(&PlayableMotion::speed, "PlayableMotion.speed"));
  ListRef<PlayableMotion>::Register(L, "PlayableAnimation.MotionList");
  // Assigning motions stores them in the order given and does not call Sort; ordering them is a
  // separate step for the script. The getter hands out a handle on the live list while the setter
  // takes a table, so the two sides of the property deal in different types.
  lua::Class<PlayableBlendTree>(L, "PlayableAnimation.PlayableBlendTree")
      .Constructor([] { return std::make_shared<PlayableBlendTree>(); })
      .Field("state_name", &PlayableBlendTree::state_name)
      .Field("blend_type", &PlayableBlendTree::blend_type)
      .Field("parameter", &PlayableBlendTree::parameter)
      .Field("parameter_y", &PlayableBlendTree::parameter_y)
      .Property(
          "motions",
          [](std::shared_ptr<PlayableBlendTree> t) {
            return RefOf<ListRef<PlayableMotion>>("PlayableBlendTree.motions", t,
                                                  &PlayableBlendTree::motions);
          },
          // A table of motions replaces them all.
          [](PlayableBlendTree& t, std::vector<PlayableMotion> motions) { t.motions = std::move(motions); })
      .Method("Sort", &PlayableBlendTree::Sort);
  lua::Class<BlendTreeInfo>(L, "PlayableAnimation.BlendTreeInfo")
      .Constructor([](const PlayableGraph& g, std::shared_ptr<PlayableBlendTree> tree) {
        return std::make_shared<BlendTreeInfo>(g, std::move(tree));
      })
      .Args("graph, blend_tree")
      .Field("mixer", &BlendTreeInfo::mixer)
      .Field("blend_tree", &BlendTreeInfo::blend_tree)
      .Field("motion_playable", &BlendTreeInfo::motion_playable)
      .Field("parameter", &BlendTreeInfo::parameter)
      .Field("parameter_y", &BlendTreeInfo::parameter_y)
      .Method("SetTime", &BlendTreeInfo::SetTime)
      .Args("time", "the time of every clip node of the tree, in seconds")
      .Method("CalBlendTreeWeight",
              [](BlendTreeInfo& b, const std::shared_ptr<PlayableAnimatorParameter>& p) {
                // The method wants a reference, so the shared_ptr has to be unwrapped here. A nil
                // parameter set does nothing and leaves the weights as they were.
                if (p) b.CalBlendTreeWeight(*p);
              })
      .Args("anim_params", "recomputes the weights when a parameter changed")
      .Method("CalBlendTreeWeightSimple1D", &BlendTreeInfo::CalBlendTreeWeightSimple1D)
      .Args("param")
      .Method("CalBlendTreeWeightSimple2D", &BlendTreeInfo::CalBlendTreeWeightSimple2D)
      .Args("param1, param2")
      .Method("_CalBlendTreeWeightSimple2D", &BlendTreeInfo::_CalBlendTreeWeightSimple2D)
      .Args("param1, param2");
}

// The state type is registered first, then the handle types, then the layer whose properties
// return them. state_dict, active_state_dict and index2state_list have no setter, so a script
// edits them in place and cannot swap one for a table.
void RegisterLayers(lua_State* L) {
  // A write to weight, enabled or cur_time sets that member alone, while SetWeight, Enable and
  // SetTime are the state's own operations. is_weight_dirty and is_enable_dirty are separate
  // fields, so a script that writes weight directly leaves the flag as it was.
  lua::Class<PlayableStateInfo>(L, "PlayableAnimation.PlayableStateInfo")
      .Constructor([](const std::string& name, bool is_blendtree, std::shared_ptr<AnimationClip> clip,
                      std::shared_ptr<PlayableBlendTree> tree, float speed, const PlayableGraph& g) {
        return std::make_shared<PlayableStateInfo>(name, is_blendtree, std::move(clip), std::move(tree), speed, g);
      })
      .Args("state_name, is_blendtree, clip, blend_tree, speed, graph")
      .Field("index", &PlayableStateInfo::index)
      .Field("fading", &PlayableStateInfo::fading)
      .Property("target_weight", Get(&PlayableStateInfo::target_weight),
                SetFinite(&PlayableStateInfo::target_weight, "PlayableStateInfo.target_weight"))
      .Property("weight", Get(&PlayableStateInfo::weight), SetFinite(&PlayableStateInfo::weight, "PlayableStateInfo.weight"))
      .Property("fade_speed", Get(&PlayableStateInfo::fade_speed),
                [](PlayableStateInfo& s, float v) {
                  // An infinite fade speed lands at once; no number is no speed.
                  if (std::isnan(v)) throw lua::ScriptError("PlayableStateInfo.fade_speed: the value is not a number");
                  // math.huge reaches this line and is stored, which SetFinite would refuse; 0/0
                  // has already thrown, and the earlier speed stays.
                  s.fade_speed = v;
                })
      .Field("clip", &PlayableStateInfo::clip)
      .Field("enabled", &PlayableStateInfo::enabled)
      .Field("state_name", &PlayableStateInfo::state_name)
      .Property("cur_time", Get(&PlayableStateInfo::cur_time), SetFinite(&PlayableStateInfo::cur_time, "PlayableStateInfo.cur_time"))
      .Field("playable", &PlayableStateInfo::playable)
      .Field("wrap_mode", &PlayableStateInfo::wrap_mode)
      .Field("blend_tree_info", &PlayableStateInfo::blend_tree_info)
      .Field("is_blendtree", &PlayableStateInfo::is_blendtree)
      .Field("is_weight_dirty", &PlayableStateInfo::is_weight_dirty)
      .Field("is_enable_dirty", &PlayableStateInfo::is_enable_dirty)
      .Field("is_time_update", &PlayableStateInfo::is_time_update)
      .Method("InvalidateTime", &PlayableStateInfo::InvalidateTime)
      .Method("IsDone", &PlayableStateInfo::IsDone)
      .Method("GetSpeed", &PlayableStateInfo::GetSpeed)
      .Method("SetSpeed", &PlayableStateInfo::SetSpeed)
      .Args("value")
      .Method("GetDuration", &PlayableStateInfo::GetDuration)
      .Method("GetTime", &PlayableStateInfo::GetTime)
      .Method("SetTime", &PlayableStateInfo::SetTime)
      .Args("time", "seconds")
      .Method("Enable", &PlayableStateInfo::Enable)
      .Method("Disable", &PlayableStateInfo::Disable)
      .Method("Pause", &PlayableStateInfo::Pause)
      .Method("Play", &PlayableStateInfo::Play)
      .Method("Stop", &PlayableStateInfo::Stop)
      .Method("ForceWeight", &PlayableStateInfo::ForceWeight)
      .Args("weight", "stops any fade and sets the weight at once")
      .Method("SetWeight", &PlayableStateInfo::SetWeight)
      .Args("weight")
      .Method("FadeTo", &PlayableStateInfo::FadeTo)
      .Args("weight, speed")
      .Method("DestroyPlayable", &PlayableStateInfo::DestroyPlayable)
      .Method("ResetDirtyFlags", &PlayableStateInfo::ResetDirtyFlags);
  using LayerPtr = std::shared_ptr<PlayableStateLayer>;
  StateMapRef::Register(L, "PlayableAnimation.StateMap");
  ListRef<std::string>::Register(L, "PlayableAnimation.StateSlotList");
  lua::Class<PlayableStateLayer>(L, "PlayableAnimation.PlayableStateLayer")
      .Constructor([](int index, const PlayableGraph& g, std::shared_ptr<PlayableAnimatorParameter> p) {
        return std::make_shared<PlayableStateLayer>(index, g, std::move(p));
      })
      .Args("layer_index, graph, param")
      .Property("state_dict",
                [](LayerPtr l) {
                  return RefOf<StateMapRef>("PlayableStateLayer.state_dict", l,
                                            &PlayableStateLayer::state_dict);
                })
      .Property("active_state_dict",
                [](LayerPtr l) {
                  return RefOf<StateMapRef>("PlayableStateLayer.active_state_dict", l,
                                            &PlayableStateLayer::active_state_dict);
                })
      .Property("index2state_list",
                [](LayerPtr l) {
                  // The elements are strings: the list holds state names by slot, counted from 0,
                  // and not the states themselves, so a script passes a name read here to
                  // FindState to get at the state.
                  return RefOf<ListRef<std::string>>("PlayableStateLayer.index2state_list", l,
                                                     &PlayableStateLayer::index2state_list);
                })
      .Field("layer_index", &PlayableStateLayer::layer_index)
      .Property("weight", Get(&PlayableStateLayer::weight), SetFinite(&PlayableStateLayer::weight, "PlayableStateLayer.weight"))
      .Field("is_layer_weight_dirty", &PlayableStateLayer::is_layer_weight_dirty)
      .Method("AddState", &PlayableStateLayer::AddState)
      .Args("state_name, is_blendtree, clip, blendtree, speed")
      .Method("RemoveState", &PlayableStateLayer::RemoveState)
      .Args("state_name")
      .Method("IsStateExit", &PlayableStateLayer::IsStateExit)
      .Args("state_name")
      .Method("FindState", &PlayableStateLayer::FindState)
      .Args("state_name")
      .Method("EnableState", &PlayableStateLayer::EnableState)
      .Args("state_name, start_time", "stops every other state and plays this one at weight 1 from start_time")
      .Method("DisableState", &PlayableStateLayer::DisableState)
      .Args("state_name")
      .Method("StopAllState", &PlayableStateLayer::StopAllState)
      .Method("ActiveState", &PlayableStateLayer::ActiveState)
      .Args("state", "gives the state an input slot of the layer's mixer")
      .Method("InactiveState", &PlayableStateLayer::InactiveState)
      .Args("state", "frees the state's input slot")
      .Method("Crossfade", &PlayableStateLayer::Crossfade)
      .Args("state_name, start_time, blend_time, is_normalnize")
      .Method("SetInputWeight", &PlayableStateLayer::SetInputWeight)
      .Args("state_name, weight")
      .Method("Update", &PlayableStateLayer::Update)
      .Args("delta_time", "advances the states' fades and weights by delta_time seconds")
      .Method("Release", &PlayableStateLayer::Release)
      .Method("SetPlayableOutput", &PlayableStateLayer::SetPlayableOutput)
      .Args("output_port, input_port, input_node")
      .Method("SetLayerSpeed", &PlayableStateLayer::SetLayerSpeed)
      .Args("speed");
}

// Registers the asset, then the controller, then the component that has one, with the new handle
// types ahead of the properties that return them. The asset's motions reuse the MotionList type
// that RegisterBlendTrees has registered, so it is not registered again here.
void RegisterAnimator(lua_State* L) {
  using C = PlayableAnimatorController;
  using A = AssetPlayableAnimator;
  using MaskList = ListRef<std::shared_ptr<engine::AvatarMask>, true>;
  using TreeList = ListRef<std::shared_ptr<PlayableBlendTree>>;
  MaskList::Register(L, "PlayableAnimation.AvatarMaskList");
  ListRef<PlayableParameter>::Register(L, "PlayableAnimation.ParameterList");
  TreeList::Register(L, "PlayableAnimation.BlendTreeList");
  // Assignment shares different things for different lists. parameters and motions hold values, so
  // the table's elements are copied; blend_trees holds shared_ptrs, so a tree in the asset is the
  // very object the script put there, and later edits to it show in the asset. The scripts use the
  // spelling defalut_state_name as well.
  lua::Class<A, engine::Object>(L, "PlayableAnimation.AssetPlayableAnimator")
      .Field("asset_name", &A::asset_name)
      .Field("defalut_state_name", &A::defalut_state_name)
      .Property("avatar_masks", ListOf<MaskList>("AssetPlayableAnimator.avatar_masks", &A::avatar_masks),
                ReplaceAll(&A::avatar_masks))
      .Property("parameters", ListOf<ListRef<PlayableParameter>>("AssetPlayableAnimator.parameters", &A::parameters),
                ReplaceAll(&A::parameters))
      .Property("motions", ListOf<ListRef<PlayableMotion>>("AssetPlayableAnimator.motions", &A::motions),
                ReplaceAll(&A::motions))
      .Property("blend_trees", ListOf<TreeList>("AssetPlayableAnimator.blend_trees", &A::blend_trees),
                ReplaceAll(&A::blend_trees));
  using Layers = std::vector<std::shared_ptr<PlayableStateLayer>>;
  ListRef<std::shared_ptr<PlayableStateLayer>>::Register(L, "PlayableAnimation.StateLayerList");
  // EnableState is told apart by its number of arguments: EnableState("run", 1) plays on layer 1
  // from the start, EnableState("run", 0.5, 1) from half a second in. The place of the layer
  // varies between methods: SetLayerWeight takes it first, SetLayerSpeed takes it last, and as
  // both arguments are numbers a swapped pair such as 1 and 0 looks just as valid.
  lua::Class<C>(L, "PlayableAnimation.PlayableAnimatorController")
      .Constructor([](const PlayableGraph& g, GameObject* go) { return std::make_shared<C>(g, go); })
      .Args("graph, go")
      .Property("state_layers",
                [](std::shared_ptr<C> c) {
                  return RefOf<ListRef<Layers::value_type>>("PlayableAnimatorController.state_layers", c,
                                                           &C::state_layers);
                },
                // A table of layers replaces them all.
                [](C& c, Layers layers) { c.state_layers = std::move(layers); })
      .Field("graph", &C::graph)
      .Field("layer_mixer", &C::layer_mixer)
      .Field("anim_params", &C::anim_params)
      .Field("asset_playable_animator", &C::asset_playable_animator)
      .Field("model_go", &C::model_go)
      .Method("SetAssetPlayableAnimator", &C::SetAssetPlayableAnimator)
      .Args("asset")
      .Method("AddLayer", &C::AddLayer)
      .Args("layer_index, avatar_mask")
      .Method("RemoveLayer", &C::RemoveLayer)
      .Args("layerIndex")
      .Method("GetLayer", &C::GetLayer)
      .Args("layer_index")
      .Method("SetLayerWeight", &C::SetLayerWeight)
      .Args("layer_index, weight")
      .Method("SetLayerSpeed", &C::SetLayerSpeed)
      .Args("speed, layer")
      .Method("AddState", &C::AddState)
      .Args("state_name, clip, layer")
      .Method("RemoveState", &C::RemoveState)
      .Args("state_name, layer")
      .Method("EnableState", [](C& c, const std::string& s, int layer) { c.EnableState(s, layer); })
      .Args("state_name, layer", "plays the state at once from time 0")
      .Method("EnableState", [](C& c, const std::string& s, float t, int layer) { c.EnableState(s, t, layer); })
      .Args("state_name, fixedTime, layer", "plays the state at once from fixedTime seconds")
      .Method("DisableState", &C::DisableState)
      .Args("state_name, layer")
      .Method("SetInputWeight", &C::SetInputWeight)
      .Args("state_name, weight, layer")
      .Method("PlayAnim", &C::PlayAnim)
      .Args("state_name, clip, speed, start_time, blend_time, layer")
      .Method("Crossfade", &C::Crossfade)
      .Args("state_name, speed, start_time, blend_time, layer")
      .Method("PlayBlendTree", &C::PlayBlendTree)
      .Args("state_name, speed, start_time, blend_time, layer")
      .Method("SetFloatParamValue", &C::SetFloatParamValue)
      .Args("name, value")
      .Method("SetIntParamValue", &C::SetIntParamValue)
      .Args("name, value")
      .Method("SetBoolParamValue", &C::SetBoolParamValue)
      .Args("name, value")
      .Method("GetAllState", &C::GetAllState)
      .Method("Update", &C::Update)
      .Args("deltaTime", "updates the layers' states and weights by deltaTime seconds")
      .Method("SetPlayableOutput", &C::SetPlayableOutput)
      .Args("output_port, input_port, input_node");
  // Several calls repeat the controller's by name and arguments; others, such as SetLayerWeight or
  // SetBoolParamValue, are reached through the controller field. GetAnimDict is not in this chain:
  // AnimatorManual::reg adds it when it reopens the class under the same name.
  lua::Class<PlayableAnimator, engine::Behaviour>(L, "PlayableAnimation.PlayableAnimator")
      .Field("graph", &PlayableAnimator::graph)
      .Field("animator", &PlayableAnimator::animator)
      .Field("output_playable", &PlayableAnimator::output_playable)
      .Field("controller", &PlayableAnimator::controller)
      .Field("asset_playable_animator", &PlayableAnimator::asset_playable_animator)
      .Method("Init", &PlayableAnimator::Init)
      .Method("Play", &PlayableAnimator::Play)
      .Method("Pause", &PlayableAnimator::Pause)
      .Method("SetUseUnscaledTime", &PlayableAnimator::SetUseUnscaledTime)
      .Args("use_unscaled_time")
      .Method("SetFloatParamValue", &PlayableAnimator::SetFloatParamValue)
      .Args("name, value")
      .Method("SetLayerSpeed", &PlayableAnimator::SetLayerSpeed)
      .Args("speed, layer")
      .Method("AddState", &PlayableAnimator::AddState)
      .Args("state_name, clip, layer")
      .Method("PlayAnim", &PlayableAnimator::PlayAnim)
      .Args("state_name, clip, speed, start_time, blend_time, layer")
      .Method("Crossfade", &PlayableAnimator::Crossfade)
      .Args("state_name, speed, start_time, blend_time, layer")
      .Method("PlayBlendTree", &PlayableAnimator::PlayBlendTree)
      .Args("state_name, speed, start_time, blend_time, layer");
}

// unit_guid takes any number or text (or nil); integers within 32 bits stay integers.
int SetUnitGuid(lua_State* L, GameUnitController& self) {
  GameUnitController* c = &self;
  const int v = lua_gettop(L);
  // Integers come first because they are of type LUA_TNUMBER as well and would otherwise be stored
  // as doubles. 7 goes through GuidOf, while 7.5 or 7.0 is kept as a double. The text branch uses
  // lua_type and not lua_isstring, which would also accept numbers.
  if (lua_isinteger(L, v)) {
    c->unit_guid = GameUnitController::GuidOf(lua_tointeger(L, v));
  } else if (lua_type(L, v) == LUA_TNUMBER) {
    c->unit_guid = double(lua_tonumber(L, v));
  } else if (lua_type(L, v) == LUA_TSTRING) {
    c->unit_guid = std::string(lua_tostring(L, v));
  } else if (lua_isnil(L, v)) {
    c->unit_guid = std::monostate{};
  } else {
    // Reached for tables, booleans and other types. The failure goes back as this function's
    // result, and unit_guid keeps its old value because no branch has assigned it.
    return lua::PushFailure(L, "GameUnitController.unit_guid takes a number, a text or nil");
  }
  lua::PushSuccess(L);
  return 1;
}

void RegisterRenderControl(lua_State* L) {
  // Held in a named variable because unit_guid is registered in two steps: the getter in the chain
  // and the setter by ManualSetter at the end.
  lua::Class<GameUnitController, engine::Behaviour> unit(L, "GameUnitController");
  // color, is_renderers_enable and force_use_transparent_queue have no setter. A script changes
  // the unit through SetColor, renderersEnable and ForceUseTransparentQueue, so it cannot
  // overwrite the recorded state by itself.
  unit.Constant("unit_solid_queue", GameUnitController::unit_solid_queue)
      .Constant("unit_alpha_queue", GameUnitController::unit_alpha_queue)
      .Property("unit_guid", [](lua_State* L, const GameUnitController& c) {
        // The id can be empty, a number or a text, so it has no single C++ type to return. The
        // value is pushed here by its current kind, and the LuaStackTop returned next stands for a
        // result that is already on the stack.
        PushGameEventValue(L, c.unit_guid, {});
        return lua::LuaStackTop{};
      })
      .Property("renderers", [](GameUnitController& c) { return c.renderers(); })
      .Property("renderersEnable", &GameUnitController::renderersEnable, &GameUnitController::SetRenderersEnable)
      .Property("is_renderers_enable", [](const GameUnitController& c) { return c.is_renderers_enable; })
      .Property("force_use_transparent_queue", [](const GameUnitController& c) { return c.force_use_transparent_queue; })
      .Property("color", [](const GameUnitController& c) { return c.color; })
      .Field("animator", &GameUnitController::animator)
      .Method("CleanMaterialCache", &GameUnitController::CleanMaterialCache)
      .Method("SetColor", &GameUnitController::SetColor)
      .Args("color", "tints the unit; its alpha decides the render queue")
      .Method("SetLight", &GameUnitController::SetLight)
      .Args("color")
      .Method("SetRimLight", &GameUnitController::SetRimLight)
      .Args("rim_light")
      .Method("SetEffectTexture", &GameUnitController::SetEffectTexture)
      .Args("texture, alpha, normal_light_alpha")
      .Method("SetDissolution", &GameUnitController::SetDissolution)
      .Args("texture, progress")
      .Method("SetShadowParams", &GameUnitController::SetShadowParams)
      .Args("pos_y, alpha")
      .Method("ForceUseTransparentQueue", &GameUnitController::ForceUseTransparentQueue)
      .Args("force_use", "every unit material's queue becomes 3000 (transparent), or 2500 again for an opaque colour");
  unit.ManualSetter("unit_guid", &SetUnitGuid);
  lua::Class<MaterialModifier, engine::Behaviour>(L, "MaterialModifier")
      .Field("_renderer", &MaterialModifier::_renderer)
      .Field("_change_color", &MaterialModifier::_change_color)
      .Field("_color", &MaterialModifier::_color)
      .Field("_change_uv", &MaterialModifier::_change_uv)
      .Field("_uv", &MaterialModifier::_uv)
      .Method("SetMaterialBlock", &MaterialModifier::SetMaterialBlock);
  lua::Class<TrailRendererHierarchyScale, engine::Behaviour>(L, "TrailRendererHierarchyScale")
      .Field("tail", &TrailRendererHierarchyScale::tail)
      .Field("last_scale", &TrailRendererHierarchyScale::last_scale);
  lua::Class<RendererOrderModifyer, engine::Behaviour>(L, "RendererOrderModifyer")
      .Field("sortingLayerName", &RendererOrderModifyer::sortingLayerName)
      .Field("sortingOrder", &RendererOrderModifyer::sortingOrder);
}

// The hand-written members that reopen the engine's classes.
class AnimatorManual {
 public:
  // Reopens classes to add functions that read their arguments from the Lua stack by position.
  // Index 1 is the object itself, so the first script argument is at 2, and the number given to
  // Count is one more than the arguments listed in Args: IsStateExist takes a name and a layer and
  // counts 3.
  static void reg(lua_State* L) {
    lua::Class<engine::Animator, engine::Behaviour>(L, "Animator")
        .Manual("IsStateExist", &IsStateExist)
        .Args("state_name, layer", "whether the controller has a state of that name on the layer")
        .Manual("GetAllAnimLength", &GetAllAnimLength)
        .Args("", "clip name -> 0 for a looping clip, else its length in seconds")
        .Manual("GetAnimLength", &GetAnimLength)
        .Args("clip_name", "the length in seconds of the controller's first clip of that name, 0 when none")
        .Manual("PlayAnim", &PlayAnim)
        .Args("state_name, speed, offset, fade",
              "sets the animator's speed, then a fade of fade seconds on layer 0 to the state, offset seconds in")
        .Manual("PlayLayerAnim", &PlayLayerAnim)
        .Args("state_name, speed, layer, offset, fade, speed_param",
              "sets the float parameter speed_param to speed, then a fade of fade seconds on the layer to the state")
        .Manual("SetFloatParam", &SetFloatParam)
        .Args("name, value")
        .Manual("GetCurAnimTime", &GetCurAnimTime)
        .Args("layer", "the seconds played in the layer's current state, completed loops included")
        .Manual("GetAnimDict", &GetAnimDict)
        .Args("", "clip name -> its length for a looping clip, else -1");
    lua::Class<PlayableAnimator, engine::Behaviour>(L, "PlayableAnimation.PlayableAnimator")
        .Manual("GetAnimDict", &PlayableGetAnimDict)
        .Args("", "clip state name -> its clip, over every layer (the first layer wins)");
    lua::Class<engine::CharacterController, engine::Collider>(L, "CharacterController")
        .Manual("MoveOffset", &MoveOffset)
        .Args("offset", "moves by offset as Move does; the world position after the move");
    lua::Class<GameObject, engine::Object>(L, "GameObject")
        .Manual("PlayAnim", &GameObjectPlayAnim)
        .Args("name, fade, offset", "plays the state or clip of that name on whatever animation components the object has (offset 0 when none)");
  }

 private:
  static std::string Text(lua_State* L, int i) { return lua::Stack<std::string>::Get(L, i); }
  static int I(lua_State* L, int i) { return lua::Stack<int>::Get(L, i); }

  static int IsStateExist(lua_State* L, engine::Animator& self) {
    Count(L, 3);
    return Results(L, AnimatorManualWrap::IsStateExist(self, Text(L, 2), I(L, 3)));
  }
  // name -> 0 (an integer) for a looping clip, else its length.
  static int GetAllAnimLength(lua_State* L, engine::Animator& self) {
    Count(L, 1);
    // The clips are collected before anything is pushed, so an error while collecting them leaves
    // no success marker behind. The marker goes first and the table after it, because Lua returns
    // pushed values in that order.
    const auto clips = AnimatorManualWrap::Clips(self);
    lua::PushSuccess(L);
    lua_createtable(L, 0, static_cast<int>(clips.size()));
    for (const auto& c : clips) {
      // A looping clip gives the integer 0, and a clip of 1.5 seconds that plays once gives 1.5.
      // lua_setfield pops the value and stores it in the table at -2; when two clips share a name,
      // the later one in the list replaces the earlier.
      c.loop ? lua_pushinteger(L, 0) : lua_pushnumber(L, c.length);
      lua_setfield(L, -2, c.name.c_str());
    }
    return 2;
  }
  static int GetAnimLength(lua_State* L, engine::Animator& self) {
    Count(L, 2);
    return Results(L, AnimatorManualWrap::GetAnimLength(self, Text(L, 2)));
  }
  static int PlayAnim(lua_State* L, engine::Animator& self) {
    Count(L, 5);
    // Offset comes before fade here, while GameObject's PlayAnim takes fade before offset. To
    // start at 0 and fade for 0.2 seconds, the calls are animator:PlayAnim("run", 1, 0, 0.2) and
    // go:PlayAnim("run", 0.2, 0).
    AnimatorManualWrap::PlayAnim(self, Text(L, 2), F(L, 3), F(L, 4), F(L, 5));
    return Results(L);
  }
  static int PlayLayerAnim(lua_State* L, engine::Animator& self) {
    Count(L, 7);
    AnimatorManualWrap::PlayLayerAnim(self, Text(L, 2), F(L, 3), I(L, 4), F(L, 5), F(L, 6), Text(L, 7));
    return Results(L);
  }
  static int SetFloatParam(lua_State* L, engine::Animator& self) {
    Count(L, 3);
    self.SetFloat(Text(L, 2), F(L, 3));
    return Results(L);
  }
  static int GetCurAnimTime(lua_State* L, engine::Animator& self) {
    Count(L, 2);
    return Results(L, AnimatorManualWrap::GetCurAnimTime(self, I(L, 2)));
  }
  // name -> the clip's length for a looping clip, else -1.
  static int GetAnimDict(lua_State* L, engine::Animator& self) {
    Count(L, 1);
    const auto clips = AnimatorManualWrap::Clips(self);
    lua::PushSuccess(L);
    lua_createtable(L, 0, static_cast<int>(clips.size()));
    for (const auto& c : clips) {
      // The reverse of GetAllAnimLength: here a looping clip of 2 seconds gives 2 and a clip that
      // plays once gives -1, while there the same two give 0 and the length. A script that moves
      // from one to the other has to turn its test round.
      lua_pushnumber(L, c.loop ? c.length : -1);
      lua_setfield(L, -2, c.name.c_str());
    }
    return 2;
  }
  static int PlayableGetAnimDict(lua_State* L, PlayableAnimator& self) {
    Count(L, 1);
    return Results(L, PlayableAnimatorManualWrap::GetAnimDict(self));
  }
  static int MoveOffset(lua_State* L, engine::CharacterController& cc) {
    Count(L, 2);
    return Results(L, CharacterControllerManualWrap::MoveOffset(cc, V(L, 2)));
  }
  static int GameObjectPlayAnim(lua_State* L, GameObject& go) {
    // offset may be left out, so Count with its single number does not fit. Three values mean the
    // object, name and fade, and a fourth adds offset; index 4 is read just when it was passed,
    // and 0 stands in for it otherwise.
    const int n = lua_gettop(L);
    if (n < 3 || n > 4) throw lua::NoMatch{};
    UnitAnimation::PlayAnim(go, Text(L, 2), F(L, 3), n > 3 ? F(L, 4) : 0.0f);
    return Results(L);
  }
};

// The hand-written model combiner: arguments by position, the success marker ahead of the results.
class ModelCombineManualWrap {
 public:
  // Update, Apply and Release work on a combiner that New_s has set up with Init; the plain
  // constructor gives one on which Init has not run. New_s has no self in its signature, so its
  // arguments start at index 1 and Count expects exactly six, while the other three count the
  // combiner as the first value.
  static void reg(lua_State* L) {
    lua::Class<ModelCombine>(L, "ModelCombine")
        .Constructor([] { return std::make_shared<ModelCombine>(); })
        .Manual("New_s", &New_s, true)
        .Args("objs, names, uv_from, uv_to, mats, faces",
              "a combiner with its job set up: part objects, their child names, uv vectors, materials and face part numbers (from 1)")
        .Manual("Update", &Update)
        .Args("max_time", "works for at most max_time seconds; the seconds left of it and whether the job is finished")
        .Manual("Apply", &Apply)
        .Args("base_obj, root_bone_name", "the object \"skin\" that draws the combined mesh on the base skeleton")
        .Manual("Release", &Release)
        .Args("");
  }

 private:
  static void Count(lua_State* L, int n) {
    if (lua_gettop(L) != n) throw lua::NoMatch{};
  }
  static void Table(lua_State* L, int idx, const char* what) {
    // A missing table gets a ScriptError with a text of its own instead of NoMatch, so the script
    // learns which of the six inputs is absent.
    if (lua_type(L, idx) != LUA_TTABLE) throw lua::ScriptError(std::string("ModelCombine.New: ") + what + " is missing");
  }

  static int New_s(lua_State* L) {
    Count(L, 6);
    // The tables are tested in argument order and the first one that is not a table ends the call,
    // so what follows can use raw access on all six. With both names and mats nil, the name list
    // is the one reported.
    for (auto [idx, what] : {std::pair{1, "the part list"}, {2, "the name list"}, {3, "the uv_from list"},
                             {4, "the uv_to list"}, {5, "the material table"}, {6, "the face table"}})
      Table(L, idx, what);
    // The length of the part list decides how far the material and face tables are read, so those
    // two may have gaps or be empty. Their own raw length would not do, since it is not well
    // defined for a table with holes.
    const auto n = static_cast<lua_Integer>(lua_rawlen(L, 1));
    std::vector<engine::GameObject*> objs;
    std::vector<std::string> names;
    std::vector<std::shared_ptr<engine::Material>> mats;
    std::vector<int> faces;
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, 1, i);
      // A null part is kept as a null pointer and not skipped, so that objs, mats and faces keep
      // the same index for the same part.
      objs.push_back(lua::IsNull(L, -1) ? nullptr : lua::Stack<engine::GameObject*>::Get(L, -1));
      lua_pop(L, 1);
      lua_rawgeti(L, 5, i);
      // Get is called just for a value that is a material and not null; nil or something else at
      // this position leaves m null, and no error is raised for it.
      engine::Material* m = lua::Stack<engine::Material*>::Is(L, -1) && !lua::IsNull(L, -1)
                                ? lua::Stack<engine::Material*>::Get(L, -1) : nullptr;
      // The list holds shared_ptrs, so the plain pointer is turned back into a share of its
      // existing owner; a new shared_ptr made from the raw pointer would free the material a
      // second time. The cast goes from the base type that shared_from_this returns.
      mats.push_back(m ? std::static_pointer_cast<engine::Material>(m->shared_from_this()) : nullptr);
      lua_pop(L, 1);
      lua_rawgeti(L, 6, i);
      // Face part numbers count from 1 in Lua and from 0 in C++: 1 becomes 0 and 3 becomes 2. nil,
      // text or a number like 2.0 that is not a Lua integer becomes -1, the same as an entry of 0.
      faces.push_back(lua_isinteger(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) - 1 : -1);
      lua_pop(L, 1);
    }
    // Names stop at the first hole: a shorter list is reported for the first part without one.
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, 2, i);
      // lua_type is strict, so a number is not taken for a name. The text is copied before the
      // pop, because the pointer from lua_tostring may not outlive the stack entry. For three
      // parts and the names "a", nil, "c", the result holds one entry.
      const bool text = lua_type(L, -1) == LUA_TSTRING;
      if (text) names.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
      if (!text) break;
    }
    // Reads a whole uv list by its own length, not by the number of parts, and passes it to Init
    // as it is. Each round pops what it pushed, so it does not matter in which order the two calls
    // in the Init line are evaluated.
    auto vectors = [&](int idx) {
      std::vector<engine::Vector4> out;
      const auto len = static_cast<lua_Integer>(lua_rawlen(L, idx));
      for (lua_Integer i = 1; i <= len; ++i) {
        lua_rawgeti(L, idx, i);
        out.push_back(lua::StackOf<engine::Vector4>::Get(L, -1));
        lua_pop(L, 1);
      }
      return out;
    };
    auto mc = std::make_shared<ModelCombine>();
    // Init runs before anything is pushed: if it throws, the script gets neither a marker nor a
    // half-prepared combiner. mats is moved because it is not used again.
    mc->Init(objs, names, vectors(3), vectors(4), std::move(mats), faces);
    lua::PushSuccess(L);
    lua::PushValue(L, mc);
    return 2;
  }

  static int Update(lua_State* L, ModelCombine& self) {
    Count(L, 2);
    const float max_time = lua::Stack<float>::Get(L, 2);
    bool is_finish = false;
    // Update reports through its return value and the reference, so the stack gets the marker, the
    // unused seconds and the flag, which makes three results. A script with several combiners can
    // pass the seconds left on to the next one.
    const double left = self.Update(max_time, is_finish);
    lua::PushSuccess(L);
    lua_pushnumber(L, left);
    lua_pushboolean(L, is_finish);
    return 3;
  }

  static int Apply(lua_State* L, ModelCombine& self) {
    Count(L, 3);
    engine::GameObject* base = lua::Stack<engine::GameObject*>::Get(L, 2);
    const std::string root = lua::Stack<std::string>::Get(L, 3);
    // The work is done before the marker is pushed, as in the other functions of this class, so an
    // error leaves no success behind.
    engine::GameObject* skin = self.Apply(base, root);
    lua::PushSuccess(L);
    lua::PushValue(L, skin);
    return 2;
  }

  static int Release(lua_State* L, ModelCombine& self) {
    Count(L, 1);
    self.Release();
    lua::PushSuccess(L);
    return 1;
  }
};

}  // namespace

// AnimatorManual::reg has its place after RegisterAnimator, because it adds to the
// PlayableAnimator class registered there. RegisterParameters and RegisterBlendTrees come before
// the layers and the animator, which use their types. A new function belongs behind the ones whose
// types it refers to.
void RegisterUnitsApi(lua_State* L) {
  // The lambdas fix the parameter lists, so SetGoFadeOut_s is declared with four arguments, flags
  // included. With both flags true destroying wins; with both false the object stays active and
  // its renderers are switched off.
  lua::Class<GameDitherFadeControl, engine::Behaviour>(L, "GameDitherFadeControl")
      .Constant("kDitherLevelCount", GameDitherFadeControl::kDitherLevelCount)
      .Static("SetGoFadeIn_s", [](GameObject* go, float time) { GameDitherFadeControl::SetGoFadeIn(go, time); })
      .Args("renderer_go, time", "fades the object in over time seconds")
      .Static("SetGoFadeOut_s",
              [](GameObject* go, float time, bool deactivate, bool destroy) {
                GameDitherFadeControl::SetGoFadeOut(go, time, deactivate, destroy);
              })
      .Args("renderer_go, time, is_deactivate_go, is_destroy_go",
            "fades the object out over time seconds, then destroys it, else deactivates it, else switches its renderers off")
      .Static("IsGoFadeOut_s", [](GameObject* go) { return GameDitherFadeControl::IsGoFadeOut(go); })
      .Args("renderer_go", "whether the object is fading out")
      .Static("IsGoFadeIn_s", [](GameObject* go) { return GameDitherFadeControl::IsGoFadeIn(go); })
      .Args("renderer_go", "whether the object is fading in");
  RegisterRenderControl(L);
  RegisterParameters(L);
  RegisterBlendTrees(L);
  RegisterLayers(L);
  RegisterAnimator(L);
  AnimatorManual::reg(L);
  // The three movement values go through SetFinite, since a NaN in a speed or direction would
  // carry over into the movement computed from it. move_type_ is cast to a bare int and has no
  // setter, so scripts can compare it but not change it.
  lua::Class<GameCharacterController, engine::Behaviour>(L, "GameCharacterController")
      .Property("move_speed_", Get(&GameCharacterController::move_speed_),
                SetFinite(&GameCharacterController::move_speed_, "GameCharacterController.move_speed_"))
      .Field("player_animator_", &GameCharacterController::player_animator_)
      .Property("move_dir_", Get(&GameCharacterController::move_dir_),
                SetFinite(&GameCharacterController::move_dir_, "GameCharacterController.move_dir_"))
      .Field("keep_down_laymask_", &GameCharacterController::keep_down_laymask_)
      .Property("_speed_multi_", Get(&GameCharacterController::_speed_multi_),
                SetFinite(&GameCharacterController::_speed_multi_, "GameCharacterController._speed_multi_"))
      .Property("move_type_", [](const GameCharacterController& c) { return static_cast<int>(c.move_type_); })
      .Method("MoveByDir", &GameCharacterController::MoveByDir)
      .Args("dir")
      .Method("MoveStop", &GameCharacterController::MoveStop)
      .Method("KeepOnGround", &GameCharacterController::KeepOnGround)
      .Args("pos", "puts the object at pos, on the ground found from 100 units above to 200 below it");
  ModelCombineManualWrap::reg(L);

  using GameUnit::Face::FaceAsset;
  lua::Class<FaceAsset, engine::Object>(L, "GameUnit.Face.FaceAsset").Constructor([] {
    auto face = std::make_shared<FaceAsset>();
    // An asset built by a script is handed to HoldScriptAsset before the script gets it, and
    // SkeletonAsset below does the same. A further asset class that scripts can construct should
    // follow these steps.
    lua_api::HoldScriptAsset(face);
    return face;
  });

  namespace sk = GameUnit::Skeleton;
  // The skeleton types are registered from the inside out: the transform, the blend, the set with
  // its blends, the display parts, and last the asset that lists the sets.
  lua::Class<sk::BoneTransform>(L, "GameUnit.Skeleton.BoneTransform")
      .Constructor<>()
      .Field("rot", &sk::BoneTransform::rot)
      .Field("pos", &sk::BoneTransform::pos)
      .Field("scale", &sk::BoneTransform::scale);
  lua::Class<sk::BoneBlend>(L, "GameUnit.Skeleton.BoneBlend")
      .Constructor<>()
      .Field("bone_name", &sk::BoneBlend::bone_name)
      .Field("base_trans", &sk::BoneBlend::base_trans)
      .Field("min_trans", &sk::BoneBlend::min_trans)
      .Field("max_trans", &sk::BoneBlend::max_trans);
  lua::Class<sk::BoneBlendSet>(L, "GameUnit.Skeleton.BoneBlendSet")
      .Constructor<>()
      .Field("name", &sk::BoneBlendSet::name)
      .Field("default_value", &sk::BoneBlendSet::default_value)
      .Field("blends", &sk::BoneBlendSet::blends);
  lua::Class<sk::DisplayPartSet>(L, "GameUnit.Skeleton.DisplayPartSet")
      .Constructor<>()
      .Field("name", &sk::DisplayPartSet::name)
      .Field("display_tex", &sk::DisplayPartSet::display_tex)
      .Field("display_time", &sk::DisplayPartSet::display_time)
      .Field("display_col", &sk::DisplayPartSet::display_col);
  // As the lists come out as copies, a change to one element takes three steps: local sets =
  // skel.blend_sets, then sets[1].name = "height", then skel.blend_sets = sets. Without the last
  // one the asset keeps the old name.
  lua::Class<sk::SkeletonAsset, engine::Object>(L, "GameUnit.Skeleton.SkeletonAsset")
      .Constructor([] {
        auto skeleton = std::make_shared<sk::SkeletonAsset>();
        lua_api::HoldScriptAsset(skeleton);
        return skeleton;
      })
      .Field("display_part_sets", &sk::SkeletonAsset::display_part_sets)
      .Field("blend_sets", &sk::SkeletonAsset::blend_sets);
}
