// GetAllEvents into the scripts' table against building the same table with the raw Lua C API; and
// registering a listener code on n objects, whose cost must stay linear in n.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "host/game_event_lua.h"
#include "host/game_event_mgr.h"

namespace {

constexpr int kEvents = 10000;

// The same payload in both runs: a click-like event with an int tag and (int, string) parameters.
struct Plain {
  int type;
  int tag;
  int index;
  std::string text;
};

std::vector<Plain> MakePlain() {
  std::vector<Plain> v;
  v.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) v.push_back({GameEventMgr::ET_UISwipeViewSelect, 1000 + i, i, "cell_" + std::to_string(i % 100)});
  return v;
}

void BM_GetAllEventsToLua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  const auto plain = MakePlain();
  GameEventLuaPushers pushers;
  auto* mgr = GameEventMgr::GetInstance();
  for (auto _ : state) {
    state.PauseTiming();
    for (const Plain& p : plain) mgr->GenerateEvent(p.type, int32_t(p.tag), {int32_t(p.index), p.text});
    state.ResumeTiming();
    PushGameEventList(L, mgr->GetAllEvents(), pushers);
    lua_settop(L, 0);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  lua_close(L);
}

void BM_RawLuaTable(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  const auto plain = MakePlain();
  for (auto _ : state) {
    lua_createtable(L, kEvents, 0);
    lua_Integer i = 0;
    for (const Plain& p : plain) {
      lua_createtable(L, 2, 3);
      lua_pushinteger(L, p.type);
      lua_setfield(L, -2, "event_type");
      lua_pushinteger(L, p.tag);
      lua_setfield(L, -2, "event_tag");
      lua_pushinteger(L, p.index);
      lua_rawseti(L, -2, 1);
      lua_pushlstring(L, p.text.data(), p.text.size());
      lua_rawseti(L, -2, 2);
      lua_pushinteger(L, 2);
      lua_setfield(L, -2, "n");
      lua_rawseti(L, -2, ++i);
    }
    lua_settop(L, 0);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  lua_close(L);
}

// Registers a listener code on state.range(0) objects, then unregisters them (untimed).
void BM_RegisterUIEvent(benchmark::State& state) {
  constexpr int kCode = 9100;
  GameEventMgr::SetUIEventBinder(kCode, {"Anything", [](engine::GameObject&) { return true; },
                                         [](engine::GameObject&, int) { return std::function<void()>([] {}); },
                                         nullptr});
  auto* mgr = GameEventMgr::GetInstance();
  std::vector<engine::GameObject*> objects;
  for (int64_t i = 0; i < state.range(0); ++i) objects.push_back(engine::GameObject::Create("b"));
  for (auto _ : state) {
    for (auto* go : objects) mgr->RegisterUIEvent(go, kCode);
    state.PauseTiming();
    for (auto* go : objects) mgr->UnRegisterUIEvent(go, kCode);
    state.ResumeTiming();
  }
  for (auto* go : objects) engine::Object::DestroyImmediate(go);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_RegisterUIEvent)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAllEventsToLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLuaTable)->Unit(benchmark::kMillisecond);
