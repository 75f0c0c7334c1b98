#include "apps/gameclient/client_loop.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "apps/gameclient/frame_pacer.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/log_text.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/lua/lua_runtime.h"
#include "host/game_entry_services.h"
#include "host/lua_runtime.h"

namespace gameclient {

namespace {

// SIGINT and SIGTERM: the flags first, then the process. The stop flag ends the run at the next frame
// boundary (the scripts hear of the quit, cannot refuse it, and the framework shuts down as usual),
// and the break flag ends the script call that runs now, as the watchdog would. What still does not
// end (a shutdown that hangs) must not keep the client alive: the grace (--stop-grace, 5 s by default,
// time for a save in "OnQuitting") after the signal the process ends with 128 + the signal number. A
// second signal ends it at once.
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
bool g_signal_quit_asked = false;  // main thread: the quit that the stop flag asked for
std::atomic<bool> g_loop_left{false};  // the run left its frame loop: the shutdown runs
sem_t g_signal_sem;

void OnSignal(int sig) {
  if (g_signal.exchange(sig) != 0) _exit(128 + sig);
  g_stop = true;
  sem_post(&g_signal_sem);  // async-signal-safe
}

// Waits for a signal; when the run has not ended `grace` later, ends the process.
class SignalReaper {
 public:
  explicit SignalReaper(std::chrono::milliseconds grace) : grace_(grace) {
    sem_init(&g_signal_sem, 0, 0);
    g_signal = 0;
    g_stop = false;
    g_signal_quit_asked = false;
    g_loop_left = false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    try {
      thread_ = std::thread([this] { Watch(); });
    } catch (const std::system_error& e) {
      error_ = e.what();  // the run does not start (Run says so)
    }
  }
  // Why the watching thread could not be started; empty when it runs.
  const std::string& error() const { return error_; }
  ~SignalReaper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    sem_post(&g_signal_sem);
    if (thread_.joinable()) thread_.join();
    // Past the run nothing watches the flag: a later signal ends the process at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }

 private:
  void Watch() {
    while (sem_wait(&g_signal_sem) != 0 && errno == EINTR) {
    }
    const auto deadline = std::chrono::steady_clock::now() + grace_;
    std::unique_lock<std::mutex> lock(mutex_);
    // Every script call of a frame still to come is broken too, until the loop is left; the shutdown's
    // own calls ("GameDestroy") are not, they have what is left of the grace.
    while (!done_ && std::chrono::steady_clock::now() < deadline) {
      if (!g_loop_left.load()) engine::lua::RequestBreakAll();
      const auto next = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      ended_.wait_until(lock, next, [this] { return done_; });
    }
    if (done_) return;
    const int sig = g_signal.load();
    char line[160];
    const int n = std::snprintf(line, sizeof line, "gameclient: %s: the run did not end within %lld ms; exiting\n",
                                sig == SIGINT ? "SIGINT" : "SIGTERM", static_cast<long long>(grace_.count()));
    // Not waited on past a moment: stderr may be a pipe nobody reads.
    if (n > 0) engine::lua::WriteWithin(STDERR_FILENO, line, static_cast<size_t>(n), 500);
    _exit(128 + sig);
  }

  const std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
  std::string error_;
};

// std::cerr's own buffer gives up on a write the break's signal or a stop signal interrupts (EINTR),
// and the stream stays bad: every later line, the summary too, would be lost. This one writes whole,
// taking an interrupted write up again.
class StderrBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return WriteAll(&ch, 1) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override { return WriteAll(s, size_t(n)) ? n : 0; }

 private:
  static bool WriteAll(const char* s, size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(STDERR_FILENO, s, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      s += w;
      n -= size_t(w);
    }
    return true;
  }
};

}  // namespace

