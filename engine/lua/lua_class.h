// Declarative class registration. Part of the binding layer; lua_binding.h is its manual.
#pragma once

#include "engine/core/event.h"
#include "engine/core/number_format.h"
#include "engine/lua/lua_api_catalogue.h"
#include "engine/lua/lua_stack.h"

#include <lua.hpp>

#include <algorithm>

#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::lua {

// Thrown by hand-written bindings on a wrong argument count: "No matched override function to call".
struct NoMatch {};
inline constexpr const char* kNoMatchMessage = "No matched override function to call";

// ---- function traits ------------------------------------------------------------------------------

namespace detail {

template <class F>
struct Fn;
template <class R, class... A>
struct Fn<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  using Self = void;
};
template <class R, class... A>
struct Fn<R (*)(A...) noexcept> : Fn<R (*)(A...)> {};
template <class R, class... A>
struct Fn<R(A...)> : Fn<R (*)(A...)> {};
#define ENGINE_LUA_MEMBER_TRAITS(QUAL)                 \
  template <class R, class C, class... A>              \
  struct Fn<R (C::*)(A...) QUAL> {                     \
    using Ret = R;                                     \
    using Args = std::tuple<A...>;                     \
    using Self = C;                                    \
  };
ENGINE_LUA_MEMBER_TRAITS()
ENGINE_LUA_MEMBER_TRAITS(const)
ENGINE_LUA_MEMBER_TRAITS(noexcept)
ENGINE_LUA_MEMBER_TRAITS(const noexcept)
ENGINE_LUA_MEMBER_TRAITS(&)
ENGINE_LUA_MEMBER_TRAITS(const&)
#undef ENGINE_LUA_MEMBER_TRAITS

template <class F>
struct CallableTraits;
template <class F>
  requires std::is_member_function_pointer_v<F>
struct CallableTraits<F> : Fn<F> {};
template <class F>
  requires std::is_function_v<std::remove_pointer_t<F>>
struct CallableTraits<F> : Fn<std::remove_pointer_t<F>*> {};
template <class R, class C, class... A>
struct OperatorTraits {
  using Ret = R;
  using Args = std::tuple<A...>;
  using Self = void;
};
template <class R, class C, class... A>
OperatorTraits<R, C, A...> OperatorOf(R (C::*)(A...) const);
template <class R, class C, class... A>
OperatorTraits<R, C, A...> OperatorOf(R (C::*)(A...));
template <class R, class C, class... A>
OperatorTraits<R, C, A...> OperatorOf(R (C::*)(A...) const noexcept);
template <class R, class C, class... A>
OperatorTraits<R, C, A...> OperatorOf(R (C::*)(A...) noexcept);
template <class F>
  requires(!std::is_member_function_pointer_v<F> && !std::is_function_v<std::remove_pointer_t<F>>)
struct CallableTraits<F> : decltype(OperatorOf(&F::operator())) {};

// ---- parameters -----------------------------------------------------------------------------------

template <class D>
inline constexpr bool kIsObjectType = std::is_class_v<D> && !kHasStack<D>;

// How one C++ parameter reads from Lua.
template <class P>
struct Param {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kState = std::is_same_v<D, lua_State*>;
  // A non-const reference to a number, string or container is an out parameter; one to a class (value
  // types included) is the object itself.
  static constexpr bool kOut =
      std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> && kHasStack<D>;
  static constexpr bool kPointer = std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>> &&
                                   !kHasStack<std::remove_cv_t<std::remove_pointer_t<D>>> &&
                                   !std::is_same_v<D, lua_State*>;
  static constexpr bool kObject = !kOut && (kIsObjectType<D> || kPointer);
  static constexpr int kSlots = (kState || kOut) ? 0 : 1;
  static constexpr bool kOptional = requires { Stack<D>::kOptional; };

  using ObjT = std::remove_cv_t<std::conditional_t<kPointer, std::remove_pointer_t<D>, D>>;
  using Storage = std::conditional_t<kState, lua_State*, std::conditional_t<kObject, ObjectArg<ObjT>, D>>;

