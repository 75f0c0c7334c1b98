#include "engine/lua/standard_library.h"

#include "engine/core/application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace engine::lua {
namespace {

// ---- the folders ----

ScriptFolders DefaultFolders() { return {SystemTemporaryFolders(), {}}; }
ScriptFoldersSource g_folders = DefaultFolders;

// `path` made absolute, its longest existing prefix resolved by the system and the rest added
// component by component. False when it cannot be judged: a prefix that exists but does not resolve
// (a link pointing nowhere, a loop, no permission) or a path longer than the system takes.
bool Resolve(const std::string& path, std::string* out) {
  if (path.size() >= PATH_MAX) return false;
  std::string head = path;
  if (head.empty() || head[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    head = std::string(cwd) + "/" + head;
    if (head.size() >= PATH_MAX) return false;
  }
  std::vector<std::string> rest;  // the components that do not exist, last first
  char buf[PATH_MAX];
  for (;;) {
    if (::realpath(head.c_str(), buf) != nullptr) break;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    struct stat st;
    if (::lstat(head.c_str(), &st) == 0) return false;  // there, yet unresolved: a dangling link
    const size_t slash = head.find_last_of('/');
    rest.push_back(head.substr(slash + 1));
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
  std::string resolved = buf;
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
    if (it->empty() || *it == ".") continue;
    if (*it == "..") {
      const size_t slash = resolved.find_last_of('/');
      resolved = slash == 0 ? "/" : resolved.substr(0, slash);
      continue;
    }
    if (resolved.back() != '/') resolved += '/';
    resolved += *it;
  }
  *out = std::move(resolved);
  return true;
}

bool Inside(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string root;
    if (folder.empty() || !Resolve(folder, &root)) continue;
    if (root == "/" || path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                                        path[root.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// ---- the library's functions, by C pointer ----

// The library's own functions, taken when RestrictStandardLibraries replaced them. They are plain C
// functions without upvalues in every build of Lua 5.4, and the same for every state. A wrapper calls
// one directly on its own frame (no Lua call), so not even a hook or a reader callback sees it as a
// running function.
struct Originals {
  lua_CFunction load = nullptr;
  lua_CFunction loadfile = nullptr;
  lua_CFunction io_open = nullptr;
  lua_CFunction io_lines = nullptr;
  lua_CFunction io_input = nullptr;
  lua_CFunction io_output = nullptr;
  lua_CFunction os_remove = nullptr;
  lua_CFunction os_rename = nullptr;
  lua_CFunction string_rep = nullptr;
  lua_CFunction table_move = nullptr;
  lua_CFunction getupvalue = nullptr;
  lua_CFunction setupvalue = nullptr;
  lua_CFunction upvalueid = nullptr;
  lua_CFunction getinfo = nullptr;
  lua_CFunction getlocal = nullptr;
  lua_CFunction setlocal = nullptr;
};
Originals g_lib;

// How a wrapped function says that it cannot use a path.
enum PathFailure : int {
  kRaise = 0,       // an error (io.lines, io.input, io.output, dofile, the searcher)
  kFileResult = 1,  // nil, message, errno (io.open, os.remove, os.rename)
  kNilMessage = 2,  // nil, message (loadfile)
};

enum class Refusal { kNone, kNul, kOutside, kReadOnly };

// Plain C++: no Lua error can skip a destructor here, and nothing it allocates escapes.
Refusal Judge(std::string_view path, FileAccess access) noexcept {
  if (path.find('\0') != std::string_view::npos) return Refusal::kNul;
  try {
    std::string resolved;
    if (!Resolve(std::string(path), &resolved)) return Refusal::kOutside;
    const ScriptFolders folders = g_folders();
    if (Inside(resolved, folders.read_write)) return Refusal::kNone;
    if (!Inside(resolved, folders.read_only)) return Refusal::kOutside;
    return access == FileAccess::kRead ? Refusal::kNone : Refusal::kReadOnly;
  } catch (const std::exception&) {
    return Refusal::kOutside;  // out of memory: nothing is let through unjudged
  }
}

// Pushes "<what>: <refusal>" and returns true when argument `idx` is a path the script may not use.
bool PushRefusal(lua_State* L, int idx, const char* what, FileAccess access) {
  if (lua_type(L, idx) != LUA_TSTRING && lua_type(L, idx) != LUA_TNUMBER) return false;
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  switch (Judge(std::string_view(s, n), access)) {
    case Refusal::kNone:
      return false;
    case Refusal::kNul:
      lua_pushfstring(L, "%s: %s: %s", what, s, kNulInPath);  // the path as C would cut it
      return true;
    case Refusal::kOutside:
      lua_pushfstring(L, "%s: %s %s", what, s, kOutsideFolders);
      return true;
    case Refusal::kReadOnly:
      lua_pushfstring(L, "%s: %s %s", what, s, kReadOnlyFolder);
      return true;
  }
  return false;
}

// Fails as `failure` says with the message on top; returns the number of results.
int Fail(lua_State* L, PathFailure failure) {
  if (failure == kRaise) return lua_error(L);
  lua_pushnil(L);
  lua_insert(L, -2);
  if (failure == kNilMessage) return 2;
  lua_pushinteger(L, EACCES);
  return 3;
}

bool OpensForWriting(lua_State* L, int mode_idx) {
  const char* mode = lua_type(L, mode_idx) == LUA_TSTRING ? lua_tostring(L, mode_idx) : "r";
  return std::strpbrk(mode, "wa+") != nullptr;
}

int IoOpen(lua_State* L) {
  const FileAccess access = OpensForWriting(L, 2) ? FileAccess::kWrite : FileAccess::kRead;
  if (PushRefusal(L, 1, "io.open", access)) return Fail(L, kFileResult);
  return g_lib.io_open(L);
}

int IoLines(lua_State* L) {
  if (PushRefusal(L, 1, "io.lines", FileAccess::kRead)) return Fail(L, kRaise);
  return g_lib.io_lines(L);
}

int IoInput(lua_State* L) {
  if (PushRefusal(L, 1, "io.input", FileAccess::kRead)) return Fail(L, kRaise);
  return g_lib.io_input(L);
}

int IoOutput(lua_State* L) {
  if (PushRefusal(L, 1, "io.output", FileAccess::kWrite)) return Fail(L, kRaise);
  return g_lib.io_output(L);
}

int OsRemove(lua_State* L) {
  if (PushRefusal(L, 1, "os.remove", FileAccess::kWrite)) return Fail(L, kFileResult);
  return g_lib.os_remove(L);
}

int OsRename(lua_State* L) {
  if (PushRefusal(L, 1, "os.rename", FileAccess::kWrite) || PushRefusal(L, 2, "os.rename", FileAccess::kWrite)) {
    return Fail(L, kFileResult);
  }
  return g_lib.os_rename(L);
}

// load(chunk, chunkname, mode, env) with the mode "t"; an env given as nil stays given.
int LoadText(lua_State* L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  return g_lib.load(L);
}

// loadfile(filename, mode, env), text only and in the folders.
int LoadfileText(lua_State* L) {
  if (PushRefusal(L, 1, "loadfile", FileAccess::kRead)) return Fail(L, kNilMessage);
  if (lua_gettop(L) < 2) lua_settop(L, 2);
  lua_pushliteral(L, "t");
  lua_replace(L, 2);
  return g_lib.loadfile(L);
}

int DofileText(lua_State* L) {
  if (PushRefusal(L, 1, "dofile", FileAccess::kRead)) return Fail(L, kRaise);
  const char* name = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// The standard Lua-file searcher, text only, on files in the folders. It finds the package table as
// require does, in the loaded-modules table.
int LuaFileSearcher(lua_State* L) {
  size_t n = 0;
  const char* name = luaL_checklstring(L, 1, &n);
  if (std::memchr(name, '\0', n) != nullptr) return luaL_error(L, "%s: %s", name, kNulInPath);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(L, -1, LUA_LOADLIBNAME) != LUA_TTABLE) return luaL_error(L, "'package' must be a table");
  const int package = lua_gettop(L);
  lua_getfield(L, package, "searchpath");
  lua_pushvalue(L, 1);
  if (lua_getfield(L, package, "path") != LUA_TSTRING) return luaL_error(L, "'package.path' must be a string");
  lua_call(L, 2, 2);
  if (lua_isnil(L, -2)) return 1;  // the "no file" list
  lua_pop(L, 1);
  const int file_idx = lua_gettop(L);
  const char* file = lua_tostring(L, file_idx);
  if (PushRefusal(L, file_idx, "require", FileAccess::kRead) || luaL_loadfilex(L, file, "t") != LUA_OK) {
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file, lua_tostring(L, -1));
  }
  lua_insert(L, -2);  // chunk, file name
  return 2;
}

// require as Lua 5.4's own (the searchers in order, their messages joined, LOADED[name] set, the loader
// data as a second result), on a name without a NUL byte: the library hands the searchers the name cut
// at its first NUL, which would load another module than the one named. Its own require is a closure
// over the package table, which a plain C function cannot call; this one finds the table as the
// Lua-file searcher does.
int Require(lua_State* L) {
  size_t n = 0;
  const char* name = luaL_checklstring(L, 1, &n);
  if (std::memchr(name, '\0', n) != nullptr) return luaL_error(L, "%s: %s", name, kNulInPath);
  lua_settop(L, 1);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);  // 2
  lua_getfield(L, 2, name);
  if (lua_toboolean(L, -1)) return 1;
  lua_pop(L, 1);
  if (lua_getfield(L, 2, LUA_LOADLIBNAME) != LUA_TTABLE || lua_getfield(L, -1, "searchers") != LUA_TTABLE) {
    return luaL_error(L, "'package.searchers' must be a table");
  }
  lua_replace(L, 3);  // the searchers at 3
  lua_settop(L, 3);
  luaL_Buffer msg;
  luaL_buffinit(L, &msg);
  for (int i = 1;; ++i) {
    luaL_addstring(&msg, "\n\t");
    if (lua_rawgeti(L, 3, i) == LUA_TNIL) {
      lua_pop(L, 1);
      luaL_buffsub(&msg, 2);
      luaL_pushresult(&msg);
      return luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, -1));
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 2);
    if (lua_isfunction(L, -2)) break;
    if (lua_isstring(L, -2)) {
      lua_pop(L, 1);
      luaL_addvalue(&msg);
    } else {
      lua_pop(L, 2);
      luaL_buffsub(&msg, 2);
    }
  }
  // loader, data on top (above the message buffer)
  lua_rotate(L, -2, 1);  // data, loader
  lua_pushvalue(L, 1);
  lua_pushvalue(L, -3);
  lua_call(L, 2, 1);
  if (!lua_isnil(L, -1)) {
    lua_setfield(L, 2, name);
  } else {
    lua_pop(L, 1);
  }
  if (lua_getfield(L, 2, name) == LUA_TNIL) {
    lua_pushboolean(L, 1);
    lua_copy(L, -1, -2);
    lua_setfield(L, 2, name);
  }
  lua_rotate(L, -2, 1);  // result, data
  return 2;
}

// string.rep with an empty result ends at once: the library loops n times to copy nothing.
int StringRep(lua_State* L) {
  size_t len = 0, sep_len = 0;
  luaL_checklstring(L, 1, &len);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &sep_len);
  if (n <= 0 || (len == 0 && (sep_len == 0 || n == 1))) {
    lua_pushliteral(L, "");
    return 1;
  }
  return g_lib.string_rep(L);
}

