// The "shipset" subcommand of bundletool (shipset_command.cpp).
#pragma once

namespace CLI {
class App;
}

namespace bundletool {

void AddShipSetCommand(CLI::App& app);
bool ShipSetChosen();
int RunShipSet();

}  // namespace bundletool