  static Storage Get(lua_State* L, int idx) {
    if constexpr (kState) {
      return L;
    } else if constexpr (kOut) {
      return D{};
    } else if constexpr (kObject) {
      return GetObject<ObjT>(L, idx, kPointer);
    } else {
      return Stack<D>::Get(L, idx);
    }
  }
  static bool Is(lua_State* L, int idx) {
    if constexpr (kSlots == 0) {
      return true;
    } else if constexpr (kObject) {
      return IsObject<ObjT>(L, idx, kPointer);
    } else {
      return Stack<D>::Is(L, idx);
    }
  }
  static decltype(auto) Use(Storage& s) {
    if constexpr (kObject) {
      if constexpr (kPointer) return static_cast<D>(s.ptr);
      else return static_cast<std::remove_reference_t<P>&>(*s.ptr);
    } else if constexpr (std::is_lvalue_reference_v<P> || kState) {
      return static_cast<Storage&>(s);
    } else {
      return static_cast<D&&>(std::move(s));
    }
  }
};

template <class Tuple>
struct ParamList;
template <class... A>
struct ParamList<std::tuple<A...>> {
  static constexpr int kCount = sizeof...(A);
  static constexpr int kSlots = (0 + ... + Param<A>::kSlots);
  // Lua offset of each parameter from the first argument.
  static constexpr std::array<int, sizeof...(A) + 1> kOffsets = [] {
    std::array<int, sizeof...(A) + 1> o{};
    int i = 0, at = 0;
    ((o[i++] = at, at += Param<A>::kSlots), ...);
    o[sizeof...(A)] = at;
    return o;
  }();
  // Trailing optional parameters may be left out.
  static constexpr int kMinSlots = [] {
    constexpr bool opt[] = {(Param<A>::kSlots == 0 || Param<A>::kOptional)..., true};
    constexpr int slots[] = {Param<A>::kSlots..., 0};
    int min = kSlots;
    for (int i = static_cast<int>(sizeof...(A)) - 1; i >= 0 && opt[i]; --i) min -= slots[i];
    return min;
  }();
};

// ---- descriptions for the generated reference (lua_api_catalogue.h) --------------------------------

template <class P>
void DescribeParam(ApiMember& m, bool& skip_object) {
  using D = std::remove_cvref_t<P>;
  if constexpr (Param<P>::kState) {
    return;
  } else if constexpr (Param<P>::kOut) {
    m.results.push_back(&api_names::Name<D>);
  } else {
    if (skip_object) {
      skip_object = false;
      return;
    }
    m.params.push_back(&api_names::Name<D>);
  }
}

// `skip_object`: a free function whose first argument is the object (methods and getters).
template <class F>
void Describe(const ClassInfo* info, ApiMember::Kind kind, const std::string& name, bool skip_object) {
  ApiCatalogue* catalogue = ApiCatalogue::Recording();
  if (catalogue == nullptr) return;
  using Traits = CallableTraits<std::remove_cvref_t<F>>;
  using Args = typename Traits::Args;
  ApiMember m;
  m.kind = kind;
  m.name = name;
  if constexpr (!std::is_void_v<typename Traits::Ret>) {
    if (kind != ApiMember::Kind::kConstructor) m.results.push_back(&api_names::Name<typename Traits::Ret>);
  }
  bool skip = skip_object && std::is_void_v<typename Traits::Self>;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (DescribeParam<std::tuple_element_t<I, Args>>(m, skip), ...);
  }(std::make_index_sequence<std::tuple_size_v<Args>>{});
  m.optional_tail = ParamList<Args>::kMinSlots < ParamList<Args>::kSlots;
  catalogue->AddMember(info, std::move(m));
}

inline void DescribeManual(const ClassInfo* info, const std::string& name, bool is_static) {
  if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) {
    ApiMember m;
    m.kind = is_static ? ApiMember::Kind::kStatic : ApiMember::Kind::kMethod;
    m.name = name;
    m.manual = true;
    catalogue->AddMember(info, std::move(m));
  }
}

// S: the setter; its last parameter is the value written.
template <class S>
void DescribeSetter(const ClassInfo* info, const std::string& name, bool is_static) {
  if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) {
    using Args = typename CallableTraits<std::remove_cvref_t<S>>::Args;
    ApiTypeName value = nullptr;
    if constexpr (std::tuple_size_v<Args> > 0) value = &api_names::Name<std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>>;
    catalogue->MarkWritable(info, name, is_static, value);
  }
}

