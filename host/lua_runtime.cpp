#include "host/lua_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "engine/content/resources.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/lua_state.h"
#include "engine/lua/script_pack.h"
#include "engine/lua/standard_library.h"
#include "engine/lua/string_patterns.h"
#include "host/csv_tool.h"
#include "host/data_folder.h"

// Lua errors unwind with longjmp and skip C++ destructors: every lua_CFunction below keeps its C++ work
// in a helper that returns before the error is raised.

namespace {

std::vector<LuaBinder>& Binders() {
  static std::vector<LuaBinder> binders;
  return binders;
}

void LogScriptError(const char* message, const char* traceback) noexcept {
  try {
    engine::Debug::LogWithStack(engine::LogType::Error, message ? message : "(error object is not a string)",
                                traceback ? traceback : "");
  } catch (...) {
  }
}

using engine::lua::ErrorHandler;

// Asks the loader for the script `name` and loads it. Pushes the chunk (1), nothing (0), or an error
// message (-1).
int LoadScriptInto(lua_State* L, const char* cname) {
  if (!cname) return 0;
  const engine::lua::MemoryErrorScope hold(L, false);  // C++ objects live while we push
  const std::string name(cname);
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = LuaRuntime::LoadScriptBytes(name);
  } catch (const std::exception& e) {
    engine::Debug::LogError("LuaRuntime: script loader failed for " + name + ": " + e.what());
  }
  if (!bytes) return 0;
  const std::vector<uint8_t> copy(*bytes);
  const std::string chunk_name = "@" + name;
  const int status = luaLS_loadbuffer(L, reinterpret_cast<const char*>(copy.data()), copy.size(), chunk_name.c_str());
  if (status != LUA_OK) {
    const std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_pushfstring(L, "Load lua error(%d):%s : %s", status, name.c_str(), message.c_str());
    return -1;
  }
  return 1;
}

// For the C functions below: a C++ exception (memory) must not leave through Lua's frames. It ends
// `load` with `failed`, the stack as it was (and Lua's memory message on top for an error).
int Guarded(int (*load)(lua_State*, const char*), lua_State* L, const char* cname, int failed) noexcept {
  const int top = lua_gettop(L);
  try {
    return load(L, cname);
  } catch (...) {
    lua_settop(L, top);
    if (failed < 0) lua_pushliteral(L, "not enough memory");
    return failed;
  }
}

int SearchScriptInto(lua_State* L, const char* cname) noexcept { return Guarded(LoadScriptInto, L, cname, -1); }

// Argument 1 as a script name, or null when it is none: a NUL byte would cut the name the loader
// looks for (a file name, for override files).
const char* ScriptName(lua_State* L) {
  size_t n = 0;
  const char* name = lua_tolstring(L, 1, &n);
  return name != nullptr && std::memchr(name, '\0', n) == nullptr ? name : nullptr;
}

// What require's "not found" message says of the script search: where the loader looked.
void PushSearchText(lua_State* L, const char* cname) {
  const engine::lua::MemoryErrorScope hold(L, false);
  std::string text;
  try {
    text = LuaRuntime::DescribeSearch(cname ? cname : "");
  } catch (const std::exception&) {
  }
  lua_pushlstring(L, text.data(), text.size());
}

int ScriptSearcher(lua_State* L) {
  const int found = SearchScriptInto(L, ScriptName(L));
  if (found < 0) return lua_error(L);
  if (found == 0) PushSearchText(L, lua_tostring(L, 1));
  return 1;
}

int ReturnUpvalue(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

// Opens the native module through openLuaLibDelegate; pushes the loader (1) or nothing (0).
int OpenNativeInto(lua_State* L, const char* cname) {
  if (!cname || !LuaRuntime::openLuaLibDelegate) return 0;
  const engine::lua::MemoryErrorScope hold(L, false);
  const int top = lua_gettop(L);
  int n = 0;
  try {
    n = LuaRuntime::openLuaLibDelegate(L, cname);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("LuaRuntime: native module opener failed for ") + cname + ": " + e.what());
  }
  if (n < 1 || lua_gettop(L) < top + 1) {
    lua_settop(L, top);
    return 0;
  }
  // Keep the first value the opener left.
  lua_settop(L, top + 1);
  lua_pushcclosure(L, ReturnUpvalue, 1);
  return 1;
}

