#include "engine/lua/standard_library.h"

#include "engine/core/application.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/string_patterns.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <exception>

namespace engine::lua {
namespace {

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
  lua_CFunction traceback = nullptr;
  lua_CFunction upvaluejoin = nullptr;
  lua_CFunction sethook = nullptr;
  lua_CFunction setmetatable = nullptr;
};
Originals g_lib;

// How a wrapped function says that it cannot use a path.
enum PathFailure : int {
  kRaise = 0,       // an error (io.lines, io.input, io.output, dofile, the searcher)
  kFileResult = 1,  // nil, message, errno (io.open, os.remove, os.rename)
  kNilMessage = 2,  // nil, message (loadfile)
};

// Fails as `failure` says with the message on top; returns the number of results.
int Fail(lua_State* L, PathFailure failure) {
  if (failure == kRaise) return lua_error(L);
  lua_pushnil(L);
  lua_insert(L, -2);
  if (failure == kNilMessage) return 2;
  lua_pushinteger(L, EACCES);
  return 3;
}

// The open(2) flags of a C mode ("r", "w+", "ab", ...); false for a mode fopen would refuse, which the
// library then reports.
bool ModeFlags(const char* mode, int* flags) {
  int f = 0;
  switch (*mode++) {
    case 'r': f = O_RDONLY; break;
    case 'w': f = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': f = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return false;
  }
  if (*mode == '+') {
    f = (f & ~O_ACCMODE) | O_RDWR;
    ++mode;
  }
  while (*mode == 'b') ++mode;
  if (*mode != '\0') return false;
  *flags = f;
  return true;
}

// The closing function of the files opened here, as the library's own: fclose, then its result.
int CloseStream(lua_State* L) {
  auto* p = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  const int res = std::fclose(p->f);
  return luaL_fileresult(L, res == 0, nullptr);
}

// Opens the path at `idx` beneath its folder as a file of the library, pushed on top. Returns 1, or 0
// with the refusal pushed (refused) or errno set (the open failed). The judged path dies before any
// Lua call that could raise.
int PushOpenedFile(lua_State* L, int idx, const char* what, const char* mode, bool* refused) {
  *refused = false;
  int flags = O_RDONLY;
  ModeFlags(mode, &flags);
  auto* stream = static_cast<luaL_Stream*>(lua_newuserdatauv(L, sizeof(luaL_Stream), 0));
  stream->f = nullptr;
  stream->closef = nullptr;  // a closed file until it holds one
  luaL_setmetatable(L, LUA_FILEHANDLE);
  int fd = -1;
  int saved = 0;
  {
    const bool write = (flags & O_ACCMODE) != O_RDONLY;
    std::optional<ReadPath> read_path;
    std::optional<WritePath> write_path;
    const bool allowed = write ? JudgeArg(L, idx, what, &write_path) : JudgeArg(L, idx, what, &read_path);
    if (!allowed) {
      lua_remove(L, -2);  // the stream; the refusal stays
      *refused = true;
      return 0;
    }
    fd = write_path ? write_path->Open(flags) : read_path ? read_path->Open(flags) : -1;
    saved = errno;
  }
  FILE* f = fd >= 0 ? ::fdopen(fd, mode) : nullptr;
  if (f == nullptr) {
    if (fd >= 0) {
      saved = errno;
      ::close(fd);
    }
    lua_pop(L, 1);
    errno = saved;
    return 0;
  }
  stream->f = f;
  stream->closef = &CloseStream;
  return 1;
}

int IoOpen(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) return g_lib.io_open(L);
  const char* mode = luaL_optstring(L, 2, "r");
  int flags = 0;
  if (!ModeFlags(mode, &flags)) return g_lib.io_open(L);  // the library's "invalid mode"
  const char* name = lua_tostring(L, 1);
  bool refused = false;
  if (PushOpenedFile(L, 1, "io.open", mode, &refused) == 1) return 1;
  if (refused) return Fail(L, kFileResult);
  return luaL_fileresult(L, 0, name);
}

// Opens argument 1 in its place as the library's opencheckfile does: a failure raises.
void OpenCheckedInPlace(lua_State* L, const char* what, const char* mode) {
  const char* name = lua_tostring(L, 1);
  bool refused = false;
  if (PushOpenedFile(L, 1, what, mode, &refused) == 0) {
    if (refused) lua_error(L);
    luaL_error(L, "cannot open file '%s' (%s)", name, std::strerror(errno));
  }
  lua_replace(L, 1);
}

