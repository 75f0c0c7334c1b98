// How C++ values cross the Lua stack. Part of the binding layer; lua_binding.h is its manual.
//
// Every conversion is deduced from a C++ type by Stack<T>:
//   Stack<T>::Push(L, value)   pushes one value (tuples push several)
//   Stack<T>::Is(L, idx)       whether the value at idx converts (used to choose among overloads)
//   Stack<T>::Get(L, idx)      the converted value; on a mismatch throws ArgError (never a Lua error)
//
//   C++                               Lua
//   bool                              boolean (nil reads as false)
//   integers, enums                   integer (a float with an integral value is accepted); a value
//                                     outside the C++ type's range is an argument error; a closed
//                                     enumeration (lua::Enum(...).Closed()) takes only its registered
//                                     values, others keep any value of their type (tween eases rely on it)
//   float, double                     number
//   std::string, std::string_view,    string (a number is accepted and converted); a string_view
//   const char*                       points into the Lua string, valid during the call
//   std::u16string                    string (UTF-8 in Lua, UTF-16 in C++)
//   std::optional<T>                  nil or T
//   std::vector<T>, std::array<T, N>  table 1..n (sequence); read with raw access, no metamethods
//   std::map/unordered_map<K, V>      table
//   std::tuple<A...>, std::pair       several results
//   LuaFunction, LuaTable             a held reference (lua_function.h)
//   std::function<R(A...)>            function: a Lua function is held as a reference and called under
//                                     the error handler; pushing one that came from Lua gives the
//                                     same Lua function back
//   engine objects (engine::Object    userdata holding an engine::Ref: reads as destroyed once the
//   and subclasses), T*, T&, Ref<T>   object is destroyed; the same object is always the same userdata
//   value types (IsValueType<T>)      userdata holding a copy (Vector3, Color, ...)
//   other registered classes          T by value: userdata owning a copy; std::shared_ptr<T>: userdata
//                                     sharing ownership; T* / T&: userdata borrowing the pointer (only
//                                     for objects that outlive the state, such as singletons)
//   lua_State*                        the calling state itself; takes no argument
//
// Costs: pushing an engine object does one table lookup (the identity cache); reading one locks its
// weak handle for the call. Value types and owned objects cost one userdata allocation per push.
#pragma once

#include "engine/core/object.h"
#include "engine/core/utf16.h"
#include "engine/lua/lua_function.h"
#include "engine/lua/lua_state.h"

#include <lua.hpp>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::lua {

// Thrown by bound code to end the call with a Lua error carrying the message.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by conversions: which argument went wrong and why. Becomes "bad argument #n to 'Name' (...)".
struct ArgError {
  int index;
  std::string message;
};

// Thrown by bound code whose result would pass the scripts' memory limit (EnsureMemoryRoom below), and
// by the binding itself when a call's results did: the call ends with "<function>: not enough memory".
struct NotEnoughMemory {};
// For bound code about to make a result of about `bytes` for the scripts (a file's text, say), before
// it reads or makes it: throws NotEnoughMemory when the state of the bound call running on this thread
// has not that much room left under its limit, even after a full collection. Outside a bound call (a
// C++ caller), nothing.
void EnsureMemoryRoom(std::size_t bytes);
// The room that state has left, after a full collection when less than `wanted` (SIZE_MAX outside a
// bound call): the bound of a result read as it comes (a reply).
std::size_t MemoryRoomOfCall(std::size_t wanted);

// Value types cross by value (a copy in a userdata). Specialise for your own small structs; the
// engine's own are in lua_value_types.h.
template <class T>
struct IsValueType : std::false_type {};

}  // namespace engine::lua

#include "engine/lua/lua_value_types.h"

