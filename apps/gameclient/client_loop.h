// The client's loop driver: sets the engine up from the options, builds the boot scene, runs frames.
//
// The boot scene "Boot" holds the persistent boot object "Boot" (kept across scene loads); the framework
// puts its entry components there through `on_boot`. Every engine log line is printed to stderr as
// "<Type>: <text>". Without --frames/--seconds the loop runs until the application quits, paced to real
// time at its fixed step (frame_pacer.h; one line says so). SIGINT/SIGTERM
// break the script call that runs (as the watchdog does) and end the run at the next frame boundary
// (the scripts are asked to quit and cannot refuse: after their answer the quit goes through as a granted
// one does, "OnQuitting" and then the shutdown, whose calls are not broken), with status 128 + the signal
// number; a run that has not ended 5 s (--stop-grace: the time "OnQuitting" and GameDestroy have, for a
// save) after the signal ends with "gameclient: SIGTERM: the run did not end within 5000 ms; exiting" and
// the same status, and a second signal ends it at once. Lines to stderr survive the signals: an
// interrupted write is taken up again. `after_frame`, when set, runs after every frame and may end the run
// with an exit status. At the end one summary line goes to stderr: "gameclient: N frames, S s simulated, W s
// wall, E script errors, O other error lines". E counts the errors raised in scripts (a Lua traceback as
// their stack) and those the scripts logged with Debug.LogError (no stack); O the framework's own error lines
// (a C++ call site), such as the expected misses of a first start. With --strict a run that would end with 0
// ends with 1 when E > 0, `strict_failures` names any (each named in the summary) or a request of the command
// line went unmet (`unmet_requests`: each said on a line of its own just before the summary).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/gameclient/client_options.h"

namespace engine {
class GameObject;
}

namespace gameclient {

// The exit status of a client started on a data folder that another client runs on.
inline constexpr int kDataFolderInUse = 6;

class ClientLoop {
 public:
  explicit ClientLoop(ClientOptions options) : options_(std::move(options)) {}

  // Called once the boot object exists (before its first frame).
  std::function<void(engine::GameObject* boot)> on_boot;
  // Called after every frame; a value ends the run with that exit status.
  std::function<std::optional<int>()> after_frame;
  // Called when the --frames/--seconds limit ended the run; a value is the exit status instead of the
  // application's own (a start-up that has not finished by then).
  std::function<std::optional<int>()> at_limit;
  // Failures besides script errors that --strict counts, one summary phrase per kind that happened
  // ("2 shipped bundles failed to load", "1 scene loads failed").
  std::function<std::vector<std::string>()> strict_failures;
  // What the command line asked for that the run did not do (a --tap never made), one line each.
  std::function<std::vector<std::string>()> unmet_requests;

  // Runs the client; returns the process exit status.
  int Run();

 private:
  ClientOptions options_;
};

}  // namespace gameclient
