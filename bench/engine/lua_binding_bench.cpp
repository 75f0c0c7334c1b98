// The binding layer's cost against hand-written Lua C API code doing the same work.
#include "engine/lua/lua_binding.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace lua = engine::lua;

// Both method benchmarks call this same Add, so what differs between their times is the path from
// Lua to it.
struct Accumulator {
  lua_Integer total = 0;
  lua_Integer Add(lua_Integer d) { return total += d; }
};

// A loop of 1000 method calls from Lua.
constexpr const char* kMethodLoop = "local a = ... for i = 1, 1000 do a:Add(i) end";

// Expects fn_ref and obj_ref to be registry references made in this same state. The function is
// pushed before its argument, as lua_pcall wants; the call pops both and asks for no results, so
// the stack is level again after each round. On an error the message stays on top just long enough
// to be reported.
void RunLoop(benchmark::State& st, lua_State* L, int fn_ref, int obj_ref) {
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, obj_ref);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
      st.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  // One iteration is a single lua_pcall that makes 1000 method calls inside Lua, so the rate is
  // per method call and the cost of entering Lua is spread over them.
  st.SetItemsProcessed(st.iterations() * 1000);
}

void BM_BindingMethodCall(benchmark::State& st) {
  lua::LuaState state;
  lua_State* L = state;
  // The class has to be registered before the chunk below runs, since that chunk looks up
  // Accumulator as a global.
  lua::Class<Accumulator>(L, "Accumulator").Constructor<>().Method("Add", &Accumulator::Add);
  luaL_loadstring(L, kMethodLoop);
  const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  luaL_loadstring(L, "return Accumulator()");
  lua_call(L, 0, 1);
  const int obj = luaL_ref(L, LUA_REGISTRYINDEX);
  RunLoop(st, L, fn, obj);
}
BENCHMARK(BM_BindingMethodCall);

// The same method written by hand: a userdata with a metatable whose __index is the method table.
int RawAdd(lua_State* L) {
  // Both checks raise a Lua error on a wrong argument, which the lua_pcall in RunLoop catches.
  auto* a = static_cast<Accumulator*>(luaL_checkudata(L, 1, "RawAccumulator"));
  lua_pushinteger(L, a->Add(luaL_checkinteger(L, 2)));
  return 1;
}

void BM_RawMethodCall(benchmark::State& st) {
  lua::LuaState state;
  lua_State* L = state;
  luaL_newmetatable(L, "RawAccumulator");
  lua_newtable(L);
  lua_pushcfunction(L, RawAdd);
  lua_setfield(L, -2, "Add");
  // Pops the method table into the metatable's __index, which is where a:Add is found. The
  // metatable itself stays in the registry under its name after the pop below.
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  luaL_loadstring(L, kMethodLoop);
  const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  // Lua owns this memory and the value is built in place. No __gc is set, as an Accumulator has
  // nothing to destroy.
  new (lua_newuserdatauv(L, sizeof(Accumulator), 0)) Accumulator();
  luaL_setmetatable(L, "RawAccumulator");
  const int obj = luaL_ref(L, LUA_REGISTRYINDEX);
  RunLoop(st, L, fn, obj);
}
BENCHMARK(BM_RawMethodCall);

// A Lua function held from C++, called 1000 times with one argument.
constexpr const char* kCallee = "local n = 0 return function(x) n = n + x end";

void BM_HeldReferenceCall(benchmark::State& st) {
  lua::LuaState state;
  lua_State* L = state;
  luaL_loadstring(L, kCallee);
  lua_call(L, 0, 1);
  // Declared after state, so it is destroyed first, while the Lua state still exists.
  lua::LuaFunction f(L, -1);
  lua_pop(L, 1);
  for (auto _ : st) {
    // Each call here crosses from C++ into Lua, unlike RunLoop, where one crossing covers the
    // whole loop.
    for (int i = 0; i < 1000; ++i) f.Call(i);
  }
  st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_HeldReferenceCall);

void BM_RawPcall(benchmark::State& st) {
  lua::LuaState state;
  lua_State* L = state;
  luaL_loadstring(L, kCallee);
  lua_call(L, 0, 1);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushinteger(L, i);
      // Success leaves nothing on the stack; a failure leaves one message, popped so that the
      // stack does not grow.
      if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  }
  st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_RawPcall);

// 64 held functions called in turn, 1000 calls: each call's window opens for another function than the
// last one's, against the same calls through raw lua_pcall.
constexpr const char* kCallees64 =
    "local n = 0 local fs = {} for i = 1, 64 do fs[i] = function(x) n = n + x end end return fs";

void BM_AlternatingHeldCalls(benchmark::State& st) {
  lua::LuaState state;
  lua_State* L = state;
  luaL_loadstring(L, kCallees64);
  lua_call(L, 0, 1);
  std::vector<lua::LuaFunction> fs;
  // Lua counts from 1, so fs[0] holds the table's entry 1.
  for (int i = 1; i <= 64; ++i) {
    lua_rawgeti(L, -1, i);
    fs.emplace_back(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (auto _ : st) {
    // The mask wraps the index: call 63 goes to fs[63] and call 64 to fs[0] again. 1000 is 15
    // rounds of 64 and 40 more, so the first 40 functions get 16 calls and the others 15.
    for (int i = 0; i < 1000; ++i) fs[i & 63].Call(i);
  }
  st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_AlternatingHeldCalls);

void BM_AlternatingRawPcalls(benchmark::State& st) {
  lua::LuaState state;
  lua_State* L = state;
  luaL_loadstring(L, kCallees64);
  lua_call(L, 0, 1);
  int refs[64];
  for (int i = 0; i < 64; ++i) {
    lua_rawgeti(L, -1, i + 1);
    // luaL_ref pops the function it stores, so the table is on top again for the next round
    // without a separate pop.
    refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_pop(L, 1);
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i & 63]);
      lua_pushinteger(L, i);
      if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  }
  st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_AlternatingRawPcalls);

}  // namespace

