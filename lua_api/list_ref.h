// A list or map that lives in a component (or in an element of one), as the scripts see it: a handle
// whose operations change the owner's own container. A table would be a copy, and what a script inserted
// into it would be lost without a word.
//
//   local l = map.layer_list        -- a ListRef
//   l.Count  #l  l:Get(i)  l:Set(i, v)  l:Add(v)  l:Insert(i, v)  l:RemoveAt(i)  l:Remove(v)  l:Clear()
//                                   -- Remove(v) where elements compare (objects, numbers, texts)
//   l:ToTable()                     -- a table copy, 1..n, of the elements
//   local m = blocks.block_map      -- a MapRef
//   m.Count  m:Get(k)  m:Set(k, v)  m:Remove(k)  m:ContainsKey(k)  m:Clear()  m:Keys()
//
// Positions count from 0; one outside the list is a script error, as is a nil where an element must be
// (the owners hold no null elements, but for the empty positions some lists keep, which read nil, and
// lists made with kNilAllowed). The handle keeps no component alive: once its component is destroyed,
// every operation is a script error; a handle on an object held by shared pointers keeps it alive or not
// as its MemberOf says. Main thread only.
//
// Elements: objects held by shared pointers are the objects themselves. An element held by value (a
// plain registered class such as a parameter or a motion) comes from Get as an ElementRef: it has the
// element's members and passes wherever the element's class is taken (as a copy), and each use looks the
// element up in the owner's container again, by its key in a map, by its position in a list. So
//   m:Get("x").float_value = 0.25   -- changes the owner's element "x"
// is the owner's element changed. Used after the owner is gone, the use fails with "...: its owner was
// destroyed"; after the key was removed, or the list became too short for the position, with "...: the
// element ... is no longer there". A list element stands for its position: an element inserted or removed
// before it moves another one under it. ToTable and Keys give copies. Numbers and texts are values.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lua/lua_binding.h"

namespace lua_api {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class C>
class ContainerRef {
 public:
  // Gives the container, or null when its owner is gone; `what` names it in errors ("WorldMap.layer_list").
  ContainerRef(std::string what, std::function<C*()> resolve) : what_(std::move(what)), resolve_(std::move(resolve)) {}

  C& Container() const {
    C* c = resolve_();
    if (!c) throw engine::lua::ScriptError(what_ + ": its owner was destroyed");
    return *c;
  }
  const std::string& what() const { return what_; }

  template <class V>
  void CheckElement(const V& v, const char* op) const {
    if constexpr (IsSharedPtr<V>::value)
      if (!v) throw engine::lua::ScriptError(what_ + ":" + op + ": an element is needed, got nil");
  }

 private:
  std::string what_;
  std::function<C*()> resolve_;
};

// Whether a container's elements reach the scripts through an ElementRef (see the top).
template <class T>
inline constexpr bool kElementByHandle = std::is_class_v<T> && !IsSharedPtr<T>::value &&
                                         !std::is_same_v<T, std::string> && !engine::lua::IsValueType<T>::value;

// An element held by value in an owner's container; `resolve` finds it at each use, or throws.
template <class T>
class ElementRef {
 public:
  explicit ElementRef(std::function<T*()> resolve) : resolve_(std::move(resolve)) {}
  T& Element() const { return *resolve_(); }

  // The handle class is T's Lua name + "Ref", with T as its base: every member of T is looked up on it and
  // called on the element that the handle finds, and the handle converts to T where a T is taken. T must
  // be registered first.
  static void Register(lua_State* L) {
    engine::lua::ClassInfo& base = engine::lua::InfoOf<T>();
    engine::lua::Class<ElementRef<T>> c(L, base.name + "Ref");
    engine::lua::ClassInfo& info = engine::lua::InfoOf<ElementRef<T>>();
    info.base = &base;
    // Only argument conversion casts to a base, inside the call's error handling, so it may throw.
    info.to_base = [](void* p) -> void* { return &static_cast<ElementRef<T>*>(p)->Element(); };
  }

