// GameBoot: what the client puts on the boot object, and how it watches the start-up.
//
//   GameBoot::InstallServices();            // every folder's types, asset services, SDK.InitSDK, the Lua binders
//   GameBoot::Build(boot);                  // "Loading/SafeArea/NoNetwork", SDK, GameEntry (in that order)
//   StartupWatch watch(timeout, std::cerr); // after each frame: watch.AfterFrame() -> exit status or nothing
//
// The loading screen is the boot object's first child "Loading" with "SafeArea/NoNetwork" below it, as the
// entry requires. StartupWatch ends the run with status 3 when a start-up failed (the entry's routine
// ended before the game ran, or a script pack's read failed, which nothing repeats) and with status 4
// when one has not finished after `timeout` seconds of wall
// time (a pack that never loads, a server configuration that never comes, a main script or "GameInit"
// that never returns: a thread of the watch asks the break of the script call running then, so that the
// frame ends), each with one clear line on `err` naming the reason; AtLimit gives 4 too when the
// --frames/--seconds limit ends the run first. What a start-up waits for (downloads, the server
// configuration) runs in real time, so while it waits each frame is held to at least `min_frame_seconds` of
// wall time: a fixed-step client would otherwise spin through its frame limit before the first answer
// arrives. A process that cannot start the watch's thread (at its thread limit) fails its start-up the
// same way, status 3 and a line that says so, after the first frame.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace engine {
class GameObject;
}
class GameEntry;

namespace gameclient {

class GameBoot {
 public:
  GameBoot() = delete;
  static void InstallServices();
  static GameEntry* Build(engine::GameObject* boot);
  // Shipped bundles that failed to load in this run, each named once in an error line
  // "gameclient: shipped bundle failed to load: <name>"; --strict ends with 1 when there is one.
  static int FailedShippedBundles();
  // Scene loads that failed in this run (each said by the loading manager's line naming the scene);
  // --strict ends with 1 when there is one.
  static int FailedSceneLoads();
};

class StartupWatch {
 public:
  StartupWatch(double timeout_seconds, std::ostream& err, double min_frame_seconds = 0.0);
  ~StartupWatch();
  StartupWatch(const StartupWatch&) = delete;
  StartupWatch& operator=(const StartupWatch&) = delete;

  std::optional<int> AfterFrame();
  // When the run's frame limit (`limit` names it) came before the start-up's end: one line, status 4.
  std::optional<int> AtLimit(const std::string& limit);

 private:
  using Clock = std::chrono::steady_clock;
  double timeout_;
  std::ostream& err_;
  Clock::duration min_frame_;
  // Since when a start-up waits (steady clock ticks, 0: none waits), and whether it is past the timeout;
  // shared with the thread that breaks a start-up's script call past it.
  std::atomic<Clock::rep> waiting_since_{0};
  std::atomic<bool> expired_{false};
  std::atomic<bool> broke_{false};  // a start-up's script call was broken past it
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread breaker_;
  std::string breaker_error_;  // why its thread could not be started (the start-up then fails, status 3)
  void BreakPastTheTimeout();
  Clock::time_point last_frame_end_;
  std::string WaitingFor() const;

  std::string last_error_;
  int log_token_ = 0;
};

}  // namespace gameclient