// table.move over at most kMaxMoveElements elements; the library's checks and results otherwise.
int TableMove(lua_State* L) {
  int has_f = 0, has_e = 0;
  const lua_Integer f = lua_tointegerx(L, 2, &has_f);
  const lua_Integer e = lua_tointegerx(L, 3, &has_e);
  // The same guard as the library's before it counts, so that e - f cannot overflow.
  if (has_f && has_e && e >= f && (f > 0 || e < LUA_MAXINTEGER + f) && e - f >= kMaxMoveElements) {
    return luaL_argerror(L, 3, "too many elements to move");
  }
  return g_lib.table_move(L);
}

// The debug library's upvalue functions see no upvalues of a C function: the state of the client's C
// closures (the binding layer's records, the wrapped library's functions) stays out of the scripts'
// reach. A Lua function's upvalues are the script's own and work as before.
int DebugGetUpvalue(lua_State* L) {
  if (!lua_iscfunction(L, 1)) return g_lib.getupvalue(L);
  luaL_checkinteger(L, 2);
  return 0;
}

int DebugSetUpvalue(lua_State* L) {
  if (!lua_iscfunction(L, 1)) return g_lib.setupvalue(L);
  luaL_checkany(L, 3);
  luaL_checkinteger(L, 2);
  return 0;
}