// Holds an advisory lock on the data folder's lock file for the rest of the process (the system lets it
// go when the process ends, killed or not). False, with one line, when another client holds it; a folder
// where no lock file can be made is run without one (nothing can be written there either).
//
// The lock is the client's own file, held on its descriptor: it is opened without following a link (a
// link in its place is no lock of ours: it is removed, never its target written), and only a regular
// file is taken.
static bool HoldDataFolder(const std::string& dir) {
  const std::string path = dir + "/.gameclient.lock";
  const auto open_lock = [&] {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != ELOOP) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
  };
  int fd = open_lock();
  struct stat info {};
  if (fd < 0 && errno == ELOOP) {
    std::cerr << "gameclient: the data folder's lock '" << path
              << "' is a symbolic link; it is replaced by a lock file of the client's own\n";
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) fd = open_lock();
  }
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
      // the pid is only a hint for the line below
    }
    return true;  // kept open: the lock lasts as long as the process
  }
  char holder[32] = {};
  const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
  std::string who = n > 0 ? std::string(holder, static_cast<size_t>(n)) : std::string();
  while (!who.empty() && (who.back() == '\n' || who.back() == '\r')) who.pop_back();
  ::close(fd);
  std::cerr << "gameclient: the data folder '" << dir << "' is in use by another client"
            << (who.empty() ? std::string() : " (process " + who + ")")
            << "; this one changes nothing and exits with status " << kDataFolderInUse << "\n";
  return false;
}