template <class... A>
void DescribeEvent(const ClassInfo* info, const std::string& name, bool is_static) {
  if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) {
    ApiMember m;
    m.kind = is_static ? ApiMember::Kind::kStaticEvent : ApiMember::Kind::kEvent;
    m.name = name;
    m.params = {&api_names::Name<A>...};
    catalogue->AddMember(info, std::move(m));
  }
}

template <class V>
void DescribeConstant(const ClassInfo* info, const char* name, const V& value) {
  if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) {
    using D = std::decay_t<V>;
    ApiMember m;
    m.kind = ApiMember::Kind::kConstant;
    m.name = name;
    m.results = {&api_names::Name<D>};
    if constexpr (std::is_same_v<D, bool>) m.value = value ? "true" : "false";
    else if constexpr (std::is_enum_v<D>) m.value = std::to_string(static_cast<long long>(value));
    else if constexpr (std::is_arithmetic_v<D>) m.value = std::is_integral_v<D> ? std::to_string(static_cast<long long>(value)) : engine::FormatNumber(static_cast<double>(value));
    else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
      m.value = "\"" + std::string(value) + "\"";
    catalogue->AddMember(info, std::move(m));
  }
}

inline void DescribeClass(const ClassInfo* info, std::string_view full_name, bool is_enum, bool is_static_class) {
  if (full_name.empty()) return;
  if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) catalogue->AddClass(info, is_enum, is_static_class);
}

// ---- overloads ------------------------------------------------------------------------------------

class Overload {
 public:
  virtual ~Overload() = default;
  // Arguments start at `base`; returns the number of results pushed. May throw.
  virtual int Invoke(lua_State* L, int base) const = 0;
  // Whether the arguments from `base` fit this overload's count and types.
  virtual bool Matches(lua_State* L, int base, int nargs) const = 0;
  bool CountFits(int nargs) const { return nargs >= min_args && nargs <= max_args; }
  virtual bool IsMethod() const { return false; }
  // Frees what the scripts hold (Destroy): runs while memory is short, when every other call is refused.
  bool frees = false;

 protected:
  Overload() = default;
  Overload(int min, int max) : min_args(min), max_args(max) {}

 private:
  // The arguments it takes, its object included.
  int min_args = 0;
  int max_args = INT_MAX;
};

template <class F, class Traits = CallableTraits<std::remove_cvref_t<F>>>
class Binding final : public Overload {
  using Self = typename Traits::Self;
  using Args = typename Traits::Args;
  using R = typename Traits::Ret;
  using List = ParamList<Args>;
  static constexpr bool kMember = !std::is_void_v<Self>;
  static constexpr int kSelf = kMember ? 1 : 0;

 public:
  explicit Binding(F f, bool lenient = false)
      : Overload(List::kMinSlots + kSelf, lenient ? INT_MAX : List::kSlots + kSelf), f_(std::move(f)) {}

  bool IsMethod() const override { return kMember; }
  bool Matches(lua_State* L, int base, int nargs) const override {
    if (!CountFits(nargs)) return false;
    if constexpr (kMember) {
      if (!IsObject<std::remove_cv_t<Self>>(L, base, false)) return false;
    }
    return MatchArgs(L, base + kSelf, std::make_index_sequence<List::kCount>{});
  }
  int Invoke(lua_State* L, int base) const override {
    return Run(L, base, std::make_index_sequence<List::kCount>{});
  }

 private:
  template <size_t... I>
  bool MatchArgs(lua_State* L, int first, std::index_sequence<I...>) const {
    return (true && ... && Param<std::tuple_element_t<I, Args>>::Is(L, first + List::kOffsets[I]));
  }

  template <size_t... I>
  int Run(lua_State* L, int base, std::index_sequence<I...>) const {
    [[maybe_unused]] const int first = base + kSelf;
    // Braced initialisation reads the arguments left to right.
    std::tuple<typename Param<std::tuple_element_t<I, Args>>::Storage...> args{
        Param<std::tuple_element_t<I, Args>>::Get(L, first + List::kOffsets[I])...};
    int n = 0;
    if constexpr (kMember) {
      ObjectArg<std::remove_cv_t<Self>> self = GetObject<std::remove_cv_t<Self>>(L, base, false);
      n = CallAndPush(L, [&] {
        return std::invoke(f_, *self.ptr, Param<std::tuple_element_t<I, Args>>::Use(std::get<I>(args))...);
      });
    } else {
      n = CallAndPush(L, [&] {
        return std::invoke(f_, Param<std::tuple_element_t<I, Args>>::Use(std::get<I>(args))...);
      });
    }
    // Out parameters follow the result, in order.
    (PushOut<std::tuple_element_t<I, Args>>(L, std::get<I>(args), n), ...);
    return n;
  }