int DebugUpvalueId(lua_State* L) {
  if (!lua_iscfunction(L, 1)) return g_lib.upvalueid(L);
  luaL_checkinteger(L, 2);
  luaL_pushfail(L);
  return 1;
}

// debug.getinfo never hands out a C function: not the one a C frame runs (the runtime's own, such as
// the breakable-code runner or the library's coroutine.close, run on frames a hook or a callback can
// see), and not one the script passed in. Everything else it tells is the library's.
int DebugGetInfo(lua_State* L) {
  const int n = g_lib.getinfo(L);
  if (n == 1 && lua_istable(L, -1)) {
    lua_pushliteral(L, "func");
    if (lua_rawget(L, -2) == LUA_TFUNCTION && lua_iscfunction(L, -1)) {
      lua_pushliteral(L, "func");
      lua_pushnil(L);
      lua_rawset(L, -4);
    }
    lua_pop(L, 1);
  }
  return n;
}

// True when debug.getlocal / debug.setlocal name a frame (thread, level) that runs a C function: its
// stack slots hold what that function relies on (a subject being matched, an object being called).
// False for a function argument and for a level the library itself refuses.
bool NamesCFrame(lua_State* L) {
  const int arg = lua_type(L, 1) == LUA_TTHREAD ? 1 : 0;
  lua_State* co = arg == 1 ? lua_tothread(L, 1) : L;
  if (lua_isfunction(L, arg + 1)) return false;
  int is_level = 0;
  const lua_Integer level = lua_tointegerx(L, arg + 1, &is_level);
  lua_Debug ar;
  if (!is_level || level < 0 || level > INT_MAX || !lua_getstack(co, static_cast<int>(level), &ar))
    return false;
  return lua_getinfo(co, "S", &ar) != 0 && ar.what != nullptr && std::strcmp(ar.what, "C") == 0;
}