int SearchNativeInto(lua_State* L, const char* cname) noexcept { return Guarded(OpenNativeInto, L, cname, 0); }

int NativeSearcher(lua_State* L) {
  if (SearchNativeInto(L, lua_tostring(L, 1)) == 0) lua_pushnil(L);
  return 1;
}

// The script's results, above the name at 1; also where a script that yielded comes back.
int LuaDofileResults(lua_State* L, int, lua_KContext) {
  return lua_gettop(L) - 1;
}

int LuaDofile(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  const int found = SearchScriptInto(L, ScriptName(L));
  if (found < 0) return lua_error(L);
  if (found == 0) return luaL_error(L, "Can't find %s", lua_tostring(L, 1));
  // With a continuation, as Lua's own dofile: a script run inside a coroutine may yield.
  lua_callk(L, 0, LUA_MULTRET, 0, LuaDofileResults);
  return LuaDofileResults(L, LUA_OK, 0);
}

int LuaLoadfile(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  const int found = SearchScriptInto(L, ScriptName(L));
  if (found < 0) return lua_error(L);
  if (found == 0) return luaL_error(L, "Can't find %s", lua_tostring(L, 1));
  return 1;
}

int ResumeLogged(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  const int n = lua_gettop(L);
  lua_pushvalue(L, 1);  // keeps the coroutine alive for the traceback
  lua_insert(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 2);
  lua_call(L, n, LUA_MULTRET);
  const int nres = lua_gettop(L) - 1;
  if (co && nres >= 2 && !lua_toboolean(L, 2)) {
    // The results go back unchanged: the log text is made from a copy of the error value.
    const char* text = engine::lua::PushErrorText(L, 3);
    luaL_traceback(L, co, nullptr, 0);
    LogScriptError(text, lua_tostring(L, -1));
    lua_pop(L, 2);
  }
  return nres;
}

std::vector<LuaRuntime::ClientFilesSource>& ClientFilesSources() {
  static std::vector<LuaRuntime::ClientFilesSource> sources;
  return sources;
}

// The folders the scripts' files may be in, as the application's paths stand at each check.
engine::lua::ScriptFolders GameFolders() {
  engine::lua::ScriptFolders folders;
  folders.read_write.push_back(engine::Application::persistentDataPath());
  folders.read_write.push_back(engine::Application::temporaryCachePath());
  // CsvTool.EXPORT_PATH lies outside both folders (two levels above the game folder): the scripts
  // reach it only where it resolves beneath them.
  folders.read_only.push_back(engine::Application::streamingAssetsPath());
  folders.read_only.push_back(engine::Application::dataPath());
  // The client's own temporary folder: the system's holds other programs' files.
  const std::string& data = engine::Application::persistentDataPath();
  folders.temporary = data.empty() ? engine::lua::BareTemporaryFolder() : data + "/tmp";
  // A link in its place would make its target a folder the scripts may write: it goes (and a real folder
  // is made when first used).
  if (!data.empty() && !DataFolder::OwnFile(folders.temporary)) folders.temporary.clear();
  if (!data.empty()) {
    folders.own = {{data + "/gamelog.txt", false}, {data + "/logs", true}, {data + "/tmp", false}};
    for (LuaRuntime::ClientFilesSource source : ClientFilesSources()) {
      for (auto& own : source()) folders.own.push_back(std::move(own));
    }
  }
  return folders;
}

}  // namespace

void LuaRuntime::AddClientFiles(ClientFilesSource source) {
  auto& sources = ClientFilesSources();
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
}

