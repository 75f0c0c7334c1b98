#pragma once
// LuaRuntime: the Lua host. It owns the Lua state in which the game's scripts run, registers every
// exposed class with the binding layer, runs the main script and calls the scripts' entry functions for
// GameEntry.
//
//   LuaRuntime::loaderDelegate = [&](const std::string& m) { return reader.LuaLoader(m); };
//   LuaRuntime rt;                                     // new state, set up as below
//   co_yield rt.Init(nullptr, nullptr, LSF_BASIC);      // every binder's registrations
//   rt.Start("GameEntry", "GameInit", "GameDestroy", "GameUpdate", "GameFixedUpdate", "GameLateUpdate",
//            "GameAppEvent");
//   rt.Update(dt, unscaled_dt);  rt.FixUpdate(fixed_dt);  rt.LateUpdate(dt);  rt.AppEvent("OnLowMemory", {});
//   rt.Destroy();                                       // "GameDestroy", then the state is closed
//
// State set-up (every state this class creates): "__main_state" (light userdata of the state), the
// binding layer's "print", "pcall" and "import", "dofile" and "loadfile" over the script loader, a
// coroutine.resume that logs the coroutine's traceback when a resume fails, and module searchers in the
// order preload, script searcher, native-module searcher, then the remaining standard ones (the standard
// Lua-file searcher is dropped: scripts come only through the loader).
//
// Errors: a script error inside an entry function or the main script is logged with its traceback as an
// engine error by the binding layer's error handler and the caller goes on. The main script failing to
// load, and an entry name bound to something that is not a function, throw std::runtime_error from Start.
// Scripts that leave values on the stack are reported once per change of the stack top.
//
// Main thread only; state() may be handed to another thread for luaS_SetBreakSig only.
#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/routine.h"
#include "engine/lua/script_path.h"

enum LuaRuntimeFlag : int { LSF_BASIC = 0, LSF_EXTLIB = 1 };

// A value passed with an application event: nil, a flag or a text.
using LuaAppEventValue = std::variant<std::monostate, bool, std::string>;

// One binder: its registration actions, run in `order` (ascending, then in the order added).
struct LuaBinder {
  using BindAction = std::function<void(lua_State*)>;
  int order = 0;
  std::function<std::vector<BindAction>()> GetBindList;
};

class LuaRuntime {
 public:
  // Process-wide hooks of every state. loaderDelegate gives a script's bytes (packed or plain source) by
  // module or file name; without it the script searcher and doFile read the engine's text resource named
  // after the module, every "." replaced by "/" (engine/content/resources.h). openLuaLibDelegate opens a native
  // module and returns the number of values it left (LibLuaDLL::OpenLuaLib).
  using LoaderDelegate = std::function<std::optional<std::vector<uint8_t>>(const std::string& name)>;
  using OpenLuaLibDelegate = std::function<int(lua_State* L, const std::string& name)>;
  static inline LoaderDelegate loaderDelegate;
  static inline OpenLuaLibDelegate openLuaLibDelegate;
  // The bytes of a script as the searcher gets them: loaderDelegate, else the text resource.
  static std::optional<std::vector<uint8_t>> LoadScriptBytes(const std::string& name);
  // Where the script searcher looked for a name it did not find, as one line of require's "not found"
  // message: searchDescriptionDelegate (the script reader's packs and override folder), else the text
  // resource.
  using SearchDescriptionDelegate = std::function<std::string(const std::string& name)>;
  static inline SearchDescriptionDelegate searchDescriptionDelegate;
  static std::string DescribeSearch(const std::string& name);

  // The client's own files in the scripts' folders (its lock, its log, its catalogues), out of the
  // scripts' reach for writes, removal and replacement (engine/lua/script_path.h: ScriptFolders::own).
  // Each owner adds a source of its own, asked at every check so that it follows the application's
  // paths; the host adds its log, its log history and the scripts' temporary folder (the folder itself).
  using ClientFilesSource = std::vector<engine::lua::ScriptFolders::Own> (*)();
  static void AddClientFiles(ClientFilesSource source);  // once per source; main thread

