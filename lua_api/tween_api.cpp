// What the scripts can call of tween/: tweens and their settings, the shortcuts, the enumerations.
#include "lua_api/tween_api.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "engine/animation/animation_curve.h"
#include "engine/core/debug.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/image.h"
#include "tween/sequence.h"
#include "tween/tween_core.h"
#include "tween/tween_extensions.h"
#include "tween/tween_manager.h"
#include "tween/tween_setting_extensions.h"
#include "tween/ui_anim_base.h"
#include "tween/ui_show_hide_anim.h"
#include "tween/ui_transition.h"
#include "tween/tween_animation.h"
#include "tween/ui_tween_alpha.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_parallel.h"
#include "tween/ui_tween_position.h"
#include "tween/ui_tween_rotation.h"
#include "tween/ui_tween_scale.h"

namespace lua = engine::lua;

namespace {

using namespace Tweening;
using engine::CanvasGroup;
using engine::Image;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using S = TweenSettingExtensions;

// Turns the reference the binding hands in into the TweenPtr that goes back to the script. The
// chaining setters and the callback slots below rely on it, so `t:SetDelay(1):SetLoops(2)` keeps
// working on one and the same tween.
TweenPtr<Tween> Self(Tween& t) { return TweenPtr<Tween>(&t); }

// The identity of a script function, so that `- f` removes the handler that `+ f` added.
uintptr_t KeyOf(const lua::LuaFunction& f) {
  // A function with no state, or one that cannot be pushed, gets key 0. After a successful Push
  // the value sits on top of the stack, so the pop below has to stay paired with it, or each
  // lookup would leave a slot behind.
  lua_State* L = f.state();
  if (L == nullptr || !f.Push(L)) return 0;
  // The pointer identifies the function object and not its text. A script that wants to remove a
  // handler must keep the function in a variable: writing the same `function() ... end` a second
  // time makes another closure with another key.
  const auto key = reinterpret_cast<uintptr_t>(lua_topointer(L, -1));
  lua_pop(L, 1);
  return key;
}

// Captures the LuaFunction by value because the argument is a reference that need not outlast the
// binding call, while the handler runs whenever the tween fires it. The function is called with no
// arguments, and whatever it returns is dropped.
TweenCallback::Handler HandlerOf(const lua::LuaFunction& f) {
  return [f] { f.Call(); };
}

// Builds a callback list with one handler, or an empty one for nil. Assigning the result to a
// field therefore replaces everything that was there, and `t.onKill = nil` clears it.
TweenCallback CallbackOf(const lua::LuaFunction& f) {
  TweenCallback cb;
  // The key is stored beside the handler because a wrapped lambda cannot be compared with another
  // one. Without the test, nil would become a handler around an empty function, filed under key 0.
  if (f) cb.Add(HandlerOf(f), KeyOf(f));
  return cb;
}

// The callback fields, by accessor: onUpdate lives on the tween's TweenHot line and has no member pointer.
using CallbackAccess = TweenCallback& (*)(Tween&);
// Makes one plain function per callback member, chosen at compile time. That gives each field the
// CallbackAccess type, so it can serve both as a template argument of CallbackField and as a
// run-time argument of `on` in RegisterTween.
template <TweenCallback Tween::*Field>
TweenCallback& MemberCallback(Tween& t) {
  return t.*Field;
}
TweenCallback& OnUpdateCallback(Tween& t) { return t.onUpdate; }

// What reading a write-only callback field gives: a handle for `t.onX = t.onX + f` and `- f`.
struct CallbackSlot {
  // A script can keep a slot in a variable, so the slot holds a TweenPtr instead of a reference,
  // and each operation tests it before calling field. A default-built slot has neither a tween nor
  // an accessor, and the same test stops it from calling through the null pointer.
  TweenPtr<Tween> tween;
  CallbackAccess field = nullptr;