// debug.getlocal and debug.setlocal work on the frames of Lua functions only; a C function's frame has
// no locals for them (fail, as for an index past the last local).
int DebugGetLocal(lua_State* L) {
  if (!NamesCFrame(L)) return g_lib.getlocal(L);
  luaL_checkinteger(L, lua_type(L, 1) == LUA_TTHREAD ? 3 : 2);
  luaL_pushfail(L);
  return 1;
}

int DebugSetLocal(lua_State* L) {
  if (!NamesCFrame(L)) return g_lib.setlocal(L);
  const int arg = lua_type(L, 1) == LUA_TTHREAD ? 1 : 0;
  luaL_checkinteger(L, arg + 2);
  luaL_checkany(L, arg + 3);
  luaL_pushfail(L);
  return 1;
}

// getmetatable and debug.getmetatable, one rule: a `__metatable` field answers for its metatable (as
// Lua's getmetatable does), and a userdata's metatable is never handed out. The C side's objects (the
// binding's, files, sockets, enet hosts and peers, lpeg patterns, every module's) are told apart by
// their metatables and run the C functions stored there: with no script able to read, change or set a
// userdata's metatable (debug.setmetatable and the registry are out of reach), that check holds.
int GetMetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushliteral(L, "__metatable");
  if (lua_rawget(L, -2) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  if (lua_type(L, 1) == LUA_TUSERDATA) lua_pushnil(L);
  return 1;
}

void QuitApplication(int status) { Application::Quit(status); }
ExitHandler g_exit_handler = QuitApplication;

int Exit(lua_State* L) {
  int status = EXIT_SUCCESS;
  if (lua_isboolean(L, 1)) {
    status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else {
    const lua_Integer n = luaL_optinteger(L, 1, EXIT_SUCCESS);
    // The system keeps the low byte only: 256 would end as 0, a success.
    status = n >= 0 && n <= 255 ? static_cast<int>(n) : EXIT_FAILURE;
  }
  g_exit_handler(status);
  return 0;
}

void SetField(lua_State* L, const char* field, lua_CFunction f) {
  if (f != nullptr) {
    lua_pushcfunction(L, f);
  } else {
    lua_pushnil(L);
  }
  lua_setfield(L, -2, field);
}

// Replaces t[field] (t on top) by `wrapper` after taking the library's function into *original. A field
// that is not a plain C function (none, or one with upvalues that a direct call would not have) is
// removed instead, so that nothing unwrapped stays.
void Wrap(lua_State* L, const char* field, lua_CFunction wrapper, lua_CFunction* original) {
  const int type = lua_getfield(L, -1, field);
  lua_CFunction f = lua_tocfunction(L, -1);
  const bool plain = f != nullptr && lua_getupvalue(L, -1, 1) == nullptr;
  if (!plain && f != nullptr) lua_pop(L, 1);  // the upvalue lua_getupvalue pushed
  lua_pop(L, 1);
  if (type == LUA_TNIL) return;
  if (plain && f != wrapper) *original = f;  // a second restriction of a state keeps the first
  SetField(L, field, plain && *original != nullptr ? wrapper : nullptr);
}

}  // namespace