namespace engine::lua {

// ---- class identity -------------------------------------------------------------------------------

struct ClassInfo {
  std::string name;                     // the Lua name once registered, e.g. "AssetBundles.AssetBundleSet"
  int id = 0;                           // index of the per-state class record
  const ClassInfo* base = nullptr;      // registered base class
  void* (*to_base)(void*) = nullptr;    // this class's pointer -> base class's pointer
  bool value_type = false;
  // A closed enumeration (lua::Enum(...).Closed()): only its registered values convert from scripts.
  bool closed_enum = false;
  std::vector<long long> enum_values;
};

namespace detail {
int NextClassId();
// Throws the ArgError for a value that a closed enumeration did not register.
void CheckEnumValue(const ClassInfo& info, int idx, long long value);
void RegisterDynamicType(const std::type_info& type, const ClassInfo* info);
const ClassInfo* FindDynamicType(const std::type_info& type);
}  // namespace detail

template <class T>
ClassInfo& InfoOf() {
  static ClassInfo info = [] {
    ClassInfo i;
    i.name = typeid(T).name();
    i.id = detail::NextClassId();
    i.value_type = IsValueType<T>::value;
    return i;
  }();
  return info;
}

// ---- the userdata of every bound object -----------------------------------------------------------

struct Box;
struct HolderOps {
  void* (*get)(Box*);                         // current pointer, null once gone; null: always `ptr`
  void (*destroy)(Box*);                      // __gc
  std::shared_ptr<void> (*lock)(Box*);        // keeps the object alive for one call (may be null)
};

struct alignas(8) Box {
  const void* tag;        // kBoxTag: tells our userdata from anyone else's
  const ClassInfo* cls;   // the class `ptr` points to
  const HolderOps* ops;   // null: a borrowed pointer
  void* ptr;
  void* Get() { return ops && ops->get ? ops->get(this) : ptr; }
  void* storage() { return reinterpret_cast<unsigned char*>(this) + sizeof(Box); }
};
extern const char kBoxTag;

// The Box at idx, or null when the value is not one of ours.
inline Box* ToBox(lua_State* L, int idx) {
  // A full userdata large enough for a Box (a light one has no length), in two calls of the API: this is
  // on the path of every bound call.
  auto* box = static_cast<Box*>(lua_touserdata(L, idx));
  if (box == nullptr || lua_rawlen(L, idx) < sizeof(Box)) return nullptr;
  return box->tag == &kBoxTag ? box : nullptr;
}

// Walks from the box's class up to `target`; null when unrelated.
void* CastTo(const ClassInfo* from, void* p, const ClassInfo* target);
bool DerivesFrom(const ClassInfo* from, const ClassInfo* target);

namespace detail {
// Allocates a box of `cls` with `extra` bytes of holder storage and sets the class metatable.
Box* NewBox(lua_State* L, const ClassInfo* cls, size_t extra, int uservalues = 0);
// Engine objects: the cached userdata for this instance id, pushed, or false (nothing pushed).
bool PushCachedObject(lua_State* L, int instance_id, const ClassInfo* cls);
void CacheObject(lua_State* L, int instance_id, int idx);
std::string TypeNameAt(lua_State* L, int idx);  // "nil", "number", "GameObject", ...
[[noreturn]] void ThrowArg(lua_State* L, int idx, const char* expected);
}  // namespace detail

template <class T>
inline constexpr bool kIsEngineObject = std::is_base_of_v<engine::Object, T>;

// The registered class to push `p` as: its dynamic type when that is registered, else T.
template <class T>
std::pair<const ClassInfo*, void*> DynamicClassOf(T* p) {
  if constexpr (std::is_polymorphic_v<T>) {
    const std::type_info& dyn = typeid(*p);
    if (dyn != typeid(T)) {
      if (const ClassInfo* info = detail::FindDynamicType(dyn)) return {info, dynamic_cast<void*>(p)};
    }
  }
  return {&InfoOf<T>(), static_cast<void*>(p)};
}

// Pushes an engine object as a weak handle; null and unowned objects push nil.
template <class T>
void PushEngineObject(lua_State* L, T* p) {
  if (p == nullptr || p->IsDestroyed()) {
    lua_pushnil(L);
    return;
  }
  auto [cls, typed] = DynamicClassOf(p);
  const int id = p->GetInstanceID();
  if (detail::PushCachedObject(L, id, cls)) return;
  Ref<Object> ref(static_cast<Object*>(p));
  if (!ref) {
    lua_pushnil(L);
    return;
  }
  static const HolderOps ops{
      [](Box* b) -> void* { return static_cast<Ref<Object>*>(b->storage())->Get() ? b->ptr : nullptr; },
      [](Box* b) { static_cast<Ref<Object>*>(b->storage())->~Ref<Object>(); },
      [](Box* b) -> std::shared_ptr<void> { return static_cast<Ref<Object>*>(b->storage())->Lock(); }};
  Box* box = detail::NewBox(L, cls, sizeof(Ref<Object>));
  new (box->storage()) Ref<Object>(std::move(ref));
  box->ops = &ops;
  box->ptr = typed;
  detail::CacheObject(L, id, -1);
}

// Pushes a pointer the state does not own.
template <class T>
void PushBorrowed(lua_State* L, T* p) {
  if (p == nullptr) {
    lua_pushnil(L);
    return;
  }
  if constexpr (kIsEngineObject<T>) {
    PushEngineObject(L, p);
  } else {
    auto [cls, typed] = DynamicClassOf(p);
    Box* box = detail::NewBox(L, cls, 0);
    box->ops = nullptr;
    box->ptr = typed;
  }
}

// Pushes a copy owned by the userdata.
template <class T, class V>
void PushOwned(lua_State* L, V&& value, int uservalues = 0) {
  static_assert(alignof(T) <= 8, "over-aligned types can't live in a Lua userdata");
  static const HolderOps ops{nullptr, [](Box* b) { static_cast<T*>(b->storage())->~T(); }, nullptr};
  Box* box = detail::NewBox(L, &InfoOf<T>(), sizeof(T), uservalues);
  T* obj = new (box->storage()) T(std::forward<V>(value));
  box->ops = &ops;
  box->ptr = obj;
}

template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  if constexpr (kIsEngineObject<T>) {
    PushEngineObject(L, p.get());
  } else {
    static const HolderOps ops{
        nullptr, [](Box* b) { static_cast<std::shared_ptr<void>*>(b->storage())->~shared_ptr<void>(); },
        [](Box* b) { return *static_cast<std::shared_ptr<void>*>(b->storage()); }};
    auto [cls, typed] = DynamicClassOf(p.get());
    Box* box = detail::NewBox(L, cls, sizeof(std::shared_ptr<void>));
    new (box->storage()) std::shared_ptr<void>(std::move(p));
    box->ops = &ops;
    box->ptr = typed;
  }
}

