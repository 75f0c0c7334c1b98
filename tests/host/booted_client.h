#pragma once
// A client booted on the test game with every folder's binders, as a game's scripts see it, for the
// tests of what scripts reach. Make it, prepare the data folder if needed, then Boot().
#include <memory>
#include <string>
#include <vector>

#include "host/game_entry.h"
#include "lua_api/lua_binders.h"
#include "tests/host/entry_support.h"

struct BootedClient {
  explicit BootedClient(const std::string& name) : env(std::make_unique<HostTestEnv>(name)) {
    BuildGame(TestGameSource(), env->game_dir());
    InstallRecordingServices(&steps);
    LuaBinders::Install();
  }
  // The client ends before the steps it records into go.
  ~BootedClient() { env.reset(); }
  BootedClient(const BootedClient&) = delete;
  BootedClient& operator=(const BootedClient&) = delete;
  // The boot object and its first frame; the scripts' state from then on.
  lua_State* Boot() {
    entry = BuildBoot();
    env->Step(1);
    return EntryState(entry);
  }

  std::unique_ptr<HostTestEnv> env;
  std::vector<std::string> steps;
  GameEntry* entry = nullptr;
};