namespace {

void SetUpState(lua_State* L) {
  engine::lua::SetScriptFoldersSource(GameFolders);
  lua_pushlightuserdata(L, L);
  lua_setglobal(L, "__main_state");
  lua_pushcfunction(L, LuaDofile);
  lua_setglobal(L, "dofile");
  lua_pushcfunction(L, LuaLoadfile);
  lua_setglobal(L, "loadfile");

  lua_getglobal(L, "coroutine");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "resume");
    lua_pushcclosure(L, ResumeLogged, 1);
    lua_setfield(L, -2, "resume");
  }
  lua_pop(L, 1);

  if (luaL_dostring(L, "if jit then require('jit.opt').start('sizemcode=256','maxmcode=256') for i=1,1000 do end end") !=
      LUA_OK) {
    lua_pop(L, 1);
  }

  // Searchers: entry 1 stays; 2 = scripts, 3 = native modules in place of the standard Lua-file searcher,
  // then the remaining standard ones.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  if (lua_istable(L, -1)) {
    const lua_Integer n = luaL_len(L, -1);
    lua_createtable(L, static_cast<int>(n + 1), 0);
    lua_Integer out = 1;
    if (n >= 1) {
      lua_rawgeti(L, -2, 1);
      lua_rawseti(L, -2, out++);
    }
    lua_pushcfunction(L, ScriptSearcher);
    lua_rawseti(L, -2, out++);
    lua_pushcfunction(L, NativeSearcher);
    lua_rawseti(L, -2, out++);
    for (lua_Integer i = 3; i <= n; ++i) {
      lua_rawgeti(L, -2, i);
      lua_rawseti(L, -2, out++);
    }
    lua_setfield(L, -3, "searchers");
  }
  lua_settop(L, 0);
}

}  // namespace

void LuaRuntime::AddBinder(LuaBinder binder) { Binders().push_back(std::move(binder)); }
void LuaRuntime::ClearBinders() { Binders().clear(); }

LuaRuntime::LuaRuntime() {
  luaState = engine::lua::NewState();
  if (!luaState) {
    throw std::runtime_error(std::string("LuaRuntime: cannot create a Lua state: ") + engine::lua::NewStateError());
  }
  engine::lua::OpenStandardLibraries(luaState);
  engine::lua::OpenBinding(luaState);
  SetUpState(luaState);
}

LuaRuntime::~LuaRuntime() { Dispose(); }

engine::Routine LuaRuntime::Init(std::function<void(int)> progress, std::function<void()> completion,
                                 LuaRuntimeFlag flag) {
  if (progress) progress(0);
  std::vector<LuaBinder> binders = Binders();
  std::stable_sort(binders.begin(), binders.end(),
                   [](const LuaBinder& a, const LuaBinder& b) { return a.order < b.order; });
  std::vector<LuaBinder::BindAction> actions;
  for (const auto& b : binders) {
    if (!b.GetBindList) continue;
    for (auto& a : b.GetBindList()) actions.push_back(std::move(a));
  }
  if (progress) progress(2);
  int last = 2;
  const size_t count = actions.size();
  for (size_t n = 0; n < count; ++n) {
    if (!luaState) co_return;
    actions[n](luaState);
    if (progress) {
      const int p = static_cast<int>(static_cast<float>(n) / static_cast<float>(count) * 98.0) + 2;
      if (p % 5 == 0 && p != last) {
        progress(p);
        last = p;
        co_yield nullptr;
      }
    }
  }
  if (progress) progress(100);
  if (!luaState) co_return;
  if (flag & LSF_EXTLIB) luaS_openextlibs(luaState);
  inited_ = true;
  if (completion) completion();
  checkTop();
}

int LuaRuntime::RunChunk(const std::vector<uint8_t>& bytes, const std::string& chunk_name, bool packed_loader) {
  lua_State* L = luaState;
  size_t skip = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) skip = 3;
  const char* data = reinterpret_cast<const char*>(bytes.data()) + skip;
  const size_t size = bytes.size() - skip;
  const int base = lua_gettop(L);
  lua_pushcfunction(L, ErrorHandler);
  const int status = packed_loader ? luaLS_loadbuffer(L, data, size, chunk_name.c_str())
                                   : luaL_loadbufferx(L, data, size, chunk_name.c_str(), "t");
  if (status != LUA_OK) {
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "load error";
    lua_settop(L, base);
    throw std::runtime_error(message);
  }
  if (engine::lua::ScriptPcall(L, 0, LUA_MULTRET, base + 1) != LUA_OK) {
    lua_settop(L, base);
    return -1;
  }
  lua_remove(L, base + 1);
  return lua_gettop(L) - base;
}

