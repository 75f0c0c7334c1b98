#include "apps/gameclient/game_boot.h"

#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "apps/registration/registration.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_entry_services.h"
#include "assets/game_resource_mgr.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/log_text.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_runtime.h"
#include "engine/physics/layer_mask.h"
#include "host/game_entry.h"
#include "host/game_entry_services.h"
#include "host/lua_script_reader.h"
#include "lua_api/lua_binders.h"
#include "platform/sdk.h"

namespace gameclient {

namespace {
std::set<std::string>& FailedShipped() {
  static std::set<std::string> names;
  return names;
}
}  // namespace

int GameBoot::FailedShippedBundles() { return static_cast<int>(FailedShipped().size()); }

namespace {
int g_failed_scene_loads = 0;
}  // namespace

int GameBoot::FailedSceneLoads() { return g_failed_scene_loads; }

namespace {
// The game's object layers beyond "Default" (0): the names its scripts and components look up. Templates
// and scenes carry layer numbers, so these numbers are part of the game's data.
constexpr struct {
  int layer;
  const char* name;
} kGameLayers[] = {{8, "Land"}, {9, "CameraBlock"}};
// The script reader waits for all five packs, and a pack whose bundle no set lists can never be read; the
// preload and the shader registry would log their own failures first, burying the cause. So the packs'
// bundles are looked up as soon as the sets are chosen, and a missing one ends the start-up naming it.
void CheckScriptPacksListed() {
  const auto inner = GameResourceMgr::GetInnerSet();
  const auto external = GameResourceMgr::GetExternalSet();
  std::string missing;
  for (const auto& pack : LuaScriptReader::pack_list()) {
    const std::string bundle = GameResourceMgr::_GetAssetBundleByPath(pack).first;
    const bool listed = (inner && inner->list_.Contains(bundle)) || (external && external->list_.Contains(bundle));
    if (!listed) missing += (missing.empty() ? "" : ", ") + pack + " (bundle " + bundle + ")";
  }
  if (!missing.empty()) {
    throw std::runtime_error("gameclient: the game's bundle sets have no script pack " + missing +
                             "; the client reads all five packs (sctexture_s, "
                             "sctexture_c, sctexture_d, sctexture_u, sctexture_m): `bundletool scripts` writes "
                             "them, an unused one empty, and bundles.json lists each as a TextAsset");
  }
}

}  // namespace

void GameBoot::InstallServices() {
  registration::RegisterAllTypes();
  for (const auto& l : kGameLayers) engine::LayerMask::SetLayerName(l.layer, l.name);
  // A damaged shipped bundle shows up as many error lines of its loaders; this names it once.
  AssetBundles::AssetBundleManager::on_bundle_failed = [](const std::string& name, bool shipped) {
    if (shipped && FailedShipped().insert(name).second)
      engine::Debug::LogError("gameclient: shipped bundle failed to load: " + name);
  };
  AssetBundles::AssetBundleManager::on_scene_failed = [](const std::string&, const std::string&) {
    ++g_failed_scene_loads;
  };
  AssetEntryServices::Install();
  auto& services = GameEntryServices::Get();
  services.preload_assets = [preload = services.preload_assets]() -> std::shared_ptr<engine::Enumerator> {
    CheckScriptPacksListed();
    return preload ? preload() : nullptr;
  };
  // The asset pipeline's default language: the SDK description's "language" (read after InitSDK).
  AssetBundles::AssetBundleManager::sdk_language = []() -> std::string {
    if (!SDK::IsSdkInfoLoaded()) return "chs";
    auto it = SDK::sdk_info.find("language");
    return it != SDK::sdk_info.end() && it->is_string() ? it->get<std::string>() : "chs";
  };
  SDK::InstallEntryService();
  LuaBinders::Install();
}

GameEntry* GameBoot::Build(engine::GameObject* boot) {
  engine::GameObject* loading = engine::GameObject::Create("Loading", boot->transform());
  loading->transform()->SetAsFirstSibling();
  engine::GameObject* safe = engine::GameObject::Create("SafeArea", loading->transform());
  engine::GameObject::Create("NoNetwork", safe->transform());
  boot->AddComponent<SDK>();
  return boot->AddComponent<GameEntry>();
}

StartupWatch::StartupWatch(double timeout_seconds, std::ostream& err, double min_frame_seconds)
    : timeout_(timeout_seconds),
      err_(err),
      min_frame_(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(min_frame_seconds))),
      waiting_since_(Clock::now().time_since_epoch().count()),
      last_frame_end_(Clock::now()) {
  // The reason a start-up failed is the last error line before it.
  log_token_ = engine::Application::logMessageReceived().Add(
      [this](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error || type == engine::LogType::Exception) last_error_ = text;
      });
  try {
    breaker_ = std::thread([this] { BreakPastTheTimeout(); });
  } catch (const std::system_error& e) {
    breaker_error_ = e.what();
  }
}