bool IsPathArg(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER; }

// io.lines(name, ...): the file's own lines iterator, told to close the file at its end as the
// library's io.lines does (the iterator's third upvalue), with the file as the closing value.
int IoLines(lua_State* L) {
  if (!IsPathArg(L, 1)) return g_lib.io_lines(L);
  OpenCheckedInPlace(L, "io.lines", "r");
  const int n = lua_gettop(L);
  // The library's bound on the formats and its message, then room for the copies pushed below.
  constexpr int kMaxFormats = 250;
  luaL_argcheck(L, n - 1 <= kMaxFormats, kMaxFormats + 2, "too many arguments");
  luaL_checkstack(L, n + 4, "too many arguments");
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_getfield(L, -1, "__index");
  lua_getfield(L, -1, "lines");
  lua_replace(L, -3);
  lua_pop(L, 1);
  for (int i = 1; i <= n; ++i) lua_pushvalue(L, i);
  lua_call(L, n, 1);
  lua_pushboolean(L, 1);
  lua_setupvalue(L, -2, 3);
  lua_pushnil(L);
  lua_pushnil(L);
  lua_pushvalue(L, 1);
  return 4;
}

int IoInput(lua_State* L) {
  if (IsPathArg(L, 1)) OpenCheckedInPlace(L, "io.input", "r");
  return g_lib.io_input(L);
}

int IoOutput(lua_State* L) {
  if (IsPathArg(L, 1)) OpenCheckedInPlace(L, "io.output", "w");
  return g_lib.io_output(L);
}

// The judged path at `idx` as a folder beneath its allowed one and a last component; -1 with the
// refusal pushed (*refused) or errno set.
int OpenParentArg(lua_State* L, int idx, const char* what, std::string* last, bool* refused) {
  std::optional<WritePath> path;
  *refused = !JudgeArg(L, idx, what, &path);
  if (*refused || !path) return -1;
  return path->OpenParent(last);
}

int OsRemove(lua_State* L) {
  if (!IsPathArg(L, 1)) return g_lib.os_remove(L);
  const char* name = lua_tostring(L, 1);
  bool refused = false;
  bool ok = false;
  {
    std::string last;
    const int dir = OpenParentArg(L, 1, "os.remove", &last, &refused);
    if (dir >= 0) {
      ok = ::unlinkat(dir, last.c_str(), 0) == 0 || (errno == EISDIR && ::unlinkat(dir, last.c_str(), AT_REMOVEDIR) == 0);
      const int saved = errno;
      ::close(dir);
      errno = saved;
    }
  }
  if (refused) return Fail(L, kFileResult);
  return luaL_fileresult(L, ok, name);
}

int OsRename(lua_State* L) {
  if (!IsPathArg(L, 1) || !IsPathArg(L, 2)) return g_lib.os_rename(L);
  bool refused = false;
  bool ok = false;
  {
    std::string from_last, to_last;
    const int from = OpenParentArg(L, 1, "os.rename", &from_last, &refused);
    // The target is judged even when the source cannot be opened (its refusal is the answer), but the
    // source's errno is kept.
    const int from_errno = errno;
    const int to = refused ? -1 : OpenParentArg(L, 2, "os.rename", &to_last, &refused);
    if (from < 0) {
      if (to >= 0) ::close(to);
      errno = from_errno;
    }
    if (from >= 0 && to >= 0) ok = ::renameat(from, from_last.c_str(), to, to_last.c_str()) == 0;
    const int saved = errno;
    if (from >= 0) ::close(from);
    if (from >= 0 && to >= 0) ::close(to);
    errno = saved;
  }
  if (refused) return Fail(L, kFileResult);
  return luaL_fileresult(L, ok, nullptr);
}

// os.tmpname: a new empty file in the scripts' temporary folder (the client's own), not the system's.
int OsTmpname(lua_State* L) {
  char name[PATH_MAX];
  bool made = false;
  {
    const std::string folder = ScriptTemporaryFolder();
    const std::string pattern = folder + "/lua_XXXXXX";
    if (!folder.empty() && pattern.size() < sizeof name) {
      std::memcpy(name, pattern.c_str(), pattern.size() + 1);
      const int fd = ::mkstemp(name);
      made = fd >= 0;
      if (made) ::close(fd);
    }
  }
  if (!made) return luaL_error(L, "unable to generate a unique filename");
  lua_pushstring(L, name);
  return 1;
}

