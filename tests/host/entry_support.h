#pragma once
// Shared by the entry, Lua host and script reader tests: a fresh engine with its own folders, frames to
// step, a scriptable pack source, and the test game's packs built from tests/host/data/testgame.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/routine.h"
#include "host/script_pack_source.h"

class GameEntry;
struct lua_State;
namespace engine {
class GameObject;
}

// A fresh engine (FrameLoop) with a new data folder and game folder under the build tree, set as the
// writable data and streaming-assets folders. Resets the host's process-wide state on both ends.
class HostTestEnv {
 public:
  explicit HostTestEnv(const std::string& name);
  ~HostTestEnv();

  const std::string& root() const { return root_; }
  std::string data_dir() const { return root_ + "/data"; }
  std::string game_dir() const { return root_ + "/game"; }
  engine::FrameLoop& loop() { return *loop_; }

  // Frames of 1/30 s.
  static constexpr float kStep = 1.0f / 30.0f;
  void Step(int frames = 1);
  void StepSeconds(double seconds);
  // Runs a routine on a behaviour of its own.
  engine::Coroutine Start(engine::Routine routine);

 private:
  std::string root_;
  std::unique_ptr<engine::FrameLoop> loop_;
  engine::Behaviour* host_ = nullptr;
};

// Records every request; the test decides when (and whether) each pack arrives.
class ScriptedPackSource final : public IScriptPackSource {
 public:
  void LoadPackAsync(const std::string& pack_name, Done done) override;
  const std::vector<std::string>& requests() const { return requests_; }
  void Deliver(const std::string& pack_name, const std::vector<uint8_t>& bytes);
  void Fail(const std::string& pack_name);

 private:
  std::vector<std::string> requests_;
  std::map<std::string, Done> waiting_;
};

// The raw Lua files below `source_dir`, by script name ("game/util.lua" -> text).
std::map<std::string, std::string> ReadScripts(const std::string& source_dir);
// Packs every "<source_root>/<pack name>/**.lua" with the native packer into "<game_dir>/<pack name>.bytes"
// (an empty pack for a missing folder) and copies "<source_root>/sdk_info.json" when present.
void BuildGame(const std::string& source_root, const std::string& game_dir);
// tests/host/data/testgame
std::string TestGameSource();

// One call the test game recorded: its name and its values as Lua's tostring gives them.
struct RecordedCall {
  std::string name;
  std::vector<std::string> values;
  double Number(size_t i) const { return std::stod(values.at(i)); }
};
// The global `calls` of the test game's state (empty when there is no state).
std::vector<RecordedCall> RecordedCalls(lua_State* L);
// The names of the recorded calls, each once per call, without the per-frame ones.
std::vector<std::string> RecordedEvents(lua_State* L);
int CountCalls(lua_State* L, const std::string& name);

// Builds the boot object as the client does: a root "Boot" holding "Loading" (first child) with
// "SafeArea/NoNetwork" below it, then the GameEntry component. Created inactive and then activated, so
// the entry wakes at once. `with_loading` false leaves the children out.
GameEntry* BuildBoot(const std::string& name = "Boot", bool with_loading = true);

// Installs start-up hooks that only record their names in `steps` (in call order) and complete at once.
void InstallRecordingServices(std::vector<std::string>* steps);

// The state of the running entry's Lua side, or null.
lua_State* EntryState(GameEntry* entry);