  template <class Call>
  static int CallAndPush(lua_State* L, Call&& call) {
    if constexpr (std::is_void_v<R>) {
      call();
      return 0;
    } else {
      return PushValue(L, static_cast<R>(call()));
    }
  }

  template <class P, class S>
  static void PushOut(lua_State* L, S& s, int& n) {
    if constexpr (Param<P>::kOut) n += PushValue(L, static_cast<const std::remove_cvref_t<P>&>(s));
  }

  F f_;
};

// A hand-written binding: reads its arguments by position, pushes the success marker (PushSuccess)
// and then its results, and returns 1 + the number of results. To fail it returns PushFailure(L, text)
// or throws (ScriptError, NoMatch, ...).
using ManualFunction = int (*)(lua_State* L);
// A hand-written instance function: its object comes checked from the binding (the function set's
// receiver check, then the call's lock), never read off the stack by the function; its arguments
// are still at their positions from 2.
template <class T>
using ManualMethod = int (*)(lua_State* L, T& self);

// The success marker and results of a hand-written binding that returned `n`: the results stay on top
// and their count is returned, or a failure throws its message.
int ManualResults(lua_State* L, int n);

class ManualBinding final : public Overload {
 public:
  explicit ManualBinding(ManualFunction f) : f_(f) {}
  bool Matches(lua_State*, int, int) const override { return true; }
  int Invoke(lua_State* L, int) const override { return ManualResults(L, f_(L)); }

 private:
  ManualFunction f_;
};

template <class T>
class ManualMethodBinding final : public Overload {
 public:
  explicit ManualMethodBinding(ManualMethod<T> f) : f_(f) {}
  bool Matches(lua_State* L, int base, int) const override { return IsObject<T>(L, base, false); }
  int Invoke(lua_State* L, int base) const override {
    ObjectArg<T> self = GetObject<T>(L, base, false);
    return ManualResults(L, f_(L, *self.ptr));
  }

 private:
  ManualMethod<T> f_;
};

// The flag of Class::Manual for a plain ManualFunction: static only, checked as it compiles. An
// instance function takes its object from the binding (Manual(name, ManualMethod<T>)).
struct StaticOnly {
  consteval StaticOnly(bool is_static) {
    if (!is_static) throw "a hand-written method takes its object: Manual(name, int (*)(lua_State*, T&))";
  }
};

// A name's overloads. Lives in a userdata owned by the method tables.
class FunctionSet {
 public:
  enum class Kind { kFunction, kGetter, kSetter };
  // `receiver`: the first argument is the object (methods and instance accessors), checked before any
  // overload runs.
  FunctionSet(std::string name, Kind kind, const ClassInfo* owner, bool receiver)
      : name_(std::move(name)), kind_(kind), owner_(owner), receiver_(receiver) {}
  void Add(std::unique_ptr<Overload> o) {
    last_added_ = o.get();
    overloads_.push_back(std::move(o));
  }
  // The overload a registration added last, for the marks that follow it (MarkLastFrees).
  static inline thread_local Overload* last_added_ = nullptr;
  const ClassInfo* owner() const { return owner_; }
  // Runs the matching overload with arguments from `base`. Never throws and never raises: on failure it
  // pushes the error message and returns -1, and the caller raises it once every C++ local is gone.
  int Call(lua_State* L, int base) noexcept;

 private:
  // The one check of every receiver: a live object of the owner's class (or one derived from it) at
  // `base`, else an ArgError there (nil, another class's object, a plain value, a destroyed object).
  void CheckReceiver(lua_State* L, int base) const;
  [[noreturn, gnu::noinline]] void RefuseReceiver(lua_State* L, int base, Box* box) const;

  std::string name_;  // "GameObject.SetActive", for messages
  Kind kind_;
  const ClassInfo* owner_;
  bool receiver_;
  std::vector<std::unique_ptr<Overload>> overloads_;
};

// ---- per-state class records ----------------------------------------------------------------------

