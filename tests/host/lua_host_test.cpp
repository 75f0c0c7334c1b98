// LuaRuntime and LibLuaDLL: the state set-up, the searchers, dofile/loadfile, the start operation, the
// registration progress, the stack-top reports and the entry calls.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/content/resources.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/lua_stack.h"
#include "engine/lua/script_pack.h"
#include "host/lib_lua_dll.h"
#include "host/lua_runtime.h"
#include "host/lua_script_reader.h"
#include "tests/command_run.h"
#include "tests/host/entry_support.h"
#include "tests/host/host_test_support.h"

namespace {

// Reads one pack of the given scripts (name -> source) into the script reader's dictionary: each record
// its name length, name, data length and packed data.
bool ReadPackOf(const std::map<std::string, std::string>& scripts) {
  std::string pack;
  const auto put32 = [&](size_t n) {
    for (int i = 0; i < 4; ++i) pack += static_cast<char>((n >> (8 * i)) & 0xff);
  };
  for (const auto& [name, source] : scripts) {
    const std::string packed = *engine::lua::PackScript(source);
    put32(name.size());
    pack += name;
    put32(packed.size());
    pack += packed;
  }
  return LuaScriptReader::ReadDictInner(std::span(reinterpret_cast<const uint8_t*>(pack.data()), pack.size()));
}

class LuaRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<HostTestEnv>("lua_host");
    LuaRuntime::ClearBinders();
    LuaRuntime::loaderDelegate = [this](const std::string& name) -> std::optional<std::vector<uint8_t>> {
      ++asked_[name];
      auto it = scripts_.find(name);
      if (it == scripts_.end()) return std::nullopt;
      const auto packed = engine::lua::PackScript(it->second);
      return std::vector<uint8_t>(packed->begin(), packed->end());
    };
  }
  void TearDown() override {
    LuaRuntime::ClearBinders();
    env_.reset();
  }
  // Runs `code` and returns its single result as text ("<error: ...>" when it fails).
  static std::string Eval(LuaRuntime& rt, const std::string& code) {
    lua_State* L = rt.state();
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::string e = std::string("<error: ") + lua_tostring(L, -1) + ">";
      lua_pop(L, 1);
      return e;
    }
    std::string v = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return v;
  }

  std::unique_ptr<HostTestEnv> env_;
  std::map<std::string, std::string> scripts_;
  std::map<std::string, int> asked_;
};

}  // namespace

TEST_F(LuaRuntimeTest, StateSetUpInstallsGlobalsAndReordersTheSearchers) {
  LuaRuntime rt;
  EXPECT_EQ(Eval(rt, "return type(__main_state)"), "userdata");
  EXPECT_EQ(lua_gettop(rt.state()), 0);
  EXPECT_EQ(Eval(rt, "return #package.searchers"), "3");  // preload, scripts, native modules
  // The standard Lua-file searcher is gone: a file on package.path is not found.
  EXPECT_NE(Eval(rt, "package.path = '" + env_->root() + "/?.lua'; return require('nope')").find("not found"),
            std::string::npos);
  EXPECT_EQ(Eval(rt, "return type(IsNull) .. type(import)"), "functionfunction");
}

TEST_F(LuaRuntimeTest, RequireFindsPackScriptsOnceAndTheLoadedTableAnswersAgain) {
  scripts_["ui.login"] = "count = (count or 0) + 1; return { name = 'login' }";
  LuaRuntime rt;
  EXPECT_EQ(Eval(rt, "return require('ui.login').name"), "login");
  EXPECT_EQ(Eval(rt, "return require('ui.login').name .. count"), "login1");
  EXPECT_EQ(asked_["ui.login"], 1);
}

