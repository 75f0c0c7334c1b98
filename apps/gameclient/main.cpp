// gameclient: boots the framework on a game folder and runs the engine's frame loop.
#include <iostream>
#include <memory>

#include "apps/gameclient/client_loop.h"
#include "apps/gameclient/client_options.h"
#include "apps/gameclient/game_boot.h"
#include "apps/gameclient/screenshot.h"
#include "apps/gameclient/scripted_tap.h"
#include "assets/asset_bundle_const.h"

int main(int argc, char** argv) {
  gameclient::ClientOptions options;
  // A status of 0, as after --help, ends the process here too; only an empty result goes on to
  // run.
  if (auto exit_code = gameclient::ParseClientOptions(argc, argv, options, std::cout, std::cerr)) return *exit_code;
  // This and the other values the callbacks need are taken out of options before it is moved into
  // the client below.
  const double timeout = options.startup_timeout;
  // A paced client holds its frames to real time already; an unpaced one is held to its frame rate while
  // the start-up waits.
  const double min_frame = gameclient::PacedToRealTime(options) ? 0.0 : 1.0 / options.fps;
  // Names the limit in AtLimit's message. std::to_string prints a double with six decimals, so
  // --seconds 2.5 reads "2.500000 s".
  const std::string limit = options.frames    ? "the --frames limit of " + std::to_string(*options.frames) + " frames"
                            : options.seconds ? "the --seconds limit of " + std::to_string(*options.seconds) + " s"
                                              : std::string();
  const std::string platform = options.platform;
  gameclient::Screenshots shots(options.screenshots);
  gameclient::ScriptedTaps taps(options.taps);
  gameclient::ClientLoop client(std::move(options));
  // Empty until on_boot fills it, hence the null tests in the callbacks. They capture these locals
  // by reference, so the locals must outlive Run.
  std::unique_ptr<gameclient::StartupWatch> watch;
  client.on_boot = [&](engine::GameObject* boot) {
    AssetBundles::AssetBundleConst::SetClientPlatform(platform);
    gameclient::GameBoot::InstallServices();
    // Made before Build so that its log listener hears errors logged while the entry components
    // are added, and its timeout covers that time as well.
    watch = std::make_unique<gameclient::StartupWatch>(timeout, std::cerr, min_frame);
    gameclient::GameBoot::Build(boot);
  };
  client.after_frame = [&]() -> std::optional<int> {
    // Taps and screenshots come before the watch is asked, so the frame on which the start-up ends
    // the run still gets those due.
    taps.AfterFrame();
    shots.AfterFrame();
    return watch ? watch->AfterFrame() : std::nullopt;
  };
  client.at_limit = [&]() -> std::optional<int> { return watch ? watch->AtLimit(limit) : std::nullopt; };
  client.strict_failures = [] {
    // A kind with a count of zero adds no phrase, so an empty list means no such failure.
    std::vector<std::string> failures;
    if (const int n = gameclient::GameBoot::FailedShippedBundles())
      failures.push_back(std::to_string(n) + " shipped bundles failed to load");
    if (const int n = gameclient::GameBoot::FailedSceneLoads()) failures.push_back(std::to_string(n) + " scene loads failed");
    return failures;
  };
  client.unmet_requests = [&]() -> std::vector<std::string> {
    std::vector<std::string> unmet;
    for (auto& tap : taps.Missed()) unmet.push_back(std::move(tap));
    for (auto& shot : shots.Missed()) unmet.push_back(std::move(shot));
    return unmet;
  };
  const int code = client.Run();
  // Stops and joins the watch's thread and removes its log listener, once no callback can use it.
  watch.reset();
  return code;
}