enum class Table { kMethods, kGetters, kSetters, kStatics, kStaticGetters, kStaticSetters, kConstants, kMeta };

// Pushes the table of the class (creating the class record when needed).
void PushClassTable(lua_State* L, const ClassInfo* info, Table which);
// Creates or opens the class's Lua name: namespaces become nested global tables. Empty name: no table.
void NameClass(lua_State* L, const ClassInfo* info, std::string_view full_name);
// Adds an overload under `name` in the table (methods, statics, getters, setters or metatable).
void AddOverload(lua_State* L, const ClassInfo* info, Table which, const std::string& name,
                 std::unique_ptr<Overload> o, FunctionSet::Kind kind);
void AddConstructor(lua_State* L, const ClassInfo* info, std::unique_ptr<Overload> o);
void SetConstant(lua_State* L, const ClassInfo* info, const char* name);  // value on top, popped
// Pushes a function of one overload (not part of any class).
void PushFunction(lua_State* L, std::unique_ptr<Overload> o, const char* name);
// Marks the overload registered last as one that frees (Overload::frees).
void MarkLastFrees();

template <class F>
void PushStdFunction(lua_State* L, const F& f) {
  PushFunction(L, std::make_unique<Binding<F>>(f), "function");
}

// Event proxies: the Lua-side token of each added function, keyed by event and function.
int EventToken(lua_State* L, const void* event, int fn_idx);         // 0 when not added
void SetEventToken(lua_State* L, const void* event, int fn_idx, int token);  // 0 erases
std::vector<int> TakeEventTokens(lua_State* L, const void* event);   // all, erased
int AssignEvent(lua_State* L);  // the setter of an event: only `e = e + f` style reassignment passes
ClassInfo* StaticClassInfo(std::string_view full_name);
template <class... A>
void PushEvent(lua_State* L, engine::Event<A...>* ev, int owner_idx);

}  // namespace detail

// Pushes the success marker of a hand-written binding.
inline void PushSuccess(lua_State* L) { lua_pushboolean(L, 1); }
// Pushes the failure marker and message; return its result from a hand-written binding.
int PushFailure(lua_State* L, std::string_view message);

// ---- the builder ----------------------------------------------------------------------------------

