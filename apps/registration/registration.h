// The one ordered list of every folder's registration entry (component types, asset types, event
// binders). The client, bundletool and the test fixtures all call it, so a type can't be known to the
// tests and unknown to a game.
//
//   registration::RegisterAllTypes();   // idempotent; once at start-up, before content or scripts load
//
// The script classes are a separate list (lua_api/lua_binders.h), installed by the client only.
// A new folder adds its entry to the list in registration.cpp, in layer order.
#pragma once

#include <string>
#include <vector>

namespace registration {

void RegisterAllTypes();

// The entries' names in the order RegisterAllTypes runs them ("engine", "host", ...).
std::vector<std::string> EntryNames();

}  // namespace registration
