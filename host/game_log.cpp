/*
 * Log text travels in two steps: ReceiveLog only queues it under the lock, and a later WriteLog,
 * WriteLastLine or CloseGameLog moves the queue into the stream through WriteCollected. The state
 * they share is one static State reached through S(). OpenFile must archive the old file before
 * its truncating open, or the previous run's text would be lost. It reports trouble by throwing,
 * and InitGameLog turns that into a logged error and a run without a file.
 */
#include "host/game_log.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/log_text.h"
#include "host/data_folder.h"

namespace fs = std::filesystem;

namespace {

struct State {
  std::deque<std::string> cache;  // _sLogCacheText
  std::string path;               // _sLogPath
  std::ofstream writer;           // _sWriter
  bool open = false;
  int hook_id = 0;                // 0: not hooked
  GameLog::ErrorHandler on_error;
  GameLog::Clock clock;
  bool forwarding = false;
  // The collected lines and the file, for the one writer that is not the main thread: the last resort,
  // which writes them while the main thread is stuck in the scripts.
  std::timed_mutex lock;
};

State& S() {
  static State s;
  return s;
}

std::chrono::system_clock::time_point Now() {
  return S().clock ? S().clock() : std::chrono::system_clock::now();
}

// Uses localtime_r, which fills the caller's buffer, because WriteLastLine may format a prefix on
// another thread than the main one.
std::tm LocalTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

std::string ArchiveStamp(std::chrono::system_clock::time_point t) {
  std::tm tm = LocalTime(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
  return buf;
}

std::string LinePrefix(std::chrono::system_clock::time_point t) {
  std::tm tm = LocalTime(t);
  // Milliseconds of the second, also for times before 1970.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  // The remainder keeps the sign of the count: 1 ms before 1970 gives -1, which becomes 999, so
  // %03d sees 0 to 999.
  if (ms < 0) ms += 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d] ", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// The file clock may count from another epoch; after the conversion the time can be compared with
// Now() and formatted as a date.
std::chrono::system_clock::time_point LastWrite(const fs::path& p) {
  return std::chrono::file_clock::to_sys(fs::last_write_time(p));
}

// Moves the previous run's file into the archive under a name no other archive has.
void Archive(const std::string& log_path, const std::string& dir) {
  if (!fs::is_regular_file(log_path)) return;
  const std::string base = dir + "/gamelog_" + ArchiveStamp(LastWrite(log_path));
  std::string target = base + ".txt";
  for (int n = 1; fs::exists(target); ++n) target = base + "_" + std::to_string(n) + ".txt";
  // The error code keeps a failed rename from throwing, so the copy below gets its turn. The copy
  // and the removal do throw, and the run then goes on without a file.
  std::error_code ec;
  fs::rename(log_path, target, ec);
  if (ec) {
    fs::copy_file(log_path, target, fs::copy_options::overwrite_existing);
    fs::remove(log_path);
  }
}

void Prune(const std::string& dir) {
  // Age alone decides, not the name: any regular file in the folder older than 168 hours goes. A
  // rename keeps the write time, so a log last written 8 days ago is archived and deleted in the
  // same start.
  const auto limit = Now() - std::chrono::hours(24 * 7);
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && LastWrite(entry.path()) < limit) fs::remove(entry.path());
  }
}

void OpenFile() {
  State& s = S();
  const std::string data = engine::Application::persistentDataPath();
  s.path = data + "/gamelog.txt";
  const std::string dir = data + "/logs";
  fs::create_directories(data);
  // The client's own: a link in the place of the file or the archive folder is not followed.
  if (!DataFolder::OwnFolder(dir)) throw std::runtime_error("cannot make the folder " + dir);
  if (!DataFolder::OwnFile(s.path)) throw std::runtime_error("cannot replace the link " + s.path);
  Archive(s.path, dir);
  Prune(dir);
  s.writer.open(s.path, std::ios::binary | std::ios::trunc);
  if (!s.writer) throw std::runtime_error("cannot open " + s.path);
  s.writer << "\xEF\xBB\xBF";
  // Flushing the mark at once makes an unwritable file fail here, where InitGameLog can report it,
  // and not on a later frame.
  s.writer.flush();
  if (!s.writer) throw std::runtime_error("cannot write " + s.path);
  s.open = true;
}

}  // namespace

