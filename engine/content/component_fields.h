// ComponentFields: how a component type reads its designer values from object templates and scenes
// (a small reflection: one field table per registered component type).
//
//   ComponentRegistry::Register<Mover>("Mover");               // engine/core: create by name
//   ComponentFields::Register<Mover>("Mover")                  // same name
//       .Field("speed_", &Mover::speed_)       // bool, ints, float, double, enums (from integers), std::string,
//                                              // Vector2/3/4, Quaternion (also from Euler degrees), Color,
//                                              // Color32, Rect, Bounds, and the kinds of higher layers
//                                              // (AnimationCurve, Gradient: engine/animation/animation_fields.h)
//       .Field("target_", &Mover::target_)     // Ref<GameObject>, Ref<Transform>, Ref<SomeComponent>: an object
//                                              // of the same tree ({"$ref": "Arm/Hand"}), or an asset
//       .Field("mat_", &Mover::mat_)           // std::shared_ptr<Material> (any asset type): {"$asset": ...}
//       .Field("points_", &Mover::points_)     // std::vector<any of the above>
//       .Custom("mode", [](Mover& m, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
//          ...; return true; })
//       .Means("metres a second", "m/s")       // the last field's meaning and unit, for the reference
//       .Inherit("MoverBase");                 // the fields registered for a base type too
//
// When a template or scene is built, each component's values are applied field by field, after every
// object of the tree exists (so references may point anywhere in it). A field the table does not
// know, a value of the wrong kind, or a reference that resolves to nothing is logged as a warning with
// the object's path, the component type and the field, and skipped; the other fields still apply. Each
// field also carries a check of its value's kind that needs no tree (null for a hand-written reader of
// unknown type): strict builds refuse a bad value before it ships.
// Numbers convert between integer and float; vectors also read from lists of numbers of their size.
//
// Copies: reference fields registered here are remapped to the copied objects when a template (or an
// object instantiated from one) is instantiated, so a copy never points into the original.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/content/serialized_value.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_name.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

// What a field reader can resolve while a tree is built.
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  // The object with that tree id; null for 0 or an id the tree does not hold.
  virtual GameObject* ResolveObject(uint64_t id) const = 0;
  // The asset a reference names; null (logged) when it cannot be loaded.
  virtual std::shared_ptr<Object> ResolveAsset(const AssetRefData& ref) const = 0;
};

namespace field_io {

bool Read(const SerializedValue& v, const FieldContext&, bool* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, int32_t* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, uint32_t* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, int64_t* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, float* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, double* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, std::string* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, Vector2* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, Vector3* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, Vector4* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, Quaternion* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, Color* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, Color32* out, std::string* why);
bool Read(const SerializedValue& v, const FieldContext&, Rect* out, std::string* why);
// {"center": [x, y, z], "size": [x, y, z]} (or "extents" for size); a part left out is (0, 0, 0).
bool Read(const SerializedValue& v, const FieldContext&, Bounds* out, std::string* why);
bool WrongKind(const SerializedValue& v, const char* expected, std::string* why);

// A field kind that a higher layer owns: that layer specialises FieldKind<T> with
//   static bool Read(const SerializedValue&, const FieldContext&, T* out, std::string* why);
// in a header that the registering file includes (before its Field calls).
template <class T>
struct FieldKind;

template <class T>
  requires requires(const SerializedValue& v, const FieldContext& ctx, T* out, std::string* why) {
    { FieldKind<T>::Read(v, ctx, out, why) } -> std::same_as<bool>;
  }
bool Read(const SerializedValue& v, const FieldContext& ctx, T* out, std::string* why) {
  return FieldKind<T>::Read(v, ctx, out, why);
}

template <class E>
  requires std::is_enum_v<E>
bool Read(const SerializedValue& v, const FieldContext& ctx, E* out, std::string* why) {
  int64_t i = 0;
  if (!Read(v, ctx, &i, why)) return false;
  *out = static_cast<E>(i);
  return true;
}

// The object (or component of it) a reference names.
template <class T>
T* ResolveTarget(const ObjectRefData& ref, const FieldContext& ctx) {
  GameObject* go = ctx.ResolveObject(ref.id);
  if (!go) return nullptr;
  if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
    if (ref.component.empty()) return go;
  }
  if constexpr (std::is_base_of_v<Component, T> || std::is_same_v<T, Object>) {
    if (!ref.component.empty()) {
      Component* c = ref.component == "Transform" || ref.component == "RectTransform"
                         ? static_cast<Component*>(go->transform())
                         : go->GetComponent(ref.component);
      return dynamic_cast<T*>(c);
    }
    if constexpr (std::is_base_of_v<Component, T>) return go->GetComponent<T>();
  }
  return nullptr;
}