// An object argument: the pointer for this call, and what keeps it alive until the call returns.
template <class T>
struct ObjectArg {
  T* ptr = nullptr;
  std::shared_ptr<void> keep;
};

// Reads the object of class T at idx. nil gives null when allow_nil, else an ArgError. A destroyed
// engine object is an ArgError "destroyed T".
template <class T>
ObjectArg<T> GetObject(lua_State* L, int idx, bool allow_nil) {
  const ClassInfo* target = &InfoOf<std::remove_cv_t<T>>();
  Box* box = ToBox(L, idx);
  if (box == nullptr) {
    if (allow_nil && lua_isnoneornil(L, idx)) return {};
    detail::ThrowArg(L, idx, target->name.c_str());
  }
  ObjectArg<T> out;
  void* p = box->cls == target ? box->ptr : CastTo(box->cls, box->ptr, target);
  if (p == nullptr) detail::ThrowArg(L, idx, target->name.c_str());
  if (box->ops != nullptr) {
    if (box->ops->lock != nullptr) {
      out.keep = box->ops->lock(box);
      if (!out.keep) throw ArgError{idx, "attempt to use a destroyed " + box->cls->name};
    } else if (box->ops->get != nullptr && box->ops->get(box) == nullptr) {
      throw ArgError{idx, "attempt to use a destroyed " + box->cls->name};
    }
  }
  out.ptr = static_cast<T*>(p);
  return out;
}

