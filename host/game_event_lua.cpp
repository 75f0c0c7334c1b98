/*
 * Builds Lua tables from queued events: PushGameEventList makes one table per event and passes the
 * tag and parameters to PushGameEventValue, which chooses the push by the type the variant holds.
 * Each value pushed is popped by the setfield or rawseti that follows, so a pusher that left more
 * or less than one value would corrupt the table being built.
 */
#include "host/game_event_lua.h"

#include <type_traits>

namespace {

// A missing pusher must still leave one value, so nil stands in; otherwise the caller's next store
// would pop its own table.
template <class T, class F>
void PushWith(lua_State* L, const F& pusher, const T& v) {
  if (pusher) {
    pusher(L, v);
  } else {
    lua_pushnil(L);
  }
}

}  // namespace

// Created on first use, so a converter set during another source file's static initialisation
// finds the table ready.
std::map<std::type_index, GameEventUserDataPushers::Pusher>& GameEventUserDataPushers::Table() {
  static std::map<std::type_index, Pusher> table;
  return table;
}

void GameEventUserDataPushers::Push(lua_State* L, const GameEventUserData& data) {
  // An empty payload reports void as its type, which has no converter, so it becomes nil.
  auto it = Table().find(std::type_index(data.value.type()));
  if (it == Table().end()) {
    lua_pushnil(L);
    return;
  }
  it->second(L, data.value);
}

void PushGameEventValue(lua_State* L, const GameEventValue& value, const GameEventLuaPushers& p) {
  std::visit(
      [L, &p](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          lua_pushnil(L);
        } else if constexpr (std::is_same_v<T, bool>) {
          lua_pushboolean(L, x);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
          lua_pushinteger(L, static_cast<lua_Integer>(x));
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          lua_pushnumber(L, static_cast<lua_Number>(x));
        } else if constexpr (std::is_same_v<T, std::string>) {
          lua_pushlstring(L, x.data(), x.size());
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          lua_createtable(L, static_cast<int>(x.size()), 0);
          for (size_t i = 0; i < x.size(); ++i) {
            lua_pushlstring(L, x[i].data(), x[i].size());
            // Lua sequences start at 1, so x[0] goes to key 1.
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
          }
        } else if constexpr (std::is_same_v<T, engine::Vector2>) {
          PushWith(L, p.vector2, x);
        } else if constexpr (std::is_same_v<T, engine::Vector3>) {
          PushWith(L, p.vector3, x);
        } else if constexpr (std::is_same_v<T, engine::Vector4>) {
          PushWith(L, p.vector4, x);
        } else if constexpr (std::is_same_v<T, engine::Quaternion>) {
          PushWith(L, p.quaternion, x);
        } else if constexpr (std::is_same_v<T, engine::Color>) {
          PushWith(L, p.color, x);
        } else if constexpr (std::is_same_v<T, engine::Ref<engine::Object>>) {
          engine::Object* obj = x.Get();
          if (obj && p.object) {
            p.object(L, *obj);
          } else {
            lua_pushnil(L);
          }
        } else {
          PushWith(L, p.user_data, x);
        }
      },
      value);
}

void PushGameEventList(lua_State* L, const std::vector<GameEvent>& events, const GameEventLuaPushers& pushers) {
  // This nesting needs four slots at its deepest (outer table, event table, string list, string);
  // the rest is room for the pushers.
  lua_checkstack(L, 8);
  lua_createtable(L, static_cast<int>(events.size()), 0);
  lua_Integer index = 0;
  for (const GameEvent& e : events) {
    const int n = static_cast<int>(e.params_.size());
    lua_createtable(L, n, 3);
    lua_pushinteger(L, e.event_type_);
    lua_setfield(L, -2, "event_type");
    if (e.HasTag()) {
      PushGameEventValue(L, e.event_tag_, pushers);
      lua_setfield(L, -2, "event_tag");
    }
    for (int i = 0; i < n; ++i) {
      PushGameEventValue(L, e.params_[i], pushers);
      lua_rawseti(L, -2, i + 1);
    }
    // A nil parameter leaves a hole that can mislead Lua's length operator, so the count is stored
    // separately: 5, nil, 7 gives n = 3.
    lua_pushinteger(L, n);
    lua_setfield(L, -2, "n");
    lua_rawseti(L, -2, ++index);
  }
}
