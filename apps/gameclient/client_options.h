// The client's command line.
//
//   gameclient --game-dir DIR [--data-dir DIR] [--frames N | --seconds S] [--fps F | --realtime]
//              [--startup-timeout S] [--strict] [--platform NAME] [--tap [FRAME:]PATH|X,Y]... [--screenshot FRAME:FILE]...
//
// ParseClientOptions fills ClientOptions; on --help/--version it prints to `out` and asks for exit 0; on bad
// input (unknown option, missing or nonexistent --game-dir, conflicting options) it prints one line to `err`
// and asks for exit 2.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "apps/gameclient/scripted_tap.h"

namespace gameclient {

struct ClientOptions {
  std::string game_dir;  // the package's streaming-assets folder (must exist)
  std::string data_dir;  // the writable data folder
  std::optional<int> frames;
  std::optional<double> seconds;
  double fps = 30;        // fixed step of the deterministic loop
  bool realtime = false;  // real clock instead of the fixed step
  double startup_timeout = 60;  // seconds of wall time a start-up may take before the client gives up
  // Seconds a run may take to end after SIGINT/SIGTERM before the process ends: time for a save.
  double stop_grace = 5;
  bool strict = false;  // exit 1 when a script error was logged (headless script checks in CI)
  // The desktop has no platform name of its own for bundles: the client poses as the one they were built for.
  std::string platform = "Android";
  std::vector<TapSpec> taps;  // taps on the screen, made in order (scripted_tap.h)
  std::vector<std::pair<int, std::string>> screenshots;  // frames whose screen is saved, and where (screenshot.h)
};

// Whether the loop holds itself to real time: --realtime steps by the clock, and a run with neither
// --frames nor --seconds has no end of its own, so its fixed steps are paced to wall time (an idle or
// broken game does not spin a core). A run with a limit goes as fast as it can, for tests.
inline bool PacedToRealTime(const ClientOptions& options) {
  return options.realtime || (!options.frames && !options.seconds);
}

// The per-user default data folder: $XDG_DATA_HOME/gameclient, else $HOME/.local/share/gameclient, else
// ./gameclient-data.
std::string DefaultDataDir();

// Returns the exit status to end with, or nothing to go on and run.
std::optional<int> ParseClientOptions(int argc, const char* const* argv, ClientOptions& options,
                                      std::ostream& out, std::ostream& err);

}  // namespace gameclient