// How many elements (or matches) a loop of ours inside one C call takes between two looks at the break.
constexpr lua_Integer kBreakLookEvery = 4096;

// luaL_gsub(L, s, p, r) in time linear in the texts, whatever they are: every p in s (C strings,
// left to right, matches not overlapping) replaced by r, the result pushed and returned. The library's
// loop of strstr calls is quadratic where strstr reads the rest of its text at each call (the
// sanitizers' does: a name of a million separators outlasted the watchdog's last resort, in one C
// call); this one searches as string.find does (PlainSearch) and looks at the break as the table
// functions do.
const char* PushReplaced(lua_State* L, const char* s, const char* p, const char* r) {
  const size_t n = std::strlen(s), m = std::strlen(p);
  if (m == 0) return lua_pushstring(L, s);
  const PlainSearch search(L, p, m);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  const char* at = s;
  const char* const end = s + n;
  lua_Integer found = 0;
  while (const char* match = search.Find(at, static_cast<size_t>(end - at))) {
    luaL_addlstring(&b, at, static_cast<size_t>(match - at));
    luaL_addstring(&b, r);
    at = match + m;
    if (++found % kBreakLookEvery == 0) CheckBreak(L);
  }
  luaL_addlstring(&b, at, static_cast<size_t>(end - at));
  luaL_pushresult(&b);
  if (search.pushed()) lua_remove(L, -2);  // the search's table
  return lua_tostring(L, -1);
}

// package.searchpath(name, path [, sep [, rep]]) as the library's, on judged files only: a candidate
// the rule refuses counts as absent, so no answer tells what lies outside the game's folders. As the
// library does, the marks are replaced in the whole path before it is cut at each ";", every template
// is a candidate (an empty one too, listed as "no file ''"), and the texts are C strings.
int SearchPath(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* path = luaL_checkstring(L, 2);
  const char* sep = luaL_optstring(L, 3, ".");
  const char* rep = luaL_optstring(L, 4, LUA_DIRSEP);
  if (*sep != '\0' && std::strchr(name, *sep) != nullptr) name = PushReplaced(L, name, sep, rep);
  const char* all = PushReplaced(L, path, LUA_PATH_MARK, name);
  for (const char* at = all; *all != '\0';) {
    const char* stop = std::strchr(at, *LUA_PATH_SEP);
    lua_pushlstring(L, at, stop != nullptr ? static_cast<size_t>(stop - at) : std::strlen(at));
    const int file_idx = lua_gettop(L);
    bool readable = false;
    {
      std::optional<ReadPath> judged;
      if (JudgeArg(L, file_idx, "package.searchpath", &judged) && judged) {
        const int fd = judged->Open(O_RDONLY);
        readable = fd >= 0;
        if (readable) ::close(fd);
      }
    }
    lua_settop(L, file_idx);  // a refusal counts as an absent file
    if (readable) return 1;
    lua_pop(L, 1);
    if (stop == nullptr) break;
    at = stop + 1;
  }
  lua_pushliteral(L, "no file '");
  PushReplaced(L, all, LUA_PATH_SEP, "'\n\tno file '");
  lua_pushliteral(L, "'");
  lua_concat(L, 3);
  luaL_pushfail(L);
  lua_insert(L, -2);
  return 2;
}

// load(chunk, chunkname, mode, env) with the mode "t"; an env given as nil stays given.
int LoadText(lua_State* L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  return g_lib.load(L);
}

// A judged file's text for lua_load, read from a descriptor opened beneath its folder, as
// luaL_loadfilex reads a file: a UTF-8 byte-order mark and a first line starting with '#' are skipped
// (the line's end kept, so that line numbers stay). Plain C state: nothing to destroy if a load raises.
struct FdReader {
  int fd = -1;
  size_t at = 0, n = 0;
  char buf[LUAL_BUFFERSIZE];
};

bool Refill(FdReader* r) {
  r->at = 0;
  for (;;) {
    const ssize_t got = ::read(r->fd, r->buf, sizeof r->buf);
    if (got < 0 && errno == EINTR) continue;
    r->n = got > 0 ? static_cast<size_t>(got) : 0;
    return r->n > 0;
  }
}