StartupWatch::~StartupWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (breaker_.joinable()) breaker_.join();
  engine::Application::logMessageReceived().Remove(log_token_);
}

void StartupWatch::BreakPastTheTimeout() {
  // The start-up's script calls (the main script, "GameInit") run inside one frame: past the timeout the
  // call running is broken, again at each look until the frame has ended and AfterFrame said so.
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    const Clock::rep since = waiting_since_.load();
    const auto waited = Clock::now() - Clock::time_point(Clock::duration(since));
    if (since != 0 && std::chrono::duration<double>(waited).count() >= timeout_) {
      expired_ = true;
      if (engine::lua::RequestBreakAll() > 0) broke_ = true;
    }
    wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
  }
}

std::optional<int> StartupWatch::AfterFrame() {
  if (!breaker_error_.empty()) {
    err_ << "gameclient: start-up failed: the start-up timeout's thread cannot be started (" << breaker_error_
         << ")\n";
    return 3;
  }
  GameEntry* entry = GameEntry::Instance();
  // Past the timeout: the run ends with this frame, unless the start-up had finished on its own first.
  if (expired_.load() && (broke_.load() || !entry || !entry->is_inited())) {
    waiting_since_ = 0;  // no more breaks
    expired_ = false;
    broke_ = false;
    err_ << "gameclient: start-up did not finish within " << timeout_ << " s (" << WaitingFor() << ")\n";
    return 4;
  }
  if (!entry || entry->is_inited()) {
    waiting_since_ = 0;
    expired_ = false;
    broke_ = false;
    return std::nullopt;
  }
  if (entry->startup_failed()) {
    // The error may be a script's text: escaped as the log lines are.
    err_ << "gameclient: start-up failed: "
         << (last_error_.empty() ? "see the log above" : engine::PrintableLogText(last_error_)) << "\n";
    return 3;
  }
  // A pack whose read failed is never read again: the start-up cannot end, so it fails now.
  if (const auto failed = LuaScriptReader::FailedPacks(); !failed.empty()) {
    err_ << "gameclient: start-up failed: script pack " << engine::PrintableLogText(failed.begin()->first)
         << " cannot be read (" << engine::PrintableLogText(failed.begin()->second) << ")\n";
    return 3;
  }
  if (min_frame_ > Clock::duration::zero()) std::this_thread::sleep_until(last_frame_end_ + min_frame_);
  const Clock::time_point now = Clock::now();
  last_frame_end_ = now;
  Clock::rep expected = 0;
  // The thread judges the timeout (the next frame's end says it).
  waiting_since_.compare_exchange_strong(expected, now.time_since_epoch().count());
  return std::nullopt;
}

std::optional<int> StartupWatch::AtLimit(const std::string& limit) {
  GameEntry* entry = GameEntry::Instance();
  if (!entry || entry->is_inited()) return std::nullopt;
  err_ << "gameclient: start-up did not finish within " << limit << " (" << WaitingFor()
       << (last_error_.empty() ? std::string() : "; last error: " + last_error_) << "); the game never ran\n";
  return 4;
}

std::string StartupWatch::WaitingFor() const {
  GameEntry* entry = GameEntry::Instance();
  std::ostringstream why;
  why << "waiting for " << (entry && *entry->startup_step() ? entry->startup_step() : "the start-up");
  const auto packs = LuaScriptReader::PendingPacks();
  if (!packs.empty()) {
    why << ": script packs not read:";
    for (const auto& p : packs) why << " " << p;
  }
  return why.str();
}

}  // namespace gameclient
