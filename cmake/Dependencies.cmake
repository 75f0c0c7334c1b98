# Every outside library comes from Debian's packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(CURL REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)  # the collision world behind engine/physics

# Navigation meshes (librecast-dev ships no pkg-config or CMake files): the builder and the query side.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIBRARY NAMES Recast REQUIRED)
find_library(DETOUR_LIBRARY NAMES Detour REQUIRED)
add_library(fw_recast INTERFACE)
target_include_directories(fw_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(fw_recast INTERFACE ${RECAST_LIBRARY} ${DETOUR_LIBRARY})

# The sample game's font and the bundle fuzz target's font seed (fonts-dejavu-core).
find_file(FRAMEWORK_FONT_FILE DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)

# The Lua modules are linked statically, so the client needs no module files beside it.
set(_luadir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
foreach(mod lpeg socket mime)
  find_library(LUA_${mod}_STATIC NAMES liblua5.4-${mod}.a PATHS ${_luadir} REQUIRED)
endforeach()
add_library(fw_lua_modules INTERFACE)
target_link_libraries(fw_lua_modules INTERFACE ${LUA_lpeg_STATIC} ${LUA_socket_STATIC} ${LUA_mime_STATIC})
# The size of lpeg's matcher code (the `match` symbol), so that a watchdog break can leave it
# (engine/lua/modules/lpeg_module.cpp, see engine/CMakeLists.txt). Read again whenever the library changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUA_lpeg_STATIC})
execute_process(COMMAND ${CMAKE_NM} -S --defined-only ${LUA_lpeg_STATIC} OUTPUT_VARIABLE _lpeg_symbols ERROR_QUIET)
string(REGEX MATCH "[0-9a-fA-F]+ ([0-9a-fA-F]+) T match\n" _lpeg_match "${_lpeg_symbols}")
if(CMAKE_MATCH_1)
  set(LPEG_MATCH_CODE_SIZE 0x${CMAKE_MATCH_1})
else()
  set(LPEG_MATCH_CODE_SIZE 0)
  message(WARNING "lpeg: no size for its matcher `match` in ${LUA_lpeg_STATIC}; a watchdog break will not reach lpeg.match")
endif()

if(FRAMEWORK_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(FRAMEWORK_BENCH)
  find_package(benchmark REQUIRED)
endif()