// Registers (or reopens) class T under its Lua name, with an optional registered base class.
//
//   lua::Class<GameObject, Object>(L, "GameObject")
//       .Constructor(&GameObject::Create)                       // GameObject("name")
//       .Static("Find_s", &GameObject::Find)                    // GameObject.Find(path)
//       .Method("SetActive", &GameObject::SetActive)            // go:SetActive(true)
//       .Property("activeSelf", &GameObject::activeSelf)        // go.activeSelf (read only)
//       .Property("tag", &GameObject::tag, &GameObject::SetTag) // go.tag = "x"
//       .Field("x", &Vector3::x)                                // data member, read/write
//       .Constant("kMaxLayer", 31)                              // GameObject.kMaxLayer (read only)
//       .Meta("__add", [](const Vector3& a, const Vector3& b) { return a + b; });
//
// A name registered twice on the same class is an overload set: the first overload whose argument
// count and types fit is called, else the call fails with "No matched override function to call".
// Registration is main-thread work; each call does a few table writes.
template <class T, class Base = void>
class Class {
 public:
  Class(lua_State* L, std::string_view full_name) : L_(L), info_(&InfoOf<T>()) {
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>);
      info_->base = &InfoOf<Base>();
      info_->to_base = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
    }
    if constexpr (std::is_polymorphic_v<T>) detail::RegisterDynamicType(typeid(T), info_);
    detail::NameClass(L, info_, full_name);
    detail::DescribeClass(info_, full_name, false, false);
  }

  // Constructs T from the arguments (a copy owned by Lua): Class(args...).
  template <class... A>
  Class& Constructor() {
    return Constructor([](A... args) { return T(std::forward<A>(args)...); });
  }
  // A factory called for Class(args...); its result is pushed as any result is.
  template <class F>
  Class& Constructor(F factory) {
    detail::Describe<F>(info_, ApiMember::Kind::kConstructor, "", false);
    detail::AddConstructor(L_, info_, std::make_unique<detail::Binding<F>>(std::move(factory)));
    return *this;
  }

  // An instance function, called obj:Name(...). A member function pointer, or a free function/lambda
  // whose first parameter is the object.
  template <class F>
  Class& Method(const std::string& name, F f) {
    detail::Describe<F>(info_, ApiMember::Kind::kMethod, name, true);
    detail::AddOverload(L_, info_, detail::Table::kMethods, name, std::make_unique<detail::Binding<F>>(std::move(f)),
                        detail::FunctionSet::Kind::kFunction);
    return *this;
  }
  // A static function, called Class.Name(...); a trailing "_s" is dropped from the name.
  template <class F>
  Class& Static(std::string name, F f) {
    if (name.size() > 2 && name.ends_with("_s")) name.resize(name.size() - 2);
    detail::Describe<F>(info_, ApiMember::Kind::kStatic, name, false);
    detail::AddOverload(L_, info_, detail::Table::kStatics, name, std::make_unique<detail::Binding<F>>(std::move(f)),
                        detail::FunctionSet::Kind::kFunction);
    return *this;
  }
  // A hand-written static function with the success-marker convention (lua_class.h: ManualFunction);
  // the flag must be true (an instance function is the form below).
  Class& Manual(std::string name, detail::ManualFunction f, detail::StaticOnly) {
    if (name.size() > 2 && name.ends_with("_s")) name.resize(name.size() - 2);
    detail::DescribeManual(info_, name, true);
    detail::AddOverload(L_, info_, detail::Table::kStatics, name, std::make_unique<detail::ManualBinding>(f),
                        detail::FunctionSet::Kind::kFunction);
    return *this;
  }
  // A hand-written instance function, obj:Name(...): it is given its object, checked by the binding.
  Class& Manual(std::string name, detail::ManualMethod<T> f) {
    detail::DescribeManual(info_, name, false);
    detail::AddOverload(L_, info_, detail::Table::kMethods, name, std::make_unique<detail::ManualMethodBinding<T>>(f),
                        detail::FunctionSet::Kind::kFunction);
    return *this;
  }
  // A hand-written setter of obj.name (the value at 2), given its object as above.
  Class& ManualSetter(const std::string& name, detail::ManualMethod<T> f) {
    detail::AddOverload(L_, info_, detail::Table::kSetters, name, std::make_unique<detail::ManualMethodBinding<T>>(f),
                        detail::FunctionSet::Kind::kSetter);
    return *this;
  }

  // obj.name: getter (member function or function of the object), optional setter.
  template <class G>
  Class& Property(const std::string& name, G getter) {
    detail::Describe<G>(info_, ApiMember::Kind::kProperty, name, true);
    detail::AddOverload(L_, info_, detail::Table::kGetters, name, std::make_unique<detail::Binding<G>>(std::move(getter)),
                        detail::FunctionSet::Kind::kGetter);
    return *this;
  }
  template <class G, class S>
  Class& Property(const std::string& name, G getter, S setter) {
    Property(name, std::move(getter));
    detail::DescribeSetter<S>(info_, name, false);
    detail::AddOverload(L_, info_, detail::Table::kSetters, name, std::make_unique<detail::Binding<S>>(std::move(setter)),
                        detail::FunctionSet::Kind::kSetter);
    return *this;
  }
  // A data member; read-only when const.
  template <class M>
  Class& Field(const std::string& name, M T::*member) {
    Property(name, [member](const T& self) -> const M& { return self.*member; });
    if constexpr (!std::is_const_v<M>) {
      using Setter = std::function<void(T&, const M&)>;
      detail::DescribeSetter<Setter>(info_, name, false);
      detail::AddOverload(L_, info_, detail::Table::kSetters, name,
                          std::make_unique<detail::Binding<Setter>>([member](T& self, const M& v) { self.*member = v; }),
                          detail::FunctionSet::Kind::kSetter);
    }
    return *this;
  }

  // Class.name as a property of the class: a getter function of no arguments, optional setter.
  template <class G>
  Class& StaticProperty(const std::string& name, G getter) {
    detail::Describe<G>(info_, ApiMember::Kind::kStaticProperty, name, false);
    detail::AddOverload(L_, info_, detail::Table::kStaticGetters, name,
                        std::make_unique<detail::Binding<G>>(std::move(getter)), detail::FunctionSet::Kind::kGetter);
    return *this;
  }
  template <class G, class S>
  Class& StaticProperty(const std::string& name, G getter, S setter) {
    StaticProperty(name, std::move(getter));
    detail::DescribeSetter<S>(info_, name, true);
    detail::AddOverload(L_, info_, detail::Table::kStaticSetters, name,
                        std::make_unique<detail::Binding<S>>(std::move(setter)), detail::FunctionSet::Kind::kSetter);
    return *this;
  }
  // A read-only field of the class table.
  template <class V>
  Class& Constant(const char* name, const V& value) {
    detail::DescribeConstant(info_, name, value);
    PushValue(L_, value);
    detail::SetConstant(L_, info_, name);
    return *this;
  }

  // A metamethod: "__add", "__sub", "__mul", "__div", "__unm", "__eq", "__lt", "__le", "__len",
  // "__concat", "__tostring", "__call". Overloads by argument types as for methods.
  template <class F>
  Class& Meta(const std::string& name, F f) {
    detail::Describe<F>(info_, ApiMember::Kind::kMeta, name, false);
    const bool lenient = name == "__unm" || name == "__len";  // Lua passes the operand twice
    detail::AddOverload(L_, info_, detail::Table::kMeta, name, std::make_unique<detail::Binding<F>>(std::move(f), lenient),
                        detail::FunctionSet::Kind::kFunction);
    return *this;
  }

  // An engine::Event<A...> member, seen as obj.name with :Add(f), :Remove(f), :Clear() and
  // `obj.name = obj.name + f` / `obj.name = obj.name - f`.
  template <class... A>
  Class& Event(const std::string& name, engine::Event<A...> T::*member) {
    detail::DescribeEvent<A...>(info_, name, false);
    auto get = [member](lua_State* L, T& self) {
      detail::PushEvent(L, &(self.*member), 1);
      return LuaStackTop{};
    };
    detail::AddOverload(L_, info_, detail::Table::kGetters, name, std::make_unique<detail::Binding<decltype(get)>>(get),
                        detail::FunctionSet::Kind::kGetter);
    detail::AddOverload(L_, info_, detail::Table::kSetters, name,
                        std::make_unique<detail::ManualBinding>(&detail::AssignEvent),
                        detail::FunctionSet::Kind::kSetter);
    return *this;
  }
  // A static event reached through an accessor: Class.name.
  template <class... A>
  Class& StaticEvent(const std::string& name, engine::Event<A...>& (*accessor)()) {
    detail::DescribeEvent<A...>(info_, name, true);
    auto get = [accessor](lua_State* L) {
      detail::PushEvent(L, &accessor(), 0);
      return LuaStackTop{};
    };
    detail::AddOverload(L_, info_, detail::Table::kStaticGetters, name,
                        std::make_unique<detail::Binding<decltype(get)>>(get), detail::FunctionSet::Kind::kGetter);
    detail::AddOverload(L_, info_, detail::Table::kStaticSetters, name,
                        std::make_unique<detail::ManualBinding>(&detail::AssignEvent),
                        detail::FunctionSet::Kind::kSetter);
    return *this;
  }

  // For the generated reference: names the arguments of the member registered just before ("id, seconds";
  // a count other than its arity is a fault the reference test reports) and says what it does.
  //   .Method("SetCooldown", &UISpellCooldown::SetCooldown)
  //   .Args("skill_id, ...", "starts the cooldown")
  Class& Args(std::string_view names, std::string_view meaning = {}) {
    if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) catalogue->NameLast(info_, names, meaning);
    return *this;
  }
  // The member registered just before frees what the scripts hold (Destroy): it runs while memory is
  // short, when every other call ends with "not enough memory" before it starts (lua_runtime.h).
  Class& Frees() {
    detail::MarkLastFrees();
    return *this;
  }
  // What the member registered just before holds or does, with its unit ("seconds left, 0 when ready").
  Class& Means(std::string_view meaning) {
    if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) catalogue->DescribeLast(info_, meaning);
    return *this;
  }

  lua_State* state() const { return L_; }

  // For StaticClass: a class record without a C++ type.
  Class(lua_State* L, ClassInfo* info, std::string_view full_name) : L_(L), info_(info) {
    detail::NameClass(L, info_, full_name);
    detail::DescribeClass(info_, full_name, false, true);
  }

 private:
  lua_State* L_;
  ClassInfo* info_;
};