template <class T>
bool Read(const SerializedValue& v, const FieldContext& ctx, Ref<T>* out, std::string* why) {
  if (v.is_null()) {
    *out = Ref<T>();
    return true;
  }
  if (v.kind() == SerializedValue::Kind::ObjectRef) {
    const ObjectRefData& ref = v.AsObjectRef();
    if (ref.id == 0) {
      *out = Ref<T>();
      return true;
    }
    T* target = ResolveTarget<T>(ref, ctx);
    if (!target) {
      *why = "the reference to object " + std::to_string(ref.id) +
             (ref.component.empty() ? std::string() : " (" + ref.component + ")") + " finds nothing of the field's type";
      return false;
    }
    *out = Ref<T>(target);
    return true;
  }
  if (v.kind() == SerializedValue::Kind::AssetRef) {
    auto obj = std::dynamic_pointer_cast<T>(ctx.ResolveAsset(v.AsAssetRef()));
    if (!obj) {
      *why = "asset \"" + v.AsAssetRef().name + "\" cannot be loaded as the field's type";
      return false;
    }
    *out = Ref<T>(obj);
    return true;
  }
  return WrongKind(v, "object reference", why);
}

template <class T>
  requires std::is_base_of_v<Object, T>
bool Read(const SerializedValue& v, const FieldContext& ctx, std::shared_ptr<T>* out, std::string* why) {
  if (v.is_null()) {
    out->reset();
    return true;
  }
  if (v.kind() != SerializedValue::Kind::AssetRef) return WrongKind(v, "asset reference", why);
  auto obj = std::dynamic_pointer_cast<T>(ctx.ResolveAsset(v.AsAssetRef()));
  if (!obj) {
    *why = "asset \"" + v.AsAssetRef().name + "\" cannot be loaded as the field's type";
    return false;
  }
  *out = std::move(obj);
  return true;
}

template <class T>
bool Read(const SerializedValue& v, const FieldContext& ctx, std::vector<T>* out, std::string* why) {
  if (v.kind() != SerializedValue::Kind::List) return WrongKind(v, "list", why);
  std::vector<T> items(v.AsList().size());
  for (size_t i = 0; i < items.size(); ++i) {
    if constexpr (std::is_same_v<T, bool>) {
      bool b = false;
      if (!Read(v.AsList()[i], ctx, &b, why)) return false;
      items[i] = b;
    } else if (!Read(v.AsList()[i], ctx, &items[i], why)) {
      *why = "element " + std::to_string(i) + ": " + *why;
      return false;
    }
  }
  *out = std::move(items);
  return true;
}

template <class T>
inline constexpr bool kIsRef = false;
template <class T>
inline constexpr bool kIsRef<Ref<T>> = true;
template <class T>
inline constexpr bool kIsRef<std::vector<T>> = kIsRef<T>;

template <class T>
void Remap(Ref<T>& r, const CloneMap& map) {
  r = map.Remap(r);
}
template <class T>
void Remap(std::vector<T>& v, const CloneMap& map) {
  for (auto& e : v) Remap(e, map);
}

// Checks a value against a field's type without a tree to resolve it in (strict builds): plain values
// are read into a scratch value; object and asset references are checked for their kind only (where
// they point is checked elsewhere: $ref paths when the tree is read, $asset names once the set is built).
class NoTreeContext final : public FieldContext {
 public:
  GameObject* ResolveObject(uint64_t) const override { return nullptr; }
  std::shared_ptr<Object> ResolveAsset(const AssetRefData&) const override { return nullptr; }
};

