// ApiCatalogue: what class registrations offered the scripts, as text, for the generated Lua reference
// (`bundletool luaapi`). Part of the binding layer; lua_binding.h is its manual.
//
//   engine::lua::ApiCatalogue catalogue;        // records while it lives (one at a time)
//   ... run the registrations on a state ...
//   std::cout << catalogue.Markdown();
//
// While no catalogue lives, registration records nothing and pays one pointer test per member. Argument
// and result types are the names the conversions of lua_stack.h give a C++ type ("integer", "string",
// "Vector3", "GameObject", "string[]", "function(integer)", "T?" for an optional); they are resolved when
// the text is made, so a class registered after the member that names it still shows its Lua name. A
// conversion of a class type that is not a bound class (a handle, a JSON value) names what the scripts
// see with a static `std::string ApiName()` in its Stack specialisation.
// Hand-written functions read their arguments by position, so they show "(...)".
// A registration may name the arguments and say in one line what the member does (Class::Args and
// Class::Means in lua_class.h); a names list whose count is not the member's arity is a fault (Faults()).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/type_name.h"
#include "engine/lua/lua_stack.h"

namespace engine::lua {

// The name a type's values have for the scripts; made on call (see above).
using ApiTypeName = std::string (*)();

struct ApiMember {
  enum class Kind { kConstructor, kStatic, kMethod, kStaticProperty, kProperty, kConstant, kEvent, kStaticEvent, kMeta };
  Kind kind = Kind::kMethod;
  std::string name;
  std::vector<ApiTypeName> params;   // the arguments the scripts pass (the object itself left out)
  std::vector<ApiTypeName> results;  // return value then out parameters; empty: none
  bool manual = false;               // hand-written: arguments by position
  bool writable = false;             // properties: has a setter
  bool write_only = false;           // properties: the getter gives nil; `results` is the setter's value
  bool optional_tail = false;        // trailing optional arguments may be left out
  std::string value;                 // constants: the value, when it is a number, boolean or string
  std::vector<std::string>
      arg_names;        // one per entry of `params` (events: per handler argument); may be empty
  bool named = false;   // the registration named the arguments (a hand-written one may name none: "()")
  std::string meaning;  // one line: what it does or holds, with its unit
};

class ApiCatalogue {
 public:
  ApiCatalogue();
  ~ApiCatalogue();
  ApiCatalogue(const ApiCatalogue&) = delete;
  ApiCatalogue& operator=(const ApiCatalogue&) = delete;

  // The catalogue that records now, or null.
  static ApiCatalogue* Recording();

  void AddClass(const ClassInfo* info, bool is_enum, bool is_static_class);
  void AddMember(const ClassInfo* info, ApiMember member);
  // `value`: the type the setter takes; it replaces the property's type when the getter gives only nil.
  void MarkWritable(const ClassInfo* info, const std::string& name, bool is_static, ApiTypeName value);
  void AddEnumValue(const ClassInfo* info, const std::string& name, long long value);
  // Names the arguments of the member of `info` recorded last ("id, seconds"; "" for none) and gives its
  // meaning. A count that differs from the member's arity is kept as a fault, not shown.
  void NameLast(const ClassInfo* info, std::string_view names, std::string_view meaning);
  // The meaning alone, for any member (properties, constants, ...).
  void DescribeLast(const ClassInfo* info, std::string_view meaning);
  // "Class.member: 2 names for 3 arguments", one per names list that does not fit.
  const std::vector<std::string>& Faults() const { return faults_; }

  // Every recorded class with a Lua name, sorted by name: one section per class.
  std::string Markdown() const;

 private:
  struct Entry {
    const ClassInfo* info = nullptr;
    bool named = false;  // registered under a Lua name (AddClass)
    bool is_enum = false, is_static_class = false;
    std::vector<ApiMember> members;
    std::vector<std::pair<std::string, long long>> enum_values;
  };
  Entry& EntryOf(const ClassInfo* info);
  const ClassInfo* NamedBase(const ClassInfo* info) const;
  std::vector<Entry> entries_;
  std::unordered_map<const ClassInfo*, size_t> index_;
  std::vector<std::string> faults_;
};

namespace api_names {

std::string Join(const std::vector<ApiTypeName>& names);

template <class T>
struct Of;
template <class T>
std::string Name() {
  return Of<std::remove_cvref_t<T>>::Get();
}

template <class T>
std::string ClassName() {
  const ClassInfo& info = InfoOf<std::remove_cv_t<T>>();
  if (info.name.empty()) return engine::ShortTypeName(typeid(T));
  if (info.name == typeid(std::remove_cv_t<T>).name()) return engine::ShortTypeName(typeid(T));  // never registered
  return info.name;
}

template <class T>
struct Of {
  static std::string Get() {
    if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_enum_v<T>) {
      const std::string n = ClassName<T>();
      return InfoOf<T>().name == typeid(T).name() ? "integer" : n;
    } else if constexpr (std::is_integral_v<T>) return "integer";
    else if constexpr (std::is_floating_point_v<T>) return "number";
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                       std::is_same_v<T, std::u16string>) return "string";
    else if constexpr (std::is_same_v<T, std::nullptr_t>) return "nil";
    else if constexpr (std::is_same_v<T, LuaFunction>) return "function";
    else if constexpr (std::is_same_v<T, LuaTable>) return "table";
    else if constexpr (std::is_same_v<T, LuaStackTop>) return "any";
    else if constexpr (std::is_pointer_v<T>) return Name<std::remove_pointer_t<T>>();
    else if constexpr (requires { Stack<T>::ApiName(); }) return Stack<T>::ApiName();
    else return ClassName<T>();
  }
};
template <class T>
struct Of<std::optional<T>> {
  static std::string Get() { return Name<T>() + "?"; }
};
template <class T, class A>
struct Of<std::vector<T, A>> {
  static std::string Get() { return Name<T>() + "[]"; }
};
template <class T, size_t N>
struct Of<std::array<T, N>> {
  static std::string Get() { return Name<T>() + "[" + std::to_string(N) + "]"; }
};
template <class K, class V, class C, class A>
struct Of<std::map<K, V, C, A>> {
  static std::string Get() { return "table<" + Name<K>() + ", " + Name<V>() + ">"; }
};
template <class K, class V, class H, class E, class A>
struct Of<std::unordered_map<K, V, H, E, A>> {
  static std::string Get() { return "table<" + Name<K>() + ", " + Name<V>() + ">"; }
};
template <class... T>
struct Of<std::tuple<T...>> {
  static std::string Get() { return Join({&Name<T>...}); }
};
template <class A, class B>
struct Of<std::pair<A, B>> {
  static std::string Get() { return Name<A>() + ", " + Name<B>(); }
};
template <class R, class... A>
struct Of<std::function<R(A...)>> {
  static std::string Get() {
    std::string s = "function(" + Join({&Name<A>...}) + ")";
    if constexpr (!std::is_void_v<R>) s += " -> " + Name<R>();
    return s;
  }
};
template <class T>
struct Of<Ref<T>> {
  static std::string Get() { return Name<T>(); }
};
template <class T>
struct Of<std::shared_ptr<T>> {
  static std::string Get() { return Name<T>(); }
};
template <class T>
struct Of<std::unique_ptr<T>> {
  static std::string Get() { return Name<T>(); }
};

}  // namespace api_names

}  // namespace engine::lua