std::optional<std::vector<uint8_t>> LuaRuntime::LoadScriptBytes(const std::string& name) {
  if (loaderDelegate) return loaderDelegate(name);
  // No script loader: the engine's text resource named after the module.
  std::string path = name;
  std::replace(path.begin(), path.end(), '.', '/');
  return engine::Resources::LoadText(path);
}

std::string LuaRuntime::DescribeSearch(const std::string& name) {
  if (searchDescriptionDelegate) return searchDescriptionDelegate(name);
  std::string path = name;
  std::replace(path.begin(), path.end(), '.', '/');
  return "no script resource '" + path + "'";
}

int LuaRuntime::doFile(const std::string& name) {
  const std::optional<std::vector<uint8_t>> bytes = LoadScriptBytes(name);
  if (!bytes) {
    engine::Debug::LogError("Can't find " + name);
    return -1;
  }
  return RunChunk(*bytes, "@" + name, true);
}

int LuaRuntime::doString(const std::string& text, const std::string& chunk_name) {
  return RunChunk(std::vector<uint8_t>(text.begin(), text.end()), chunk_name, false);
}

int LuaRuntime::ReadGlobal(const std::string& name) const {
  lua_State* L = luaState;
  const char* cname = name.c_str();
  // Through the door: a strict or looping _G.__index is a script call like any other.
  const int status = engine::lua::ScriptProtected(L, 1, [cname](lua_State* S) {
    lua_getglobal(S, cname);
    return 1;
  });
  if (status == LUA_OK) return lua_type(L, -1);
  // An entry function the scripts refuse to show (a strict _G's error, a broken read) is one the game
  // does not have.
  lua_pop(L, 1);
  lua_pushnil(L);
  return LUA_TNIL;
}

int LuaRuntime::FetchFunction(const std::string& name) {
  if (name.empty()) return LUA_NOREF;
  ReadGlobal(name);
  if (lua_isnil(luaState, -1)) {
    lua_pop(luaState, 1);
    return LUA_NOREF;
  }
  if (!lua_isfunction(luaState, -1)) {
    const std::string type = luaL_typename(luaState, -1);
    lua_pop(luaState, 1);
    throw std::runtime_error("LuaRuntime.Start: global '" + name + "' is a " + type + ", not a function");
  }
  return luaL_ref(luaState, LUA_REGISTRYINDEX);
}

void LuaRuntime::Start(const std::string& main, const std::string& start, const std::string& destroy,
                       const std::string& update, const std::string& fixed, const std::string& late,
                       const std::string& app_event) {
  start_fault_.clear();
  if (main.empty() || !luaState) return;
  const int top = lua_gettop(luaState);
  try {
    if (doFile(main) < 0) start_fault_ = "the main script " + main + " did not run (see the error above)";
  } catch (const std::exception& e) {
    start_fault_ = "main script " + main + " failed to load: " + e.what();
    throw std::runtime_error("LuaRuntime.Start: " + start_fault_);
  }
  lua_settop(luaState, top);
  const int start_ref = FetchFunction(start);
  if (start_ref == LUA_NOREF && start_fault_.empty()) start_fault_ = "no function " + start;
  if (start_ref != LUA_NOREF) {
    lua_rawgeti(luaState, LUA_REGISTRYINDEX, start_ref);
    luaL_unref(luaState, LUA_REGISTRYINDEX, start_ref);
    lua_pushcfunction(luaState, ErrorHandler);
    lua_insert(luaState, -2);
    if (engine::lua::ScriptPcall(luaState, 0, 0, -2) != LUA_OK) {
      const char* message = lua_tostring(luaState, -1);
      std::string text = message ? message : "an error object";
      text = text.substr(0, text.find('\n'));
      if (start_fault_.empty()) start_fault_ = start + " raised: " + text;
      lua_pop(luaState, 1);
    }
    lua_pop(luaState, 1);
  }
  luaDestroyFunc = FetchFunction(destroy);
  luaUpdateFunc = FetchFunction(update);
  luaFixUpdateFunc = FetchFunction(fixed);
  luaLateUpdateFunc = FetchFunction(late);
  luaAppEventFunc = FetchFunction(app_event);
}

