// Debug: the engine log. Every line goes to Application's log notifications with its type and a stack text;
// the engine itself writes nothing anywhere (the client decides where lines go).
//
//   Debug::Log("loaded");  Debug::LogError("AssetBundleManager: load failed " + name);
//
// The stack text names the call site ("function (at file:line)") unless a caller passes its own (the Lua
// layer passes the script traceback). Thread-safe: a line logged on another thread reaches the threaded
// notification at once and the main-thread one at the start of the next frame.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace engine {

class Object;

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// Where a log call was made; filled in from the caller by default.
struct CallSite {
  const char* file;
  int line;
  const char* function;
  CallSite(const char* f = __builtin_FILE(), int l = __builtin_LINE(), const char* fn = __builtin_FUNCTION())
      : file(f), line(l), function(fn) {}
  std::string ToString() const;
};

class Debug {
 public:
  static void Log(std::string_view message, CallSite where = {});
  static void LogWarning(std::string_view message, CallSite where = {});
  static void LogError(std::string_view message, CallSite where = {});
  // An error line about `context` (an object of the scene, say): log handlers read it with context()
  // while the line is delivered. A destroyed context reads as null.
  static void LogError(std::string_view message, const Object* context, CallSite where = {});
  // The context object of the line being delivered to a log handler now; null for lines without one.
  static Object* context();
  static void LogAssertion(std::string_view message, CallSite where = {});
  // The exception's what() (or "unknown exception") as an Exception line.
  static void LogException(const std::exception& e, CallSite where = {});
  static void LogException(std::exception_ptr e, CallSite where = {});
  // Logs an Assert line when the condition is false.
  static void Assert(bool condition, std::string_view message = "Assertion failed", CallSite where = {});
  // Any type with an explicit stack text.
  static void LogWithStack(LogType type, std::string_view message, std::string_view stack);

  static std::string_view LogTypeName(LogType type);  // "Log", "Warning", "Error", "Exception", "Assert"
};

}  // namespace engine