template <class T>
struct CheckKind {
  static bool Check(const SerializedValue& v, std::string* why) {
    T scratch{};
    return Read(v, NoTreeContext(), &scratch, why);
  }
};
template <class T>
struct CheckKind<Ref<T>> {
  static bool Check(const SerializedValue& v, std::string* why) {
    if (v.is_null() || v.kind() == SerializedValue::Kind::ObjectRef || v.kind() == SerializedValue::Kind::AssetRef)
      return true;
    return WrongKind(v, "object reference", why);
  }
};
template <class T>
struct CheckKind<std::shared_ptr<T>> {
  static bool Check(const SerializedValue& v, std::string* why) {
    if (v.is_null() || v.kind() == SerializedValue::Kind::AssetRef) return true;
    return WrongKind(v, "asset reference", why);
  }
};
template <class T>
struct CheckKind<std::vector<T>> {
  static bool Check(const SerializedValue& v, std::string* why) {
    if (v.kind() != SerializedValue::Kind::List) return WrongKind(v, "list", why);
    for (size_t i = 0; i < v.AsList().size(); ++i)
      if (!CheckKind<T>::Check(v.AsList()[i], why)) {
        *why = "element " + std::to_string(i) + ": " + *why;
        return false;
      }
    return true;
  }
};
// What Custom records as the check: the reader's own Check, else its Value type's; none otherwise (a
// hand-written reader whose value type is unknown: only the field's name can be checked).
template <class F>
std::function<bool(const SerializedValue&, std::string*)> ReaderCheck() {
  if constexpr (requires(const SerializedValue& v, std::string* why) { F::Check(v, why); })
    return [](const SerializedValue& v, std::string* why) { return F::Check(v, why); };
  else if constexpr (requires { typename F::Value; })
    return [](const SerializedValue& v, std::string* why) { return CheckKind<typename F::Value>::Check(v, why); };
  else return {};
}

// A designer field written through the component's setter (members are private and some setters clamp):
//   ComponentFields::Register<Light>("Light").Custom("range", field_io::Setter<Light, float, &Light::SetRange>());
// (A functor rather than a lambda: it carries the value type, so the field's kind is known to the reference.)
template <class T, class V, auto Set>
struct SetterReader {
  using Value = std::remove_cvref_t<V>;
  bool operator()(T& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) const {
    Value value{};
    if (!Read(v, ctx, &value, why)) return false;
    (c.*Set)(std::move(value));
    return true;
  }
};
template <class T, class V, auto Set>
SetterReader<T, V, Set> Setter() {
  return {};
}

// An enumeration field stored as an integer; a value outside [First, Last] is refused, naming the range.
template <class T, class E, auto Set, int64_t First, int64_t Last>
struct EnumSetterReader {
  static std::string Kind() { return "integer " + std::to_string(First) + " to " + std::to_string(Last); }
  static bool ReadValue(const SerializedValue& v, const FieldContext& ctx, int64_t* i, std::string* why) {
    if (!Read(v, ctx, i, why)) return false;
    if (*i < First || *i > Last) {
      *why = std::to_string(*i) + " is not a value of the enumeration (" + std::to_string(First) + " to " +
             std::to_string(Last) + ")";
      return false;
    }
    return true;
  }
  static bool Check(const SerializedValue& v, std::string* why) {
    int64_t i = 0;
    return ReadValue(v, NoTreeContext(), &i, why);
  }
  bool operator()(T& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) const {
    int64_t i = 0;
    if (!ReadValue(v, ctx, &i, why)) return false;
    (c.*Set)(static_cast<E>(i));
    return true;
  }
};
template <class T, class E, auto Set, int64_t First, int64_t Last>
EnumSetterReader<T, E, Set, First, Last> EnumSetter() {
  return {};
}

// The kind of a field's value as the designers write it ("number", "Vector3", "object reference
// (Transform)", "list of asset (Material)"): the generated component reference shows it.
template <class T>
struct KindName {
  static std::string Get() {
    if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (std::is_enum_v<T>) return "integer (enumeration)";
    else if constexpr (std::is_integral_v<T>) return "integer";
    else if constexpr (std::is_floating_point_v<T>) return "number";
    else if constexpr (std::is_same_v<T, std::string>) return "string";
    else return ShortTypeName(typeid(T));
  }
};
template <class T>
struct KindName<Ref<T>> {
  static std::string Get() { return "object reference (" + ShortTypeName(typeid(T)) + ")"; }
};
template <class T>
struct KindName<std::shared_ptr<T>> {
  static std::string Get() { return "asset (" + ShortTypeName(typeid(T)) + ")"; }
};
template <class T>
struct KindName<std::vector<T>> {
  static std::string Get() { return "list of " + KindName<T>::Get(); }
};
// What Custom records: the reader's Kind() or Value type when it has one, else "custom".
template <class F>
std::string ReaderKind() {
  if constexpr (requires { F::Kind(); }) return F::Kind();
  else if constexpr (requires { typename F::Value; }) return KindName<typename F::Value>::Get();
  else return "custom";
}

}  // namespace field_io