const char* ReadFd(lua_State*, void* data, size_t* size) {
  auto* r = static_cast<FdReader*>(data);
  if (r->at >= r->n && !Refill(r)) {
    *size = 0;
    return nullptr;
  }
  *size = r->n - r->at;
  const char* out = r->buf + r->at;
  r->at = r->n;
  return out;
}

void SkipHead(FdReader* r) {
  if (!Refill(r)) return;
  if (r->n >= 3 && std::memcmp(r->buf, "\xEF\xBB\xBF", 3) == 0) r->at = 3;
  if (r->at >= r->n || r->buf[r->at] != '#') return;
  for (;;) {
    const void* nl = std::memchr(r->buf + r->at, '\n', r->n - r->at);
    if (nl != nullptr) {
      r->at = static_cast<size_t>(static_cast<const char*>(nl) - r->buf);  // the '\n' stays
      return;
    }
    if (!Refill(r)) return;
  }
}

// Loads the file named at `idx` (a string or a number) as a text chunk, opened beneath its folder.
// Pushes the chunk or the message (the refusal, or Lua's "cannot open <name>: <why>").
int LoadJudgedFile(lua_State* L, int idx, const char* what) {
  const char* name = lua_tostring(L, idx);
  int fd = -1;
  int err = 0;
  {
    std::optional<ReadPath> path;
    if (!JudgeArg(L, idx, what, &path)) return LUA_ERRFILE;
    fd = path ? path->Open(O_RDONLY) : -1;
    err = errno;
  }
  if (fd < 0) {
    lua_pushfstring(L, "cannot open %s: %s", name, std::strerror(err));
    return LUA_ERRFILE;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    lua_pushfstring(L, "cannot read %s: %s", name, std::strerror(EISDIR));  // as the library's read of a folder
    return LUA_ERRFILE;
  }
  auto* reader = static_cast<FdReader*>(lua_newuserdatauv(L, sizeof(FdReader), 0));
  reader->fd = fd;
  reader->at = reader->n = 0;
  SkipHead(reader);
  lua_pushfstring(L, "@%s", name);
  const int status = lua_load(L, ReadFd, reader, lua_tostring(L, -1), "t");
  ::close(fd);
  lua_rotate(L, -3, 1);  // the result below the reader and the chunk name
  lua_pop(L, 2);
  return status;
}

// The standard input is no file of the game's folders: loadfile and dofile without a name would wait
// on it, where no break reaches.
bool NamesNoFile(lua_State* L, const char* what) {
  if (!lua_isnoneornil(L, 1)) return false;
  lua_pushfstring(L, "%s: the standard input is not one of the game's files", what);
  return true;
}