// Whether idx holds a live object of class T (or nil when allow_nil).
template <class T>
bool IsObject(lua_State* L, int idx, bool allow_nil) {
  Box* box = ToBox(L, idx);
  if (box == nullptr) return allow_nil && lua_isnoneornil(L, idx);
  return DerivesFrom(box->cls, &InfoOf<std::remove_cv_t<T>>());
}

// True for nil and for an object whose engine object was destroyed.
bool IsNull(lua_State* L, int idx);

// ---- Stack<T> -------------------------------------------------------------------------------------

template <class T, class Enable = void>
struct Stack;

template <class T>
inline constexpr bool kHasStack = requires { Stack<std::remove_cvref_t<T>>::kConverts; };

// Registered classes held by value inside containers and optionals: a copy each way.
template <class T>
struct ObjectStack {
  static void Push(lua_State* L, const T& v);
  static bool Is(lua_State* L, int idx) { return IsObject<T>(L, idx, false); }
  static T Get(lua_State* L, int idx) { return *GetObject<T>(L, idx, false).ptr; }
};

template <class T>
using StackOf = std::conditional_t<kHasStack<T> || !std::is_class_v<std::remove_cvref_t<T>>,
                                   Stack<std::remove_cvref_t<T>>, ObjectStack<std::remove_cvref_t<T>>>;

template <>
struct Stack<bool> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN || lua_isnoneornil(L, idx); }
  static bool Get(lua_State* L, int idx) {
    if (!Is(L, idx)) detail::ThrowArg(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T Get(lua_State* L, int idx) {
    int ok = 0;
    const lua_Integer v = lua_tointegerx(L, idx, &ok);
    if (!ok) {
      if (lua_type(L, idx) == LUA_TNUMBER) throw ArgError{idx, "number has no integer representation"};
      detail::ThrowArg(L, idx, "number");
    }
    // A value the parameter's type cannot hold is refused, never wrapped.
    bool fits;
    if constexpr (std::is_signed_v<T>) {
      fits = v >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
             v <= static_cast<lua_Integer>(std::numeric_limits<T>::max());
    } else {
      fits = v >= 0 && static_cast<unsigned long long>(v) <= std::numeric_limits<T>::max();
    }
    if (!fits) {
      throw ArgError{idx, "integer " + std::to_string(v) + " out of range [" +
                              std::to_string(std::numeric_limits<T>::min()) + ", " +
                              std::to_string(std::numeric_limits<T>::max()) + "]"};
    }
    return static_cast<T>(v);
  }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T Get(lua_State* L, int idx) {
    const auto v = Stack<std::underlying_type_t<T>>::Get(L, idx);
    if (const ClassInfo& info = InfoOf<T>(); info.closed_enum) detail::CheckEnumValue(info, idx, static_cast<long long>(v));
    return static_cast<T>(v);
  }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) detail::ThrowArg(L, idx, "number");
    return static_cast<T>(lua_tonumber(L, idx));
  }
};

namespace detail {
inline std::string_view GetStringView(lua_State* L, int idx) {
  const int t = lua_type(L, idx);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) ThrowArg(L, idx, "string");
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);  // converts a number in place, which is fine for arguments
  return {s, n};
}
}  // namespace detail

template <>
struct Stack<std::string> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int idx) { return std::string(detail::GetStringView(L, idx)); }
};

template <>
struct Stack<std::string_view> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string_view Get(lua_State* L, int idx) { return detail::GetStringView(L, idx); }
};

template <>
struct Stack<const char*> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const char* v) {
    if (v) lua_pushstring(L, v); else lua_pushnil(L);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING || lua_isnoneornil(L, idx); }
  static const char* Get(lua_State* L, int idx) {
    return lua_isnoneornil(L, idx) ? nullptr : detail::GetStringView(L, idx).data();
  }
};
template <>
struct Stack<char*> : Stack<const char*> {};