int ClientLoop::Run() {
  static StderrBuffer stderr_buffer;
  std::cerr.flush();
  std::cerr.rdbuf(&stderr_buffer);
  std::cerr.clear();
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(options_.data_dir, ec);
  if (!fs::is_directory(options_.data_dir, ec)) {
    std::cerr << "gameclient: --data-dir: can't create the data folder '" << options_.data_dir << "'\n";
    return 2;
  }
  // One client per data folder: a second one would write the same catalogue files under the first.
  if (!HoldDataFolder(options_.data_dir)) return kDataFolderInUse;
  // The lock is the client's own: no script may write, remove or replace it.
  LuaRuntime::AddClientFiles([] {
    return std::vector<engine::lua::ScriptFolders::Own>{{engine::Application::persistentDataPath() + "/.gameclient.lock", false}};
  });

  const auto wall_begin = std::chrono::steady_clock::now();
  auto loop_owner = std::make_unique<engine::FrameLoop>();
  engine::FrameLoop& loop = *loop_owner;
  // Every line until the very end, the engine's teardown included, goes to stderr.
  // Errors are counted for the summary and --strict; lines may come from other threads. A script error
  // is one raised in a script (its stack is a Lua traceback) or logged by one through Debug.LogError
  // (no stack); the framework's own error lines name their C++ call site and are counted apart.
  struct ErrorCounts {
    std::atomic<int> script{0}, other{0};
  };
  auto errors = std::make_shared<ErrorCounts>();
  const int log_handler = engine::Application::AddLogMessageReceivedThreaded(
      [errors](const std::string& text, const std::string& stack, engine::LogType type) {
        if (type == engine::LogType::Error || type == engine::LogType::Exception) {
          const bool script = stack.empty() || stack.rfind("stack traceback:", 0) == 0;
          ++(script ? errors->script : errors->other);
        }
        // Escaped: a script's text must not pass for a line of ours (the summary) nor drive the terminal.
        std::cerr << engine::Debug::LogTypeName(type) << ": " << engine::PrintableLogText(text) << "\n";
        // A script error's chain of calls follows its line.
        if ((type == engine::LogType::Error || type == engine::LogType::Exception) &&
            stack.rfind("stack traceback:", 0) == 0) {
          std::cerr << engine::PrintableLogStack(stack) << "\n";
        }
      });
  const auto abs = [](const std::string& p) {
    std::error_code e;
    auto a = fs::absolute(p, e);
    return e ? p : a.lexically_normal().string();
  };
  engine::Application::SetStreamingAssetsPath(abs(options_.game_dir));
  engine::Application::SetDataPath(abs(options_.game_dir));
  engine::Application::SetPersistentDataPath(abs(options_.data_dir));
  engine::Application::SetTemporaryCachePath(abs(options_.data_dir) + "/cache");
  engine::Application::SetVersion(FRAMEWORK_VERSION);

  auto source = std::make_shared<engine::MemorySceneSource>();
  source->Add("Boot", [this](engine::Scene, int) {
    engine::GameObject* boot = engine::GameObject::Create("Boot");
    engine::GameObject::DontDestroyOnLoad(boot);
    if (on_boot) on_boot(boot);
  });
  engine::SceneManager::AddSceneSource(source);
  engine::SceneManager::LoadScene("Boot");

  SignalReaper reaper(std::chrono::milliseconds(static_cast<long long>(options_.stop_grace * 1000.0 + 0.5)));
  // A start that a stop signal ends is not the game's failure (a patch on trial is not given up for it).
  GameEntryServices::Get().stopped_from_outside = [] { return g_signal.load() != 0; };

  const float step = static_cast<float>(1.0 / options_.fps);
  if (options_.realtime) loop.UseRealClock();
  std::optional<FramePacer> pacer;
  if (!options_.realtime && PacedToRealTime(options_)) {
    pacer.emplace(std::chrono::duration_cast<FramePacer::Clock::duration>(std::chrono::duration<double>(step)),
                  FramePacer::Clock::now());
    std::cerr << "gameclient: no --frames or --seconds: paced to real time, one " << options_.fps
              << " fps step per frame\n";
  }
  const auto frame_done = [&] {
    if (options_.frames && engine::Time::frameCount() >= *options_.frames) return true;
    if (options_.seconds &&
        engine::Time::unscaledTimeAsDouble() + (options_.realtime ? 0.0 : step * 0.5) >= *options_.seconds)
      return true;
    return false;
  };
  std::optional<int> stop;
  // Without the thread that ends a run the scripts hold up after a stop signal, the run does not start.
  if (!reaper.error().empty()) {
    std::cerr << "gameclient: start-up failed: the stop signals' watching thread cannot be started ("
              << reaper.error() << ")\n";
    stop = 3;
  }
  while (!stop && !loop.hasQuit() && !frame_done()) {
    if (g_stop.load()) {
      if (g_signal_quit_asked) break;  // the scripts refused the quit: it goes through below
      g_signal_quit_asked = true;
      engine::Application::Quit();
    }
    if (options_.realtime) {
      const auto begin = std::chrono::steady_clock::now();
      loop.StepRealtime();
      const int fps =
          engine::Application::targetFrameRate() > 0 ? engine::Application::targetFrameRate() : 30;
      std::this_thread::sleep_until(begin + std::chrono::duration<double>(1.0 / fps));
    } else {
      loop.Step(step);
      if (pacer) std::this_thread::sleep_until(pacer->FrameEnded(FramePacer::Clock::now()));
    }
    if (after_frame) {
      if ((stop = after_frame())) break;
    }
  }
  if (!stop && !loop.hasQuit() && g_signal.load() == 0 && frame_done() && at_limit) stop = at_limit();
  g_loop_left = true;
  // A signal is not the scripts' to refuse: the quit goes through as a granted one does ("OnQuitting", then
  // the shutdown), so that what a game saves on quitting is saved. Past the loop its calls are not broken.
  if (!stop && g_signal.load() != 0 && !loop.hasQuit()) loop.QuitWithoutAsking(128 + g_signal.load());
  int code = stop ? *stop : g_signal.load() != 0 ? 128 + g_signal.load() : engine::Application::exitCode();
  const int frames = engine::Time::frameCount();
  const double simulated = engine::Time::unscaledTimeAsDouble();
  loop_owner.reset();  // destroys every object: the framework shuts down here
  engine::Application::RemoveLogMessageReceivedThreaded(log_handler);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_begin).count();
  const int error_count = errors->script.load();
  const std::vector<std::string> failures = strict_failures ? strict_failures() : std::vector<std::string>{};
  const std::vector<std::string> unmet = unmet_requests ? unmet_requests() : std::vector<std::string>{};
  for (const auto& u : unmet) std::cerr << "gameclient: " << u << "\n";
  char summary[260];
  std::snprintf(summary, sizeof summary,
                "gameclient: %d frames, %.2f s simulated, %.2f s wall, %d script errors, %d other error lines", frames,
                simulated, wall, error_count, errors->other.load());
  std::string line = summary;
  for (const auto& f : failures) line += ", " + f;
  if (!unmet.empty()) line += ", " + std::to_string(unmet.size()) + " command-line requests not met";
  const bool strict_fails =
      options_.strict && (error_count > 0 || !failures.empty() || !unmet.empty()) && code == 0;
  std::cerr << line << (strict_fails ? " (--strict: exit 1)" : "") << "\n";
  if (strict_fails) code = 1;
  return code;
}

}  // namespace gameclient