// Registers an enumeration as a class with read-only integer fields: Namespace.Enum.Value.
// Closed(): a script's value for a parameter or property of this type must be one of the registered
// values, else the call fails naming it ("bad value for 'Image.type' (7 is not a value of Image.Type:
// 0 to 3)"); without it any integer of the underlying type passes.
template <class E>
class Enum {
 public:
  Enum(lua_State* L, std::string_view full_name) : L_(L), info_(&InfoOf<E>()) {
    detail::NameClass(L, info_, full_name);
    detail::DescribeClass(info_, full_name, true, false);
  }
  Enum& Value(const char* name, E v) {
    if (ApiCatalogue* catalogue = ApiCatalogue::Recording()) catalogue->AddEnumValue(info_, name, static_cast<long long>(v));
    lua_pushinteger(L_, static_cast<lua_Integer>(v));
    detail::SetConstant(L_, info_, name);
    const auto n = static_cast<long long>(v);
    if (std::find(info_->enum_values.begin(), info_->enum_values.end(), n) == info_->enum_values.end()) {
      info_->enum_values.push_back(n);
    }
    return *this;
  }
  Enum& Closed() {
    info_->closed_enum = true;
    return *this;
  }

 private:
  lua_State* L_;
  ClassInfo* info_;
};

struct StaticClassTag {};
// A class table with static members only (Debug, Time, ...), named without a C++ type.
inline Class<StaticClassTag> StaticClass(lua_State* L, std::string_view full_name) {
  return Class<StaticClassTag>(L, detail::StaticClassInfo(full_name), full_name);
}

