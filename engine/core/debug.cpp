/*
 * Carries each log line to two sets of handlers: the threaded ones, called at once on the logging
 * thread, and the main-thread event, reached directly or through a queue that DeliverQueuedLogs
 * empties. The public Log functions end in LogLine, which chooses between the two ways. One mutex
 * guards the handler list, the queue and the id counter, and it is not held while a handler runs.
 * A line's context object travels with it and can be read through Debug::context during its
 * handlers.
 */
#include "engine/core/debug.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/object.h"

namespace engine {

namespace {
struct LogShared {
  std::mutex mutex;
  std::vector<std::pair<int, Application::LogHandler>> threaded;
  // Incremented before use, so the first id is 1 and 0 can mean that nothing was added.
  // ResetLogState leaves it alone, so an id from before the reset doesn't match a newer handler.
  int next_id = 0;
  struct Line {
    std::string text, stack;
    LogType type;
    Ref<Object> context;
  };
  std::deque<Line> queued;  // for the main-thread notification
  // The thread that first calls Shared counts as the main one until ResetLogState puts its own
  // caller here.
  std::thread::id main_thread = std::this_thread::get_id();
};
LogShared& Shared() {
  static auto* s = new LogShared();  // never freed: threads may log during exit
  return *s;
}

// The context of the line whose handlers run now on this thread.
thread_local const Ref<Object>* t_context = nullptr;

// Restores the previous context on exit, so a handler that logs a line of its own finds its
// original context again afterwards.
struct ContextScope {
  explicit ContextScope(const Ref<Object>* c) : saved(t_context) { t_context = c; }
  ~ContextScope() { t_context = saved; }
  const Ref<Object>* saved;
};

void LogLine(LogType type, std::string_view message, std::string_view stack, Ref<Object> context);

void DeliverMain(const std::string& text, const std::string& stack, LogType type, const Ref<Object>& context = {}) {
  ContextScope scope(&context);
  auto& st = detail::State();
  // While this is set, LogLine queues lines logged by these handlers, so a handler that logs
  // doesn't call itself again without end.
  st.delivering_log = true;
  try {
    st.log_received.Invoke(text, stack, type);
  } catch (...) {
    // A failing log handler must not take the caller down; nothing sensible can be logged here.
  }
  st.delivering_log = false;
}
}  // namespace

std::string CallSite::ToString() const {
  std::string s = function ? function : "?";
  s += " (at ";
  s += file ? file : "?";
  s += ":" + std::to_string(line) + ")";
  return s;
}

std::string_view Debug::LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Log";
    case LogType::Exception:
      return "Exception";
  }
  return "Log";
}

namespace {
void LogLine(LogType type, std::string_view message, std::string_view stack, Ref<Object> context) {
  auto& sh = Shared();
  const std::string text(message), st(stack);
  std::vector<std::pair<int, Application::LogHandler>> handlers;
  {
    std::lock_guard lock(sh.mutex);
    handlers = sh.threaded;
  }
  {
    ContextScope scope(&context);
    // Works on a copy with the lock released: a handler may add or remove handlers, and locking
    // std::mutex twice on one thread is undefined. A handler removed meanwhile can still get this
    // line.
    for (auto& [id, h] : handlers) {
      try {
        h(text, st, type);
      } catch (...) {
      }
    }
  }
  const bool main = std::this_thread::get_id() == sh.main_thread;
  // The thread test comes first so that other threads don't read delivering_log, which the mutex
  // doesn't cover.
  if (main && !detail::State().delivering_log) {
    DeliverMain(text, st, type, context);
  } else {
    // Other threads, and lines logged by a main-thread log handler: delivered next frame.
    std::lock_guard lock(sh.mutex);
    sh.queued.push_back({text, st, type, std::move(context)});
  }
}
}  // namespace

void Debug::LogWithStack(LogType type, std::string_view message, std::string_view stack) {
  LogLine(type, message, stack, {});
}

void Debug::LogError(std::string_view message, const Object* context, CallSite where) {
  LogLine(LogType::Error, message, where.ToString(), Ref<Object>(const_cast<Object*>(context)));
}

Object* Debug::context() { return t_context ? t_context->Get() : nullptr; }

void Debug::Log(std::string_view message, CallSite where) {
  LogWithStack(LogType::Log, message, where.ToString());
}
void Debug::LogWarning(std::string_view message, CallSite where) {
  LogWithStack(LogType::Warning, message, where.ToString());
}
void Debug::LogError(std::string_view message, CallSite where) {
  LogWithStack(LogType::Error, message, where.ToString());
}
void Debug::LogAssertion(std::string_view message, CallSite where) {
  LogWithStack(LogType::Assert, message, where.ToString());
}
void Debug::LogException(const std::exception& e, CallSite where) {
  LogWithStack(LogType::Exception, e.what(), where.ToString());
}
void Debug::LogException(std::exception_ptr e, CallSite where) {
  // The exception can be read only by rethrowing it, and rethrowing a null pointer is undefined,
  // so null is turned away first.
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    LogWithStack(LogType::Exception, ex.what(), where.ToString());
  } catch (...) {
    LogWithStack(LogType::Exception, "unknown exception", where.ToString());
  }
}
void Debug::Assert(bool condition, std::string_view message, CallSite where) {
  if (!condition) LogAssertion(message, where);
}

namespace detail {

bool IsMainThread() {
  return std::this_thread::get_id() == Shared().main_thread;
}

void DeliverQueuedLogs() {
  auto& sh = Shared();
  {
    // An empty deque allocates: a frame without queued lines builds none.
    std::lock_guard lock(sh.mutex);
    if (sh.queued.empty()) return;
  }
  std::deque<LogShared::Line> lines;
  {
    std::lock_guard lock(sh.mutex);
    // Takes the whole queue in one step. Lines logged by handlers during the loop below land in
    // the emptied queue and wait for the next call instead of prolonging this one.
    lines.swap(sh.queued);
  }
  for (auto& l : lines) DeliverMain(l.text, l.stack, l.type, l.context);
}

void ResetLogState() {
  auto& sh = Shared();
  std::lock_guard lock(sh.mutex);
  sh.threaded.clear();
  sh.queued.clear();
  sh.main_thread = std::this_thread::get_id();
}

int AddThreadedLogHandler(Application::LogHandler h) {
  if (!h) return 0;
  auto& sh = Shared();
  std::lock_guard lock(sh.mutex);
  sh.threaded.emplace_back(++sh.next_id, std::move(h));
  return sh.next_id;
}

bool RemoveThreadedLogHandler(int id) {
  auto& sh = Shared();
  std::lock_guard lock(sh.mutex);
  for (auto it = sh.threaded.begin(); it != sh.threaded.end(); ++it) {
    if (it->first == id) {
      sh.threaded.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace detail
}  // namespace engine