template <>
struct Stack<std::u16string> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const std::u16string& v) { Stack<std::string>::Push(L, engine::Utf16ToUtf8(v)); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::u16string Get(lua_State* L, int idx) { return engine::Utf8ToUtf16(detail::GetStringView(L, idx)); }
};

template <class T>
struct Stack<std::optional<T>> {
  static constexpr bool kConverts = true;
  static constexpr bool kOptional = true;
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) StackOf<T>::Push(L, *v); else lua_pushnil(L);
  }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || StackOf<T>::Is(L, idx); }
  static std::optional<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return StackOf<T>::Get(L, idx);
  }
};

template <>
struct Stack<std::nullptr_t> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx); }
  static std::nullptr_t Get(lua_State*, int) { return nullptr; }
};

namespace detail {
// Reads element `i` of the table at idx (raw) into a T, naming the element on error.
template <class T>
T GetElement(lua_State* L, int idx, lua_Integer i) {
  lua_rawgeti(L, idx, i);
  struct Pop {
    lua_State* L;
    ~Pop() { lua_pop(L, 1); }
  } pop{L};
  try {
    return StackOf<T>::Get(L, -1);
  } catch (const ArgError& e) {
    throw ArgError{idx, "element " + std::to_string(i) + ": " + e.message};
  }
}
}  // namespace detail

template <class T, class A>
struct Stack<std::vector<T, A>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const std::vector<T, A>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      if constexpr (std::is_same_v<T, bool>) StackOf<T>::Push(L, static_cast<bool>(v[i]));
      else StackOf<T>::Push(L, v[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::vector<T, A> Get(lua_State* L, int idx) {
    if (!Is(L, idx)) detail::ThrowArg(L, idx, "table");
    idx = lua_absindex(L, idx);
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    std::vector<T, A> out;
    out.reserve(static_cast<size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) out.push_back(detail::GetElement<T>(L, idx, i));
    return out;
  }
};

template <class T, size_t N>
struct Stack<std::array<T, N>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const std::array<T, N>& v) {
    lua_createtable(L, static_cast<int>(N), 0);
    for (size_t i = 0; i < N; ++i) {
      StackOf<T>::Push(L, v[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::array<T, N> Get(lua_State* L, int idx) {
    if (!Is(L, idx)) detail::ThrowArg(L, idx, "table");
    idx = lua_absindex(L, idx);
    std::array<T, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = detail::GetElement<T>(L, idx, static_cast<lua_Integer>(i + 1));
    return out;
  }
};

namespace detail {
template <class M>
struct MapStack {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      StackOf<K>::Push(L, k);
      StackOf<V>::Push(L, v);
      lua_rawset(L, -3);
    }
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static M Get(lua_State* L, int idx) {
    if (!Is(L, idx)) ThrowArg(L, idx, "table");
    idx = lua_absindex(L, idx);
    M out;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      // Keys are read from a copy: converting a number key to a string in place would break lua_next.
      lua_pushvalue(L, -2);
      struct Pop {
        lua_State* L;
        ~Pop() { lua_pop(L, 2); }
      } pop{L};
      try {
        out.emplace(StackOf<K>::Get(L, -1), StackOf<V>::Get(L, -2));
      } catch (const ArgError& e) {
        throw ArgError{idx, "table entry: " + e.message};
      }
    }
    return out;
  }
};
}  // namespace detail

template <class K, class V, class C, class A>
struct Stack<std::map<K, V, C, A>> : detail::MapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Stack<std::unordered_map<K, V, H, E, A>> : detail::MapStack<std::unordered_map<K, V, H, E, A>> {};

template <class... T>
struct Stack<std::tuple<T...>> {
  static constexpr bool kConverts = true;
  static constexpr int kResults = sizeof...(T);
  static void Push(lua_State* L, const std::tuple<T...>& v) {
    std::apply([L](const auto&... e) { (StackOf<decltype(e)>::Push(L, e), ...); }, v);
  }
};
template <class A, class B>
struct Stack<std::pair<A, B>> {
  static constexpr bool kConverts = true;
  static constexpr int kResults = 2;
  static void Push(lua_State* L, const std::pair<A, B>& v) {
    StackOf<A>::Push(L, v.first);
    StackOf<B>::Push(L, v.second);
  }
};

template <>
struct Stack<LuaFunction> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const LuaFunction& f) {
    if (!f.Push(L)) lua_pushnil(L);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TFUNCTION || lua_isnoneornil(L, idx); }
  static LuaFunction Get(lua_State* L, int idx) {
    if (!Is(L, idx)) detail::ThrowArg(L, idx, "function");
    return LuaFunction(L, idx);
  }
};

