#pragma once
// InstallLuaBinders: hands every folder's registration (lua_api/<folder>_api.cpp) to the Lua host as its
// binders, in the order they must run (the engine's classes first: later ones extend them). The client,
// and tests that boot the game, call it once before the first start-up; calling it again replaces the list.
class LuaBinders {
 public:
  LuaBinders() = delete;
  static void Install();
};
