/*
 * Turns the command line into a ClientOptions, or into an exit status when there is nothing to
 * run. CLI11 writes plain options straight into the caller's struct, while frames, seconds, taps
 * and screenshots land in locals and are copied over only after parsing and the --game-dir check
 * have succeeded. Tap and screenshot specs are checked by the same parsers that convert them
 * afterwards. The default data folder is stored before parsing starts, so the struct has changed
 * even when a status is returned.
 */
#include "apps/gameclient/client_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <sstream>

#include "apps/gameclient/screenshot.h"

namespace gameclient {

// An empty variable counts as unset: with XDG_DATA_HOME="" and HOME=/home/u the result is
// /home/u/.local/share/gameclient. The folder is neither created nor checked here.
std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/gameclient";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/gameclient";
  // This last choice is relative, so it depends on the working directory.
  return "gameclient-data";
}

std::optional<int> ParseClientOptions(int argc, const char* const* argv, ClientOptions& options,
                                      std::ostream& out, std::ostream& err) {
  CLI::App app{"gameclient: boots the game framework on a game folder and runs its frame loop", "gameclient"};
  app.set_version_flag("--version", std::string("gameclient ") + FRAMEWORK_VERSION);
  // Checked after parsing, so that an unknown option is reported as such rather than as a missing one.
  auto* game_dir_opt =
      app.add_option("--game-dir", options.game_dir, "the package's streaming-assets folder (required)")
          ->check(CLI::ExistingDirectory);
  // Must come before the option is added: capture_default_str copies the value held at that moment
  // into the help text. Set after parsing, it would overwrite a --data-dir the user gave.
  options.data_dir = DefaultDataDir();
  app.add_option("--data-dir", options.data_dir, "the writable data folder")->capture_default_str();
  // Plain numbers cannot tell "--frames 0" from no --frames at all, so these locals reach the
  // optionals only when their option was given.
  int frames = 0;
  double seconds = 0;
  auto* frames_opt =
      app.add_option("--frames", frames, "run this many frames as fast as they go, then quit (without --frames "
                                      "or --seconds the fixed steps are paced to real time)")->check(CLI::NonNegativeNumber);
  auto* seconds_opt = app.add_option("--seconds", seconds, "run this many seconds of frame time, then quit")
                          ->check(CLI::NonNegativeNumber);
  // Giving both is a parse error with status 2, so at most one of the two limits is ever set.
  frames_opt->excludes(seconds_opt);
  auto* fps_opt = app.add_option("--fps", options.fps, "frames per second of the fixed time step")
                      ->capture_default_str()
                      ->check(CLI::PositiveNumber);
  auto* realtime_opt = app.add_flag("--realtime", options.realtime, "step by the real clock instead");
  // Only an --fps actually given conflicts; with --realtime alone options.fps keeps its default of
  // 30.
  fps_opt->excludes(realtime_opt);
  app.add_option("--startup-timeout", options.startup_timeout,
                 "give up (exit 4) when a start-up has not finished after this many seconds (a main script "
                 "or GameInit still running then is broken)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--stop-grace", options.stop_grace,
                 "after SIGINT or SIGTERM, the time \"OnQuitting\" and GameDestroy have: the process ends "
                 "when the run has not ended within this many seconds")
      ->capture_default_str()
      ->check(CLI::Range(0.01, 600.0));

  app.add_option("--platform", options.platform,
                 "the platform the game's bundles were built for (their folder under the set, e.g. Android)")
      ->capture_default_str()
      ->check([](const std::string& name) {
        // CLI11 takes an empty string from a check as acceptance and other text as the error
        // message. The name serves as a folder name, so "a/b" or an empty name is refused.
        const bool ok = !name.empty() && name.find_first_not_of(
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                                             std::string::npos;
        return ok ? std::string() : std::string("a platform name is letters, digits and '_' only");
      });
  std::vector<std::string> taps;
  app.add_option("--tap", taps,
                 "tap the screen ([FRAME:]TARGET, repeatable: made one after the other, in the order given): TARGET "
                 "is a scene path (such as ArenaUI/PressMe: the centre of that interface element, the first frame "
                 "it is active) or a screen point X,Y (pixels from the bottom-left corner); without FRAME a tap "
                 "goes as soon as the one before it is done, with FRAME not before that frame has run either")
      ->check([](const std::string& spec) {
        // The check runs on each spec separately and discards the parsed value; the specs are
        // parsed again once the whole command line is accepted.
        return ParseTap(spec) ? std::string()
                              : std::string("[FRAME:]PATH or [FRAME:]X,Y, with FRAME a whole number from 1 and a path "
                                            "that names an object");
      });
  std::vector<std::string> shots;
  app.add_option("--screenshot", shots,
                 "save the screen after frame FRAME as a PNG file FILE (FRAME:FILE, FRAME from 1; repeatable)")
      ->check([](const std::string& spec) {
        return ParseScreenshot(spec) ? std::string() : std::string("FRAME:FILE, with FRAME a whole number from 1");
      });
  app.add_flag("--strict", options.strict,
               "exit 1 when a script error was logged (an error raised in a script, or Debug.LogError), a "
               "shipped bundle or a scene failed to load, a --tap was never made or reached no handler, or a "
               "--screenshot was not saved");
  app.footer(
      "Exit status: 0 after a clean quit or the --frames/--seconds limit; 1 with --strict when script errors "
      "were logged, shipped bundles or scenes failed to load, a --tap was never made or reached no "
      "handler, or a "
      "--screenshot was not saved; 2 for bad options or folders; 3 when the start-up failed; 4 when "
      "it did not finish in time (--startup-timeout, or the --frames/--seconds limit came first); 5 when a "
      "script call did not end 20 s after the watchdog's break (the line \"LuaRuntime.LastResort\" names "
      "it); 6 when "
      "another client runs on the same --data-dir (it says so and changes nothing); 130 after "
      "SIGINT and 143 after SIGTERM (128 + the signal's number), the scripts having had \"OnQuitting\".\n"
      "The log goes to stderr; the last line is a summary: frames, simulated and wall time, script errors.");
  try {
    // CLI11 reports --help and --version by throwing, and both exception types derive from
    // ParseError. Their handlers must stay ahead of the general one, or --help would end as an
    // error with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << app.version() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    // CLI11's text may span several lines; line breaks become spaces so that the error stays one
    // line.
    std::string msg = e.what();
    for (auto& c : msg) {
      if (c == '\n') c = ' ';
    }
    err << "gameclient: " << msg << " (see --help)\n";
    return 2;
  }
  // An option object tests true when it was on the command line. A folder that was given but does
  // not exist has already failed the ExistingDirectory check, so only absence is left here.
  if (!*game_dir_opt) {
    err << "gameclient: --game-dir is required (see --help)\n";
    return 2;
  }
  // Dereferenced without a test because the option's check has already run the same parser on each
  // spec. A looser check would make this undefined behaviour.
  for (const std::string& spec : shots) options.screenshots.push_back(*ParseScreenshot(spec));
  for (const std::string& spec : taps) options.taps.push_back(*ParseTap(spec));
  // "--frames 0" sets the optional to 0, which is a limit; left unset together with seconds, it
  // makes PacedToRealTime true.
  if (*frames_opt) options.frames = frames;
  if (*seconds_opt) options.seconds = seconds;
  return std::nullopt;
}

}  // namespace gameclient