void GameLog::InitGameLog() {
  State& s = S();
  if (s.open) return;
  std::string failure;
  if (engine::Application::platform() != engine::RuntimePlatform::WebGLPlayer) {
    try {
      OpenFile();
    } catch (const std::exception& e) {
      failure = e.what();
      // A fresh stream drops a file that opened but could not be written, together with its error
      // flags, so a later InitGameLog starts over.
      s.writer = std::ofstream();
      s.open = false;
    }
  }
  // Hooked even without a file: error lines must still reach the scripts.
  if (s.hook_id == 0) s.hook_id = engine::Application::logMessageReceived().Add(&GameLog::ReceiveLog);
  // Logged only after the hook is in place, so this error passes through ReceiveLog and reaches
  // the handler.
  if (!failure.empty()) {
    engine::Debug::LogError("日志文件打开失败:" + failure);
    return;
  }
  engine::Debug::Log("===================InitGameLog===============");
}

void GameLog::ReceiveLog(const std::string& log_string, const std::string& stack_trace, engine::LogType type) {
  (void)stack_trace;
  State& s = S();
  {
    std::lock_guard<std::timed_mutex> hold(s.lock);
    if (s.open) s.cache.push_back(log_string);
  }
  // The handler runs after the lock is released: an error it logs re-enters ReceiveLog, which
  // would otherwise lock the non-recursive mutex a second time.
  if ((type == engine::LogType::Error || type == engine::LogType::Exception) && s.on_error && !s.forwarding) {
    s.forwarding = true;
    try {
      s.on_error(log_string);
    } catch (...) {
      // Without this reset a throwing handler would stop all later forwarding.
      s.forwarding = false;
      throw;
    }
    s.forwarding = false;
  }
}

void GameLog::LaterUpdate() {
  if (S().open) WriteLog();
}

namespace {
// The caller must hold the lock. One prefix serves the whole batch, and an empty queue returns
// without touching the disk.
void WriteCollected(State& s) {
  const size_t count = s.cache.size();
  if (count == 0 || !s.open) return;
  const std::string prefix = LinePrefix(Now());
  for (size_t i = 0; i < count; ++i) {
    s.writer << prefix << engine::PrintableLogText(s.cache.front()) << '\n';
    s.cache.pop_front();
  }
  s.writer.flush();
}
}  // namespace

void GameLog::WriteLog() {
  State& s = S();
  std::lock_guard<std::timed_mutex> hold(s.lock);
  WriteCollected(s);
}

bool GameLog::WriteLastLine(const std::string& line, std::chrono::milliseconds wait) {
  State& s = S();
  // Created unlocked so that the attempt below can be limited in time; a plain lock could wait
  // forever on a stuck main thread.
  std::unique_lock<std::timed_mutex> hold(s.lock, std::defer_lock);
  if (!hold.try_lock_for(wait) || !s.open) return false;
  s.cache.push_back(line);
  WriteCollected(s);
  // A write or flush that failed leaves the stream in a false state, so the caller learns of it
  // too.
  return static_cast<bool>(s.writer);
}

void GameLog::CloseGameLog() {
  State& s = S();
  if (!s.open) return;
  std::lock_guard<std::timed_mutex> hold(s.lock);
  // Lines of the last frame (the quit itself) would be lost otherwise.
  WriteCollected(s);
  s.writer.close();
  s.writer = std::ofstream();
  s.open = false;
  s.cache.clear();
}

void GameLog::SetLogErrorHandler(ErrorHandler handler) { S().on_error = std::move(handler); }

bool GameLog::IsOpen() { return S().open; }

// Empty until the first opening attempt; it stays set after CloseGameLog and also when the opening
// failed.
const std::string& GameLog::LogPath() { return S().path; }

size_t GameLog::PendingCount() { return S().cache.size(); }

void GameLog::SetClock(Clock clock) { S().clock = std::move(clock); }

void GameLog::ResetForTest() {
  State& s = S();
  if (s.open) s.writer.close();
  s.writer = std::ofstream();
  s.open = false;
  s.cache.clear();
  if (s.hook_id != 0) engine::Application::logMessageReceived().Remove(s.hook_id);
  s.hook_id = 0;
  s.on_error = nullptr;
  s.clock = nullptr;
  s.forwarding = false;
  s.path.clear();
}