void SetExitHandler(ExitHandler handler) { g_exit_handler = handler != nullptr ? handler : QuitApplication; }

void SetScriptFoldersSource(ScriptFoldersSource source) { g_folders = source != nullptr ? source : DefaultFolders; }

std::vector<std::string> SystemTemporaryFolders() {
  std::vector<std::string> folders;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] != '\0') folders.emplace_back(tmpdir);
  folders.emplace_back("/tmp");
  return folders;
}

std::string ScriptPathRefusal(std::string_view path, FileAccess access) {
  switch (Judge(path, access)) {
    case Refusal::kNone:
      return {};
    case Refusal::kNul:
      return std::string(path.substr(0, path.find('\0'))) + ": " + kNulInPath;
    case Refusal::kOutside:
      return std::string(path) + " " + kOutsideFolders;
    case Refusal::kReadOnly:
      return std::string(path) + " " + kReadOnlyFolder;
  }
  return {};
}

void RestrictStandardLibraries(lua_State* L) {
  lua_pushglobaltable(L);
  Wrap(L, "load", LoadText, &g_lib.load);
  SetField(L, "loadstring", nullptr);  // only a compatibility build has it: the same as load
  Wrap(L, "loadfile", LoadfileText, &g_lib.loadfile);
  SetField(L, "dofile", DofileText);
  SetField(L, "getmetatable", GetMetatable);
  if (lua_getfield(L, -1, "require") == LUA_TFUNCTION) {
    lua_pop(L, 1);
    SetField(L, "require", Require);
  } else {
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  if (lua_getglobal(L, "os") == LUA_TTABLE) {
    SetField(L, "execute", nullptr);
    SetField(L, "exit", Exit);
    Wrap(L, "remove", OsRemove, &g_lib.os_remove);
    Wrap(L, "rename", OsRename, &g_lib.os_rename);
  }
  lua_pop(L, 1);

  if (lua_getglobal(L, "io") == LUA_TTABLE) {
    SetField(L, "popen", nullptr);
    Wrap(L, "open", IoOpen, &g_lib.io_open);
    Wrap(L, "lines", IoLines, &g_lib.io_lines);
    Wrap(L, "input", IoInput, &g_lib.io_input);
    Wrap(L, "output", IoOutput, &g_lib.io_output);
  }
  lua_pop(L, 1);

  if (lua_getglobal(L, "string") == LUA_TTABLE) Wrap(L, "rep", StringRep, &g_lib.string_rep);
  lua_pop(L, 1);
  if (lua_getglobal(L, "table") == LUA_TTABLE) Wrap(L, "move", TableMove, &g_lib.table_move);
  lua_pop(L, 1);

  if (lua_getglobal(L, "debug") == LUA_TTABLE) {
    Wrap(L, "getupvalue", DebugGetUpvalue, &g_lib.getupvalue);
    Wrap(L, "setupvalue", DebugSetUpvalue, &g_lib.setupvalue);
    Wrap(L, "upvalueid", DebugUpvalueId, &g_lib.upvalueid);
    Wrap(L, "getinfo", DebugGetInfo, &g_lib.getinfo);
    Wrap(L, "getlocal", DebugGetLocal, &g_lib.getlocal);
    Wrap(L, "setlocal", DebugSetLocal, &g_lib.setlocal);
    SetField(L, "getmetatable", GetMetatable);
    // What hands out or replaces the C side's own values: the registry, the metatables and user values
    // of userdata. debug.debug waits on the standard input, a wait no break ends.
    for (const char* field : {"getregistry", "setmetatable", "getuservalue", "setuservalue", "debug"}) {
      SetField(L, field, nullptr);
    }
  }
  lua_pop(L, 1);

  if (lua_getglobal(L, "package") == LUA_TTABLE) {
    SetField(L, "loadlib", nullptr);
    // luaL_openlibs' searchers: preload, Lua files, C libraries, all-in-one C libraries. The first
    // stays, the second becomes text only, the C ones go.
    if (lua_getfield(L, -1, "searchers") == LUA_TTABLE) {
      lua_createtable(L, 2, 0);
      lua_rawgeti(L, -2, 1);
      lua_rawseti(L, -2, 1);
      lua_pushcfunction(L, LuaFileSearcher);
      lua_rawseti(L, -2, 2);
      lua_setfield(L, -3, "searchers");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace engine::lua
