#pragma once
// Turns the event queue into the Lua table the scripts receive from GetAllEvents:
//   { [1] = { event_type = code, event_tag = tag or nil, [1..n] = parameters, n = count }, ... }
// Numbers, booleans, strings and lists of strings (a sequence table) are pushed here; the kinds
// that need the binding layer (vectors, quaternions, colours, engine objects, user data) go
// through `GameEventLuaPushers`, which lua_api fills in. A kind without a pusher, and a destroyed
// engine object, become nil (the parameter keeps its index; "n" still counts it).
//
// Never raises a Lua error: the caller (a binding trampoline) may hold C++ objects. Lua's own
// memory errors cannot happen in states made by engine::lua::NewState. Cost: one table per event,
// sized up front; no allocation beyond Lua's own.
#include <lua.hpp>

#include <any>
#include <functional>
#include <map>
#include <typeindex>
#include <vector>

#include "host/game_event.h"

struct GameEventLuaPushers {
  // Each pushes exactly one value.
  std::function<void(lua_State*, const engine::Vector2&)> vector2;
  std::function<void(lua_State*, const engine::Vector3&)> vector3;
  std::function<void(lua_State*, const engine::Vector4&)> vector4;
  std::function<void(lua_State*, const engine::Quaternion&)> quaternion;
  std::function<void(lua_State*, const engine::Color&)> color;
  // Called only for live objects.
  std::function<void(lua_State*, engine::Object&)> object;
  std::function<void(lua_State*, const GameEventUserData&)> user_data;
};

// The user data converters, by the type the payload holds: the api file that binds such a type sets its
// pusher (lua_api: the tree view's nodes); host_api's user_data pusher looks the payload's type up here. A
// payload of a type without one reaches the scripts as nil.
//   GameEventUserDataPushers::Set<std::shared_ptr<Node>>([](lua_State* L, const std::shared_ptr<Node>& n) {
//     engine::lua::PushValue(L, n); });
class GameEventUserDataPushers {
 public:
  using Pusher = std::function<void(lua_State*, const std::any&)>;
  template <class T>
  static void Set(std::function<void(lua_State*, const T&)> push) {
    Table()[std::type_index(typeid(T))] = [push](lua_State* L, const std::any& v) { push(L, *std::any_cast<T>(&v)); };
  }
  // Pushes exactly one value: the converted payload, or nil.
  static void Push(lua_State* L, const GameEventUserData& data);

 private:
  static std::map<std::type_index, Pusher>& Table();
};

void PushGameEventValue(lua_State* L, const GameEventValue& value, const GameEventLuaPushers& pushers);
// Pushes the table of all `events` (one value on the stack).
void PushGameEventList(lua_State* L, const std::vector<GameEvent>& events, const GameEventLuaPushers& pushers);