template <>
struct Stack<LuaTable> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const LuaTable& t) {
    if (!t.Push(L)) lua_pushnil(L);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE || lua_isnoneornil(L, idx); }
  static LuaTable Get(lua_State* L, int idx) {
    if (!Is(L, idx)) detail::ThrowArg(L, idx, "table");
    return LuaTable(L, idx);
  }
};

// A std::function made from a Lua function: calls it under the error handler. A failed call is logged
// and gives a default-constructed result.
template <class R, class... A>
struct LuaDelegate {
  LuaFunction function;
  R operator()(A... args) const {
    if constexpr (std::is_void_v<R>) {
      function.Call(args...);
    } else {
      return function.template Invoke<R>(args...).value_or(R{});
    }
  }
};

namespace detail {
// Pushes a C++ callable as a Lua function (defined with the function machinery in lua_class.h).
template <class F>
void PushStdFunction(lua_State* L, const F& f);
}  // namespace detail

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  using F = std::function<R(A...)>;
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const F& f) {
    if (!f) {
      lua_pushnil(L);
      return;
    }
    if (const auto* d = f.template target<LuaDelegate<R, A...>>()) {
      Stack<LuaFunction>::Push(L, d->function);
      return;
    }
    detail::PushStdFunction(L, f);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TFUNCTION || lua_isnoneornil(L, idx); }
  static F Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    if (lua_type(L, idx) != LUA_TFUNCTION) detail::ThrowArg(L, idx, "function");
    return LuaDelegate<R, A...>{LuaFunction(L, idx)};
  }
};

template <class T>
struct Stack<Ref<T>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const Ref<T>& r) { PushEngineObject(L, r.Get()); }
  static bool Is(lua_State* L, int idx) { return IsObject<T>(L, idx, true); }
  static Ref<T> Get(lua_State* L, int idx) { return Ref<T>(GetObject<T>(L, idx, true).ptr); }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, const std::shared_ptr<T>& p) { PushShared<T>(L, p); }
  static bool Is(lua_State* L, int idx) { return IsObject<T>(L, idx, true); }
  static std::shared_ptr<T> Get(lua_State* L, int idx) {
    ObjectArg<T> a = GetObject<T>(L, idx, true);
    if (a.ptr == nullptr) return nullptr;
    if (!a.keep) throw ArgError{idx, "object is not shared"};
    return std::shared_ptr<T>(a.keep, a.ptr);
  }
};

template <class T>
struct Stack<std::unique_ptr<T>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, std::unique_ptr<T>& p) { PushShared<T>(L, std::shared_ptr<T>(std::move(p))); }
};

// A result meaning "the value is already on top of the stack" (for functions that push it themselves).
struct LuaStackTop {};
template <>
struct Stack<LuaStackTop> {
  static constexpr bool kConverts = true;
  static constexpr int kResults = 1;
  static void Push(lua_State*, LuaStackTop) {}
};

