#pragma once
// GameLuaEntry: the Lua side of the game while it runs, owned by GameEntry: the script reader and the Lua
// host.
//
//   auto lua = std::make_unique<GameLuaEntry>();
//   co_yield lua->DoInit();        // packs read, state created and registered, "GameEntry" run, "GameInit"
//   lua->Update(dt, udt);  lua->FixedUpdate(fdt);  lua->LateUpdate(dt);  lua->AppEvent("OnLowMemory", {});
//   lua->DoDestroy();              // "GameDestroy", then the state is closed
//
// Every forward does nothing while no LuaRuntime exists. DoInit throws (ending the caller's routine) when
// the main script fails to load or an entry name is bound to something that is not a function. Main
// thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/routine.h"
#include "host/lua_runtime.h"
#include "host/lua_script_reader.h"

class GameLuaEntry {
 public:
  GameLuaEntry();
  ~GameLuaEntry();

  // The step-wise start-up of the Lua side; a second run does nothing.
  engine::Routine DoInit();

  void Update(float delta_time, float unscaled_delta_time);
  void FixedUpdate(float fixed_delta_time);
  void LateUpdate(float delta_time);
  void AppEvent(const std::string& type, const LuaAppEventValue& data);
  // "GameDestroy", then `before_dispose` (when given), then the state is closed and the runtime dropped.
  void DoDestroy(const std::function<void()>& before_dispose = {});
  // Event 901 for every changed override script. Throws std::runtime_error when no reader exists.
  void Check2Reload();

  LuaRuntime* lua_runtime() const { return lua_runtime_.get(); }
  LuaScriptReader* script_reader() const { return _script_reader_.get(); }
  lua_State* lua_state() const { return lua_runtime_ ? lua_runtime_->state() : nullptr; }

 private:
  std::unique_ptr<LuaScriptReader> _script_reader_;
  bool _is_inited_ = false;
  std::unique_ptr<LuaRuntime> lua_runtime_;
};
