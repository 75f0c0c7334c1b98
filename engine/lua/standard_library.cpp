#include "engine/lua/standard_library.h"

#include "engine/core/application.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine::lua {
namespace {

// How a wrapped function says that it cannot use a path.
enum PathFailure : int {
  kRaise = 0,       // an error (io.lines, io.input, io.output, dofile)
  kFileResult = 1,  // nil, message, errno (io.open, os.remove, os.rename)
  kNilMessage = 2,  // nil, message (loadfile)
};

bool HasNul(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TSTRING) return false;
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  return std::memchr(s, '\0', n) != nullptr;
}

// Upvalues: the library's function, the number of leading path arguments, its PathFailure.
int PathChecked(lua_State* L) {
  const int paths = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  for (int i = 1; i <= paths; ++i) {
    if (!HasNul(L, i)) continue;
    const int failure = static_cast<int>(lua_tointeger(L, lua_upvalueindex(3)));
    if (failure == kRaise) return luaL_error(L, "%s: %s", lua_tostring(L, i), kNulInPath);
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", lua_tostring(L, i), kNulInPath);
    if (failure == kNilMessage) return 2;
    lua_pushinteger(L, EINVAL);
    return 3;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void CheckPaths(lua_State* L, const char* field, int paths, PathFailure failure) {
  if (lua_getfield(L, -1, field) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return;
  }
  lua_pushinteger(L, paths);
  lua_pushinteger(L, failure);
  lua_pushcclosure(L, PathChecked, 3);
  lua_setfield(L, -2, field);
}

// Calls upvalue 1 with the arguments, the one at `mode` (1-based) replaced by "t"; arguments after it
// keep whether they were given (load's env: an explicit nil is not the same as none).
int CallTextOnly(lua_State* L, int mode) {
  if (lua_gettop(L) < mode) lua_settop(L, mode);
  lua_pushliteral(L, "t");
  lua_replace(L, mode);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int LoadText(lua_State* L) { return CallTextOnly(L, 3); }  // load(chunk, chunkname, mode, env)
int LoadfileText(lua_State* L) { return CallTextOnly(L, 2); }  // loadfile(filename, mode, env)

int DofileText(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// The standard Lua-file searcher, text only. Upvalue 1: the package table.
int LuaFileSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_getfield(L, lua_upvalueindex(1), "searchpath");
  lua_pushvalue(L, 1);
  if (lua_getfield(L, lua_upvalueindex(1), "path") != LUA_TSTRING) return luaL_error(L, "'package.path' must be a string");
  lua_call(L, 2, 2);
  if (lua_isnil(L, -2)) return 1;  // the "no file" list
  lua_pop(L, 1);
  const char* file = lua_tostring(L, -1);
  if (luaL_loadfilex(L, file, "t") != LUA_OK) {
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file, lua_tostring(L, -1));
  }
  lua_insert(L, -2);  // chunk, file name
  return 2;
}

void QuitApplication(int status) { Application::Quit(status); }
ExitHandler g_exit_handler = QuitApplication;

int Exit(lua_State* L) {
  int status = EXIT_SUCCESS;
  if (lua_isboolean(L, 1)) {
    status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else {
    status = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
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

// Replaces t[field] (t on top) by a closure of f over the old value; skipped when there is none.
void Wrap(lua_State* L, const char* field, lua_CFunction f) {
  if (lua_getfield(L, -1, field) == LUA_TNIL) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, field);
}

}  // namespace

void SetExitHandler(ExitHandler handler) { g_exit_handler = handler != nullptr ? handler : QuitApplication; }

void RestrictStandardLibraries(lua_State* L) {
  lua_pushglobaltable(L);
  Wrap(L, "load", LoadText);
  Wrap(L, "loadstring", LoadText);  // only where a compatibility build has it
  Wrap(L, "loadfile", LoadfileText);
  CheckPaths(L, "loadfile", 1, kNilMessage);
  SetField(L, "dofile", DofileText);
  CheckPaths(L, "dofile", 1, kRaise);
  CheckPaths(L, "require", 1, kRaise);  // it would look for the name cut at the NUL
  lua_pop(L, 1);

  if (lua_getglobal(L, "os") == LUA_TTABLE) {
    SetField(L, "execute", nullptr);
    SetField(L, "exit", Exit);
    CheckPaths(L, "remove", 1, kFileResult);
    CheckPaths(L, "rename", 2, kFileResult);
  }
  lua_pop(L, 1);

  if (lua_getglobal(L, "io") == LUA_TTABLE) {
    SetField(L, "popen", nullptr);
    CheckPaths(L, "open", 1, kFileResult);
    CheckPaths(L, "lines", 1, kRaise);
    CheckPaths(L, "input", 1, kRaise);
    CheckPaths(L, "output", 1, kRaise);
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
      lua_pushvalue(L, -3);
      lua_pushcclosure(L, LuaFileSearcher, 1);
      lua_rawseti(L, -2, 2);
      lua_setfield(L, -3, "searchers");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace engine::lua