// Without a script loader the searcher, dofile and loadfile read the engine's text resource named after the
// module ("." -> "/"): an in-memory one, or a file below the data folder's "Resources".
TEST_F(LuaRuntimeTest, WithoutALoaderScriptsComeFromTheEnginesTextResources) {
  LuaRuntime::loaderDelegate = nullptr;
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  engine::Resources::SetText("game/util", text("return { name = 'util' }"));
  const std::filesystem::path res = std::filesystem::path(env_->root()) / "app" / "Resources";
  std::filesystem::create_directories(res / "cfg");
  std::ofstream(res / "cfg" / "items.txt", std::ios::binary) << "\xEF\xBB\xBFreturn 7";
  engine::Application::SetDataPath((std::filesystem::path(env_->root()) / "app").string());
  {
    LuaRuntime rt;
    EXPECT_EQ(Eval(rt, "return require('game.util').name"), "util");
    EXPECT_EQ(Eval(rt, "return require('cfg.items')"), "7");
    EXPECT_EQ(Eval(rt, "return dofile('game.util').name"), "util");
    EXPECT_EQ(Eval(rt, "return type(loadfile('cfg.items'))"), "function");
    EXPECT_NE(Eval(rt, "return require('game.none')").find("module 'game.none' not found"), std::string::npos);
    EXPECT_NE(Eval(rt, "return dofile('..cfg.items')").find("Can't find ..cfg.items"), std::string::npos);
  }
  engine::Resources::ClearTexts();
}

TEST_F(LuaRuntimeTest, RequireOpensNativeModulesThroughTheOpener) {
  LibLuaDLL::DoInit();
  LuaRuntime rt;
  EXPECT_EQ(Eval(rt, "return type(require('sproto.core'))"), "table");
  EXPECT_EQ(Eval(rt, "return type(require('lpeg').match)"), "function");
  const std::string missing = Eval(rt, "return require('no.such.module')");
  EXPECT_NE(missing.find("module 'no.such.module' not found"), std::string::npos) << missing;
  LuaRuntime::openLuaLibDelegate = nullptr;
}

TEST_F(LuaRuntimeTest, AMissingModuleIsNotFoundInTheScriptPacksNotInTheSystemsFolders) {
  LibLuaDLL::DoInit();
  LuaScriptReader reader;
  LuaRuntime::loaderDelegate = [&](const std::string& name) { return reader.LuaLoader(name); };
  LuaRuntime::searchDescriptionDelegate = [&](const std::string& name) { return reader.DescribeSearch(name); };
  LuaScriptReader::ClearDict();
  ASSERT_TRUE(ReadPackOf({{"ui/once.lua", "return 7"}}));
  {
    LuaRuntime rt;
    const std::string missing = Eval(rt, "return require('no.such.module')");
    EXPECT_NE(missing.find("module 'no.such.module' not found:"), std::string::npos) << missing;
    EXPECT_NE(missing.find("no field package.preload['no.such.module']"), std::string::npos) << missing;
    EXPECT_NE(missing.find("no script 'no/such/module.lua' in the script packs sctexture_s, sctexture_c, sctexture_d, "
                           "sctexture_u, sctexture_m or the override folder '" + LuaScriptReader::lua_raw_path() + "'"),
              std::string::npos)
        << missing;
    EXPECT_EQ(missing.find("no file"), std::string::npos) << missing;  // package.path and cpath are not listed
    // A pack script is handed out once: the second search says so.
    EXPECT_EQ(Eval(rt, "return require('ui.once')"), "7");
    const std::string again = Eval(rt, "package.loaded['ui.once'] = nil return require('ui.once')");
    EXPECT_NE(again.find("no script 'ui/once.lua' in the script packs"), std::string::npos) << again;
    EXPECT_NE(again.find("(its pack gave it out once already)"), std::string::npos) << again;
    // preload, scripts, native modules: no searcher loads native code from disk.
    EXPECT_EQ(Eval(rt, "return #package.searchers"), "3");
  }
  LuaScriptReader::ClearDict();
  LuaRuntime::searchDescriptionDelegate = nullptr;
  LuaRuntime::openLuaLibDelegate = nullptr;
}

