// gameclient: boots the framework on a game folder and runs the engine's frame loop.
#include <iostream>

#include "apps/gameclient/client_loop.h"
#include "apps/gameclient/client_options.h"

int main(int argc, char** argv) {
  gameclient::ClientOptions options;
  if (auto exit_code = gameclient::ParseClientOptions(argc, argv, options, std::cout, std::cerr))
    return *exit_code;
  return gameclient::ClientLoop(std::move(options)).Run();
}
