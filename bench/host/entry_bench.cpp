// "GameUpdate" called through the host (GameEntry's frame call: the restart check, the watchdog window
// with its time stamps, the stack-top report, the error handler, the release of dropped references)
// against a raw lua_pcall of the same function in the same state.
//
// The function does the work of a small frame (advancing 64 timers), as a game's GameUpdate does;
// BM_HostGameUpdateEmpty / BM_RawPcallEmpty show the fixed cost with an empty function.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/script_pack.h"
#include "host/game_entry.h"
#include "host/game_entry_services.h"
#include "host/lua_script_reader.h"
#include "host/script_pack.h"
#include "lua_api/lua_binders.h"

namespace {

const char* kFrameWork = R"(
  local timers = {}
  for i = 1, 64 do timers[i] = { left = i, fired = 0 } end
  function GameUpdate(dt, unscaled_dt)
    for i = 1, #timers do
      local t = timers[i]
      t.left = t.left - dt
      if t.left <= 0 then t.left = t.left + i; t.fired = t.fired + 1 end
    end
  end)";
const char* kEmpty = "function GameUpdate(dt, unscaled_dt) end";

// Every pack answers at once from memory; only "sctexture_s" holds the main script.
class MemoryPacks final : public IScriptPackSource {
 public:
  explicit MemoryPacks(const std::string& main) {
    const auto packed = engine::lua::PackScript(main);
    bytes_ = ScriptPack::Write({{"GameEntry.lua", std::vector<uint8_t>(packed->begin(), packed->end())}});
  }
  void LoadPackAsync(const std::string& name, Done done) override {
    if (name == "sctexture_s") {
      done(std::span<const uint8_t>(bytes_));
    } else {
      done(std::span<const uint8_t>());
    }
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A booted entry running `main`.
struct BootedGame {
  explicit BootedGame(const char* main) {
    loop = std::make_unique<engine::FrameLoop>();
    GameEntryServices::Get() = GameEntryServices{};
    LuaScriptReader::SetPackSource(std::make_shared<MemoryPacks>(main));
    engine::GameObject* boot = engine::GameObject::Create("Boot", nullptr, false);
    engine::GameObject* loading = engine::GameObject::Create("Loading", boot->transform());
    engine::GameObject* safe = engine::GameObject::Create("SafeArea", loading->transform());
    engine::GameObject::Create("NoNetwork", safe->transform());
    entry = boot->AddComponent<GameEntry>();
    boot->SetActive(true);
    loop->RunFrames(1, 1.0f / 30);
  }
  ~BootedGame() {
    loop.reset();
    LuaScriptReader::SetPackSource(nullptr);
    LuaScriptReader::ClearDict();
  }
  std::unique_ptr<engine::FrameLoop> loop;
  GameEntry* entry = nullptr;
};

void HostGameUpdate(benchmark::State& state, const char* main) {
  BootedGame game(main);
  if (!game.entry->is_inited()) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state) game.entry->Update();
}

void RawPcall(benchmark::State& state, const char* main) {
  BootedGame game(main);
  lua_State* L = game.entry->game_lua_entry()->lua_state();
  lua_getglobal(L, "GameUpdate");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 1.0f / 30);
    lua_pushnumber(L, 1.0f / 30);
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// A game that runs unpaced: each frame reads the event queue; every 50 frames it makes an object, a
// copy of it, and destroys both. No full collection is ever asked for.
const char* kApiObjects = R"(
  local n = 0
  local mgr = GameEventMgr.GetInstance()
  function GameUpdate(dt, unscaled_dt)
    n = n + 1
    local events = mgr:GetAllEvents()
    if n % 50 == 0 then
      local go = GameObject("prefab")
      local copy = Object.Instantiate(go)
      Object.Destroy(copy)
      Object.Destroy(go)
    end
  end)";

// The most the Lua heap held (bytes, sampled every frame) over `state.range(0)` frames of kApiObjects.
// Live data stays the same however long the game runs, so a long run must peak where a short one does.
void BM_UnpacedApiObjectsPeakLuaBytes(benchmark::State& state) {
  LuaBinders::Install();  // the script classes the client has
  BootedGame game(kApiObjects);
  lua_State* L = game.entry->game_lua_entry()->lua_state();
  if (!game.entry->is_inited() || L == nullptr) {
    state.SkipWithError("the game did not start");
    return;
  }
  std::size_t peak = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      game.loop->RunFrames(1, 1.0f / 30);
      peak = std::max(peak, engine::lua::MemoryInUse(L));
    }
  }
  state.counters["peak_lua_bytes"] = static_cast<double>(peak);
}

void BM_HostGameUpdate(benchmark::State& state) { HostGameUpdate(state, kFrameWork); }
void BM_RawPcallGameUpdate(benchmark::State& state) { RawPcall(state, kFrameWork); }
void BM_HostGameUpdateEmpty(benchmark::State& state) { HostGameUpdate(state, kEmpty); }
void BM_RawPcallEmpty(benchmark::State& state) { RawPcall(state, kEmpty); }

}  // namespace

BENCHMARK(BM_HostGameUpdate);
BENCHMARK(BM_UnpacedApiObjectsPeakLuaBytes)
    ->Arg(20000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPcallGameUpdate);
BENCHMARK(BM_HostGameUpdateEmpty);
BENCHMARK(BM_RawPcallEmpty);
