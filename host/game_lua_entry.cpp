/*
 * DoInit builds the script side in steps, and the other calls are passed on for as long as a
 * LuaRuntime exists. The loader delegates are static and hold a raw pointer to this entry's
 * reader, so g_loader_owner records whose they are and only that entry's destructor removes them.
 */
#include "host/game_lua_entry.h"

#include <stdexcept>

#include "host/game_entry_services.h"
#include "host/lib_lua_dll.h"

namespace {
// The entry whose reader is installed as the process-wide loader.
const GameLuaEntry* g_loader_owner = nullptr;
}  // namespace

GameLuaEntry::GameLuaEntry() = default;

GameLuaEntry::~GameLuaEntry() {
  if (lua_runtime_) lua_runtime_->Dispose();
  // The loader points at this entry's reader: never leave it dangling.
  if (g_loader_owner == this) {
    LuaRuntime::loaderDelegate = nullptr;
    LuaRuntime::searchDescriptionDelegate = nullptr;
    g_loader_owner = nullptr;
  }
}

engine::Routine GameLuaEntry::DoInit() {
  if (_is_inited_) co_return;
  // Set before the first yield, so a second call during start-up also does nothing. It is not
  // reset, so an entry starts once.
  _is_inited_ = true;
  LibLuaDLL::DoInit();
  _script_reader_ = std::make_unique<LuaScriptReader>();
  LuaScriptReader* reader = _script_reader_.get();
  LuaRuntime::loaderDelegate = [reader](const std::string& name) { return reader->LuaLoader(name); };
  LuaRuntime::searchDescriptionDelegate = [reader](const std::string& name) { return reader->DescribeSearch(name); };
  g_loader_owner = this;
  co_yield LuaScriptReader::CoInitReader();
  lua_runtime_ = std::make_unique<LuaRuntime>();
  co_yield lua_runtime_->Init(nullptr, nullptr, LSF_BASIC);
  // A start that fails here is told at once; one that gets through is judged by the entry on its first
  // frames (GameEntry::JudgeRun).
  try {
    lua_runtime_->Start("GameEntry", "GameInit", "GameDestroy", "GameUpdate", "GameFixedUpdate",
                        "GameLateUpdate", "GameAppEvent");
  } catch (const std::exception&) {
    // Reported before the rethrow, which ends this routine; the runtime's own fault text is
    // preferred when it has one.
    GameEntryServices::TellStartupRan(
        lua_runtime_->start_fault().empty() ? "the start-up scripts failed" : lua_runtime_->start_fault());
    throw;
  }
}

void GameLuaEntry::Update(float delta_time, float unscaled_delta_time) {
  if (lua_runtime_) lua_runtime_->Update(delta_time, unscaled_delta_time);
}

void GameLuaEntry::FixedUpdate(float fixed_delta_time) {
  if (lua_runtime_) lua_runtime_->FixUpdate(fixed_delta_time);
}

void GameLuaEntry::LateUpdate(float delta_time) {
  if (lua_runtime_) lua_runtime_->LateUpdate(delta_time);
}

void GameLuaEntry::AppEvent(const std::string& type, const LuaAppEventValue& data) {
  if (lua_runtime_) lua_runtime_->AppEvent(type, data);
}

void GameLuaEntry::DoDestroy(const std::function<void()>& before_dispose) {
  if (!lua_runtime_) {
    // The callback also runs without a runtime, so the caller's clean-up does not depend on how
    // far the start got.
    if (before_dispose) before_dispose();
    return;
  }
  lua_runtime_->CallDestroy();
  // Runs between the scripts' destroy function and the disposal, while the runtime still exists.
  if (before_dispose) before_dispose();
  lua_runtime_->Dispose();
  lua_runtime_.reset();
}

void GameLuaEntry::Check2Reload() {
  // DoDestroy keeps the reader, so this throws only while DoInit has not made one.
  if (!_script_reader_) throw std::runtime_error("GameEntry.Reload: no script reader (the Lua side is not running)");
  _script_reader_->Check2Reload();
}