// loadfile(filename, mode, env), text only and in the folders.
int LoadfileText(lua_State* L) {
  if (NamesNoFile(L, "loadfile")) return Fail(L, kNilMessage);
  luaL_checkstring(L, 1);
  const bool env = !lua_isnone(L, 3);
  if (LoadJudgedFile(L, 1, "loadfile") != LUA_OK) return Fail(L, kNilMessage);
  if (env) {
    lua_pushvalue(L, 3);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

// The chunk's results, above the name at 1; also where a chunk that yielded comes back.
int DofileResults(lua_State* L, int, lua_KContext) {
  return lua_gettop(L) - 1;
}

int DofileText(lua_State* L) {
  if (NamesNoFile(L, "dofile")) return lua_error(L);
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (LoadJudgedFile(L, 1, "dofile") != LUA_OK) return lua_error(L);
  // With a continuation, as Lua's own: a chunk run inside a coroutine may yield.
  lua_callk(L, 0, LUA_MULTRET, 0, DofileResults);
  return DofileResults(L, LUA_OK, 0);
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
  if (LoadJudgedFile(L, file_idx, "require") != LUA_OK) {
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
  // The same guard as the library's before it counts, so that e - f cannot overflow. Named in full:
  // the library's own text would name the function by the field it was called through ("move").
  if (has_f && has_e && e >= f && (f > 0 || e < LUA_MAXINTEGER + f) && e - f >= kMaxMoveElements) {
    return luaL_error(L, "bad argument #3 to 'table.move' (too many elements to move)");
  }
  return g_lib.table_move(L);
}

// table.insert, table.remove and table.concat as the library has them, but looking at the break every
// kBreakLookEvery elements: through a __len that says math.maxinteger and an __index or __newindex
// that is a C function, the library's loop would run inside one C call, where no break's hook fires.

// The library's check of a table argument: a table, or a value whose metatable has every metamethod
// the function uses (`index`, `newindex`, `len`).
void CheckTableLike(lua_State* L, int arg, bool index, bool newindex) {
  if (lua_type(L, arg) == LUA_TTABLE) return;
  int n = 1;
  const auto has = [&](const char* key) {
    lua_pushstring(L, key);
    ++n;
    return lua_rawget(L, -n) != LUA_TNIL;
  };
  if (lua_getmetatable(L, arg) && (!index || has("__index")) && (!newindex || has("__newindex")) &&
      has("__len")) {
    lua_pop(L, n);
    return;
  }
  luaL_checktype(L, arg, LUA_TTABLE);  // the library's error
}

// t[to] = t[from], then a look at the break every kBreakLookEvery moves (`count` moves so far).
void MoveElement(lua_State* L, lua_Integer from, lua_Integer to, lua_Integer count) {
  lua_geti(L, 1, from);
  lua_seti(L, 1, to);
  if (count % kBreakLookEvery == 0) CheckBreak(L);
}

int TableInsert(lua_State* L) {
  CheckTableLike(L, 1, true, true);
  const lua_Integer e =
      static_cast<lua_Integer>(static_cast<lua_Unsigned>(luaL_len(L, 1)) + 1u);  // first empty
  lua_Integer pos = e;
  switch (lua_gettop(L)) {
    case 2:
      break;
    case 3:
      pos = luaL_checkinteger(L, 2);
      luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u < static_cast<lua_Unsigned>(e), 2,
                    "position out of bounds");
      for (lua_Integer i = e; i > pos; --i) MoveElement(L, i - 1, i, e - i + 1);
      break;
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_seti(L, 1, pos);
  return 0;
}

int TableRemove(lua_State* L) {
  CheckTableLike(L, 1, true, true);
  const lua_Integer size = luaL_len(L, 1);
  lua_Integer pos = luaL_optinteger(L, 2, size);
  if (pos != size) {
    // Argument 1, as the library names it.
    luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u <= static_cast<lua_Unsigned>(size), 1,
                  "position out of bounds");
  }
  lua_geti(L, 1, pos);  // the result
  for (const lua_Integer first = pos; pos < size; ++pos) MoveElement(L, pos + 1, pos, pos - first + 1);
  lua_pushnil(L);
  lua_seti(L, 1, pos);
  return 1;
}

void AddConcatField(lua_State* L, luaL_Buffer* b, lua_Integer i) {
  lua_geti(L, 1, i);
  if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(L, -1),
               static_cast<LUAI_UACINT>(i));
  }
  luaL_addvalue(b);
}

int TableConcat(lua_State* L) {
  CheckTableLike(L, 1, true, false);
  lua_Integer last = luaL_len(L, 1);
  size_t sep_len = 0;
  const char* sep = luaL_optlstring(L, 2, "", &sep_len);
  lua_Integer i = luaL_optinteger(L, 3, 1);
  last = luaL_optinteger(L, 4, last);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (lua_Integer n = 1; i < last; ++i, ++n) {
    AddConcatField(L, &b, i);
    luaL_addlstring(&b, sep, sep_len);
    if (n % kBreakLookEvery == 0) CheckBreak(L);
  }
  if (i == last) AddConcatField(L, &b, i);
  luaL_pushresult(&b);
  return 1;
}

// ---- the debug library ----