  // Takes effect at once, unlike `slot + f`, which changes nothing until it is assigned. Handlers
  // already in the field stay, and nil is ignored.
  void Add(const lua::LuaFunction& f) const {
    if (tween && f) field(*tween).Add(HandlerOf(f), KeyOf(f));
  }
  // Finds the handler by the key of f, computed the same way as in Add. The two must keep using
  // KeyOf alike, or removal would stop matching.
  void Remove(const lua::LuaFunction& f) const {
    if (tween && f) field(*tween).Remove(KeyOf(f));
  }
  void Clear() const {
    if (tween) field(*tween).Clear();
  }
};

// `slot + f` / `slot - f`: applied when assigned back to the field.
struct CallbackEdit {
  // Says which field the edit was built from. The setter in CallbackField does not read it: the
  // field being assigned to decides where the edit goes.
  CallbackSlot slot;
  // One edit carries one function. The edit type is registered without operators of its own, so
  // two handlers take two assignments: `t.onPlay = t.onPlay + f`, then the same with g.
  lua::LuaFunction function;
  bool add = true;
};

// Registers one callback as a property that can be read, replaced and edited. Field is a template
// parameter so that the lambdas need no capture. In `t.onPlay = t.onPlay + f` the getter returns a
// slot, `__add` wraps it with f in a CallbackEdit, and the second setter adds f to the handlers
// already there. With `t.onPlay = f` the first setter drops them and leaves f alone.
template <CallbackAccess Field>
void CallbackField(lua::Class<Tween>& c, const std::string& name) {
  c.Property(
      name, [](Tween& t) { return CallbackSlot{Self(t), Field}; },
      [](Tween& t, const lua::LuaFunction& f) { Field(t) = CallbackOf(f); });
  // A second setter overload for the edits; the function overload above takes functions and nil.
  c.Property(
      name, [](Tween& t) { return CallbackSlot{Self(t), Field}; },
      [](Tween& t, const CallbackEdit& e) {
        // The target is built from the tween and field being assigned, not from e.slot. So
        // `a.onPlay = b.onPlay + f` adds f to a.onPlay, copies none of b's handlers and leaves b
        // unchanged.
        const CallbackSlot target{Self(t), Field};
        e.add ? target.Add(e.function) : target.Remove(e.function);
      });
}

// Readable names of the runtime value types.
std::string TypeName(const std::type_info* type) {
  // A tween whose type has not been filled in reads as an empty string and not as nil, so a script
  // can compare the result with a name directly.
  if (type == nullptr) return "";
  if (*type == typeid(float)) return "float";
  if (*type == typeid(Vector2)) return "Vector2";
  if (*type == typeid(Vector3)) return "Vector3";
  if (*type == typeid(engine::Quaternion)) return "Quaternion";
  if (*type == typeid(FloatOptions)) return "FloatOptions";
  if (*type == typeid(VectorOptions)) return "VectorOptions";
  if (*type == typeid(QuaternionOptions)) return "QuaternionOptions";
  // The text of type_info::name() depends on the compiler, which is why the types above are
  // spelled out. A script should not compare against a name that comes from this fallback; a new
  // value type needs its own line above.
  return type->name();
}

// Publishes the enumerations that the tween methods take as arguments: Ease for SetEase, LoopType
// for SetLoops, RotateMode for the rotation shortcuts and UpdateMode for DoGoto.
void RegisterEnums(lua_State* L) {
  lua::Enum<Ease> ease(L, "Tweening.Ease");
  // The position in this array is the enumerator's number: names[0] is Linear, names[6] is
  // InOutQuad and names[31] is CustomEase. The order must follow the Ease declaration exactly,
  // since a swapped pair would compile and give scripts the wrong curve.
  const char* names[] = {"Linear",     "InSine",      "OutSine",    "InOutSine",    "InQuad",    "OutQuad",
                         "InOutQuad",  "InCubic",     "OutCubic",   "InOutCubic",   "InQuart",   "OutQuart",
                         "InOutQuart", "InQuint",     "OutQuint",   "InOutQuint",   "InExpo",    "OutExpo",
                         "InOutExpo",  "InCirc",      "OutCirc",    "InOutCirc",    "InElastic", "OutElastic",
                         "InOutElastic", "InBack",    "OutBack",    "InOutBack",    "InBounce",  "OutBounce",
                         "InOutBounce", "CustomEase"};
  // The bound is inclusive, so CustomEase itself is registered, and it must stay the highest
  // enumerator. The array has 32 names for the indexes 0 to 31; a new ease placed before
  // CustomEase without a name here would make the loop read past the end.
  for (int i = 0; i <= static_cast<int>(Ease::CustomEase); ++i) ease.Value(names[i], static_cast<Ease>(i));
  lua::Enum<LoopType>(L, "Tweening.LoopType").Value("Restart", LoopType::Restart).Value("Yoyo", LoopType::Yoyo);
  lua::Enum<RotateMode>(L, "Tweening.RotateMode")
      .Value("Fast", RotateMode::Fast)
      .Value("FastBeyond360", RotateMode::FastBeyond360)
      .Value("WorldAxisAdd", RotateMode::WorldAxisAdd)
      .Value("LocalAxisAdd", RotateMode::LocalAxisAdd);
  lua::Enum<UpdateMode>(L, "Tweening.UpdateMode")
      .Value("Update", UpdateMode::Update)
      .Value("Goto", UpdateMode::Goto)
      .Value("IgnoreOnUpdate", UpdateMode::IgnoreOnUpdate)
      .Value("IgnoreOnComplete", UpdateMode::IgnoreOnComplete);
}

// Registers the tween classes, each base before the classes derived from it. Scripts get three
// ways in: methods that go through TweenSettingExtensions, properties that write a field directly,
// and the callback fields with their `+` and `-` edits.
void RegisterTween(lua_State* L) {
  // The named methods change the tween's callback at once, while the two operators only describe a
  // change and leave the tween alone. The slot has to be the left operand, as in `t.onKill - f`.
  lua::Class<CallbackSlot>(L, "Tweening.TweenCallbackSlot")
      .Method("Add", &CallbackSlot::Add)
      .Args("action", "adds action as a handler")
      .Method("Remove", &CallbackSlot::Remove)
      .Args("action", "removes the handler action")
      .Method("Clear", &CallbackSlot::Clear)
      .Meta("__add", [](const CallbackSlot& s, const lua::LuaFunction& f) { return CallbackEdit{s, f, true}; })
      .Meta("__sub", [](const CallbackSlot& s, const lua::LuaFunction& f) { return CallbackEdit{s, f, false}; });
  // Has no members because scripts have nothing to do with an edit but assign it. It is registered
  // so that the value can travel through Lua from the operator to the property setter.
  lua::Class<CallbackEdit>(L, "Tweening.TweenCallbackEdit");

  // The setters pass the tween's address to TweenSettingExtensions, then wrap the tween that comes
  // back in a TweenPtr<Tween>, so calls can be chained. Kill, PlayForward, PlayBackwards and
  // Restart return nothing and so end a chain. Methods registered twice under one name are
  // overloads told apart by their arguments, such as SetEase with an Ease or with an
  // AnimationCurve.
  lua::Class<Tween> c(L, "Tweening.Tween");
  c.Method("DoGoto", &Tween::DoGoto)
  .Args("target_pos, target_completed_loops, update_mode", "moves the tween to that position and loop count, applies the value and fires the callbacks; true when it must be killed")
      .Method("Startup", [](Tween& t) { t.Startup(); })
      .Method("UpdateDelay", [](Tween& t, float dt) { return t.UpdateDelay(dt); })
      .Args("delta_time")
      .Method("Kill", [](Tween& t) { S::Kill(&t); })
      .Method("Play", [](Tween& t) { return Self(*S::Play(&t)); })
      .Method("Pause", [](Tween& t) { return Self(*S::Pause(&t)); })
      .Method("PlayForward", [](Tween& t) { S::PlayForward(&t); })
      .Method("PlayBackwards", [](Tween& t) { S::PlayBackwards(&t); })
      .Method("Restart", [](Tween& t) { S::Restart(&t); })
      .Method("Restart", [](Tween& t, bool include_delay, float new_delay) { S::Restart(&t, include_delay, new_delay); })
      .Args("include_delay, new_delay_time", "rewinds and plays (a new delay time below 0 keeps the old one)")
      .Method("SetAutoKill", [](Tween& t) { return Self(*S::SetAutoKill(&t)); })
      .Method("SetAutoKill", [](Tween& t, bool b) { return Self(*S::SetAutoKill(&t, b)); })
      .Args("is_auto_kill")
      .Method("SetDelay", [](Tween& t, float delay) { return Self(*S::SetDelay(&t, delay)); })
      .Args("delay", "seconds before the tween starts")
      .Method("SetEase", [](Tween& t, Ease ease) { return Self(*S::SetEase(&t, ease)); })
      .Args("ease")
      .Method("SetEase",
              [](Tween& t, const engine::AnimationCurve& curve) { return Self(*S::SetEase(&t, curve)); })
      .Args("anim_curve", "eases by the curve's value over the tween's time")
      .Method("SetLoops", [](Tween& t, int32_t loops) { return Self(*S::SetLoops(&t, loops)); })
      .Args("loops", "-1 or less: forever; 0 counts as 1")
      .Method("SetLoops",
              [](Tween& t, int32_t loops, LoopType type) { return Self(*S::SetLoops(&t, loops, type)); })
      .Args("loops, loop_type", "-1 or less: forever; 0 counts as 1; Restart or Yoyo")
      .Method("SetRelative", [](Tween& t) { return Self(*S::SetRelative(&t)); })
      .Method("SetRelative", [](Tween& t, bool b) { return Self(*S::SetRelative(&t, b)); })
      .Args("is_relative", "the end value is added to the start value")
      .Method("SetTarget", [](Tween& t, engine::Object* target) { return Self(*S::SetTarget(&t, target)); })
      .Args("target")
      .Static("OnTweenCallback", [](const lua::LuaFunction& f) { Tween::OnTweenCallback(CallbackOf(f)); })
      .Args("call_back")
      .Meta("__eq", [](const Tween& a, const Tween& b) { return &a == &b; });
  // Makes the chainable form, `t:OnPlay(f)`. It replaces all handlers of that callback, and nil
  // clears them. On an inactive tween nothing is written, yet the tween is still returned so the
  // chain goes on; the onPlay property has no such check. The inner lambda copies field because it
  // outlives this function, whereas c is needed only while registering.
  auto on = [&c](const char* name, CallbackAccess field) {
    c.Method(name, [field](Tween& t, const lua::LuaFunction& f) {
      if (t.is_active_) field(t) = CallbackOf(f);
      return Self(t);
    }).Args("action", "replaces the callback of that name with action (an active tween only)");
  };
  // For scripts this method is the one way to set onStart: it is not among the callback properties
  // registered further down, so it cannot be read as a slot or edited with `+` and `-`.
  on("OnStart", [](Tween& t) -> TweenCallback& { return t.onStart; });
  on("OnPlay", MemberCallback<&Tween::onPlay>);
  on("OnPause", MemberCallback<&Tween::onPause>);
  on("OnRewind", MemberCallback<&Tween::onRewind>);
  on("OnUpdate", OnUpdateCallback);
  on("OnStepComplete", MemberCallback<&Tween::onStepComplete>);
  on("OnComplete", MemberCallback<&Tween::onComplete>);
  on("OnKill", MemberCallback<&Tween::onKill>);

  // What the manager owns (the slot, the registration, the update type its counters follow, the sequence
  // list) is read-only for the scripts: writing it would break the manager's arrays and counts.
  c.Property("active_id_", [](const Tween& t) { return t.active_id_; })
      .Property("is_active_", [](const Tween& t) { return t.is_active_; })
      .Property("update_type_", [](const Tween& t) { return UpdateType(t.update_type_); })
      .Property("sequence_parent_", [](const Tween& t) { return TweenPtr<Sequence>(t.sequence_parent_); })
      .Field("delay_time_", &Tween::delay_time_)
      .Field("cur_delay_time_", &Tween::cur_delay_time_)
      .Field("full_duration_", &Tween::full_duration_)
      .Field("is_auto_kill_", &Tween::is_auto_kill_)
      .Field("is_from_", &Tween::is_from_)
      .Field("is_sequenced_", &Tween::is_sequenced_)
      .Field("is_relative_", &Tween::is_relative_)
      .Field("ease_overshoot_or_amplitude_", &Tween::ease_overshoot_or_amplitude_)
      .Field("ease_period_", &Tween::ease_period_)
      // The runtime types read as names ("float", "Vector3", ...); they cannot be changed.
      .Property("type1_", [](const Tween& t) { return TypeName(t.type1_); })
      .Property("type2_", [](const Tween& t) { return TypeName(t.type2_); })
      .Property("type_plug_options_", [](const Tween& t) { return TypeName(t.type_plug_options_); })
      .Property(
          "target_", [](const Tween& t) { return t.target_.Get(); },
          [](Tween& t, engine::Object* target) { t.target_ = target; })
      .Property(
          "custom_ease_", [](Tween&) { return nullptr; },
          [](Tween& t, std::function<float(float, float, float, float)> f) { t.custom_ease_ = std::move(f); });
  // The per-frame fields are references into the tween's TweenHot line: read and written as properties.
  auto hot = [&c](const char* name, auto field) {
    using V = std::remove_reference_t<decltype(field(std::declval<Tween&>()))>;
    // V is the accessor's result without its reference, so an int32_t& field is exchanged with Lua
    // as an int32_t. The getter returns a copy, which keeps the script from holding a reference
    // into the tween's storage; the setter writes through the reference.
    c.Property(
        name, [field](Tween& t) { return V(field(t)); }, [field](Tween& t, V v) { field(t) = v; });
  };
  // Assignments to these properties go straight into the field and do not pass through
  // TweenSettingExtensions. `t.loops_ = 3` stores 3 and does nothing else, whereas `t:SetLoops(3)`
  // runs the setter.
  hot("loops_", [](Tween& t) -> int32_t& { return t.loops_; });
  hot("complete_loops_", [](Tween& t) -> int32_t& { return t.complete_loops_; });
  // Writing position_ stores the number without applying a value to the target or firing
  // callbacks. DoGoto is the call that moves a tween and does both.
  hot("position_", [](Tween& t) -> float& { return t.position_; });
  hot("duration_", [](Tween& t) -> float& { return t.duration_; });
  // These flags are plain bools, so setting is_playing_ by hand runs no handler of onPlay or
  // onPause. Scripts that want the transition and not just the flag call Play or Pause.
  hot("is_playing_", [](Tween& t) -> bool& { return t.is_playing_; });
  hot("is_complete_", [](Tween& t) -> bool& { return t.is_complete_; });
  hot("is_backward_", [](Tween& t) -> bool& { return t.is_backward_; });
  hot("is_played_once_", [](Tween& t) -> bool& { return t.is_played_once_; });
  hot("is_startup_", [](Tween& t) -> bool& { return t.is_startup_; });
  hot("is_creat_locked_", [](Tween& t) -> bool& { return t.is_creat_locked_; });
  hot("is_complete_delay_", [](Tween& t) -> bool& { return t.is_complete_delay_; });
  // Any 32-bit value is kept as written; an ease outside 1..31 runs as Linear, a loop type but Yoyo restarts.
  c.Property(
      "ease_type_", [](const Tween& t) { return Ease(t.ease_type_); }, [](Tween& t, Ease e) { t.ease_type_ = e; });
  // Same pattern as ease_type_: read as a LoopType, written without going through SetLoops, so the
  // number of loops stays as it was.
  c.Property(
      "loop_type_", [](const Tween& t) { return LoopType(t.loop_type_); },
      [](Tween& t, LoopType v) { t.loop_type_ = v; });
  // The names in these seven lines differ from the chainable methods only in the first letter, and
  // so does the effect: `t:OnPlay(f)` always replaces, while the onPlay property can also add or
  // remove a single handler.
  CallbackField<MemberCallback<&Tween::onPlay>>(c, "onPlay");
  CallbackField<MemberCallback<&Tween::onPause>>(c, "onPause");
  CallbackField<MemberCallback<&Tween::onRewind>>(c, "onRewind");
  // Uses the hand-written accessor because MemberCallback needs a member pointer, which onUpdate
  // does not have.
  CallbackField<OnUpdateCallback>(c, "onUpdate");
  CallbackField<MemberCallback<&Tween::onStepComplete>>(c, "onStepComplete");
  CallbackField<MemberCallback<&Tween::onComplete>>(c, "onComplete");
  CallbackField<MemberCallback<&Tween::onKill>>(c, "onKill");

  // Adds what makes sense only for a tween with a start and an end value. From goes through
  // TweenSettingExtensions and has a form without the flag, while SetFrom calls the tweener itself
  // and requires it. All three return a TweenPtr<Tweener> for further chaining.
  lua::Class<Tweener, Tween>(L, "Tweening.Tweener")
      .Method("From", [](Tweener& t) { return TweenPtr<Tweener>(S::From(&t)); })
      .Method("From", [](Tweener& t, bool is_relative) { return TweenPtr<Tweener>(S::From(&t, is_relative)); })
      .Args("is_relative", "the property jumps to the end value (plus its current one when is_relative) and runs back to the value it had")
      .Method("SetFrom", [](Tweener& t, bool is_relative) { return TweenPtr<Tweener>(t.SetFrom(is_relative)); })
      .Args("is_relative", "makes it a From tween and writes the from value at once")
      .Property(
          "has_manually_set_value", [](const Tweener& t) { return t.has_manually_set_value; },
          [](Tweener& t, bool b) { t.has_manually_set_value = b; });
  // The typed tweeners add no members for scripts. They are registered because the shortcuts
  // return them, for instance a TweenPtr<Vector3Tweener> from ScaleTween, and through their base
  // they offer everything a Tweener and a Tween have.
  lua::Class<FloatTweener, Tweener>(L, "Tweening.FloatTweener");
  lua::Class<Vector2Tweener, Tweener>(L, "Tweening.Vector2Tweener");
  lua::Class<Vector3Tweener, Tweener>(L, "Tweening.Vector3Tweener");
  lua::Class<QuaternionTweener, Tweener>(L, "Tweening.QuaternionTweener");
  // Derives from Tween directly, so a sequence has the play, loop and callback members but neither
  // From nor SetFrom. Scripts can meet one through sequence_parent_.
  lua::Class<Sequence, Tween>(L, "Tweening.Sequence");
}

// Offers each shortcut in two forms that end in the same TweenExtensions function:
// `TweenExtensions.MoveTween(target, end, duration)` and `target:MoveTween(end, duration)`. A new
// shortcut needs an entry in both lists.
void RegisterShortcuts(lua_State* L) {
  using X = TweenExtensions;
  // ScaleTween is overloaded, so a cast has to pick the vector or the float version before its
  // address can be taken. RotateTween and LocalRotateTween have a default for mode, but a function
  // pointer does not carry default arguments; the extra lambdas provide the call without mode and
  // let C++ fill it in.
  lua::StaticClass(L, "Tweening.TweenExtensions")
      .Static("MoveTween", &X::MoveTween)
      .Args("target, end_value, duration")
      .Static("LocalMoveTween", &X::LocalMoveTween)
      .Args("target, end_value, duration")
      .Static("MoveXTween", &X::MoveXTween)
      .Args("target, end_value, duration")
      .Static("MoveYTween", &X::MoveYTween)
      .Args("target, end_value, duration")
      .Static("MoveZTween", &X::MoveZTween)
      .Args("target, end_value, duration")
      .Static("ScaleTween", static_cast<TweenPtr<Vector3Tweener> (*)(Transform*, Vector3, float)>(&X::ScaleTween))
      .Args("target, end_value, duration")
      .Static("ScaleTween", static_cast<TweenPtr<Vector3Tweener> (*)(Transform*, float, float)>(&X::ScaleTween))
      .Args("target, end_value, duration")
      .Static("RotateTween", &X::RotateTween)
      .Args("target, end_value, duration, mode")
      .Static("RotateTween", [](Transform* t, Vector3 e, float d) { return X::RotateTween(t, e, d); })
      .Args("target, end_value, duration")
      .Static("LocalRotateTween", &X::LocalRotateTween)
      .Args("target, end_value, duration, mode")
      .Static("LocalRotateTween", [](Transform* t, Vector3 e, float d) { return X::LocalRotateTween(t, e, d); })
      .Args("target, end_value, duration")
      .Static("AnchorPosTween", &X::AnchorPosTween)
      .Args("target, end_value, duration")
      .Static("AnchorPosXTween", &X::AnchorPosXTween)
      .Args("target, end_value, duration")
      .Static("AnchorPosYTween", &X::AnchorPosYTween)
      .Args("target, end_value, duration")
      .Static("AnchorPos3DTween", &X::AnchorPos3DTween)
      .Args("target, end_value, duration")
      .Static("RotationTween", &X::RotationTween)
      .Args("target, end_value, duration")
      .Static("SizeDeltaTween", &X::SizeDeltaTween)
      .Args("target, end_value, duration")
      .Static("FadeTween", &X::FadeTween)
      .Args("target, end_value, duration")
      .Static("FillAmountTween", &X::FillAmountTween)
      .Args("target, end_value, duration");

  // The same shortcuts as methods of the objects they animate.
  lua::Class<Transform, engine::Component>(L, "Transform")
      .Method("MoveTween", [](Transform& t, Vector3 e, float d) { return X::MoveTween(&t, e, d); })
      .Args("end_value, duration", "tweens the world position to end_value over duration seconds")
      .Method("LocalMoveTween", [](Transform& t, Vector3 e, float d) { return X::LocalMoveTween(&t, e, d); })
      .Args("end_value, duration", "tweens the local position")
      .Method("MoveXTween", [](Transform& t, float e, float d) { return X::MoveXTween(&t, e, d); })
      .Args("end_value, duration", "tweens the world position's x")
      .Method("MoveYTween", [](Transform& t, float e, float d) { return X::MoveYTween(&t, e, d); })
      .Args("end_value, duration", "tweens the world position's y")
      .Method("MoveZTween", [](Transform& t, float e, float d) { return X::MoveZTween(&t, e, d); })
      .Args("end_value, duration", "tweens the world position's z")
      .Method("ScaleTween", [](Transform& t, Vector3 e, float d) { return X::ScaleTween(&t, e, d); })
      .Args("end_value, duration", "tweens the local scale")
      .Method("ScaleTween", [](Transform& t, float e, float d) { return X::ScaleTween(&t, e, d); })
      .Args("end_value, duration", "tweens the local scale to (end_value, end_value, end_value)")
      .Method("RotateTween", [](Transform& t, Vector3 e, float d) { return X::RotateTween(&t, e, d); })
      .Args("end_value, duration", "tweens the world rotation to those Euler angles")
      .Method("RotateTween", [](Transform& t, Vector3 e, float d, RotateMode m) { return X::RotateTween(&t, e, d, m); })
      .Args("end_value, duration, mode", "tweens the world rotation, mode deciding the way round")
      .Method("LocalRotateTween", [](Transform& t, Vector3 e, float d) { return X::LocalRotateTween(&t, e, d); })
      .Args("end_value, duration", "tweens the local rotation to those Euler angles")
      .Method("LocalRotateTween",
              [](Transform& t, Vector3 e, float d, RotateMode m) { return X::LocalRotateTween(&t, e, d, m); })
      .Args("end_value, duration, mode", "tweens the local rotation, mode deciding the way round");
  // With Transform as its base, a RectTransform also has the move, scale and rotate shortcuts
  // above. Only what needs the rectangle, or takes a RectTransform in TweenExtensions, is added
  // here.
  lua::Class<RectTransform, Transform>(L, "RectTransform")
      .Method("AnchorPosTween", [](RectTransform& t, Vector2 e, float d) { return X::AnchorPosTween(&t, e, d); })
      .Args("end_value, duration", "tweens the anchored position")
      .Method("AnchorPosXTween", [](RectTransform& t, float e, float d) { return X::AnchorPosXTween(&t, e, d); })
      .Args("end_value, duration", "tweens the anchored position's x")
      .Method("AnchorPosYTween", [](RectTransform& t, float e, float d) { return X::AnchorPosYTween(&t, e, d); })
      .Args("end_value, duration", "tweens the anchored position's y")
      .Method("AnchorPos3DTween", [](RectTransform& t, Vector3 e, float d) { return X::AnchorPos3DTween(&t, e, d); })
      .Args("end_value, duration", "tweens the 3D anchored position")
      .Method("RotationTween", [](RectTransform& t, Vector3 e, float d) { return X::RotationTween(&t, e, d); })
      .Args("end_value, duration", "tweens the local rotation's Euler angles")
      .Method("SizeDeltaTween", [](RectTransform& t, Vector2 e, float d) { return X::SizeDeltaTween(&t, e, d); })
      .Args("end_value, duration", "tweens the size delta");
  lua::Class<CanvasGroup, engine::Behaviour>(L, "CanvasGroup")
      .Method("FadeTween", [](CanvasGroup& g, float e, float d) { return X::FadeTween(&g, e, d); })
      .Args("end_value, duration", "tweens the group's alpha");
  lua::Class<Image, engine::Graphic>(L, "Image")
      .Method("FillAmountTween", [](Image& i, float e, float d) { return X::FillAmountTween(&i, e, d); })
      .Args("end_value, duration", "tweens the fill amount");
}

// The interface tween components. CompleteCallBack is write-only: reading it gives nil.
template <class C>
auto CompleteCallBackField() {
  // Returns getter and setter as a pair, which callers unpack into `get, set`. It is a template
  // because CompleteCallBack is reached through each component's own class. As reading gives nil,
  // scripts cannot add to an existing callback as they can with a tween's fields: an assignment
  // replaces it.
  return std::make_pair([](C&) { return nullptr; }, [](C& c, std::function<void()> f) { c.CompleteCallBack = std::move(f); });
}

// Accepts only classes bound with UITweenBase as their base. &C::Play picks the version C declares
// when it has one and the inherited one otherwise, so the same line serves every single-value
// tween component.
template <class C>
void SingleTween(lua::Class<C, UITweenBase>& c) {
  c.Method("Play", &C::Play).Method("PlayBack", &C::PlayBack).Method("Reset", &C::Reset);
}

// Binds the shared base first, then the components that extend it. Each block below limits the
// scope of c, get and set, so the same names can be used again for the next component.
void RegisterUITweens(lua_State* L) {
  // Timing and killing are bound once here and inherited by the alpha, position, rotation and
  // scale components. rect_ has a getter but no setter, and it goes through rect() instead of
  // exposing the member.
  lua::Class<UITweenBase, engine::Behaviour>(L, "UITweenBase")
      .Method("Play", &UITweenBase::Play)
      .Method("PlayBack", &UITweenBase::PlayBack)
      .Method("Reset", &UITweenBase::Reset)
      .Method("KillTween", &UITweenBase::KillTween)
      .Method("GetDurationTime", &UITweenBase::GetDurationTime)
      .Method("SetDurationTime", &UITweenBase::SetDurationTime)
      .Args("duration")
      .Method("GetDelayTime", &UITweenBase::GetDelayTime)
      .Method("SetDelayTime", &UITweenBase::SetDelayTime)
      .Args("delay_time")
      .Property("rect_", [](UITweenBase& b) { return b.rect(); });
  {
    // SetAlpha acts on the canvas group immediately, whereas assigning from_ or to_ only stores
    // the value on the component.
    lua::Class<UITweenAlpha, UITweenBase> c(L, "UITweenAlpha");
    SingleTween(c);
    auto [get, set] = CompleteCallBackField<UITweenAlpha>();
    c.Method("SetAlpha", &UITweenAlpha::SetAlpha)
    .Args("alpha", "writes alpha to the canvas group at once")
        .Field("from_", &UITweenAlpha::from_)
        .Field("to_", &UITweenAlpha::to_)
        .Property("CompleteCallBack", get, set);
  }
  {
    lua::Class<UITweenPosition, UITweenBase> c(L, "UITweenPosition");
    SingleTween(c);
    auto [get, set] = CompleteCallBackField<UITweenPosition>();
    c.Method("SetFromAndToPosByGo",
             [](UITweenPosition& p, engine::GameObject* from_go, engine::GameObject* to_go, engine::Camera* cam) {
               // The result is passed back to the script, as it is in the rotation version below.
               return p.SetFromAndToPosByGo(from_go, to_go, cam);
             })
    .Args("from_go, to_go, canvas_camera", "from_ and to_ become the two objects' places in the parent's rectangle, seen through canvas_camera")
        .Field("from_", &UITweenPosition::from_)
        .Field("to_", &UITweenPosition::to_)
        .Property("CompleteCallBack", get, set);
  }
  {
    // Scripts see from_ and to_ as eulerAnglesFrom and eulerAnglesTo here, unlike in the other
    // components, so the names in the strings must stay even if the members are renamed. No
    // CompleteCallBack is bound for this class.
    lua::Class<UITweenRotation, UITweenBase> c(L, "UITweenRotation");
    SingleTween(c);
    c.Method("SetFromAndToRotationByGo",
             [](UITweenRotation& r, engine::GameObject* from_go, engine::GameObject* to_go) {
               return r.SetFromAndToRotationByGo(from_go, to_go);
             })
    .Args("from_go, to_go", "the from and to Euler angles become the two objects' rotations relative to the parent")
        .Field("eulerAnglesFrom", &UITweenRotation::from_)
        .Field("eulerAnglesTo", &UITweenRotation::to_);
  }
  {
    lua::Class<UITweenScale, UITweenBase> c(L, "UITweenScale");
    SingleTween(c);
    auto [get, set] = CompleteCallBackField<UITweenScale>();
    c.Field("from_", &UITweenScale::from_).Field("to_", &UITweenScale::to_).Property("CompleteCallBack", get, set);
  }
  // These names live at function level and come after the blocks, so they do not clash with the
  // ones inside them.
  auto [get, set] = CompleteCallBackField<UITweenParallel>();
  // Its base is engine::Behaviour and not UITweenBase, so SingleTween cannot be used, and
  // PlayBack, Reset, KillTween and the duration and delay accessors are not available on it.
  lua::Class<UITweenParallel, engine::Behaviour>(L, "UITweenParallel")
      .Method("Play", &UITweenParallel::Play)
      .Method("PlayTargetGroup", &UITweenParallel::PlayTargetGroup)
      .Args("group_index")
      .Property("CompleteCallBack", get, set);
}

// The interface animation behaviours the scripts reach. onShowFinish and onHideFinish are write-only.
void RegisterUIAnims(lua_State* L) {
  // The start and end positions can be set through a method or through the field. A field
  // assignment stores the value and runs no code of the component; the methods go through it.
  lua::Class<UIAnimPosition, engine::Behaviour>(L, "UIAnimPosition")
      .Method("SetStartPos", &UIAnimPosition::SetStartPos)
      .Args("pos")
      .Method("SetEndPos", &UIAnimPosition::SetEndPos)
      .Args("pos")
      .Method("UpdateAnim", &UIAnimPosition::UpdateAnim)
      .Args("process", "places the object at that point of its move, 0 to 1")
      .Method("OnEnable", [](UIAnimPosition& p) { p.OnEnable(); })
      .Field("start_pos_", &UIAnimPosition::start_pos_)
      .Field("end_pos_", &UIAnimPosition::end_pos_)
      .Field("curve_", &UIAnimPosition::curve_)
      .Field("arc_height_", &UIAnimPosition::arc_height_)
      .Field("arc_pct_", &UIAnimPosition::arc_pct_);
  // Only interactable runs code when assigned, because it is bound to SetInteractable. The sprite,
  // colour and component fields are plain writes, so changing normal_color does not by itself call
  // SetInteractable.
  lua::Class<UITransition, engine::Behaviour>(L, "UITransition")
      .Property("interactable", &UITransition::interactable, &UITransition::SetInteractable)
      .Field("img_comp", &UITransition::img_comp)
      .Field("normal_sprite", &UITransition::normal_sprite)
      .Field("disabled_sprite", &UITransition::disabled_sprite)
      .Field("text_comp", &UITransition::text_comp)
      .Field("outline_comp", &UITransition::outline_comp)
      .Field("normal_color", &UITransition::normal_color)
      .Field("disabled_color", &UITransition::disabled_color)
      .Field("normal_outline_color", &UITransition::normal_outline_color)
      .Field("disabled_outline_color", &UITransition::disabled_outline_color);
  // Both finish callbacks hold a single std::function, and assigning one replaces the previous
  // one. Their getters return nil, so `a.onShowFinish + f` is an arithmetic error in Lua and not
  // an edit as on a tween.
  lua::Class<UIShowHideAnim, engine::Behaviour>(L, "UIShowHideAnim")
      .Method("PlayShowAnim", &UIShowHideAnim::PlayShowAnim)
      .Method("PlayHideAnim", &UIShowHideAnim::PlayHideAnim)
      .Property("onShowFinish", [](UIShowHideAnim&) { return nullptr; },
                [](UIShowHideAnim& a, std::function<void()> f) { a.onShowFinish = std::move(f); })
      .Property("onHideFinish", [](UIShowHideAnim&) { return nullptr; },
                [](UIShowHideAnim& a, std::function<void()> f) { a.onHideFinish = std::move(f); });
}

// The track animations: the members both have, then each one's own.
template <class C>
void TrackMembers(lua::Class<C, engine::Behaviour>& c) {
  // UITweenAnimation and TweenAnimation are both bound directly on engine::Behaviour, so their
  // common members are shared through this template; a member added here must exist in both or the
  // file stops compiling. The cast on is_auto_play_ gives the member pointer the type C::*, also
  // when the field is inherited. CompleteCallBack receives an int32_t here, unlike the
  // argument-free one of the UITween components.
  c.Method("Play", [](C& a) { a.Play(); })
      .Method("Pause", [](C& a) { a.Pause(); })
      .Method("PlayForward", [](C& a) { a.PlayForward(); })
      .Method("PlayBack", [](C& a) { a.PlayBack(); })
      .Method("Restart", [](C& a) { a.Restart(); })
      .Method("Restart", [](C& a, bool is_from) { a.Restart(is_from); })
      .Args("is_from", "kills the tweens, then restarts each track, as a From tween when is_from")
      .Method("KillTween", [](C& a) { a.KillTween(); })
      .Method("ClearAnim", [](C& a) { a.ClearAnim(); })
      .Method("SetFromVector3", [](C& a, Vector3 v, int32_t i) { a.SetFromVector3(v, i); })
      .Args("val, index", "the track at index (from 0); an index outside the list is ignored")
      .Method("SetToVector3", [](C& a, Vector3 v, int32_t i) { a.SetToVector3(v, i); })
      .Args("val, index")
      .Method("SetFromVector2", [](C& a, Vector2 v, int32_t i) { a.SetFromVector2(v, i); })
      .Args("val, index")
      .Method("SetToVector2", [](C& a, Vector2 v, int32_t i) { a.SetToVector2(v, i); })
      .Args("val, index")
      .Method("SetFromFloat", [](C& a, float v, int32_t i) { a.SetFromFloat(v, i); })
      .Args("val, index")
      .Method("SetToFloat", [](C& a, float v, int32_t i) { a.SetToFloat(v, i); })
      .Args("val, index")
      .Method("SetDelayTime", [](C& a, float v, int32_t i) { a.SetDelayTime(v, i); })
      .Args("val, index", "seconds")
      .Method("SetDuration", [](C& a, float v, int32_t i) { a.SetDuration(v, i); })
      .Args("val, index", "seconds")
      .Method("SetFromAndToByGo",
              [](C& a, engine::GameObject* from_go, engine::GameObject* to_go, engine::Camera* cam, int32_t i) {
                // The other indexed setters drop their result; this one returns it to the script.
                return a.SetFromAndToByGo(from_go, to_go, cam, i);
              })
      .Args("from_go, to_go, canvas_camera, index", "fills the track's 3D from and to values from the two objects")
      .Method("ResetStartValue", [](C& a) { a.ResetStartValue(); })
      .Method("GetCompleteTime", [](C& a) { return a.GetCompleteTime(); })
      .Field("is_auto_play_", static_cast<bool C::*>(&C::is_auto_play_))
      .Property(
          "CompleteCallBack", [](C&) { return nullptr; },
          [](C& a, std::function<void(int32_t)> f) { a.CompleteCallBack = std::move(f); });
}

// The Add*Anim methods: (duration, delay_time, loop, loop_type, ease_type, from, to).
constexpr const char* kTrackVector3 = "duration, delay_time, loop, loop_type, ease_type, from_vector3, to_vector3";
// These texts must list the arguments in the order of the lambda in AddTrackMethod. The size-delta
// track, the one with Vector2 values, spells its own list out where it is registered.
constexpr const char* kTrackFloat = "duration, delay_time, loop, loop_type, ease_type, from_float, to_float";
// C is given by the caller, while B and V are deduced from the member pointer. B may be a base
// class that declares the method, and V is the type of from and to, such as a float for a fade.
// Taking C& in the lambda keeps the binding on the registered class even when the method is
// inherited.
template <class C, class B, class V>
auto AddTrackMethod(void (B::*add)(float, float, int32_t, LoopType, Ease, V, V)) {
  // The member pointer is captured by value, since the lambda is kept by the binding after this
  // function returns. None of the seven arguments has a default here.
  return [add](C& a, float duration, float delay, int32_t loop, LoopType loop_type, Ease ease, V from, V to) {
    (a.*add)(duration, delay, loop, loop_type, ease, from, to);
  };
}

// Binds the two track animation classes: the shared members through TrackMembers, then the Add
// methods each one supports. UITweenAnimation has anchored-position, fade, fill and size tracks,
// TweenAnimation has world and local position; rotation and scale exist in both.
void RegisterTrackAnimations(lua_State* L) {
  // Not the same enumeration as TweenAnimation.AnimType at the end of this function. Both contain
  // Rotate and Scale, but they are separate types, so their values should not be mixed.
  lua::Enum<AnimType>(L, "AnimType")
      .Value("AnchorPos", AnimType::AnchorPos)
      .Value("Rotate", AnimType::Rotate)
      .Value("Scale", AnimType::Scale)
      .Value("Fade", AnimType::Fade)
      .Value("SizeDelta", AnimType::SizeDelta)
      .Value("FillAmount", AnimType::FillAmount);
  {
    using U = UITweenAnimation;
    lua::Class<U, engine::Behaviour> c(L, "UITweenAnimation");
    TrackMembers(c);
    c.Method("AddAnchorPosAnim", AddTrackMethod<U>(&U::AddAnchorPosAnim))
        .Args(kTrackVector3, "appends an anchored-position track")
        .Method("AddRotateAnim", AddTrackMethod<U>(&U::AddRotateAnim))
        .Args(kTrackVector3, "appends a rotation track (Euler angles)")
        .Method("AddScaleAnim", AddTrackMethod<U>(&U::AddScaleAnim))
        .Args(kTrackVector3, "appends a scale track")
        .Method("AddFadeAnim", AddTrackMethod<U>(&U::AddFadeAnim))
        .Args(kTrackFloat, "appends a canvas-group alpha track")
        .Method("AddFillAmountAnim", AddTrackMethod<U>(&U::AddFillAmountAnim))
        .Args(kTrackFloat, "appends an image fill-amount track")
        .Method("AddSizeDeltaAnim", AddTrackMethod<U>(&U::AddSizeDeltaAnim))
        .Args("duration, delay_time, loop, loop_type, ease_type, from_vector2, to_vector2", "appends a size-delta track")
        .Method("IsPopupAnim", [](U& a) { return a.IsPopupAnim(); });
  }
  using T = TweenAnimation;
  // Declared after the block above has closed, so that c can name the second class.
  lua::Class<T, engine::Behaviour> c(L, "TweenAnimation");
  TrackMembers(c);
  c.Method("AddPosAnim", AddTrackMethod<T>(&T::AddPosAnim))
      .Args(kTrackVector3, "appends a world-position track")
      .Method("AddLocalPosAnim", AddTrackMethod<T>(&T::AddLocalPosAnim))
      .Args(kTrackVector3, "appends a local-position track")
      .Method("AddRotateAnim", AddTrackMethod<T>(&T::AddRotateAnim))
      .Args(kTrackVector3, "appends a rotation track (Euler angles)")
      .Method("AddScaleAnim", AddTrackMethod<T>(&T::AddScaleAnim))
      .Args(kTrackVector3, "appends a scale track");
  lua::Enum<TweenAnimation::AnimType>(L, "TweenAnimation.AnimType")
      .Value("Position", TweenAnimation::AnimType::Position)
      .Value("Rotate", TweenAnimation::AnimType::Rotate)
      .Value("Scale", TweenAnimation::AnimType::Scale)
      .Value("LocalPosition", TweenAnimation::AnimType::LocalPosition);
}

// __gc of a registry sentinel, run while the state closes: every tween goes with the state (each onKill
// fires while the state can still run it), so no tween outlives the scripts that made it.
int ClearTweensOnClose(lua_State*) {
  // Lua calls this function from its own code while closing. An exception leaving it would unwind
  // through the Lua library's frames, so everything is caught and logged, and the closing goes on.
  try {
    // ClearAll takes no state as an argument, so it is not limited to tweens that scripts created:
    // those started from C++ are cleared as well.
    TweenManager::ClearAll();
  } catch (...) {
    engine::Debug::LogError("TweenManager.ClearAll: failed while the Lua state closed");
  }
  return 0;
}

// Creates the sentinel whose finalizer is ClearTweensOnClose. Run it once per state: a second call
// would overwrite the registry entry, the first sentinel would become garbage, and its finalizer
// would clear all tweens at the next collection, in the middle of play.
void ClearTweensWithTheState(lua_State* L) {
  // The one-byte block is never read or written. A full userdata is used because it can carry a
  // metatable of its own with a finalizer.
  lua_newuserdatauv(L, 1, 0);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &ClearTweensOnClose);
  // Has to come before lua_setmetatable: Lua marks an object for finalization only if `__gc` is
  // already in the metatable at the moment it is set. Filled in afterwards, the function would not
  // be called.
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  // Pops the userdata, which leaves the stack as it was on entry. The registry now holds the
  // reference that keeps the sentinel from being collected before the state closes.
  lua_setfield(L, LUA_REGISTRYINDEX, "Tweening.ClearTweensOnClose");
}

}  // namespace

// Call it once for each state, because of the sentinel it installs at the end. The enumerations
// come first and the shortcuts follow the tweener classes they return.
void RegisterTweenApi(lua_State* L) {
  RegisterEnums(L);
  RegisterTween(L);
  RegisterShortcuts(L);
  RegisterUITweens(L);
  RegisterUIAnims(L);
  RegisterTrackAnimations(L);
  // Kept last on purpose of order: on closing, Lua runs finalizers in the reverse order of
  // marking. Objects that scripts create later are finalized before the tweens are cleared, while
  // anything the registrations above marked is finalized after, so it is still there when onKill
  // handlers run.
  ClearTweensWithTheState(L);
}