 private:
  std::function<T*()> resolve_;
};

// kNilAllowed: a list whose owner takes null elements (a layer without mask), which read and write nil.
template <class T, bool kNilAllowed = false>
class ListRef : public ContainerRef<std::vector<T>> {
 public:
  using ContainerRef<std::vector<T>>::ContainerRef;
  using ContainerRef<std::vector<T>>::Container;

  int Count() const { return int(Container().size()); }
  auto Get(int64_t i) const {
    const size_t at = At(i, "Get");
    if constexpr (kElementByHandle<T>) {
      return std::make_shared<ElementRef<T>>([list = ContainerRef<std::vector<T>>(*this), at]() -> T* {
        std::vector<T>& c = list.Container();
        if (at >= c.size())
          throw engine::lua::ScriptError(list.what() + ": the element at position " + std::to_string(at) +
                                         " is no longer there (the list holds " + std::to_string(c.size()) + ")");
        return &c[at];
      });
    } else if constexpr (kNilAllowed) {
      // A null element reads nil: an optional, so that the reference marks the result "?".
      std::optional<T> e;
      if (const T& v = Container()[at]) e = v;
      return e;
    } else {
      return Container()[at];
    }
  }
  void Set(int64_t i, T v) {
    Check(v, "Set");
    Container()[At(i, "Set")] = std::move(v);
  }
  void Add(T v) {
    Check(v, "Add");
    Container().push_back(std::move(v));
  }
  // i from 0 to Count (the end appends).
  void Insert(int64_t i, T v) {
    Check(v, "Insert");
    std::vector<T>& c = Container();
    if (i < 0 || i > int64_t(c.size())) throw OutOfRange(i, "Insert", c.size() + 1);
    c.insert(c.begin() + i, std::move(v));
  }
  void RemoveAt(int64_t i) {
    std::vector<T>& c = Container();
    c.erase(c.begin() + int64_t(At(i, "RemoveAt")));
  }
  // Removes the first element equal to v (the same object for shared elements); false when none is.
  // Only for elements that compare.
  bool Remove(const T& v)
    requires std::equality_comparable<T>
  {
    std::vector<T>& c = Container();
    for (size_t i = 0; i < c.size(); ++i)
      if (c[i] == v) {
        c.erase(c.begin() + int64_t(i));
        return true;
      }
    return false;
  }
  void Clear() { Container().clear(); }
  std::vector<T> ToTable() const { return Container(); }

  static void Register(lua_State* L, std::string_view name) {
    using R = ListRef<T, kNilAllowed>;
    if constexpr (kElementByHandle<T>) ElementRef<T>::Register(L);
    engine::lua::Class<R> c(L, name);
    c.Property("Count", &R::Count)
        .Meta("__len", [](const R& r) { return r.Count(); })
        .Method("Get", &R::Get)
        .Args("index", "the element at index (counted from 0)")
        .Method("Set", &R::Set)
        .Args("index, value", "replaces the element at index (from 0)")
        .Method("Add", &R::Add)
        .Args("value", "appends value")
        .Method("Insert", &R::Insert)
        .Args("index, value", "inserts value before the element at index (from 0; Count appends)")
        .Method("RemoveAt", &R::RemoveAt)
        .Args("index", "removes the element at index (from 0)")
        .Method("Clear", &R::Clear)
        .Method("ToTable", &R::ToTable);
    if constexpr (std::equality_comparable<T>) c.Method("Remove", &R::Remove).Args("value", "removes the first element equal to value; whether there was one");
  }

 private:
  void Check(const T& v, const char* op) const {
    if constexpr (!kNilAllowed) this->CheckElement(v, op);
  }
  size_t At(int64_t i, const char* op) const {
    const size_t n = Container().size();
    if (i < 0 || i >= int64_t(n)) throw OutOfRange(i, op, n);
    return size_t(i);
  }
  engine::lua::ScriptError OutOfRange(int64_t i, const char* op, size_t n) const {
    return engine::lua::ScriptError(this->what() + ":" + op + ": position " + std::to_string(i) + " is outside 0.." +
                                    std::to_string(int64_t(n) - 1));
  }
};

// M is the owner's map: std::map or std::unordered_map, or a map with Find, Add, Remove, Contains and Clear
// (AssetBundles::SlotOrderMap); Keys come in the map's own order.
template <class K, class V, class M = std::map<K, V>>
class MapRef : public ContainerRef<M> {
 public:
  using ContainerRef<M>::ContainerRef;
  using ContainerRef<M>::Container;