  // The binders Init gathers. lua_api adds the framework's (see lua_api/lua_api.h).
  static void AddBinder(LuaBinder binder);
  static void ClearBinders();

  // Creates and sets up the state. Throws std::runtime_error when no state can be made.
  LuaRuntime();
  ~LuaRuntime();
  LuaRuntime(const LuaRuntime&) = delete;
  LuaRuntime& operator=(const LuaRuntime&) = delete;

  // Runs every binder's registrations. With a progress callback, reports 0, 2, then each new multiple of
  // 5 reached (continuing in the next frame after each), then 100; without one it ends in its first step.
  engine::Routine Init(std::function<void(int)> progress, std::function<void()> completion, LuaRuntimeFlag flag);

  // Runs the main script, calls `start` once and keeps the other five functions. An empty main name does
  // nothing. Absent globals leave their entry absent.
  void Start(const std::string& main, const std::string& start, const std::string& destroy,
             const std::string& update, const std::string& fixed, const std::string& late,
             const std::string& app_event);
  // What kept the last Start from running the main script and its start function to their end: empty
  // when they ran without a script error.
  const std::string& start_fault() const { return start_fault_; }
  // Script errors raised out of an entry function called through this runtime (GameUpdate,
  // GameFixedUpdate, GameLateUpdate, GameAppEvent, GameDestroy), and the first one as "<name> raised:
  // <first line>".
  int entry_errors() const { return entry_errors_; }
  const std::string& first_entry_error() const { return first_entry_error_; }

  // The frame call (only once inited): stack-top report, "GameUpdate"(dt, unscaled dt), then the binding
  // layer's release of dropped references.
  void Update(float delta_time, float unscaled_delta_time);
  void FixUpdate(float fixed_delta_time);
  void LateUpdate(float delta_time);
  void AppEvent(const std::string& type, const LuaAppEventValue& data);
  // "GameDestroy" (if present), then Dispose.
  void Destroy();
  // The two halves of Destroy, for callers that must act in between (GameEntry stops its watchdog there).
  void CallDestroy();
  void Dispose();

  // Runs a script file through the loader: the number of results left on the stack (the caller pops
  // them), or -1 when nothing was found ("Can't find <name>" is logged) or the chunk failed while running
  // (logged with its traceback). A chunk that fails to load throws std::runtime_error with the message.
  int doFile(const std::string& name);
  // The same for Lua source text.
  int doString(const std::string& text, const std::string& chunk_name = "doString");

  // The stack-top report after the registration.
  void checkTop();

  lua_State* state() const { return luaState; }
  bool inited() const { return inited_; }
  int errorReported() const { return errorReported_; }
  bool HasFunction(const std::string& name) const;

 private:
  std::string start_fault_;
  int entry_errors_ = 0;
  std::string first_entry_error_;
  void ReportStackTop();
  // Calls the function referenced by `ref` (the entry function `name`) with the `nargs` values on top of
  // the stack, under the error handler. Pops the arguments.
  void CallRef(int ref, int nargs, const char* name);
  int RunChunk(const std::vector<uint8_t>& bytes, const std::string& chunk_name, bool packed_loader);
  int FetchFunction(const std::string& name);
  // Pushes the global `name` as the scripts' _G gives it, read through the door (ScriptProtected); nil
  // when the read fails. Returns its type.
  int ReadGlobal(const std::string& name) const;

  lua_State* luaState = nullptr;
  int errorReported_ = 0;
  bool inited_ = false;
  int luaUpdateFunc = LUA_NOREF;
  int luaFixUpdateFunc = LUA_NOREF;
  int luaLateUpdateFunc = LUA_NOREF;
  int luaAppEventFunc = LUA_NOREF;
  int luaDestroyFunc = LUA_NOREF;
};
