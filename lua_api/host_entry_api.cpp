#include "lua_api/host_entry_api.h"

#include <string>

#include "engine/lua/lua_binding.h"
#include "host/game_entry.h"

namespace {

// The hand-written functions of the scripts' GameEntry table: arguments by position, the success marker
// ahead of the results.
class GameEntryManualWrap {
 public:
  static void Register(lua_State* L) {
    namespace lua = engine::lua;
    // The parent type exists for the scripts only as a name; it has no members of its own.
    lua::Class<Singleton<GameEntry>, engine::Behaviour>(L, "");
    lua::Class<GameEntry, Singleton<GameEntry>>(L, "GameEntry")
        .Manual("Restart_s", &Restart_s, true)
        .Args("restart_type",
              "stores restart_type at once (GameEntry.restart_type reads it from now) and restarts at the next "
              "frame")
        .Manual("Reload_s", &Reload_s, true)
        .Args("", "queues event 901 for every changed override script")
        .Manual("QuitApplication_s", &QuitApplication_s, true)
        .Args("", "asks the engine to quit, with status 0")
        .Manual("SendQualitySettingChanged_s", &SendQualitySettingChanged_s, true)
        .Args("", "raises OnQualitySettingChanged (the terrain listens)")
        .StaticProperty("restart_type", [] { return Entry("restart_type").restart_type(); },
                        [](int v) { Entry("restart_type").set_restart_type(v); })
        .StaticProperty("loading_ui", [] { return Entry("loading_ui").loading_ui(); })
        .Constant("kWatchCheckTime", GameEntry::kWatchCheckTime);
  }

 private:
  static GameEntry& Entry(const char* member) {
    GameEntry* entry = GameEntry::Instance();
    if (!entry || entry->IsDestroyed()) {
      throw engine::lua::ScriptError(std::string("GameEntry.") + member + ": no running GameEntry");
    }
    return *entry;
  }

  static int Restart_s(lua_State* L) {
    // An integer that fits (7.0 too); anything else is an argument error naming the restart type.
    const int type = lua_gettop(L) == 1 ? engine::lua::Stack<int>::Get(L, 1) : -1;
    Entry("Restart").RequestRestart(type);
    engine::lua::PushSuccess(L);
    return 1;
  }

  static int Reload_s(lua_State* L) {
    Entry("Reload").Reload();
    engine::lua::PushSuccess(L);
    return 1;
  }

  static int QuitApplication_s(lua_State* L) {
    Entry("QuitApplication").QuitApplication();
    engine::lua::PushSuccess(L);
    return 1;
  }

  static int SendQualitySettingChanged_s(lua_State* L) {
    GameEntry::SendOnQualitySettingChanged();
    engine::lua::PushSuccess(L);
    return 1;
  }
};

}  // namespace

void RegisterHostEntryApi(lua_State* L) { GameEntryManualWrap::Register(L); }