  int Count() const { return int(Container().size()); }
  // nil when the key is absent (an optional, so that the reference marks the result "?").
  auto Get(K k) const {
    const V* v = Find(Container(), k);
    if constexpr (kElementByHandle<V>) {
      std::optional<std::shared_ptr<ElementRef<V>>> e;
      if (v)
        e = std::make_shared<ElementRef<V>>([map = ContainerRef<M>(*this), k = std::move(k)]() -> V* {
          V* at = Find(map.Container(), k);
          if (!at)
            throw engine::lua::ScriptError(map.what() + ": the element " + KeyText(k) + " is no longer there");
          return at;
        });
      return e;
    } else {
      std::optional<V> out;
      if constexpr (IsSharedPtr<V>::value) {
        if (v && *v) out = *v;
      } else if (v) {
        out = *v;
      }
      return out;
    }
  }
  void Set(K k, V v) {
    this->CheckElement(v, "Set");
    M& m = Container();
    if (V* at = Find(m, k)) *at = std::move(v);
    else if constexpr (kStd) m.emplace(std::move(k), std::move(v));
    else m.Add(k, std::move(v));
  }
  bool Remove(K k) {
    if constexpr (kStd) return Container().erase(k) != 0;
    else return Container().Remove(k);
  }
  bool ContainsKey(K k) const { return Find(Container(), k) != nullptr; }
  void Clear() {
    if constexpr (kStd) Container().clear();
    else Container().Clear();
  }
  std::vector<K> Keys() const {
    std::vector<K> keys;
    for (const auto& [k, v] : Container()) keys.push_back(k);
    return keys;
  }

  static void Register(lua_State* L, std::string_view name) {
    using R = MapRef<K, V, M>;
    if constexpr (kElementByHandle<V>) ElementRef<V>::Register(L);
    engine::lua::Class<R>(L, name)
        .Property("Count", &R::Count)
        .Method("Get", &R::Get)
        .Args("key", "the value of key, nil when absent")
        .Method("Set", &R::Set)
        .Args("key, value", "sets the value of key, adding the key when absent")
        .Method("Remove", &R::Remove)
        .Args("key", "removes key; whether it was there")
        .Method("ContainsKey", &R::ContainsKey)
        .Args("key", "whether key is there")
        .Method("Clear", &R::Clear)
        .Method("Keys", &R::Keys);
  }

 private:
  static constexpr bool kStd = requires(M& m, const K& k) { m.find(k); };
  static std::string KeyText(const K& k) {
    if constexpr (std::is_convertible_v<const K&, std::string>) return "\"" + std::string(k) + "\"";
    else return std::to_string(k);
  }
  template <class Map>
  static auto Find(Map& m, const K& k) {
    if constexpr (kStd) {
      auto it = m.find(k);
      return it == m.end() ? nullptr : &it->second;
    } else {
      return m.Find(k);
    }
  }
};

// The handle of member `member` of the engine object `owner`, held weakly.
template <class O, class C>
std::function<C*()> MemberOf(O* owner, C O::*member) {
  engine::Ref<O> ref(owner);
  return [ref, member]() -> C* {
    O* o = ref.Get();
    return o ? &(o->*member) : nullptr;
  };
}

// The handle of member `member` of an object held by shared pointers, held weakly: once the last holder
// lets it go, the handle's operations are script errors.
template <class O, class C>
std::function<C*()> MemberOf(std::weak_ptr<O> owner, C O::*member) {
  return [owner = std::move(owner), member]() -> C* {
    // A lock that succeeds means another holder has the owner, and no container operation lets it go.
    std::shared_ptr<O> o = owner.lock();
    return o ? &((*o).*member) : nullptr;
  };
}

// The handle of member `member` of a shared element, which the handle keeps alive.
template <class O, class C>
std::function<C*()> MemberOf(std::shared_ptr<O> owner, C O::*member) {
  return [owner = std::move(owner), member]() -> C* { return &((*owner).*member); };
}

}  // namespace lua_api
