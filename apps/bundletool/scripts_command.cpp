// bundletool scripts: the script packs of a game from its Lua sources.
//
//   bundletool scripts <scripts folder> <output folder>
//
// For each pack of the script loader ("sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u",
// "sctexture_m") every "*.lua" file below "<scripts folder>/<pack>/" becomes one record named by its
// path relative to that folder ("sample/road.lua"), packed with the runtime's packer, in sorted name
// order so the same sources give the same bytes. A pack without a folder is written empty: the client
// reads all five, and an empty pack counts as read. A script that cannot be read, that does not compile
// or that the packer refuses stops the command with one line naming the file.
#include "apps/bundletool/scripts_command.h"

#include <CLI/CLI.hpp>
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "engine/lua/script_pack.h"
#include "host/lua_script_reader.h"
#include "host/script_pack.h"

namespace bundletool {

namespace fs = std::filesystem;

namespace {

struct ScriptsArgs {
  std::string source, output;
  CLI::App* command = nullptr;
};

ScriptsArgs& Args() {
  static ScriptsArgs args;
  return args;
}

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

bool WriteScriptPacks(const std::string& source, const std::string& out_dir, std::string* error) {
  const fs::path src = source, out = out_dir;
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    *error = "not a folder: " + src.string();
    return false;
  }
  fs::create_directories(out, ec);
  for (const std::string& pack : LuaScriptReader::pack_list()) {
    std::vector<fs::path> files;
    if (fs::is_directory(src / pack, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(src / pack, ec))
        if (e.is_regular_file() && e.path().extension() == ".lua") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<ScriptPackRecord> records;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string name = fs::relative(file, src / pack).generic_string();
      std::string why;
      if (!in.good() && !in.eof()) why = "cannot read the file";
      if (why.empty()) Compiles(text, name, &why);
      const auto packed = why.empty() ? engine::lua::PackScript(text) : std::nullopt;
      if (why.empty() && !packed) why = "the packer refused it";
      if (!why.empty()) {
        *error = file.string() + ": " + why;
        return false;
      }
      records.push_back({name, std::vector<uint8_t>(packed->begin(), packed->end())});
    }
    const auto bytes = ScriptPack::Write(records);
    const fs::path target = out / (pack + ".bytes");
    std::ofstream f(target, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      *error = "cannot write " + target.string();
      return false;
    }
    std::cout << pack << ".bytes  " << records.size() << (records.size() == 1 ? " script\n" : " scripts\n");
    // An empty pack is legal, but a patch built from a folder of changed scripts alone ships empty packs
    // over the game's own: say so.
    if (records.empty())
      std::cout << "  " << pack << " holds no script (no *.lua below " << (src / pack).string() << ")\n";
  }
  return true;
}

void AddScriptsCommand(CLI::App& app) {
  ScriptsArgs& a = Args();
  a.command = app.add_subcommand(
      "scripts",
      "Pack a game's Lua sources into its five script packs: every *.lua below SOURCE/<pack>/ (packs "
      "sctexture_s, sctexture_c, sctexture_d, sctexture_u, sctexture_m; the main script GameEntry.lua goes "
      "in sctexture_s) becomes a record of OUT/<pack>.bytes named by its path below that folder; a pack "
      "without a folder is written empty (and said: \"<pack> holds no script\"). A script that does not "
      "compile stops the command, naming the "
      "file. List the .bytes files in bundles.json as TextAssets of bundles sctexture_s.ast and so on.");
  a.command->add_option("source", a.source, "Scripts folder (one subfolder per pack)")->required();
  a.command->add_option("output", a.output, "Output folder of the .bytes files (created when missing)")->required();
}

bool ScriptsChosen() { return Args().command && Args().command->parsed(); }

int RunScripts() {
  std::string error;
  if (!WriteScriptPacks(Args().source, Args().output, &error)) {
    std::cerr << "bundletool scripts: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace bundletool