struct ComponentFieldInfo {
  std::string name;
  std::string kind;  // the value's kind for the designers (field_io::KindName); "custom" for hand-written readers
  std::function<bool(Component&, const SerializedValue&, const FieldContext&, std::string*)> read;
  std::function<void(Component&, const CloneMap&)> remap;  // reference fields only
  // Whether a value is of the field's kind, without a tree (strict builds); null for a hand-written
  // reader whose value type is unknown.
  std::function<bool(const SerializedValue&, std::string*)> check;
  std::string meaning;  // one line for the generated reference (Builder::Means); may be empty
  std::string unit;     // "seconds", "screen pixels", ...; empty when none or unsaid
};

class ComponentFields {
 public:
  template <class T>
  class Builder {
   public:
    explicit Builder(std::string type) : type_(std::move(type)) {}

    template <class M>
    Builder& Field(std::string name, M T::*member) {
      ComponentFieldInfo f;
      f.name = std::move(name);
      f.kind = field_io::KindName<M>::Get();
      f.check = [](const SerializedValue& v, std::string* why) { return field_io::CheckKind<M>::Check(v, why); };
      f.read = [member](Component& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        M value{};
        if (!field_io::Read(v, ctx, &value, why)) return false;
        static_cast<T&>(c).*member = std::move(value);
        return true;
      };
      if constexpr (field_io::kIsRef<M>)
        f.remap = [member](Component& c, const CloneMap& map) { field_io::Remap(static_cast<T&>(c).*member, map); };
      last_ = f.name;
      ComponentFields::AddField(type_, std::move(f));
      return *this;
    }
    // `read`: bool(T&, const SerializedValue&, const FieldContext&, std::string* why).
    template <class F>
    Builder& Custom(std::string name, F read_fn, std::function<void(T&, const CloneMap&)> remap = {}) {
      std::function<bool(T&, const SerializedValue&, const FieldContext&, std::string*)> read = std::move(read_fn);
      ComponentFieldInfo f;
      f.name = std::move(name);
      f.kind = field_io::ReaderKind<std::remove_cvref_t<F>>();
      f.check = field_io::ReaderCheck<std::remove_cvref_t<F>>();
      f.read = [read](Component& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        return read(static_cast<T&>(c), v, ctx, why);
      };
      if (remap) f.remap = [remap](Component& c, const CloneMap& map) { remap(static_cast<T&>(c), map); };
      last_ = f.name;
      ComponentFields::AddField(type_, std::move(f));
      return *this;
    }
    // What the field added just before means, and its unit (empty: none), for the generated reference.
    Builder& Means(std::string meaning, std::string unit = {}) {
      ComponentFields::Describe(type_, last_, std::move(meaning), std::move(unit));
      return *this;
    }
    Builder& Inherit(std::string baseType) {
      ComponentFields::SetBase(type_, std::move(baseType));
      return *this;
    }

   private:
    std::string type_;
    std::string last_;  // the field Means describes
  };

  // Starts (or replaces) the table of a type; T must be the class registered under that name.
  template <class T>
  static Builder<T> Register(std::string typeName) {
    static_assert(std::is_base_of_v<Component, T>);
    Clear(typeName);
    return Builder<T>(std::move(typeName));
  }

  static bool Has(std::string_view typeName);
  // Every type with a field table, sorted by name.
  static std::vector<std::string> TypeNames();
  // The type's own fields in registration order (inherited ones are not repeated), and its base.
  static std::vector<const ComponentFieldInfo*> OwnFields(std::string_view typeName);
  static std::string BaseOf(std::string_view typeName);
  // The field of a type (own table first, then inherited ones); null when unknown.
  static const ComponentFieldInfo* FindField(std::string_view typeName, std::string_view field);
  // Every field name of a type, its own first, then inherited ones.
  static std::vector<std::string> FieldNames(std::string_view typeName);
  // Applies a map of values; logs and skips what cannot be applied. `where` names the object for logs.
  static void Apply(Component& c, std::string_view typeName, const SerializedValue& fields, const FieldContext& ctx,
                    std::string_view where);
  // Remaps every registered reference field of c (found by its registered type name).
  static void RemapReferences(Component& c, const CloneMap& map);

 private:
  static void Clear(const std::string& typeName);
  static void AddField(const std::string& typeName, ComponentFieldInfo f);
  static void SetBase(const std::string& typeName, std::string base);
  static void Describe(const std::string& typeName, const std::string& field, std::string meaning,
                       std::string unit);
};

}  // namespace engine