// Pointers to registered classes (engine objects, borrowed pointers). Get gives the pointer without
// keeping the object alive beyond the current call.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
  static constexpr bool kConverts = true;
  static void Push(lua_State* L, T* p) { PushBorrowed<std::remove_cv_t<T>>(L, const_cast<std::remove_cv_t<T>*>(p)); }
  static bool Is(lua_State* L, int idx) { return IsObject<std::remove_cv_t<T>>(L, idx, true); }
  static T* Get(lua_State* L, int idx) { return GetObject<std::remove_cv_t<T>>(L, idx, true).ptr; }
};

// ---- pushing any value ----------------------------------------------------------------------------

// Pushes a value and returns how many Lua values that was.
template <class V>
int PushValue(lua_State* L, V&& v) {
  using D = std::remove_cvref_t<V>;
  if constexpr (kHasStack<D>) {
    StackOf<D>::Push(L, v);
    if constexpr (requires { Stack<D>::kResults; }) return Stack<D>::kResults;
    return 1;
  } else if constexpr (std::is_pointer_v<D>) {
    using T = std::remove_cv_t<std::remove_pointer_t<D>>;
    PushBorrowed<T>(L, const_cast<T*>(v));
    return 1;
  } else if constexpr (std::is_class_v<D>) {
    if constexpr (kIsEngineObject<D>) {
      PushEngineObject<D>(L, const_cast<D*>(&v));
    } else if constexpr (std::is_lvalue_reference_v<V> && !IsValueType<D>::value &&
                         !std::is_const_v<std::remove_reference_t<V>>) {
      PushBorrowed<D>(L, &v);  // a reference to an object that lives elsewhere
    } else {
      PushOwned<D>(L, std::forward<V>(v));
    }
    return 1;
  } else {
    static_assert(sizeof(D) == 0, "no Lua conversion for this type");
    return 0;
  }
}

template <class T>
void ObjectStack<T>::Push(lua_State* L, const T& v) {
  PushValue(L, v);
}

}  // namespace engine::lua

// ---- LuaFunction and LuaTable calls (need the conversions above) ----------------------------------

namespace engine::lua {

template <class... A>
bool LuaFunction::Call(A&&... args) const {
  lua_State* L = state();
  if (L == nullptr) return false;
  // Called every frame for the script callbacks: the handler is found relative to the top (below the
  // function and its n arguments), so no lua_gettop; afterwards it (and an error object) is all there is.
  lua_pushcfunction(L, ErrorHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
  // The window opens before the arguments: a push may start a collection, whose finalizers are calls
  // into the scripts too.
  const CallWindow window(L, -1, cell_->value);
  const int n = (0 + ... + PushValue(L, std::forward<A>(args)));
  const bool ok = detail::PcallInWindow(L, n, 0, -(n + 2)) == LUA_OK;
  lua_pop(L, ok ? 1 : 2);
  return ok;
}

template <class R, class... A>
std::optional<R> LuaFunction::Invoke(A&&... args) const {
  lua_State* L = state();
  if (L == nullptr) return std::nullopt;
  const int base = lua_gettop(L);
  lua_pushcfunction(L, ErrorHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
  const CallWindow window(L, -1, cell_->value);  // before the arguments, as in Call
  const int n = (0 + ... + PushValue(L, std::forward<A>(args)));
  std::optional<R> out;
  if (detail::PcallInWindow(L, n, 1, base + 1) == LUA_OK && StackOf<R>::Is(L, -1)) {
    try {
      out = StackOf<R>::Get(L, -1);
    } catch (const ArgError&) {
    }
  }
  lua_settop(L, base);
  return out;
}

template <class R, class K>
std::optional<R> LuaTable::Get(const K& key) const {
  lua_State* L = state();
  if (L == nullptr) return std::nullopt;
  const int base = lua_gettop(L);
  Push(L);
  PushValue(L, key);
  lua_rawget(L, -2);
  std::optional<R> out;
  if (!lua_isnil(L, -1) && StackOf<R>::Is(L, -1)) {
    try {
      out = StackOf<R>::Get(L, -1);
    } catch (const ArgError&) {
    }
  }
  lua_settop(L, base);
  return out;
}

}  // namespace engine::lua
