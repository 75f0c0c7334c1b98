#pragma once
// GameLog: copies every engine log line into "/gamelog.txt" in the writable data directory and
// forwards error lines to the scripts (through the entry's handler, see SetLogErrorHandler).
//
//   GameLog::InitGameLog();    // entry wake: archive the last run's file, prune, open, hook the log
//   ... every frame, after all updates: GameLog::LaterUpdate();   // one batch, one stamp, one flush
//   GameLog::CloseGameLog();   // shutdown: writes what is still queued, then closes
//
// File: UTF-8 with a byte-order mark; each line "[HH:mm:ss.fff] " (local time of the flush) + text +
// "\n"; a message with line breaks gets the prefix on its first line only, and its further lines start
// with "  | "; each message is cut, masked and escaped as every written line is (engine::PrintableLogText:
// secrets and personal data masked, control characters escaped), so that no text a script logs can pass
// for a line of its own or put a secret into the file. The error handler gets the message unmasked. The previous run's file
// is moved to "/logs/gamelog_yyyy-MM-dd_HH-mm-ss.txt" (its last-write time, local); when that name
// is taken (two archives within one second) "_1", "_2", ... is added before ".txt" so no archive is
// overwritten. Archives last written more than 7 days ago are deleted at each start. On the web
// platform no file is used.
//
// Errors: when the file or the archive cannot be handled, the error "日志文件打开失败:" + reason is
// logged and the game runs without a file, but the engine log is still hooked, so error lines still
// reach the scripts. Error and exception lines (not warnings, asserts or plain lines) are forwarded
// to the handler; an error raised while the handler runs is written but not forwarded again, so a
// failing handler cannot recurse.
//
// Main thread only (the engine's main-thread log notification); no locks.
#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "engine/core/debug.h"

class GameLog {
 public:
  GameLog() = delete;

  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using ErrorHandler = std::function<void(const std::string& log)>;

  // Idempotent while the file is open (a second call neither archives the live file nor hooks the
  // log twice). After CloseGameLog it starts a new file.
  static void InitGameLog();
  // The engine log handler: collects the line while the file is open, forwards errors.
  static void ReceiveLog(const std::string& log_string, const std::string& stack_trace, engine::LogType type);
  // Writes the collected lines when the file is open.
  static void LaterUpdate();
  static void WriteLog();
  // Writes the lines still collected, then closes. The log stays hooked (errors still forwarded).
  static void CloseGameLog();
  // Any thread, while the process is about to end (the watchdog's last resort): writes the lines still
  // collected and then `line`, waiting at most `wait` for the main thread to let go of them. False when
  // nothing could be written (no file, or the wait ran out).
  static bool WriteLastLine(const std::string& line, std::chrono::milliseconds wait);

  // The entry's "OnLogError" path. One slot: setting it again replaces the handler; nullptr clears.
  static void SetLogErrorHandler(ErrorHandler handler);

  static bool IsOpen();
  static const std::string& LogPath();
  // Lines collected and not written yet.
  static size_t PendingCount();

  // Tests: the wall clock used for the prefix, the archive names' "now" and pruning (nullptr: system).
  static void SetClock(Clock clock);
  // Tests: close, unhook and forget everything, as at process start.
  static void ResetForTest();
};
