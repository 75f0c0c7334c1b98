// script_packer: writes the five script packs of a game from its Lua sources (a build-time tool).
//
//   script_packer <scripts folder> <output folder>
//
// For each pack name ("sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u", "sctexture_m") every
// "*.lua" file below "<scripts folder>/<pack>/" becomes one record named by its path relative to that
// folder ("sample/road.lua"), packed with the runtime's packer, in sorted name order so the same sources
// give the same bytes. A pack without a folder is written empty. A script the packer refuses, or one that
// does not compile, stops the build with one line naming the file.
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/lua/script_pack.h"
#include "host/script_pack.h"

namespace fs = std::filesystem;

namespace {

// Compiles the source without running it, so a syntax error fails the build instead of the game's start.
bool Compiles(const std::string& source, const std::string& name, std::string* error) {
  lua_State* L = luaL_newstate();
  if (!L) {
    *error = "out of memory";
    return false;
  }
  const bool ok = luaL_loadbufferx(L, source.data(), source.size(), ("@" + name).c_str(), "t") == LUA_OK;
  if (!ok) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
  lua_close(L);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: script_packer <scripts folder> <output folder>\n";
    return 2;
  }
  const fs::path src = argv[1], out = argv[2];
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    std::cerr << "script_packer: not a folder: " << src.string() << "\n";
    return 2;
  }
  fs::create_directories(out, ec);
  for (const char* pack : {"sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u", "sctexture_m"}) {
    std::vector<fs::path> files;
    if (fs::is_directory(src / pack, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(src / pack))
        if (e.is_regular_file() && e.path().extension() == ".lua") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<ScriptPackRecord> records;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string name = fs::relative(file, src / pack).generic_string();
      std::string error;
      if (!in.good() && !in.eof()) error = "cannot read the file";
      if (error.empty()) Compiles(source, name, &error);
      const auto packed = error.empty() ? engine::lua::PackScript(source) : std::nullopt;
      if (error.empty() && !packed) error = "the packer refused it";
      if (!error.empty()) {
        std::cerr << "script_packer: " << file.string() << ": " << error << "\n";
        return 1;
      }
      records.push_back({name, std::vector<uint8_t>(packed->begin(), packed->end())});
    }
    const auto bytes = ScriptPack::Write(records);
    std::ofstream f(out / (std::string(pack) + ".bytes"), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::cerr << "script_packer: cannot write " << (out / pack).string() << ".bytes\n";
      return 1;
    }
  }
  return 0;
}
