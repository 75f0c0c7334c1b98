// The scripts' hierarchy calls (SetSortOrderOffset, SetColor over 2,000 renderers) from Lua against the
// same calls made from C++, and what each call allocates (C++ heap and the Lua state's allocator).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/allocation_counter.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "host/game_object_manual_wrap.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"

namespace {

using namespace engine;

// Measures two hierarchy calls on a root with 40 groups of 50 renderers, once through compiled Lua
// chunks and once directly from C++. Each benchmark builds its own Scene, warms what would
// otherwise allocate on first use, then sums the allocations of its iterations and passes them to
// Report. The Lua runs add a second count, taken by an allocator that Scene wraps around the
// state's own.
constexpr int kGroups = 40;
constexpr int kPerGroup = 50;  // 2,000 renderers, two levels below the root

// The Lua state's allocations are counted too: its allocator is wrapped.
struct LuaAllocCounter {
  lua_Alloc inner = nullptr;
  void* inner_ud = nullptr;
  long allocations = 0;
  static void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* self = static_cast<LuaAllocCounter*>(ud);
    // A size of zero is a free and is not counted. A null pointer means a new block, whatever
    // osize holds, so it is tested first. Growing a block from 64 to 128 bytes counts one;
    // shrinking it to 32 counts none.
    if (nsize != 0 && (ptr == nullptr || nsize > osize)) ++self->allocations;
    return self->inner(self->inner_ud, ptr, osize, nsize);
  }
};

struct Scene {
  FrameLoop loop;
  lua::LuaState state;
  LuaAllocCounter lua_allocs;
  GameObject* root = nullptr;
  std::shared_ptr<Shader> shader = Shader::Create("Game/Unit");
  std::shared_ptr<Material> material = std::make_shared<Material>(shader);

  Scene() {
    lua_api::RegisterEngine(state);
    RegisterHostApi(state);
    root = GameObject::Create("Root");
    for (int g = 0; g < kGroups; ++g) {
      GameObject* group = GameObject::Create("Group", root->transform());
      for (int i = 0; i < kPerGroup; ++i) {
        auto* r = GameObject::Create("Part", group->transform())->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(material);
      }
    }
    lua::PushValue(state.handle(), root);
    lua_setglobal(state.handle(), "root");
    GameObjectManualWrap::SetColor(*root, Color::white);  // the own copies exist before timing
    lua_State* L = state.handle();
    // The inner allocator must be known before the wrapper goes in, since Alloc forwards to it
    // from the first request. Coming last in the set-up, the swap leaves the registration and the
    // building of the scene uncounted.
    lua_allocs.inner = lua_getallocf(L, &lua_allocs.inner_ud);
    lua_setallocf(L, &LuaAllocCounter::Alloc, &lua_allocs);
  }
  // Members are destroyed in reverse order, so lua_allocs goes before state. The original
  // allocator is put back here so that nothing the state frees later reaches a counter that no
  // longer exists.
  ~Scene() {
    lua_State* L = state.handle();
    lua_setallocf(L, lua_allocs.inner, lua_allocs.inner_ud);
  }
  // A function of the chunk `code`, held in the registry.
  int Function(const char* code) {
    lua_State* L = state.handle();
    luaL_loadstring(L, code);
    // luaL_ref pops the compiled chunk and returns its registry key, so the timed loop runs the
    // chunk without parsing it again.
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // lua_pcall consumes the function, so it is fetched from the registry for each call. False means
  // the benchmark has already been marked as skipped and the caller must stop.
  bool Call(int ref, benchmark::State& st) {
    lua_State* L = state.handle();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      st.SkipWithError(lua_tostring(L, -1));
      return false;
    }
    return true;
  }
};

void Report(benchmark::State& st, long cpp_allocs, long lua_allocs) {
  // The divisor is the number of iterations, and an iteration makes two hierarchy calls, so the
  // figure covers the pair: 40 allocations over 10 iterations report 4. Each iteration counts as
  // 40 * 50 = 2,000 items.
  st.counters["allocs_per_call"] =
      static_cast<double>(cpp_allocs + lua_allocs) / static_cast<double>(st.iterations());
  st.SetItemsProcessed(st.iterations() * kGroups * kPerGroup);
}

void BM_LuaSetSortOrderOffset(benchmark::State& st) {
  Scene s;
  // Up and back down, so the orders stay in range however long it runs.
  const int fn = s.Function("root:SetSortOrderOffset(1) root:SetSortOrderOffset(-1)");
  s.Call(fn, st);  // warm
  long cpp = 0;
  // Read after the warm call, so that only the growth during the loop is reported.
  const long lua_before = s.lua_allocs.allocations;
  for (auto _ : st) {
    const long before = bench::Allocations();
    if (!s.Call(fn, st)) return;
    // The difference is taken around the call alone, which keeps allocations made between
    // iterations out of the sum.
    cpp += bench::Allocations() - before;
  }
  Report(st, cpp, s.lua_allocs.allocations - lua_before);
}
BENCHMARK(BM_LuaSetSortOrderOffset)->Unit(benchmark::kMicrosecond);

void BM_CppSetSortOrderOffset(benchmark::State& st) {
  Scene s;
  long cpp = 0;
  for (auto _ : st) {
    const long before = bench::Allocations();
    GameObjectManualWrap::SetSortOrderOffset(*s.root, 1);
    GameObjectManualWrap::SetSortOrderOffset(*s.root, -1);
    cpp += bench::Allocations() - before;
    benchmark::ClobberMemory();
  }
  Report(st, cpp, 0);
}
BENCHMARK(BM_CppSetSortOrderOffset)->Unit(benchmark::kMicrosecond);

void BM_LuaSetColor(benchmark::State& st) {
  Scene s;
  // A loaded chunk takes variable arguments, so the colour arrives through "..." and no global
  // lookup or colour construction is timed.
  const int fn = s.Function("local c = ... root:SetColor(c) root:SetColor(c, '_TintColor')");
  // The colour is made once, as a script keeps its constants.
  lua_State* L = s.state.handle();
  lua::PushValue(L, Color(1, 0.5f, 0.25f, 1));
  const int color = luaL_ref(L, LUA_REGISTRYINDEX);
  // Scene::Call passes no arguments, so this does the same with one: the function is pushed first,
  // then the colour, the order lua_pcall expects.
  auto call = [&] {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, color);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
      st.SkipWithError(lua_tostring(L, -1));
      return false;
    }
    return true;
  };
  call();  // warm: the "_TintColor" entries exist from here on
  long cpp = 0;
  const long lua_before = s.lua_allocs.allocations;
  for (auto _ : st) {
    const long before = bench::Allocations();
    if (!call()) return;
    cpp += bench::Allocations() - before;
  }
  Report(st, cpp, s.lua_allocs.allocations - lua_before);
}
BENCHMARK(BM_LuaSetColor)->Unit(benchmark::kMicrosecond);

void BM_CppSetColor(benchmark::State& st) {
  Scene s;
  const Color c(1, 0.5f, 0.25f, 1);
  // Matches the warm call of the Lua run. The call without a property name was already made by
  // Scene's constructor.
  GameObjectManualWrap::SetColor(*s.root, c, "_TintColor");
  long cpp = 0;
  for (auto _ : st) {
    const long before = bench::Allocations();
    GameObjectManualWrap::SetColor(*s.root, c);
    GameObjectManualWrap::SetColor(*s.root, c, "_TintColor");
    cpp += bench::Allocations() - before;
    benchmark::ClobberMemory();
  }
  Report(st, cpp, 0);
}
BENCHMARK(BM_CppSetColor)->Unit(benchmark::kMicrosecond);

}  // namespace
