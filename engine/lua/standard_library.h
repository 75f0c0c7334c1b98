// What the scripts get of Lua's standard library, on top of luaL_openlibs (OpenStandardLibraries in
// string_patterns.h calls this):
//
//   removed   os.execute, io.popen, package.loadlib and the C searchers of package.searchers: nothing a
//             game needs runs programs or loads native code into the client (native modules come
//             from the native-module searcher, native_modules.h)
//   text only load, loadfile, dofile and the Lua-file searcher refuse binary chunks: Lua does not verify
//             bytecode, and a damaged dump can crash the VM (the framework's own loaders of packed
//             scripts do not go through these)
//   os.exit   hands the status (true or none = 0, false = 1, a number = itself) to the exit handler
//             (SetExitHandler; Application::Quit by default) and returns; the client then ends
//             through its own quit at the end of the frame (GameDestroy, the summary line, the status)
//   paths     io.open, io.lines, io.input, io.output, os.remove, os.rename, loadfile, dofile and require
//             refuse a path (a module name) with a NUL byte, which C would cut there, failing as each
//             function fails for a path it cannot use
#pragma once

#include <lua.hpp>

namespace engine::lua {

// Needs the base, package, io and os libraries open (a missing one is skipped).
void RestrictStandardLibraries(lua_State* L);

// What os.exit does with its status: Application::Quit by default; the client's entry installs its own
// quit. Null restores the default. Main thread.
using ExitHandler = void (*)(int status);
void SetExitHandler(ExitHandler handler);

// The text of the error for a path with a NUL byte ("<what>: path contains a NUL byte").
inline constexpr const char* kNulInPath = "path contains a NUL byte";

}  // namespace engine::lua