// In the client dofile and loadfile take a script's name as require does ("." and "/" both part folders,
// ".lua" is added), not a file path: they read the script packs and the override folder only. A pack
// script is given out once; loadfile raises "Can't find" rather than returning nil, and takes no mode and
// no environment.
TEST_F(LuaRuntimeTest, DofileAndLoadfileFindScriptNamesNotFiles) {
  LuaScriptReader reader;
  LuaRuntime::loaderDelegate = [&](const std::string& name) { return reader.LuaLoader(name); };
  LuaScriptReader::ClearDict();
  ASSERT_TRUE(ReadPackOf({{"a/one.lua", "return 'one'"},
                          {"a/two.lua", "return 'two'"},
                          {"a/env.lua", "return type(print) .. ' ' .. tostring(x)"}}));
  const std::filesystem::path disk = std::filesystem::path(env_->root()) / "disk.lua";
  std::ofstream(disk) << "return 'disk'";
  const std::filesystem::path override_dir = std::filesystem::path(LuaScriptReader::lua_raw_path()) / "b";
  std::filesystem::create_directories(override_dir);
  std::ofstream(override_dir / "over.lua") << "return 'over'";
  {
    LuaRuntime rt;
    const auto caught = [&](const std::string& call) {
      return Eval(rt, "local ok, e = pcall(" + call + ") return tostring(ok) .. ' ' .. tostring(e)");
    };
    // A file name's ".lua" is one more folder: "a/one.lua" is the script a/one/lua.lua, which no pack has.
    EXPECT_EQ(caught("dofile, 'a/one.lua'"), "false Can't find a/one.lua");
    EXPECT_EQ(Eval(rt, "return dofile('a/one')"), "one");
    EXPECT_EQ(caught("dofile, 'a.one'"), "false Can't find a.one");  // given out once
    EXPECT_EQ(Eval(rt, "return loadfile('a.two')()"), "two");
    EXPECT_EQ(caught("loadfile, 'a.two'"), "false Can't find a.two");
    EXPECT_EQ(caught("dofile, '" + disk.string() + "'"), "false Can't find " + disk.string());
    EXPECT_EQ(caught("loadfile, 'no.such'"), "false Can't find no.such");
    // The mode and the environment are not taken: the chunk sees the globals.
    EXPECT_EQ(Eval(rt, "x = 5 return loadfile('a.env', 'b', {})()"), "function 5");
    // An override file answers every time.
    EXPECT_EQ(Eval(rt, "return dofile('b.over') .. dofile('b/over')"), "overover");
  }
  LuaScriptReader::ClearDict();
}

// A script run by dofile inside a coroutine may yield, as with Lua's own dofile: the coroutine resumes
// inside it and gets its results.
TEST_F(LuaRuntimeTest, DofileOfAScriptThatYieldsResumes) {
  LuaScriptReader reader;
  LuaRuntime::loaderDelegate = [&](const std::string& name) { return reader.LuaLoader(name); };
  LuaScriptReader::ClearDict();
  ASSERT_TRUE(ReadPackOf({{"c/wait.lua", "local v = coroutine.yield('waiting') return v * 2, 'done'"}}));
  {
    LuaRuntime rt;
    EXPECT_EQ(Eval(rt,
                   "local co = coroutine.wrap(function() return dofile('c.wait') end) "
                   "local first = co() local a, b = co(21) return first .. ' ' .. a .. ' ' .. b"),
              "waiting 42 done");
  }
  LuaScriptReader::ClearDict();
}

