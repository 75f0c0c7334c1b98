// The "types" and "luaapi" subcommands of bundletool (reference_command.cpp): the generated references
// of docs/reference/, made from the registries the client uses.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace bundletool {

void AddReferenceCommands(CLI::App& app);
// The subcommand's status when "types" or "luaapi" was chosen, else none.
bool ReferenceChosen();
int RunReference();

// The pages (markdown). Both expect registration::RegisterAllTypes() to have run. `faults`: the argument
// names lists that do not fit their function (ApiCatalogue::Faults).
std::string ComponentTypesPage();
std::string LuaApiPage(std::vector<std::string>* faults = nullptr);

}  // namespace bundletool
