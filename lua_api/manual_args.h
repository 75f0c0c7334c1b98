#pragma once
// Helpers of the hand-written bindings (the ManualWrap classes): arguments read by position, a wrong
// count thrown as "No matched override function to call", results pushed after the success marker.
//
//   static int Move_s(lua_State* L) { Count(L, 2); return Results(L, Move(V(L, 1), F(L, 2))); }
#include <lua.hpp>

#include "engine/lua/lua_binding.h"
#include "engine/math/vector3.h"

namespace lua_api::manual {

inline void Count(lua_State* L, int n) {
  if (lua_gettop(L) != n) throw engine::lua::NoMatch{};
}
inline engine::Vector3 V(lua_State* L, int i) { return engine::lua::StackOf<engine::Vector3>::Get(L, i); }
inline float F(lua_State* L, int i) { return engine::lua::Stack<float>::Get(L, i); }
// The success marker, then the results.
template <class... T>
int Results(lua_State* L, const T&... results) {
  engine::lua::PushSuccess(L);
  (engine::lua::PushValue(L, results), ...);
  return 1 + static_cast<int>(sizeof...(T));
}

}  // namespace lua_api::manual
