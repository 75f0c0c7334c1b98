// The "scripts" subcommand of bundletool (scripts_command.cpp): a game's Lua sources into its script packs.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace bundletool {

void AddScriptsCommand(CLI::App& app);
bool ScriptsChosen();
int RunScripts();

// Writes "<out>/<pack>.bytes" for every pack of the script loader's list from "<source>/<pack>/**/*.lua".
// False with `error` naming the file and the reason when a script cannot be read, does not compile or
// the packer refuses it, or a pack cannot be written.
bool WriteScriptPacks(const std::string& source, const std::string& out, std::string* error);

}  // namespace bundletool
