// What the scripts get of Lua's standard library, on top of luaL_openlibs (OpenStandardLibraries in
// string_patterns.h calls this):
//
//   removed   os.execute, io.popen, package.loadlib and the C searchers of package.searchers: nothing a
//             game needs runs programs or loads native code into the client (native modules come
//             from the native-module searcher, native_modules.h)
//   text only load, loadfile, dofile and the Lua-file searcher refuse binary chunks: Lua does not verify
//             bytecode, and a damaged dump can crash the VM (the framework's own loaders of packed
//             scripts do not go through these)
//   os.exit   asks the application to quit (Application::Quit with the status: true or none = 0,
//             false = 1, a number = itself) and returns; the client then ends through its own quit
//             path at the end of the frame (GameDestroy, the summary line, that exit status)
//   paths     io.open, io.lines, io.input, io.output, os.remove, os.rename, loadfile and dofile refuse
//             a path with a NUL byte (the C library would cut it there), failing as each function
//             fails for a path it cannot open
#pragma once

#include <lua.hpp>

namespace engine::lua {

// Needs the base, package, io and os libraries open (a missing one is skipped).
void RestrictStandardLibraries(lua_State* L);

// The text of the error for a path with a NUL byte ("<what>: path contains a NUL byte").
inline constexpr const char* kNulInPath = "path contains a NUL byte";

}  // namespace engine::lua