// The one conversion of the integers scripts give the debug functions. The library reads a level or an
// index with luaL_checkinteger and uses it cut to an int, so 2 + 2^32 would be judged here as one frame
// and used there as another (frame 2). A value that does not fit an int becomes, in place and before any
// check below reads it, a value the library answers as out of range with its own result or message: a
// level -1 (no frame: getlocal and setlocal raise "level out of range", getinfo fails, traceback lists
// no frame), an index 0 (no local, no upvalue). A hook's count has no "out of range" in the library
// (any count of 0 or less sets no count hook), so it becomes the nearest int: 2^32 + 1 a count hook
// as rare as an int can say, not one at every instruction. Anything that is not an integer is left to
// the library's own check.
enum class IntUse { kLevel, kIndex, kCount };
void FitInt(lua_State* L, int arg, IntUse use) {
  int is_int = 0;
  const lua_Integer v = lua_tointegerx(L, arg, &is_int);
  if (!is_int || (v >= INT_MIN && v <= INT_MAX)) return;
  switch (use) {
    case IntUse::kLevel: lua_pushinteger(L, -1); break;
    case IntUse::kIndex: lua_pushinteger(L, 0); break;
    case IntUse::kCount: lua_pushinteger(L, v > 0 ? INT_MAX : INT_MIN); break;
  }
  lua_replace(L, arg);
}

// The first argument after the optional thread, as the library's getthread counts.
int ThreadArgs(lua_State* L) { return lua_type(L, 1) == LUA_TTHREAD ? 1 : 0; }

// The debug library's upvalue functions see no upvalues of a C function: the state of the client's C
// closures (the binding layer's records, the wrapped library's functions) stays out of the scripts'
// reach. A Lua function's upvalues are the script's own and work as before.
int DebugGetUpvalue(lua_State* L) {
  FitInt(L, 2, IntUse::kIndex);
  if (!lua_iscfunction(L, 1)) return g_lib.getupvalue(L);
  luaL_checkinteger(L, 2);
  return 0;
}

int DebugSetUpvalue(lua_State* L) {
  FitInt(L, 2, IntUse::kIndex);
  if (!lua_iscfunction(L, 1)) return g_lib.setupvalue(L);
  luaL_checkany(L, 3);
  luaL_checkinteger(L, 2);
  return 0;
}

int DebugUpvalueId(lua_State* L) {
  FitInt(L, 2, IntUse::kIndex);
  if (!lua_iscfunction(L, 1)) return g_lib.upvalueid(L);
  luaL_checkinteger(L, 2);
  luaL_pushfail(L);
  return 1;
}

int DebugUpvalueJoin(lua_State* L) {
  FitInt(L, 2, IntUse::kIndex);
  FitInt(L, 4, IntUse::kIndex);
  return g_lib.upvaluejoin(L);
}

// debug.sethook(thread?, f, mask, count): the count through the one conversion.
int DebugSetHook(lua_State* L) {
  FitInt(L, ThreadArgs(L) + 3, IntUse::kCount);
  return g_lib.sethook(L);
}

int DebugTraceback(lua_State* L) {
  FitInt(L, ThreadArgs(L) + 2, IntUse::kLevel);
  return g_lib.traceback(L);
}

