/*
 * Builds the surroundings in which host tests run: a frame loop with private folders, packs made
 * from plain Lua files, a boot object and start-up hooks that record their calls. A test first
 * creates the environment, which resets the process-wide host state, and only then builds the
 * game, installs hooks and boots. Frames are then stepped by hand, and the results are read back
 * from the Lua global `calls`. ScriptedPackSource instead holds load requests until the test
 * answers them.
 */
#include "tests/host/entry_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/lua/script_pack.h"
#include "engine/core/transform.h"
#include "host/game_entry.h"
#include "host/game_entry_services.h"
#include "host/game_event_mgr.h"
#include "host/game_log.h"
#include "host/lua_runtime.h"
#include "host/lua_script_reader.h"
#include "host/script_pack.h"

#include <lua.hpp>

namespace fs = std::filesystem;

namespace {

class RoutineHost final : public engine::Behaviour {};

// Runs at both ends of an environment, so hooks, delegates or a pack source installed before a
// HostTestEnv is constructed are lost. The last call is made for its side effect: it empties the
// event queue, and the returned events are dropped.
void ResetHostState() {
  GameLog::ResetForTest();
  LuaScriptReader::ClearDict();
  LuaScriptReader::SetPackSource(nullptr);
  LuaRuntime::loaderDelegate = nullptr;
  LuaRuntime::openLuaLibDelegate = nullptr;
  GameEntryServices::Get() = GameEntryServices{};
  GameEventMgr::GetInstance()->GetAllEvents();
}

}  // namespace

HostTestEnv::HostTestEnv(const std::string& name) {
  registration::RegisterAllTypes();  // the types and binders the client has
  // ctest runs tests in parallel processes: every test gets a folder of its own.
  std::string test = "none";
  // Null when no test is running; the folder name then keeps "none".
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    test = std::string(info->test_suite_name()) + "." + info->name();
  }
  // For example ".../test_tmp/host/entry/GameEntryTest.SomeTest_1234": the process id separates
  // parallel runs of the same test.
  root_ = std::string(FRAMEWORK_BINARY_DIR) + "/test_tmp/host/" + name + "/" + test + "_" + std::to_string(::getpid());
  fs::remove_all(root_);
  fs::create_directories(data_dir());
  fs::create_directories(game_dir());
  loop_ = std::make_unique<engine::FrameLoop>();
  engine::Application::SetPersistentDataPath(data_dir());
  engine::Application::SetStreamingAssetsPath(game_dir());
  ResetHostState();
}