bool LuaRuntime::HasFunction(const std::string& name) const {
  if (!luaState) return false;
  ReadGlobal(name);
  const bool is_function = lua_isfunction(luaState, -1);
  lua_pop(luaState, 1);
  return is_function;
}

void LuaRuntime::CallRef(int ref, int nargs, const char* name) {
  lua_State* L = luaState;
  const int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, ErrorHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_rotate(L, base + 1, 2);  // handler, function, args...
  if (engine::lua::ScriptPcall(L, nargs, 0, base + 1) != LUA_OK) {
    if (entry_errors_++ == 0) {
      // Only a string is read: a conversion would allocate, and a collection could run here.
      const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
      const std::string text = message ? message : "an error object";
      first_entry_error_ = std::string(name) + " raised: " + text.substr(0, text.find('\n'));
    }
    lua_pop(L, 1);
  }
  lua_settop(L, base);
}

void LuaRuntime::ReportStackTop() {
  const int top = lua_gettop(luaState);
  if (top == errorReported_) return;
  errorReported_ = top;
  const char* type = lua_typename(luaState, top > 0 ? lua_type(luaState, -1) : LUA_TNONE);
  engine::Debug::LogError(std::string("Some function not remove temp value(") + type +
                          ") from lua stack. You should fix it.");
}

void LuaRuntime::checkTop() {
  if (!luaState) return;
  const int top = lua_gettop(luaState);
  if (top == errorReported_) return;
  engine::Debug::LogError("Some function not remove temp value from lua stack. You should fix it.");
  errorReported_ = top;
}

void LuaRuntime::Update(float delta_time, float unscaled_delta_time) {
  if (!inited_ || !luaState) return;
  ReportStackTop();
  if (luaUpdateFunc != LUA_NOREF) {
    lua_pushnumber(luaState, delta_time);
    lua_pushnumber(luaState, unscaled_delta_time);
    CallRef(luaUpdateFunc, 2, "GameUpdate");
  }
  engine::lua::ReleaseDroppedReferences(luaState);
}

void LuaRuntime::FixUpdate(float fixed_delta_time) {
  if (!luaState || luaFixUpdateFunc == LUA_NOREF) return;
  lua_pushnumber(luaState, fixed_delta_time);
  CallRef(luaFixUpdateFunc, 1, "GameFixedUpdate");
}

void LuaRuntime::LateUpdate(float delta_time) {
  if (!luaState || luaLateUpdateFunc == LUA_NOREF) return;
  lua_pushnumber(luaState, delta_time);
  CallRef(luaLateUpdateFunc, 1, "GameLateUpdate");
}

void LuaRuntime::AppEvent(const std::string& type, const LuaAppEventValue& data) {
  if (!luaState || luaAppEventFunc == LUA_NOREF) return;
  // The arguments' pushes may start a collection: its finalizers run inside the call's window.
  const engine::lua::BreakWindowScope window(luaState);
  lua_pushlstring(luaState, type.data(), type.size());
  if (const bool* b = std::get_if<bool>(&data)) {
    lua_pushboolean(luaState, *b);
  } else if (const std::string* s = std::get_if<std::string>(&data)) {
    lua_pushlstring(luaState, s->data(), s->size());
  } else {
    lua_pushnil(luaState);
  }
  CallRef(luaAppEventFunc, 2, "GameAppEvent");
}

void LuaRuntime::CallDestroy() {
  if (!luaState || luaDestroyFunc == LUA_NOREF) return;
  CallRef(luaDestroyFunc, 0, "GameDestroy");
}

void LuaRuntime::Dispose() {
  if (!luaState) return;
  engine::lua::CloseState(luaState);
  luaState = nullptr;
  inited_ = false;
  luaUpdateFunc = luaFixUpdateFunc = luaLateUpdateFunc = luaAppEventFunc = luaDestroyFunc = LUA_NOREF;
}

void LuaRuntime::Destroy() {
  CallDestroy();
  Dispose();
}