// What scripts catch is the error value as raised, through every way of catching it, as stock Lua 5.4
// gives it: the same cases run through the system's lua5.4 give the expected text.
TEST_F(LuaRuntimeTest, CaughtErrorValuesAreTheValuesRaisedAsInStockLua) {
  const std::string cases = R"(
    local T = setmetatable({}, {__tostring = function() return "T" end})
    local values = { {"string", "hi"}, {"integer", 42}, {"float", 4.5}, {"table", T}, {"nil", nil} }
    local function show(...)
      local out = {}
      for i = 1, select('#', ...) do
        local v = select(i, ...)
        if v == T then out[i] = "<T>"
        elseif type(v) == "number" then out[i] = math.type(v) .. ":" .. tostring(v)
        else out[i] = type(v) .. ":" .. tostring(v) end
      end
      return select('#', ...) .. "[" .. table.concat(out, "|") .. "]"
    end
    local lines = {}
    for _, pair in ipairs(values) do
      for level = 0, 2 do
        local function f() error(pair[2], level) end
        local function g() f() return "unreached" end
        local ways = {
          {"pcall", function() return pcall(g) end},
          {"xpcall", function() return xpcall(g, function(m) return m end) end},
          {"resume", function() return coroutine.resume(coroutine.create(g)) end},
          {"wrap", function() return pcall(coroutine.wrap(g)) end},
          {"resume after a yield", function()
            local co = coroutine.create(function() coroutine.yield(1) g() end)
            coroutine.resume(co)
            return coroutine.resume(co)
          end},
          {"wrap inside a coroutine", function()
            return coroutine.resume(coroutine.create(function() return pcall(coroutine.wrap(g)) end))
          end},
        }
        for _, way in ipairs(ways) do
          lines[#lines + 1] = pair[1] .. " level " .. level .. " " .. way[1] .. ": " .. show(way[2]())
        end
      end
    end
    lines[#lines + 1] = "pcall(error, 'hi', 0): " .. show(pcall(error, "hi", 0))
    lines[#lines + 1] = "pcall(error): " .. show(pcall(error))
    lines[#lines + 1] = "pcall(error, 7): " .. show(pcall(error, 7))
    lines[#lines + 1] = "nested pcall: " .. show(pcall(pcall, error, "x"))
    return table.concat(lines, "\n")
  )";
  // The expected text, from stock Lua.
  const std::filesystem::path dir = env_->root();
  std::ofstream(dir / "cases.lua") << cases;
  std::ofstream(dir / "driver.lua") << "local f = io.open(arg[1]) local src = f:read('a') f:close() "
                                       "io.write(assert(load(src, '=cases'))())";
  const test_support::CommandRun stock = test_support::RunCommand(
      "lua5.4 " + (dir / "driver.lua").string() + " " + (dir / "cases.lua").string());
  if (stock.status != 0) GTEST_SKIP() << "no system lua5.4 to compare with: " << stock.output;

  LuaRuntime rt;
  lua_State* L = rt.state();
  ASSERT_EQ(luaL_loadbuffer(L, cases.data(), cases.size(), "=cases"), LUA_OK);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
  const std::string ours = lua_tostring(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(ours, stock.output);
  EXPECT_NE(ours.find("integer level 1 resume: 2[boolean:false|integer:42]"), std::string::npos) << ours;
  EXPECT_NE(ours.find("pcall(error, 'hi', 0): 2[boolean:false|string:hi]"), std::string::npos) << ours;
}

TEST(LibLuaDLL, OpenLuaLibFindsOpenersByTheirExactName) {
  lua_State* L = engine::lua::NewState();
  luaL_openlibs(L);
  EXPECT_EQ(LibLuaDLL::OpenLuaLib(L, ""), 0);
  EXPECT_EQ(LibLuaDLL::OpenLuaLib(L, "sproto"), 0);  // luaopen_sproto does not exist
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(LibLuaDLL::OpenLuaLib(L, "sproto.core"), 1);
  EXPECT_TRUE(lua_istable(L, -1));
  engine::lua::CloseState(L);
}

TEST_F(LuaRuntimeTest, DofileAndLoadfileGoThroughTheLoader) {
  scripts_["lib.lua"] = "return 1, 2, 3";
  scripts_["bad.lua"] = "return (";
  LuaRuntime rt;
  EXPECT_EQ(Eval(rt, "return select('#', dofile('lib.lua'))"), "3");
  EXPECT_EQ(Eval(rt, "return type(loadfile('lib.lua'))"), "function");
  EXPECT_NE(Eval(rt, "return dofile('absent.lua')").find("Can't find absent.lua"), std::string::npos);
  const std::string bad = Eval(rt, "return loadfile('bad.lua')");
  EXPECT_NE(bad.find("Load lua error(3):bad.lua : "), std::string::npos) << bad;
  // A name with a NUL byte is no script name: "lib.lua" up to the NUL must not be found.
  asked_.clear();
  EXPECT_NE(Eval(rt, "return dofile('lib.lua\\0x')").find("Can't find lib.lua"), std::string::npos);
  EXPECT_NE(Eval(rt, "return loadfile('lib.lua\\0x')").find("Can't find lib.lua"), std::string::npos);
  EXPECT_NE(Eval(rt, "return require('lib.lua\\0x')").find("contains a NUL byte"), std::string::npos);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(LuaRuntimeTest, FailedCoroutineResumeLogsItsTracebackAndReturnsTheResults) {
  LuaRuntime rt;
  LogCapture log;
  const std::string result = Eval(rt, "local ok, e = coroutine.resume(coroutine.create(function() error('deep') end)) "
                                      "return tostring(ok) .. ' ' .. e");
  EXPECT_EQ(result.rfind("false [string", 0), 0u) << result;
  EXPECT_TRUE(result.ends_with("]:1: deep")) << result;
  ASSERT_EQ(log.Count("deep"), 1u);
  for (const auto& l : log.lines) {
    if (l.text.find("deep") != std::string::npos) EXPECT_EQ(l.type, engine::LogType::Error);
  }
}

TEST_F(LuaRuntimeTest, StartRunsTheMainScriptCallsInitOnceAndKeepsTheEntryFunctions) {
  scripts_["GameEntry"] = R"(
    log = {}
    function GameInit() log[#log + 1] = 'init' end
    function GameUpdate(dt, udt) log[#log + 1] = string.format('update %.2f %.2f', dt, udt) end
    function GameLateUpdate(dt) log[#log + 1] = string.format('late %.2f', dt) end
    function GameAppEvent(name, v) log[#log + 1] = name .. ' ' .. tostring(v) end
    function GameDestroy() destroyed = true end
  )";
  LuaRuntime rt;
  env_->Start(rt.Init(nullptr, nullptr, LSF_BASIC));
  ASSERT_TRUE(rt.inited());
  rt.Start("GameEntry", "GameInit", "GameDestroy", "GameUpdate", "GameFixedUpdate", "GameLateUpdate", "GameAppEvent");
  rt.Update(0.5f, 0.25f);
  rt.FixUpdate(0.02f);  // absent: nothing
  rt.LateUpdate(0.5f);
  rt.AppEvent("OnApplicationPause", true);
  rt.AppEvent("OnLowMemory", {});
  rt.AppEvent("OnLogError", std::string("text"));
  EXPECT_EQ(Eval(rt, "return table.concat(log, ',')"),
            "init,update 0.50 0.25,late 0.50,OnApplicationPause true,OnLowMemory nil,OnLogError text");
  rt.CallDestroy();
  EXPECT_EQ(Eval(rt, "return destroyed"), "true");
  rt.Dispose();
  EXPECT_EQ(rt.state(), nullptr);
  rt.Update(0.1f, 0.1f);  // nothing left to call
}

TEST_F(LuaRuntimeTest, StartFailuresFollowTheirRules) {
  struct Case {
    const char* what;
    std::optional<std::string> main;
    bool throws;
    const char* logged;
  };
  const Case cases[] = {
      {"missing main script", std::nullopt, false, "Can't find GameEntry"},
      {"main script that does not load", "function (", true, nullptr},
      {"main script failing while it runs", "function GameInit() inited = true end error('late')", false, "late"},
      {"entry name bound to a table", "GameUpdate = {}", true, nullptr},
      {"start name bound to a number", "GameInit = 3", true, nullptr},
  };
  for (const auto& c : cases) {
    scripts_.clear();
    if (c.main) scripts_["GameEntry"] = *c.main;
    LuaRuntime rt;
    LogCapture log;
    bool threw = false;
    try {
      rt.Start("GameEntry", "GameInit", "GameDestroy", "GameUpdate", "GameFixedUpdate", "GameLateUpdate",
               "GameAppEvent");
    } catch (const std::exception&) {
      threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.what;
    if (c.logged) EXPECT_EQ(log.Count(c.logged), 1u) << c.what;
    EXPECT_EQ(lua_gettop(rt.state()), 0) << c.what;
  }
}

// The entry functions are read through the door (a protected call inside a window): a strict _G, the
// common guard against undeclared globals, gives an absent function, not an abort; a looping __index is
// broken by the watchdog (shortened here) and reads as absent too.
TEST_F(LuaRuntimeTest, EntryFunctionsAreReadThroughAStrictOrLoopingGlobalTable) {
  struct Case {
    const char* what;
    const char* index;  // _G's __index
    bool broken;
  } cases[] = {
      {"a strict _G", "function(t, k) error('undeclared global ' .. k, 2) end", false},
      {"a looping __index", "function(t, k) while true do end end", true},
  };
  engine::lua::SetWatchLimitSeconds(0.3);
  engine::lua::SetWatchPeriodMs(10);
  for (const auto& c : cases) {
    scripts_["GameEntry"] = std::string(
                                "function GameInit() inited = true end function GameUpdate() rawset(_G, "
                                "'updates', (rawget(_G, 'updates') or 0) + 1) end "
                                "setmetatable(_G, {__index = ") +
                            c.index + "})";
    LuaRuntime rt;
    env_->Start(rt.Init(nullptr, nullptr, LSF_BASIC));
    LogCapture log;
    rt.Start("GameEntry", "GameInit", "GameDestroy", "GameUpdate", "GameFixedUpdate", "GameLateUpdate",
             "GameAppEvent");
    EXPECT_EQ(rt.HasFunction("GameUpdate"), true) << c.what;
    EXPECT_EQ(rt.HasFunction("GameQuit"), false) << c.what;
    rt.Update(0.1f, 0.1f);
    rt.FixUpdate(0.1f);
    rt.LateUpdate(0.1f);
    rt.AppEvent("OnLowMemory", {});
    rt.CallDestroy();
    EXPECT_EQ(Eval(rt, "return rawget(_G, 'inited')"), "true") << c.what;
    EXPECT_EQ(Eval(rt, "return rawget(_G, 'updates')"), "1") << c.what;
    size_t errors = 0;
    for (const auto& l : log.lines) errors += l.type == engine::LogType::Error;
    EXPECT_EQ(errors, 0u) << c.what;
    EXPECT_EQ(lua_gettop(rt.state()), 0) << c.what;
  }
  engine::lua::SetWatchLimitSeconds(0);
  engine::lua::SetWatchPeriodMs(0);
}

// Every door from C++ into the scripts that pushes values first (a held call's and an application
// event's arguments: "OnLogError" carries the error's text) opens its window before the pushes: a
// looping finalizer that a push's collection starts is broken (the watchdog shortened here), and so is
// the call itself, whose window it is.
TEST_F(LuaRuntimeTest, AFinalizerThatAPushStartsIsBrokenAtEveryDoor) {
  scripts_["GameEntry"] = "function GameAppEvent(name, v) end function held(s) end";
  const std::string text(4096, 'x');
  struct Door {
    const char* what;
    std::function<void(LuaRuntime&)> enter;
  } doors[] = {
      {"an application event's text", [&](LuaRuntime& rt) { rt.AppEvent("OnLogError", text); }},
      {"a held call's argument",
       [&](LuaRuntime& rt) {
         lua_getglobal(rt.state(), "held");
         engine::lua::LuaFunction f(rt.state(), -1);
         lua_pop(rt.state(), 1);
         f.Call(text);
       }},
      {"a held call's argument, with a result",
       [&](LuaRuntime& rt) {
         lua_getglobal(rt.state(), "held");
         engine::lua::LuaFunction f(rt.state(), -1);
         lua_pop(rt.state(), 1);
         f.Invoke<int>(text);
       }},
  };
  // The runtime's diagnostics go to the log as in the client, whichever test of this process ran first
  // (the hook is the process's, set once): each kind of line is counted on its own below.
  LibLuaDLL::InitLuaDllLogFunc();
  engine::lua::SetWatchLimitSeconds(0.2);
  engine::lua::SetWatchPeriodMs(10);
  for (const auto& door : doors) {
    LuaRuntime rt;
    env_->Start(rt.Init(nullptr, nullptr, LSF_BASIC));
    rt.Start("GameEntry", "", "", "", "", "", "GameAppEvent");
    ASSERT_EQ(Eval(rt, "collectgarbage('stop') collectgarbage('incremental', 0, 1000) "
                       "setmetatable({}, {__gc = function() in_gc = true while true do end end}) return 1"),
              "1");
    lua_gc(rt.state(), LUA_GCRESTART);
    LogCapture log;
    bool in_gc = false;
    for (int i = 0; i < 100000 && !in_gc; ++i) {
      door.enter(rt);
      // A read that allocates nothing ("in_gc" is a string the finalizer holds): no collection of its own.
      lua_getglobal(rt.state(), "in_gc");
      in_gc = lua_toboolean(rt.state(), -1);
      lua_pop(rt.state(), 1);
    }
    EXPECT_TRUE(in_gc) << door.what;
    // The call ends once with the break's error; the finalizer's break is a warning; the runtime says
    // once that it broke the window.
    std::size_t errors = 0;
    for (const auto& line : log.lines) {
      errors += line.type == engine::LogType::Error && line.text.find(engine::lua::kBreakMessage) != std::string::npos;
    }
    EXPECT_EQ(errors, 1u) << door.what;
    EXPECT_EQ(log.Count(std::string("LuaRuntime.Break: ") + engine::lua::kBreakMessage), 1u) << door.what;
    EXPECT_EQ(log.Count("LuaRuntime.Warn: error in __gc"), 1u) << door.what;
    EXPECT_EQ(log.Count(engine::lua::kBreakMessage), 3u) << door.what;
    EXPECT_EQ(lua_gettop(rt.state()), 0) << door.what;
  }
  engine::lua::SetWatchLimitSeconds(0);
  engine::lua::SetWatchPeriodMs(0);
}

TEST_F(LuaRuntimeTest, ErrorsInEntryFunctionsAreLoggedWithTracebackAndTheCallerGoesOn) {
  scripts_["GameEntry"] = "function GameUpdate() error('boom') end";
  LuaRuntime rt;
  env_->Start(rt.Init(nullptr, nullptr, LSF_BASIC));
  rt.Start("GameEntry", "", "", "GameUpdate", "", "", "");
  LogCapture log;
  rt.Update(0, 0);
  rt.Update(0, 0);
  EXPECT_EQ(log.Count("boom"), 2u);
  EXPECT_EQ(lua_gettop(rt.state()), 0);
}

// A frame whose script runs past the state's memory limit ends with Lua's memory error, logged; the
// next frame runs as usual.
TEST_F(LuaRuntimeTest, AFrameThatRunsOutOfScriptMemoryIsLoggedAndTheGameGoesOn) {
  scripts_["GameEntry"] = "frames = 0 function GameUpdate() frames = frames + 1 "
                          "if frames == 1 then hoard = string.rep('x', 2^30) end end";
  LuaRuntime rt;
  env_->Start(rt.Init(nullptr, nullptr, LSF_BASIC));
  rt.Start("GameEntry", "", "", "GameUpdate", "", "", "");
  engine::lua::SetMemoryLimit(rt.state(), 32 << 20);
  LogCapture log;
  rt.Update(0, 0);
  rt.Update(0, 0);
  EXPECT_EQ(log.Count("not enough memory"), 1u);
  EXPECT_EQ(Eval(rt, "return frames .. ' ' .. tostring(hoard)"), "2 nil");
  EXPECT_EQ(lua_gettop(rt.state()), 0);
}

TEST_F(LuaRuntimeTest, RegistrationProgressReportsEachMultipleOfFiveOncePerFrame) {
  int ran = 0;
  LuaRuntime::AddBinder({5, [&] { return std::vector<LuaBinder::BindAction>(150, [&](lua_State*) { ++ran; }); }});
  LuaRuntime::AddBinder({1, [&] { return std::vector<LuaBinder::BindAction>(50, [&](lua_State*) { ++ran; }); }});
  LuaRuntime rt;
  std::vector<std::pair<int, int>> reports;  // progress, frame
  bool completed = false;
  auto routine = env_->Start(rt.Init([&](int p) { reports.emplace_back(p, engine::Time::frameCount()); },
                                     [&] { completed = true; }, LSF_BASIC));
  env_->Step(30);
  EXPECT_FALSE(routine.IsRunning());
  EXPECT_TRUE(completed);
  EXPECT_TRUE(rt.inited());
  EXPECT_EQ(ran, 200);
  std::vector<int> values;
  for (const auto& r : reports) values.push_back(r.first);
  std::vector<int> expected = {0, 2};
  for (int p = 5; p <= 95; p += 5) expected.push_back(p);
  expected.push_back(100);
  EXPECT_EQ(values, expected);
  // Each multiple of five ends a frame's work.
  for (size_t i = 3; i + 1 < reports.size(); ++i) EXPECT_EQ(reports[i].second, reports[i - 1].second + 1) << i;
}

TEST_F(LuaRuntimeTest, ExtraLibrariesOnlyWithTheFlag) {
  for (LuaRuntimeFlag flag : {LSF_BASIC, LSF_EXTLIB}) {
    LuaRuntime rt;
    env_->Start(rt.Init(nullptr, nullptr, flag));
    EXPECT_EQ(Eval(rt, "return package.preload['lz4'] ~= nil"), flag == LSF_EXTLIB ? "true" : "false");
  }
}

TEST_F(LuaRuntimeTest, LeftoverStackValuesAreReportedOncePerChange) {
  scripts_["GameEntry"] = "function GameUpdate() end";
  LuaRuntime rt;
  env_->Start(rt.Init(nullptr, nullptr, LSF_BASIC));
  rt.Start("GameEntry", "", "", "GameUpdate", "", "", "");
  LogCapture log;
  lua_pushinteger(rt.state(), 1);  // a value nobody removed
  rt.Update(0, 0);
  rt.Update(0, 0);
  EXPECT_EQ(log.Count("Some function not remove temp value(number) from lua stack. You should fix it."), 1u);
  lua_pop(rt.state(), 1);
  rt.Update(0, 0);
  EXPECT_EQ(log.Count("Some function not remove temp value(no value) from lua stack. You should fix it."), 1u);
  EXPECT_EQ(rt.errorReported(), 0);
}
