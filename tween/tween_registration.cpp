/*
 * Registers the tween components and their fields with the engine, and supplies the readers that
 * turn serialized maps and lists into tracks, groups and tween entries. A struct reader is a table
 * of key and function pairs, mostly built by Member, which ReadStruct runs over the input map.
 * Each reader returns false on bad input, and the enclosing levels put their own position in front
 * of the message in `why`. RegisterTweenTypes is the entry point and also runs the registration of
 * the event binders and the interface animations.
 */
#include "tween/tween_registration.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "tween/tween_animation.h"
#include "tween/ui_anim_registration.h"
#include "tween/ui_tween_alpha.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_event_binders.h"
#include "tween/ui_tween_parallel.h"
#include "tween/ui_tween_position.h"
#include "tween/ui_tween_rotation.h"
#include "tween/ui_tween_scale.h"

namespace {

using engine::FieldContext;
using engine::SerializedValue;
namespace io = engine::field_io;

// Reads a map into a plain object: each key must name one of `fields`; keys left out keep their value.
template <class T>
using StructField = std::pair<const char*, std::function<bool(T&, const SerializedValue&, const FieldContext&,
                                                              std::string*)>>;

// Captures the member pointer and lets the member's type M select the io::Read overload, so a
// further plain field needs just one more table line, provided io::Read handles its type.
template <class T, class M>
StructField<T> Member(const char* name, M T::*member) {
  return {name, [member](T& t, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
            return io::Read(v, ctx, &(t.*member), why);
          }};
}

// Works on a fresh T and moves it to `out` at the very end. A failure therefore leaves `*out` as
// it was, while on success a key missing from the map gives T's default, not the value `*out` held
// before.
template <class T>
bool ReadStruct(const SerializedValue& v, const FieldContext& ctx, T* out, std::string* why,
                const std::vector<StructField<T>>& fields) {
  if (v.kind() != SerializedValue::Kind::Map) return io::WrongKind(v, "map", why);
  T value{};
  for (const auto& [key, item] : v.AsMap()) {
    bool known = false;
    // A linear search is enough for these short tables. It doesn't stop at a match, so a name
    // listed twice in a table would have both of its readers run.
    for (const auto& [name, read] : fields) {
      if (key != name) continue;
      known = true;
      // The reader has to fill `why` when it fails, because the key is put in front of that text.
      // With nested data the prefixes add up from the inside out, for example "group 1:
      // tween_data_list_: entry 0: duration_: ..." for a bad duration in the second group's first
      // entry.
      if (!read(value, item, ctx, why)) {
        *why = key + ": " + *why;
        return false;
      }
    }
    // A misspelt key rejects the whole map, so a typing error in the data is reported instead of
    // quietly leaving a default in place.
    if (!known) {
      *why = "unknown key \"" + key + "\"";
      return false;
    }
  }
  *out = std::move(value);
  return true;
}

}  // namespace

// A track of the track animations, as a map of its fields; a field left out keeps a new track's value.
template <class Type>
struct engine::field_io::FieldKind<TweenTrack<Type>> {
  static bool Read(const SerializedValue& v, const FieldContext& ctx, TweenTrack<Type>* out, std::string* why) {
    using T = TweenTrack<Type>;
    // Built on the first read and then reused, once for each track type, since every instantiation
    // of this template has its own static table.
    static const std::vector<StructField<T>> fields = {
        Member("anim_type_", &T::anim_type_),       Member("duration_", &T::duration_),
        Member("delay_time_", &T::delay_time_),     Member("loops_", &T::loops_),
        Member("loop_type_", &T::loop_type_),       Member("ease_type_", &T::ease_type_),
        Member("from_vector3_", &T::from_vector3_), Member("to_vector3_", &T::to_vector3_),
        Member("from_vector2_", &T::from_vector2_), Member("to_vector2_", &T::to_vector2_),
        Member("from_float_", &T::from_float_),     Member("to_float_", &T::to_float_),
        Member("ease_curve_", &T::ease_curve_)};
    return ReadStruct(v, ctx, out, why, fields);
  }
};