namespace detail {

// What obj.onSomething gives the scripts.
template <class... A>
struct EventProxy {
  engine::Event<A...>* event = nullptr;
  Box* owner = nullptr;  // the owning object's userdata (kept alive as the proxy's user value)

  engine::Event<A...>& Get() const {
    if (owner != nullptr && owner->Get() == nullptr) throw ScriptError("attempt to use an event of a destroyed " + owner->cls->name);
    return *event;
  }
  // A token left from an event since replaced at the same address is stale: the handler is not there.
  static void Add(lua_State* L, EventProxy& self, const LuaFunction& f) {
    engine::Event<A...>& ev = self.Get();
    if (!f) return;
    if (const int token = EventToken(L, self.event, 2); token != 0 && ev.Has(token)) return;
    const int token = ev.Add([f](A... args) { f.Call(args...); });
    SetEventToken(L, self.event, 2, token);
  }
  static void Remove(lua_State* L, EventProxy& self, const LuaFunction& f) {
    engine::Event<A...>& ev = self.Get();
    if (!f) return;
    if (const int token = EventToken(L, self.event, 2)) {
      if (ev.Has(token)) ev.Remove(token);
      SetEventToken(L, self.event, 2, 0);
    }
  }
  static void Clear(lua_State* L, EventProxy& self) {
    engine::Event<A...>& ev = self.Get();
    for (int token : TakeEventTokens(L, self.event)) ev.Remove(token);
  }
};

template <class... A>
void PushEvent(lua_State* L, engine::Event<A...>* ev, int owner_idx) {
  using P = EventProxy<A...>;
  ClassInfo& info = InfoOf<P>();
  if (info.name != "Event") {
    info.name = "Event";
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, &info);
  const bool registered = lua_toboolean(L, -1);
  lua_pop(L, 1);
  if (!registered) {
    Class<P>(L, "")
        .Method("Add", &P::Add)
        .Method("Remove", &P::Remove)
        .Method("Clear", &P::Clear)
        .Meta("__add", [](lua_State* L, P& self, const LuaFunction& f) {
          P::Add(L, self, f);
          lua_settop(L, 1);
          return LuaStackTop{};
        })
        .Meta("__sub", [](lua_State* L, P& self, const LuaFunction& f) {
          P::Remove(L, self, f);
          lua_settop(L, 1);
          return LuaStackTop{};
        });
    lua_pushboolean(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info);
  }
  P proxy;
  proxy.event = ev;
  if (owner_idx != 0) {
    owner_idx = lua_absindex(L, owner_idx);
    proxy.owner = ToBox(L, owner_idx);
  }
  PushOwned<P>(L, std::move(proxy), 1);
  if (owner_idx != 0) {
    lua_pushvalue(L, owner_idx);
    lua_setiuservalue(L, -2, 1);
  }
}

}  // namespace detail

}  // namespace engine::lua