// debug.getinfo never hands out a C function: not the one a C frame runs (the runtime's own, such as
// the breakable-code runner or the library's coroutine.close, run on frames a hook or a callback can
// see), and not one the script passed in. Everything else it tells is the library's.
int DebugGetInfo(lua_State* L) {
  FitInt(L, ThreadArgs(L) + 1, IntUse::kLevel);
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
// False for a function argument and for a level the library itself refuses. Reads the level after
// FitInt, as the library will.
bool NamesCFrame(lua_State* L) {
  const int arg = ThreadArgs(L);
  lua_State* co = arg == 1 ? lua_tothread(L, 1) : L;
  if (lua_isfunction(L, arg + 1)) return false;
  int is_level = 0;
  const lua_Integer level = lua_tointegerx(L, arg + 1, &is_level);
  lua_Debug ar;
  if (!is_level || level < 0 || level > INT_MAX || !lua_getstack(co, static_cast<int>(level), &ar))
    return false;
  return lua_getinfo(co, "S", &ar) != 0 && ar.what != nullptr && std::strcmp(ar.what, "C") == 0;
}

// The level and the index of getlocal / setlocal through the one conversion.
void FitLocalArgs(lua_State* L) {
  const int arg = ThreadArgs(L);
  FitInt(L, arg + 1, IntUse::kLevel);
  FitInt(L, arg + 2, IntUse::kIndex);
}

// debug.getlocal and debug.setlocal work on the frames of Lua functions only; a C function's frame has
// no locals for them (fail, as for an index past the last local).
int DebugGetLocal(lua_State* L) {
  FitLocalArgs(L);
  if (!NamesCFrame(L)) return g_lib.getlocal(L);
  luaL_checkinteger(L, ThreadArgs(L) + 2);
  luaL_pushfail(L);
  return 1;
}

int DebugSetLocal(lua_State* L) {
  FitLocalArgs(L);
  if (!NamesCFrame(L)) return g_lib.setlocal(L);
  const int arg = ThreadArgs(L);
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

// setmetatable, which also tells the collector's pace of a table given a finalizer (lua_runtime.h):
// such tables mostly die young, and the cycle that finalizes one counts it as left. A table's own
// bytes in Lua 5.4 and its array part; a failed call tells nothing.
int SetMetatable(lua_State* L) {
  bool finalized = false;
  if (lua_type(L, 1) == LUA_TTABLE && lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    finalized = lua_rawget(L, 2) != LUA_TNIL;
    lua_pop(L, 1);
  }
  const int results = g_lib.setmetatable(L);
  if (finalized) NoteFinalized(L, 56 + 16 * lua_rawlen(L, 1));
  return results;
}

void QuitApplication(int status) { Application::Quit(status); }
ExitHandler g_exit_handler = QuitApplication;

int Exit(lua_State* L) {
  int status = EXIT_SUCCESS;
  if (lua_isboolean(L, 1)) {
    status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else if (!lua_isnoneornil(L, 1)) {
    int integral = 0;
    const lua_Integer n = lua_tointegerx(L, 1, &integral);
    if (!integral && !lua_isnumber(L, 1)) luaL_checkinteger(L, 1);  // not a number: the argument error
    // The system keeps the low byte only: 256 would end as 0, a success. A number with no integer form
    // (2.5, NaN) is a status outside that range too, rather than an error raised again every frame.
    status = integral && n >= 0 && n <= 255 ? static_cast<int>(n) : EXIT_FAILURE;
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

void RestrictStandardLibraries(lua_State* L) {
  lua_pushglobaltable(L);
  Wrap(L, "load", LoadText, &g_lib.load);
  SetField(L, "loadstring", nullptr);  // only a compatibility build has it: the same as load
  Wrap(L, "loadfile", LoadfileText, &g_lib.loadfile);
  SetField(L, "dofile", DofileText);
  SetField(L, "getmetatable", GetMetatable);
  Wrap(L, "setmetatable", SetMetatable, &g_lib.setmetatable);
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
    if (lua_getfield(L, -1, "tmpname") != LUA_TNIL) {
      lua_pop(L, 1);
      SetField(L, "tmpname", OsTmpname);
    } else {
      lua_pop(L, 1);
    }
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
  if (lua_getglobal(L, "table") == LUA_TTABLE) {
    Wrap(L, "move", TableMove, &g_lib.table_move);
    const struct {
      const char* name;
      lua_CFunction f;
    } loops[] = {{"insert", TableInsert}, {"remove", TableRemove}, {"concat", TableConcat}};
    for (const auto& loop : loops) {
      const bool present = lua_getfield(L, -1, loop.name) != LUA_TNIL;
      lua_pop(L, 1);
      if (present) SetField(L, loop.name, loop.f);
    }
  }
  lua_pop(L, 1);

  if (lua_getglobal(L, "debug") == LUA_TTABLE) {
    Wrap(L, "getupvalue", DebugGetUpvalue, &g_lib.getupvalue);
    Wrap(L, "setupvalue", DebugSetUpvalue, &g_lib.setupvalue);
    Wrap(L, "upvalueid", DebugUpvalueId, &g_lib.upvalueid);
    Wrap(L, "getinfo", DebugGetInfo, &g_lib.getinfo);
    Wrap(L, "getlocal", DebugGetLocal, &g_lib.getlocal);
    Wrap(L, "setlocal", DebugSetLocal, &g_lib.setlocal);
    Wrap(L, "traceback", DebugTraceback, &g_lib.traceback);
    Wrap(L, "upvaluejoin", DebugUpvalueJoin, &g_lib.upvaluejoin);
    // Once: a state restricted again holds the runtime's wrapper over this one there (OpenTrackedCoroutines).
    lua_getfield(L, -1, "sethook");
    const lua_CFunction hook_setter = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (g_lib.sethook == nullptr || hook_setter == g_lib.sethook) Wrap(L, "sethook", DebugSetHook, &g_lib.sethook);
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
    SetField(L, "searchpath", SearchPath);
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