// The loop goes first, while the hooks and folders are still in place. The error_code overload
// keeps a failed removal from throwing out of the destructor.
HostTestEnv::~HostTestEnv() {
  loop_.reset();
  ResetHostState();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void HostTestEnv::Step(int frames) { loop_->RunFrames(frames, kStep); }

void HostTestEnv::StepSeconds(double seconds) { loop_->RunFor(seconds, kStep); }

engine::Coroutine HostTestEnv::Start(engine::Routine routine) {
  // Created on first use and shared by later routines. It is an engine object, so a FrameLoop must
  // exist.
  if (!host_) host_ = engine::GameObject::Create("RoutineHost")->AddComponent<RoutineHost>();
  return host_->StartCoroutine(std::move(routine));
}

// A second request for a pack still waiting replaces the earlier callback, which is then never
// called, though requests() lists both.
void ScriptedPackSource::LoadPackAsync(const std::string& pack_name, Done done) {
  requests_.push_back(pack_name);
  waiting_[pack_name] = std::move(done);
}

void ScriptedPackSource::Deliver(const std::string& pack_name, const std::vector<uint8_t>& bytes) {
  auto it = waiting_.find(pack_name);
  if (it == waiting_.end()) throw std::logic_error("no load waiting for " + pack_name);
  // Moved out and erased before the call, so the callback may request the same pack again without
  // its new entry being erased.
  Done done = std::move(it->second);
  waiting_.erase(it);
  // The span only views the caller's bytes, with no copy made here.
  done(std::span<const uint8_t>(bytes));
}

void ScriptedPackSource::Fail(const std::string& pack_name) {
  auto it = waiting_.find(pack_name);
  if (it == waiting_.end()) throw std::logic_error("no load waiting for " + pack_name);
  Done done = std::move(it->second);
  waiting_.erase(it);
  // An empty optional reports the failure, unlike an empty span, which is a delivered pack of zero
  // bytes.
  done(std::nullopt);
}

std::map<std::string, std::string> ReadScripts(const std::string& source_dir) {
  std::map<std::string, std::string> scripts;
  // A missing folder gives no scripts rather than an exception, which lets BuildGame write an
  // empty pack for it.
  if (!fs::is_directory(source_dir)) return scripts;
  for (const auto& entry : fs::recursive_directory_iterator(source_dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    scripts[fs::relative(entry.path(), source_dir).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return scripts;
}

// Writes one file for every name in the reader's pack list, overwriting earlier ones, so a second
// call can swap the game in the same folder. Throws if a script cannot be packed; packs written
// before that stay on disk.
void BuildGame(const std::string& source_root, const std::string& game_dir) {
  fs::create_directories(game_dir);
  for (const std::string& pack : LuaScriptReader::pack_list()) {
    std::vector<ScriptPackRecord> records;
    for (const auto& [name, text] : ReadScripts(source_root + "/" + pack)) {
      auto packed = engine::lua::PackScript(text);
      if (!packed) throw std::runtime_error("cannot pack " + name);
      records.push_back({name, std::vector<uint8_t>(packed->begin(), packed->end())});
    }
    const auto bytes = ScriptPack::Write(records);
    std::ofstream(game_dir + "/" + pack + ".bytes", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (fs::exists(source_root + "/sdk_info.json")) {
    fs::copy_file(source_root + "/sdk_info.json", game_dir + "/sdk_info.json", fs::copy_options::overwrite_existing);
  }
}

std::string TestGameSource() { return std::string(FRAMEWORK_TEST_DATA_DIR) + "/testgame"; }

// Each entry is a table with its length in "n", counting the name at index 1. An entry {n=3,
// "GameAppEvent", "OnLowMemory", nil} becomes that name with the values "OnLowMemory" and "nil";
// the stored count keeps a trailing nil that the length operator could miss.
std::vector<RecordedCall> RecordedCalls(lua_State* L) {
  std::vector<RecordedCall> out;
  if (!L) return out;
  const int top = lua_gettop(L);
  lua_getglobal(L, "calls");
  if (lua_istable(L, -1)) {
    const lua_Integer n = luaL_len(L, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      RecordedCall call;
      lua_getfield(L, -1, "n");
      const lua_Integer count = lua_tointeger(L, -1);
      lua_pop(L, 1);
      for (lua_Integer k = 1; k <= count; ++k) {
        lua_rawgeti(L, -1, k);
        const std::string text = luaL_tolstring(L, -1, nullptr);
        // luaL_tolstring pushed its string above the value, so two slots go; the text was copied
        // before that.
        lua_pop(L, 2);
        if (k == 1) {
          call.name = text;
        } else {
          call.values.push_back(text);
        }
      }
      out.push_back(std::move(call));
      lua_pop(L, 1);
    }
  }
  // Restores the caller's stack height, whether or not `calls` was a table.
  lua_settop(L, top);
  return out;
}

// Joins name and values with spaces, such as "GameAppEvent OnLowMemory nil".
std::vector<std::string> RecordedEvents(lua_State* L) {
  std::vector<std::string> out;
  for (const auto& c : RecordedCalls(L)) {
    if (c.name == "GameUpdate" || c.name == "GameFixedUpdate" || c.name == "GameLateUpdate") continue;
    std::string line = c.name;
    for (const auto& v : c.values) line += " " + v;
    out.push_back(line);
  }
  return out;
}

int CountCalls(lua_State* L, const std::string& name) {
  int n = 0;
  // Rereads the whole table on every call; a null state counts as 0.
  for (const auto& c : RecordedCalls(L)) n += c.name == name ? 1 : 0;
  return n;
}

GameEntry* BuildBoot(const std::string& name, bool with_loading) {
  engine::GameObject* boot = engine::GameObject::Create(name, nullptr, false);
  if (with_loading) {
    engine::GameObject* loading = engine::GameObject::Create("Loading", boot->transform());
    engine::GameObject* safe = engine::GameObject::Create("SafeArea", loading->transform());
    engine::GameObject::Create("NoNetwork", safe->transform());
  }
  GameEntry* entry = boot->AddComponent<GameEntry>();
  // Activated only once the children and the component are in place, because the entry looks up
  // its loading screen during start-up.
  boot->SetActive(true);
  return entry;
}

// The hooks keep the raw `steps` pointer, so the vector must outlive them; the reset in
// ~HostTestEnv drops them. update_bundles does nothing and leaves no entry in `steps`.
void InstallRecordingServices(std::vector<std::string>* steps) {
  auto& s = GameEntryServices::Get();
  auto step = [steps](const char* name) {
    return [steps, name] { steps->push_back(name); };
  };
  auto routine = [steps](const char* name) {
    return [steps, name]() -> std::shared_ptr<engine::Enumerator> {
      steps->push_back(name);
      return nullptr;
    };
  };
  s.init_sdk = [steps](engine::GameObject&) -> std::shared_ptr<engine::Enumerator> {
    steps->push_back("init_sdk");
    return nullptr;
  };
  s.initialize_bundles = routine("initialize_bundles");
  s.update_bundles = [] {};
  s.clear_bundles = step("clear_bundles");
  s.preload_assets = routine("preload_assets");
  s.init_shaders = step("init_shaders");
  s.clear_shaders = step("clear_shaders");
  s.startup_ran = nullptr;
  s.stopped_from_outside = nullptr;
}

// Becomes null again once the entry has shut its Lua side down, so fetch it afresh after a quit or
// restart instead of keeping the pointer.
lua_State* EntryState(GameEntry* entry) {
  return entry && entry->game_lua_entry() ? entry->game_lua_entry()->lua_state() : nullptr;
}
