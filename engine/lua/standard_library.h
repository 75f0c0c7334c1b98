// What the scripts get of Lua's standard library, on top of luaL_openlibs (OpenStandardLibraries in
// string_patterns.h calls this). This is the one place that decides what scripts reach:
//
//   removed   os.execute, io.popen, package.loadlib and the C searchers of package.searchers: nothing a
//             game needs runs programs or loads native code into the client (native modules come
//             from the native-module searcher, native_modules.h)
//   text only load, loadfile, dofile and the Lua-file searcher refuse binary chunks: Lua does not verify
//             bytecode, and a damaged dump can crash the VM (the framework's own loaders of packed
//             scripts do not go through these)
//   hidden    the wrappers are plain C functions that call the library's own functions through C
//             pointers taken when the library was opened, so no Lua value holds the unwrapped ones;
//             debug.getupvalue, debug.setupvalue and debug.upvalueid see no upvalues of any C function
//             (they work on Lua functions as before), so no C closure's state can be read or replaced
//   debug     the library keeps traceback, getinfo, getlocal, setlocal, the upvalue functions above,
//             upvaluejoin (Lua functions only, as the library has it), sethook, gethook, getmetatable
//             and setcstacklimit. getinfo never gives a C function as `func` (of a C frame at any level
//             of any thread, or passed in); getlocal and setlocal see no locals on a C function's frame
//             (fail, nothing changed). A level or an index that does not fit the C int the library
//             uses is out of range, converted once before any check reads it (a level of 2 + 2^32 names
//             no frame, not frame 2): getlocal and setlocal raise the library's "level out of range",
//             getinfo fails, traceback lists no frame, an index names no local or upvalue; a hook's
//             count becomes the nearest int. Left out: getregistry, setmetatable, getuservalue,
//             setuservalue (the C side's own state) and debug (it waits on the standard input)
//   metatables getmetatable and debug.getmetatable are one function: a `__metatable` field answers as
//             in Lua, and otherwise a userdata's metatable is never given (nil). Only C code sets a
//             userdata's metatable, so a C function that knows its objects by their metatable
//             (luaL_checkudata: files, sockets, enet, lpeg, every module) knows them by identity
//   os.exit   hands the status (true or none = 0, false = 1, a number = itself) to the exit handler
//             (SetExitHandler; Application::Quit by default) and returns; the client then ends
//             through its own quit at the end of the frame (GameDestroy, the summary line, the status).
//             A number outside 0-255, which the system would cut to its low byte (256 to 0, a success),
//             becomes status 1
//   folders   io.open, io.lines, io.input, io.output, os.remove, os.rename, package.searchpath, loadfile,
//             dofile and the Lua-file searcher use only paths inside the script folders (script_path.h); any
//             other path fails as that function fails for a path it cannot use, with the message
//             "<function>: <path> is outside the game's folders" (or "... is in a read-only folder"
//             for a write into a read-only folder, "empty path", "<path>: name too long"). A path with
//             a NUL byte, which C would cut there, fails the same way with "<path>: path contains a
//             NUL byte"
//             io.open, io.lines, io.input, io.output, os.remove, os.rename and package.searchpath open
//             beneath the allowed folder (ScriptPath::Open); os.tmpname makes its files in the scripts'
//             temporary folder (ScriptFolders::temporary), not the system's
//   C loops   string.rep with an empty result returns "" at once (the library would loop n times to
//             copy nothing); table.move refuses to move more than kMaxMoveElements elements
//             ("bad argument #3 to 'table.move' (too many elements to move)"), smaller moves are the
//             library's; table.insert, table.remove and table.concat are the library's, but their
//             loops over the elements look at the watchdog's break every few thousand elements
//             (through a C __index or __newindex and a huge __len they never call a Lua function)
//
// How a path is judged: script_path.h.
#pragma once

#include <lua.hpp>

#include "engine/lua/script_path.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::lua {

// Needs the base, package, io and os libraries open (a missing one is skipped).
void RestrictStandardLibraries(lua_State* L);

// What os.exit does with its status: Application::Quit by default; the client's entry installs its own
// quit. Null restores the default. Main thread.
using ExitHandler = void (*)(int status);
void SetExitHandler(ExitHandler handler);

// The most elements table.move moves in one call: about 2 GB of values in a real table, far beyond a
// game's, and a bound on the time of a move over a range of absent elements.
inline constexpr long long kMaxMoveElements = 1LL << 27;

}  // namespace engine::lua