namespace {

bool ReadTypeData(const SerializedValue& v, const FieldContext& ctx, TweenTypeData* out, std::string* why) {
  using D = TweenTypeData;
  // Keys are compared letter for letter, `complete_callbask_` included, so changing a string here
  // makes data that still uses the old key fail as unknown.
  static const std::vector<StructField<D>> fields = {
      Member("tween_action_", &D::tween_action_), Member("complete_callbask_", &D::complete_callbask_),
      Member("to_", &D::to_),                     Member("from_", &D::from_),
      Member("delay_time_", &D::delay_time_),     Member("duration_", &D::duration_),
      Member("loops_", &D::loops_),               Member("ease_type_", &D::ease_type_),
      Member("loop_type_", &D::loop_type_)};
  return ReadStruct(v, ctx, out, why, fields);
}

// A group has a single key, whose reader is written out by hand because each list entry has to go
// through ReadTypeData.
bool ReadGroup(const SerializedValue& v, const FieldContext& ctx, TweenGroup* out, std::string* why) {
  static const std::vector<StructField<TweenGroup>> fields = {
      {"tween_data_list_", [](TweenGroup& g, const SerializedValue& list, const FieldContext& c, std::string* w) {
         if (list.kind() != SerializedValue::Kind::List) return io::WrongKind(list, "list", w);
         // Sized up front so that entries can be read in place by index. `g` is ReadStruct's
         // temporary, so a list left half filled by a bad entry is discarded with it.
         g.tween_data_list_.resize(list.AsList().size());
         for (size_t i = 0; i < g.tween_data_list_.size(); ++i) {
           if (!ReadTypeData(list.AsList()[i], c, &g.tween_data_list_[i], w)) {
             *w = "entry " + std::to_string(i) + ": " + *w;
             return false;
           }
         }
         return true;
       }}};
  return ReadStruct(v, ctx, out, why, fields);
}

// The fields live on the shared track player; the table is the component's own.
template <class C>
void RegisterTrackAnimation(const char* name) {
  // Both members are declared in the TrackTweenAnimation base, so `&C::is_auto_play_` has the type
  // of a pointer to a base member. The casts turn it into a pointer to a member of C, the class
  // whose table is being filled.
  engine::ComponentRegistry::Register<C>(name);
  engine::ComponentFields::Register<C>(name)
      .Field("is_auto_play_", static_cast<bool C::*>(&C::is_auto_play_))
      .Field("anim_list_", static_cast<decltype(C::anim_list_) C::*>(&C::anim_list_));
}

void RegisterTweenComponents() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // Only a field table is made for UITweenBase, with no ComponentRegistry entry. The alpha,
  // position, rotation and scale components take these fields over through Inherit, which finds
  // them by this name string, so the two spellings must stay the same.
  ComponentFields::Register<UITweenBase>("UITweenBase")
      .Field("is_auto_play_", &UITweenBase::is_auto_play_)
      .Means("plays when the component is enabled")
      .Field("is_auto_kill_", &UITweenBase::is_auto_kill_)
      .Means("a new tween for every play; false keeps and reuses one")
      .Field("duration_", &UITweenBase::duration_)
      .Means("the tween's length", "seconds")
      .Field("delay_time_", &UITweenBase::delay_time_)
      .Means("time before it starts", "seconds")
      .Field("loops_", &UITweenBase::loops_)
      .Means("how many times it runs (-1: forever)")
      .Field("ease_type_", &UITweenBase::ease_type_)
      .Field("loop_type_", &UITweenBase::loop_type_)
      .Means("0 restarts each loop, 1 runs back and forth");
  ComponentRegistry::Register<UITweenAlpha>("UITweenAlpha");
  ComponentFields::Register<UITweenAlpha>("UITweenAlpha")
      .Field("from_", &UITweenAlpha::from_)
      .Means("the canvas group's alpha at the start")
      .Field("to_", &UITweenAlpha::to_)
      .Means("the canvas group's alpha at the end")
      .Inherit("UITweenBase");
  ComponentRegistry::Register<UITweenPosition>("UITweenPosition");
  ComponentFields::Register<UITweenPosition>("UITweenPosition")
      .Field("from_", &UITweenPosition::from_)
      .Means("the 3D anchored position at the start")
      .Field("to_", &UITweenPosition::to_)
      .Means("the 3D anchored position at the end")
      .Inherit("UITweenBase");
  ComponentRegistry::Register<UITweenRotation>("UITweenRotation");
  ComponentFields::Register<UITweenRotation>("UITweenRotation")
      .Field("from_", &UITweenRotation::from_)
      .Means("the local rotation's Euler angles at the start", "degrees")
      .Field("to_", &UITweenRotation::to_)
      .Means("the local rotation's Euler angles at the end", "degrees")
      .Inherit("UITweenBase");
  ComponentRegistry::Register<UITweenScale>("UITweenScale");
  ComponentFields::Register<UITweenScale>("UITweenScale")
      .Field("from_", &UITweenScale::from_)
      .Means("the local scale at the start")
      .Field("to_", &UITweenScale::to_)
      .Means("the local scale at the end")
      .Inherit("UITweenBase");
  // Does not inherit the UITweenBase fields: timing, loops and ease are given per entry inside
  // `tween_groups_`, and `is_auto_play_` is this component's own member.
  ComponentRegistry::Register<UITweenParallel>("UITweenParallel");
  ComponentFields::Register<UITweenParallel>("UITweenParallel")
      .Field("rect_", &UITweenParallel::rect_)
      .Field("is_auto_play_", &UITweenParallel::is_auto_play_)
      .Custom(
          "tween_groups_",
          [](UITweenParallel& p, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
            if (v.kind() != SerializedValue::Kind::List) return io::WrongKind(v, "list", why);
            // Groups are read into a local vector and moved in once all have succeeded, so a bad
            // group leaves the component's present list alone. A good read replaces the list as a
            // whole, and an empty list clears it.
            std::vector<TweenGroup> groups(v.AsList().size());
            for (size_t i = 0; i < groups.size(); ++i) {
              if (!ReadGroup(v.AsList()[i], ctx, &groups[i], why)) {
                *why = "group " + std::to_string(i) + ": " + *why;
                return false;
              }
            }
            p.tween_groups_ = std::move(groups);
            return true;
          });
  RegisterTrackAnimation<UITweenAnimation>("UITweenAnimation");
  RegisterTrackAnimation<TweenAnimation>("TweenAnimation");
}

}  // namespace

void RegisterTweenTypes() {
  RegisterTweenComponents();
  RegisterTweenUIEventBinders();
  RegisterUIAnimTypes();
}
