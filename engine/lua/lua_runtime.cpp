#include "engine/lua/lua_runtime.h"

#include "engine/core/log_text.h"
#include "engine/lua/native_modules.h"

#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace engine::lua {
namespace {

// Everything here is read by the signal handler, so it is lock-free atomics only.
struct StateRecord : detail::RecordHead {
  std::atomic<bool> taken{false};         // reserved for a state (set before the state exists)
  std::atomic<lua_State*> state{nullptr};
  std::atomic<std::uint64_t> reported{0}; // window whose break was already logged
  std::atomic<lua_State*> running{nullptr};  // innermost coroutine being resumed, null = main thread
  std::atomic<struct NativeEscape*> escape{nullptr};  // innermost CallBreakable running, null = none
  std::atomic<std::uint64_t> asked{0};    // window whose break the last resort counts from
  std::atomic<std::int64_t> asked_at{0};  // when it was first asked (steady clock, ms)
  // The names of the functions windows opened for (RecordHead::names points here).
  detail::NameSlot name_slots[detail::kNameSlots];
  void* binding = nullptr;                // main thread only
  void* main_block = nullptr;             // the state's first block, which lua_close frees last
  // The collector's pace (PaceCollector), main thread only.
  std::size_t allocated = 0;              // bytes ever allocated
  std::size_t finalized = 0;              // bytes told to await finalization since the sentinel last ran
  std::size_t allocated_then = 0;         // `allocated` as it ran
  std::size_t window_finalized[2] = {};   // the last two cycles' (between the sentinel's runs)
  std::size_t window_allocated[2] = {};
  bool cycle_ended = false;               // until the pause is set from those
  int pace_pause = 0;                     // the pause set last, 0 once the scripts set their own
  bool closing = false;
};

// Where the break signal's handler may leave a native call that cannot look at the break itself: back
// into RunBreakable's frame, but only when the thread was interrupted inside [begin, end), the code
// that is safe to abandon at any instruction.
struct NativeEscape {
  sigjmp_buf jump;
  const char* begin;
  const char* end;
};

std::array<StateRecord, kMaxStates> g_records;
std::atomic<DebugPrintFunc> g_debug_print{nullptr};
std::once_flag g_signal_once;
int g_signal = 0;

StateRecord* RecordOf(lua_State* L) { return static_cast<StateRecord*>(detail::HeadOf(L)); }

// Lua runs finalizers (and hook functions) with the running thread's hooks switched off, a flag of its
// lua_State that no API call sets, so the count hook never fires in an endless __gc. The break turns
// the flag back on, as the end of a hook call does. Where the flag lies is Lua 5.4's layout of the
// start of lua_State (the collector's header, then status and the flag); FindHookFlag checks it on a
// state of its own before anything writes there, and without that proof nothing is written (and a
// test fails: the last resort would then be the only end of a looping finalizer).
struct ThreadHead {
  void* next;
  unsigned char tt, marked, status, allowhook;
};
std::atomic<std::ptrdiff_t> g_allowhook_at{-1};  // byte offset in lua_State, -1 = not proven

unsigned char ByteAt(lua_State* L, std::ptrdiff_t at) { return reinterpret_cast<unsigned char*>(L)[at]; }

unsigned char g_seen_in_hook = 0xff;
void ProbeHook(lua_State* L, lua_Debug*) {
  g_seen_in_hook = ByteAt(L, offsetof(ThreadHead, allowhook));
  lua_sethook(L, nullptr, 0, 0);
}
int YieldNow(lua_State* L) { return lua_yield(L, 0); }

void FindHookFlag() {
  if (lua_version(nullptr) != LUA_VERSION_NUM || LUA_VERSION_NUM != 504) return;
  lua_State* L = luaL_newstate();
  if (L == nullptr) return;
  constexpr std::ptrdiff_t kStatus = offsetof(ThreadHead, status);
  constexpr std::ptrdiff_t kFlag = offsetof(ThreadHead, allowhook);
  lua_State* co = lua_newthread(L);
  bool ok = ByteAt(co, kStatus) == LUA_OK && ByteAt(co, kFlag) == 1;
  // The status byte follows lua_status through a yield...
  lua_pushcfunction(co, YieldNow);
  int n = 0;
  ok = ok && lua_resume(co, L, 0, &n) == LUA_YIELD && lua_status(co) == LUA_YIELD && ByteAt(co, kStatus) == LUA_YIELD;
  // ...and the flag is off inside a hook and on again after it.
  g_seen_in_hook = 0xff;
  lua_sethook(L, ProbeHook, LUA_MASKCOUNT, 1);
  ok = ok && luaL_loadstring(L, "local a = 1 return a") == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
  ok = ok && g_seen_in_hook == 0 && ByteAt(L, kFlag) == 1 && ByteAt(co, kFlag) == 1;
  lua_close(L);
  if (ok) g_allowhook_at.store(kFlag);
}

// From the signal handler: lets the break's hook fire in a finalizer running on L.
void AllowHooks(lua_State* L) {
  const std::ptrdiff_t at = g_allowhook_at.load(std::memory_order_relaxed);
  if (at >= 0) reinterpret_cast<volatile unsigned char*>(L)[at] = 1;
}

StateRecord* FindRecord(lua_State* L) {
  if (L == nullptr) return nullptr;
  for (auto& r : g_records) {
    if (r.state.load(std::memory_order_acquire) == L) return &r;
  }
  return nullptr;
}

// The window with a break pending for it, or 0.
std::uint64_t PendingWindow(const StateRecord* r) {
  const std::uint64_t w = r->window.load(std::memory_order_acquire);
  return w != 0 && r->pending.load(std::memory_order_acquire) == w ? w : 0;
}

[[noreturn]] void RaiseBreak(lua_State* L, StateRecord* r, std::uint64_t w) {
  if (r->reported.exchange(w) != w) DebugPrint("LuaRuntime.Break: %s", kBreakMessage);
  luaL_error(L, "%s", kBreakMessage);
  std::abort();  // luaL_error does not return
}

void BreakHook(lua_State* L, lua_Debug*) {
  StateRecord* r = RecordOf(L);
  const std::uint64_t w = PendingWindow(r);
  if (w == 0) {
    lua_sethook(L, nullptr, 0, 0);  // a stale hook of an earlier window
    return;
  }
  // Lua leaves hooks off when a hook raises: a message handler the break starts would then run
  // unhooked (a looping one until the next signal, one level deeper each time). On again, the break
  // reaches it as anywhere else.
  AllowHooks(L);
  RaiseBreak(L, r, w);
}

void ArmHook(lua_State* L) {
  // Count hook only: a call hook would also fire on the C message handler and spoil the traceback.
  lua_sethook(L, BreakHook, LUA_MASKCOUNT, 1);
}

// The instruction the thread was about to run when the signal came, or null where we cannot tell.
const char* InterruptedAt(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<const char*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const char*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

void OnBreakSignal(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  const pthread_t self = pthread_self();
  NativeEscape* leave = nullptr;
  for (auto& r : g_records) {
    lua_State* L = r.state.load(std::memory_order_acquire);
    if (L == nullptr || !pthread_equal(r.thread.load(std::memory_order_acquire), self)) continue;
    const std::uint64_t w = r.window.load(std::memory_order_acquire);
    if (w == 0 || r.pending.load(std::memory_order_acquire) != w) continue;
    ArmHook(L);
    AllowHooks(L);
    if (lua_State* co = r.running.load(std::memory_order_acquire)) {
      ArmHook(co);
      AllowHooks(co);
    }
    NativeEscape* e = r.escape.load(std::memory_order_acquire);
    const char* at = InterruptedAt(context);
    if (e != nullptr && at != nullptr && at >= e->begin && at < e->end) leave = e;
  }
  errno = saved_errno;
  // Interrupted inside the abandonable code itself, not in anything it called: no lock, no half-done
  // change of the Lua state, nothing but that code's own locals, which die with its frames.
  if (leave != nullptr) siglongjmp(leave->jump, 1);
}

void InstallSignalHandler() {
  std::call_once(g_signal_once, [] {
    FindHookFlag();
    if (g_allowhook_at.load() < 0) DebugPrint("LuaRuntime: this Lua's layout is not known; a break cannot reach finalizers");
    g_signal = SIGRTMIN + 4;
    struct sigaction sa {};
    sa.sa_sigaction = OnBreakSignal;
    // No SA_RESTART: the signal comes only while a break is pending, and a call blocked in the system
    // (a read of a pipe held open) must return to the scripts, where the hook ends it.
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(g_signal, &sa, nullptr);
  });
}

void CloseWindow(StateRecord* r);

// The system's allocator (SetSystemAllocator) and the reserve it keeps for the places where a refusal
// cannot be said (see MemoryReserved). Any thread: states on other threads share them.
std::atomic<SystemAllocator> g_system{nullptr};
using detail::g_reserve;
std::mutex g_reserve_mutex;  // one refill at a time

// realloc, and free for a size of 0.
void* SystemResize(void* ptr, size_t size) {
  if (SystemAllocator f = g_system.load(std::memory_order_acquire)) return f(ptr, size);
  if (size == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, size);
}

// Grants a growth that must not fail: with the reserve given back to the system, once more.
void* ResizeFromReserve(void* ptr, size_t size) {
  void* reserve = g_reserve.exchange(nullptr, std::memory_order_acq_rel);
  if (reserve == nullptr) return nullptr;
  SystemResize(reserve, 0);
  return SystemResize(ptr, size);
}

void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* r = static_cast<StateRecord*>(ud);
  const size_t old = ptr != nullptr ? osize : 0;  // without a block, osize is a type tag
  if (nsize == 0) {
    // The block holding the main thread goes last: past it the break's handler must not touch the state.
    if (ptr == r->main_block && ptr != nullptr) CloseWindow(r);
    // A function freed: a new one at its address must not take its name.
    if (ptr != nullptr) {
      auto* slot = const_cast<detail::NameSlot*>(detail::FindName(r->name_slots, ptr));
      if (slot != nullptr) slot->fn = nullptr;
      if (r->named_fn == ptr) r->named_fn = nullptr;
    }
    SystemResize(ptr, 0);
    r->bytes -= old;
    return nullptr;
  }
  if (nsize <= old) {
    // Lua takes a shrink as never failing: keep the larger block if the system will not move it.
    void* p = SystemResize(ptr, nsize);
    if (p == nullptr) return ptr;
    r->bytes -= old - nsize;
    return p;
  }
  const size_t grow = nsize - old;
  const size_t room = r->limit > r->bytes ? r->limit - r->bytes : 0;
  // Refused: Lua collects all garbage, asks once more, then raises its memory error in the script.
  if (grow > room && r->refusable) return nullptr;
  // A script asking while the reserve is spent is refused until it can be had again, so the places
  // that cannot refuse find it there.
  if (r->refusable && !MemoryReserved()) return nullptr;
  void* p = SystemResize(ptr, nsize);
  if (p == nullptr) {
    if (r->refusable) return nullptr;
    // Where a Lua error must not unwind (C++ code of ours on the stack, or no protected call) there is
    // no way to say no: the reserve goes, and only with none left does the process end.
    p = ResizeFromReserve(ptr, nsize);
    if (p == nullptr) {
      std::fputs("LuaRuntime.Allocate: out of memory\n", stderr);
      std::abort();
    }
  }
  r->bytes += grow;
  r->allocated += grow;
  if (r->main_block == nullptr) r->main_block = p;
  return p;
}

std::atomic<LastResortFunc> g_panic_report{nullptr};

std::size_t ShownLine(const char* line, std::size_t n, char* out, std::size_t size);

int Panic(lua_State* L) noexcept {
  const char* msg = lua_tostring(L, -1);
  char line[1024];
  const int n = std::snprintf(line, sizeof line, "LuaRuntime.Panic: unprotected error: %s", msg ? msg : "(not a string)");
  // The host writes the frame's collected lines and this one to its log before the abort loses them.
  if (LastResortFunc report = g_panic_report.load()) {
    try {
      report(line);
    } catch (...) {
    }
  }
  // Written as every line is: the error may quote what a script passed.
  char shown[sizeof line * 4 + 2];
  const std::size_t m = ShownLine(line, std::min<std::size_t>(std::size_t(std::max(n, 0)), sizeof line - 1), shown, sizeof shown);
  std::fwrite(shown, 1, m, stderr);
  std::fflush(stderr);
  std::abort();
}

// Lua hands one warning over in pieces, each but the last with `tocont` set ("error in ", "__gc", " (",
// ...): joined, they make one line. A warning of one piece that starts with "@" is a control message.
// Lua calls it inside its C frames: a piece that cannot be kept for want of memory is said alone.
void Warn(void*, const char* msg, int tocont) noexcept {
  thread_local std::string pending;
  thread_local bool continued = false;
  if (!continued && !tocont && msg[0] == '@') return;
  continued = tocont != 0;
  try {
    pending += msg;
  } catch (...) {
    DebugPrint("LuaRuntime.Warn: %s%s (a warning cut for want of memory)", pending.c_str(), msg);
    pending.clear();
    return;
  }
  if (continued) return;
  DebugPrint("LuaRuntime.Warn: %s", pending.c_str());
  constexpr size_t kKeptCapacity = 4096;
  if (pending.capacity() > kKeptCapacity) std::string().swap(pending);
  pending.clear();
}

// While a break is pending every thread the call runs on raises it at its next hook: the one about to
// run gets the hook before it runs, the one it returns to gets it back (a script's pcall may have
// caught the break there), so no chain of coroutines gets round it.
void ArmIfPending(StateRecord* r, lua_State* L) {
  if (PendingWindow(r) != 0) ArmHook(L);
}

// Runs `body` with co as the running coroutine, the break reaching it, then hands the break on to L.
template <class Body>
auto RunOn(lua_State* L, lua_State* co, Body&& body) {
  StateRecord* r = RecordOf(L);
  lua_State* outer = r->running.exchange(co);
  ArmIfPending(r, co);
  const auto result = body();
  r->running.store(outer);
  ArmIfPending(r, L);
  return result;
}

// coroutine.resume and coroutine.wrap, tracking the running coroutine for the break signal.
int Resume(lua_State* L, lua_State* co, int nargs) {
  if (!lua_checkstack(co, nargs)) {
    lua_pushliteral(L, "too many arguments to resume");
    return -1;
  }
  lua_xmove(L, co, nargs);
  int nres = 0;
  const int status = RunOn(L, co, [&] { return lua_resume(co, L, nargs, &nres); });
  if (status == LUA_OK || status == LUA_YIELD) {
    if (!lua_checkstack(L, nres + 1)) {
      lua_pop(co, nres);
      lua_pushliteral(L, "too many results to resume");
      return -1;
    }
    lua_xmove(co, L, nres);
    return nres;
  }
  lua_xmove(co, L, 1);
  return -1;
}

// A coroutine that died while a break is pending died of it (or the break came while it was failing):
// the break goes on in the resumer instead of coming back as a result.
void PassBreakOn(lua_State* L) {
  StateRecord* r = RecordOf(L);
  if (const std::uint64_t w = PendingWindow(r)) RaiseBreak(L, r, w);
}

int CoResume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argexpected(L, co != nullptr, 1, "coroutine");
  const int n = Resume(L, co, lua_gettop(L) - 1);
  if (n < 0) {
    PassBreakOn(L);
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  lua_insert(L, -(n + 1));
  return n + 1;
}

int CoWrapCall(lua_State* L) {
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  const int n = Resume(L, co, lua_gettop(L));
  if (n < 0) {
    int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD) {
      // Close its pending to-be-closed variables, which the break reaches as well.
      status = RunOn(L, co, [co] { return lua_resetthread(co); });
      lua_xmove(co, L, 1);  // the error as closing left it
    }
    PassBreakOn(L);
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    return lua_error(L);
  }
  return n;
}

// The library's own coroutine.close and debug.sethook, kept here where no script can reach them.
lua_CFunction g_library_close = nullptr;
lua_CFunction g_library_sethook = nullptr;

// Calls the library's function f on the arguments, protected so that the caller's bookkeeping runs
// even when it raises; returns its results, or -1 with its error on top.
int CallLibrary(lua_State* L, lua_CFunction f) {
  lua_pushcfunction(L, f);
  lua_insert(L, 1);
  return lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0) == LUA_OK ? lua_gettop(L) : -1;
}

// coroutine.close: the library's, with the coroutine's __close variables reached by the break.
int CoClose(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTHREAD);  // here, so that the error names coroutine.close
  lua_State* co = lua_tothread(L, 1);
  const int n = co != L ? RunOn(L, co, [L] { return CallLibrary(L, g_library_close); })
                        : CallLibrary(L, g_library_close);
  PassBreakOn(L);  // a __close that died of the break does not hand it back as a result
  return n < 0 ? lua_error(L) : n;
}

// debug.sethook: while a break is pending it raises the break instead, so that no script hook takes
// the place of the break's.
int SetHook(lua_State* L) {
  PassBreakOn(L);
  return g_library_sethook(L);
}

// Runs the breakable code's function on the arguments after the first (the BreakableCode itself).
int RunBreakable(lua_State* L) {
  const auto* code = static_cast<const BreakableCode*>(lua_touserdata(L, 1));
  lua_remove(L, 1);
  StateRecord* r = RecordOf(L);
  NativeEscape* const outer = r->escape.load();
  NativeEscape escape;
  escape.begin = static_cast<const char*>(code->begin);
  escape.end = escape.begin + code->size;
  if (sigsetjmp(escape.jump, 0) == 0) {
    r->escape.store(&escape, std::memory_order_release);
    const int n = code->function(L);
    r->escape.store(outer, std::memory_order_release);
    return n;
  }
  // Back from the signal handler, which left the code mid-way; the signal is still blocked.
  r->escape.store(outer, std::memory_order_release);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, g_signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  const std::uint64_t w = PendingWindow(r);
  RaiseBreak(L, r, w != 0 ? w : r->window.load());
}

int CoWrap(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  lua_pushcclosure(L, CoWrapCall, 1);
  return 1;
}


// The call clock (the host's, or steady seconds) and the steady milliseconds the last resort counts in.
std::atomic<CallClock> g_call_clock{nullptr};
double CallClockNow() {
  if (CallClock c = g_call_clock.load(std::memory_order_relaxed)) return c();
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
std::int64_t SteadyMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A window for a span of calls (BeginBreakWindow) or for the finalizers of a close: stamped as it
// opens, named by the first call inside it (CallWindow) or by `what`. CallWindow opens the windows of
// single calls inline.
void OpenWindow(StateRecord* r, const char* what) {
  r->thread.store(detail::ThisThread(), std::memory_order_release);
  r->name.store(what, std::memory_order_release);
  r->unnamed = true;
  r->started.store(CallClockNow(), std::memory_order_release);
  r->window.store(++r->windows, std::memory_order_release);
}

void CloseWindow(StateRecord* r) {
  r->window.store(0, std::memory_order_release);
  r->pending.store(0, std::memory_order_release);
  r->started.store(0, std::memory_order_release);
}

// The last resort: a thread of the runtime's own that, while a break is pending, sends the signal again
// now and then (each finalizer that starts turns the hooks off again, a system call may block again)
// and ends the process when the call has still not ended a bounded time after the break was asked.
struct Keeper {
  std::mutex mutex;
  std::condition_variable wake;
  pid_t pid = 0;  // the process whose thread runs (a forked child starts its own)
};
Keeper* g_keeper = new Keeper;  // never freed: the thread may outlive static destruction
std::atomic<int> g_last_resort_ms{kLastResortDelayMs};
std::atomic<LastResortFunc> g_last_resort{nullptr};
constexpr int kResignalMs = 100;
constexpr int kReportBoundMs = 2000;
constexpr int kLastWriteMs = 500;

// The runtime's threads start with the watchdog, at the first state, so that nothing at a break has to
// make one (a process that cannot then would end without its line). Tests refuse the starts.
std::atomic<bool> g_refuse_threads{false};
char g_start_error[200] = "";  // why the last start failed (main thread)

// A whole program under test (the client) refuses them when its environment says so.
bool RefusedByEnvironment() {
  const char* v = std::getenv(detail::kRefuseThreadsVariable);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

bool StartThread(void (*body)(), const char* which) {
  try {
    if (g_refuse_threads.load() || RefusedByEnvironment()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread(body).detach();
    return true;
  } catch (const std::exception& e) {
    std::snprintf(g_start_error, sizeof g_start_error, "the watchdog's %s thread cannot be started (%s)", which, e.what());
    return false;
  }
}

// Starts one of the runtime's threads unless it runs in this process (a forked child starts its own).
template <class Owner>
bool StartOnce(Owner* owner, void (*body)(), const char* which) {
  std::lock_guard<std::mutex> lock(owner->mutex);
  if (owner->pid == getpid()) return true;
  if (!StartThread(body, which)) return false;
  owner->pid = getpid();
  return true;
}

// The last resort's reporter: hands the line to the host's function on a thread of its own (the stuck
// thread may hold any lock that function needs, so the caller waits a bounded time only).
struct Reporter {
  std::mutex mutex;
  std::condition_variable wake;
  pid_t pid = 0;
  char line[320] = "";
  bool asked = false;
  std::atomic<bool> done{false};
};
Reporter* g_reporter = new Reporter;  // never freed, as the keeper

void ReportLines() {
  std::unique_lock<std::mutex> lock(g_reporter->mutex);
  for (;;) {
    g_reporter->wake.wait(lock, [] { return g_reporter->asked; });
    g_reporter->asked = false;
    const LastResortFunc report = g_last_resort.load();
    lock.unlock();
    if (report != nullptr) {
      try {
        report(g_reporter->line);
      } catch (...) {
      }
    }
    g_reporter->done.store(true);
    lock.lock();
  }
}

bool StartReporter() { return StartOnce(g_reporter, ReportLines, "last resort's reporting"); }

// The line as every line is written (cut, masked, escaped), or, should that fail for memory, with its
// control bytes replaced: nothing here may fail.
std::size_t ShownLine(const char* line, std::size_t n, char* out, std::size_t size) {
  try {
    const std::string shown = engine::PrintableLogText(std::string_view(line, n));
    const std::size_t m = std::min(shown.size(), size - 1);
    std::memcpy(out, shown.data(), m);
    out[m] = '\n';
    return m + 1;
  } catch (...) {
  }
  std::size_t m = 0;
  for (; m < n && m < size - 1; ++m) {
    const auto c = static_cast<unsigned char>(line[m]);
    out[m] = c < 0x20 || c == 0x7f ? '?' : char(c);
  }
  out[m] = '\n';
  return m + 1;
}

[[noreturn]] void EndProcess(StateRecord* r) {
  const std::int64_t bound = SteadyMs() + kReportBoundMs + kLastWriteMs;
  char line[320];
  const char* name = r->name.load();
  const int n = std::snprintf(line, sizeof line,
                              "LuaRuntime.LastResort: the script call %.*s did not end %d ms after the watchdog's "
                              "break was asked; ending the process (exit status %d)",
                              int(strnlen(name, detail::kCallNameSize)), name, g_last_resort_ms.load(),
                              kLastResortExitStatus);
  bool reported = false;
  if (g_last_resort.load() != nullptr && g_reporter->pid == getpid()) {
    // The stuck thread may hold any lock the report needs: it gets a bounded time, then the line goes
    // out directly. (The reporter may be stuck on a lock too: then the line is not handed over.)
    std::unique_lock<std::mutex> lock(g_reporter->mutex, std::defer_lock);
    if (lock.try_lock()) {
      std::memcpy(g_reporter->line, line, sizeof line);
      g_reporter->done.store(false);
      g_reporter->asked = true;
      lock.unlock();
      g_reporter->wake.notify_all();
      const std::int64_t until = SteadyMs() + kReportBoundMs;
      while (!g_reporter->done.load() && SteadyMs() < until) usleep(10000);
      reported = g_reporter->done.load();
    }
  }
  if (!reported && n > 0) {
    // The call's name is a script's: the line is written as every line is, and not waited on past the
    // bound (stderr may be a pipe nobody reads).
    char shown[sizeof line * 4 + 2];
    const std::size_t m =
        ShownLine(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1), shown, sizeof shown);
    const int left = int(std::max<std::int64_t>(bound - SteadyMs(), 0));
    WriteWithin(STDERR_FILENO, shown, m, left);
  }
  _exit(kLastResortExitStatus);
}

void KeepBreaks() {
  std::unique_lock<std::mutex> lock(g_keeper->mutex);
  for (;;) {
    bool any = false;
    StateRecord* overdue = nullptr;
    for (auto& r : g_records) {
      if (r.state.load(std::memory_order_acquire) == nullptr) continue;
      const std::uint64_t w = PendingWindow(&r);
      if (w == 0) continue;
      any = true;
      pthread_kill(r.thread.load(std::memory_order_acquire), g_signal);
      if (r.asked.load() == w && SteadyMs() - r.asked_at.load() >= g_last_resort_ms.load()) overdue = &r;
    }
    if (overdue != nullptr) {
      // Not under the lock: a stop signal's request for a break must still get through while the
      // process ends.
      lock.unlock();
      EndProcess(overdue);
    }
    if (any) {
      g_keeper->wake.wait_for(lock, std::chrono::milliseconds(kResignalMs));
    } else {
      g_keeper->wake.wait(lock);
    }
  }
}

// The watchdog (see the header): one look a period at every state, from the first NewState on.
struct Watcher {
  std::mutex mutex;
  std::condition_variable wake;
  pid_t pid = 0;
};
Watcher* g_watcher = new Watcher;  // never freed, as the keeper
std::atomic<double> g_watch_limit{double(kWatchLimitSeconds)};
std::atomic<int> g_watch_period_ms{kWatchPeriodMs};

bool RequestBreakOf(StateRecord* r, std::uint64_t w);
double StampOf(StateRecord* r);

void LookOnce() {
  for (auto& r : g_records) {
    if (r.state.load(std::memory_order_acquire) == nullptr) continue;
    const std::uint64_t w = r.window.load(std::memory_order_acquire);
    if (w == 0) continue;
    const double began = StampOf(&r);
    // The start read belongs to w only if w is still the open window.
    if (began == 0 || r.window.load(std::memory_order_acquire) != w) continue;
    if (CallClockNow() - began > g_watch_limit.load()) RequestBreakOf(&r, w);
  }
}

void WatchStates() {
  std::unique_lock<std::mutex> lock(g_watcher->mutex);
  for (;;) {
    LookOnce();
    g_watcher->wake.wait_for(lock, std::chrono::milliseconds(g_watch_period_ms.load()));
  }
}

bool StartWatcher() { return StartOnce(g_watcher, WatchStates, "watching"); }
bool StartKeeper() { return StartOnce(g_keeper, KeepBreaks, "last resort's"); }

void WakeKeeper() {
  // Started with the watchdog; a forked child of a process whose states it uses starts its own here
  // (should that fail, the break's own signal was sent, and the next look asks again).
  StartKeeper();
  g_keeper->wake.notify_all();
}

}  // namespace

int BreakSignalNumber() {
  InstallSignalHandler();
  return g_signal;
}

namespace {

// The pause for a share f of the allocations awaiting finalization. Lua counts those objects as live
// when it sets the next cycle's start, a pause P times what the last cycle left (E): with many of them
// each cycle starts later than the last and the heap grows with the run. The runtime counts them in
// the share of the allocations that does not await finalization: with few of them the pace is Lua's
// own (as cheap in frame time), with all of them a cycle starts where Lua's pause would were they not
// there, and between the two a cycle starts before the heap is 2.53 times the live data. So a cycle
// starts at P (L + (1 - f) F), L the live data and F the finalized part of E, which is f of what was
// allocated since the last cycle's end (a cycle at a step of 1000 ends within a few frames: what is
// allocated during it is left out): F = f ((P - 1) L + (P (1 - f) - 1) F), so
// x = F / L = f (P - 1) / (1 - f (P (1 - f) - 1)), and the pause is P (1 + (1 - f) x) / (1 + x) of E,
// to the nearest of Lua's steps of 4. At 100 or less a cycle starts at once: nothing lower is asked.
int PauseFor(double f) {
  const double P = kCollectorPause / 100.0;
  const double x = f * (P - 1) / (1 - f * (P * (1 - f) - 1));
  return std::max(100, int(100 * P * (1 + (1 - f) * x) / (1 + x) + 2) / 4 * 4);
}

// The collector's pace (lua_runtime.h). The sentinel is a userdata with a finalizer and no reference:
// the cycle that ends next finalizes it, and its finalizer closes that cycle's window of counts and
// gives the same userdata its finalizer again (setting the metatable does that), so that the next
// cycle finalizes it too. Nothing here allocates: a finalizer may run with memory full, where an
// allocation would take the reserve.
int SentinelGc(lua_State* L) {
  StateRecord* r = RecordOf(L);
  r->window_finalized[1] = r->window_finalized[0];
  r->window_allocated[1] = r->window_allocated[0];
  r->window_finalized[0] = r->finalized;
  r->window_allocated[0] = r->allocated - r->allocated_then;
  r->finalized = 0;
  r->allocated_then = r->allocated;
  r->cycle_ended = true;
  if (r->closing) return 0;
  lua_getmetatable(L, 1);
  lua_setmetatable(L, 1);
  return 0;
}

void ArmSentinel(lua_State* L) {
  lua_newuserdatauv(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, SentinelGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

}  // namespace

lua_State* NewState() {
  InstallSignalHandler();
  StateRecord* record = nullptr;
  for (auto& r : g_records) {
    bool expected = false;
    if (r.taken.compare_exchange_strong(expected, true)) {
      record = &r;
      break;
    }
  }
  if (record == nullptr) {
    std::snprintf(g_start_error, sizeof g_start_error, "more than %d states alive", kMaxStates);
    DebugPrint("LuaRuntime.NewState: %s", g_start_error);
    return nullptr;
  }
  // Every state is watched from its first line: without the watchdog's threads there is no state.
  if (!StartWatchdog()) {
    record->taken.store(false);
    DebugPrint("LuaRuntime.NewState: %s", g_start_error);
    return nullptr;
  }
  record->bytes = 0;
  record->limit = kDefaultMemoryLimit;
  record->refusable = false;
  record->main_block = nullptr;
  lua_State* L = lua_newstate(Allocate, record);
  if (L == nullptr) {
    record->taken.store(false);
    std::snprintf(g_start_error, sizeof g_start_error, "not enough memory");
    return nullptr;
  }
  record->state.store(L, std::memory_order_release);
  record->window.store(0);
  record->pending.store(0);
  record->reported.store(0);
  record->running.store(nullptr);
  record->escape.store(nullptr);
  record->started.store(0);
  record->asked.store(0);
  record->depth = 0;
  record->unnamed = false;
  record->name.store("");
  record->named_fn = nullptr;
  for (auto& slot : record->name_slots) slot.fn = nullptr;
  record->names = record->name_slots;
  record->fn_text = "";
  record->binding = nullptr;
  *static_cast<detail::RecordHead**>(lua_getextraspace(L)) = record;
  lua_atpanic(L, Panic);
  lua_setwarnf(L, Warn, nullptr);
  record->pace_pause = PauseFor(0);
  lua_gc(L, LUA_GCINC, record->pace_pause, kCollectorStepMul, 0);
  record->allocated = 0;
  record->finalized = 0;
  record->allocated_then = 0;
  for (int i = 0; i < 2; ++i) record->window_finalized[i] = record->window_allocated[i] = 0;
  record->cycle_ended = false;
  record->closing = false;
  ArmSentinel(L);
  return L;
}

void CloseState(lua_State* L) {
  if (L == nullptr) return;
  StateRecord* r = RecordOf(L);
  // The finalizers lua_close runs are a call into the scripts like any other: inside a window (the
  // caller's, or one of their own), which ends before the state's memory does.
  if (r->depth++ == 0) {
    OpenWindow(r, "(the finalizers run by closing the state)");
    r->unnamed = false;
  }
  r->closing = true;  // the sentinel's last run
  lua_close(L);
  CloseWindow(r);
  r->depth = 0;
  r->state.store(nullptr, std::memory_order_release);
  r->binding = nullptr;
  r->taken.store(false, std::memory_order_release);
}

void NoteFinalized(lua_State* L, std::size_t bytes) {
  RecordOf(L)->finalized += bytes;
  PaceCollector(L);  // a script that never ends its call makes such objects too
}

void PaceCollector(lua_State* L) {
  StateRecord* r = RecordOf(L);
  if (!r->cycle_ended) [[likely]] return;
  if (r->pace_pause == 0) {  // the scripts set a pause of their own
    r->cycle_ended = false;
    return;
  }
  // What share of the allocations awaits finalization, over two cycles: a cycle's finalizers may run
  // on into the next one's count.
  const double allocated = double(r->window_allocated[0] + r->window_allocated[1]);
  const double f = allocated > 0 ? std::min(1.0, double(r->window_finalized[0] + r->window_finalized[1]) / allocated) : 0;
  const int pause = PauseFor(f);
  if (pause != r->pace_pause) {
    const int before = lua_gc(L, LUA_GCSETPAUSE, pause);
    if (before < 0) return;  // inside a finalizer Lua takes no collector call: the next frame
    if (before != r->pace_pause) {
      // A script set its own since (collectgarbage): it stands, and the runtime leaves the pace alone.
      lua_gc(L, LUA_GCSETPAUSE, before);
      r->pace_pause = 0;
    } else {
      r->pace_pause = pause;
    }
  }
  r->cycle_ended = false;
}

void LeaveCollectorPace(lua_State* L) { RecordOf(L)->pace_pause = 0; }

void SetMemoryLimit(lua_State* L, std::size_t bytes) { RecordOf(L)->limit = bytes; }

void BeginBreakWindow(lua_State* L) {
  StateRecord* r = RecordOf(L);
  if (r->depth++ == 0) OpenWindow(r, "(a call into the scripts)");
}

void EndBreakWindow(lua_State* L) {
  StateRecord* r = RecordOf(L);
  if (r->depth > 0 && --r->depth == 0) detail::CloseCall(r, L);
}

namespace detail {
void NameCall(lua_State* L, int function) {
  RecordHead* h = HeadOf(L);
  h->named_fn = lua_topointer(L, function);
  // A free way of the function's set, else the next in turn.
  NameSlot* set = h->names + NameSetOf(h->named_fn);
  int way = 0;
  while (way < kNameWays && set[way].fn != nullptr) ++way;
  if (way == kNameWays) way = int(h->windows % kNameWays);
  NameSlot& slot = set[way];
  slot.fn = h->named_fn;
  h->fn_text = slot.text;
  h->unnamed = true;  // the caller points the name at the new text
  lua_Debug ar;
  if (lua_type(L, function) == LUA_TFUNCTION && lua_checkstack(L, 1)) {
    lua_pushvalue(L, function);
    lua_getinfo(L, ">S", &ar);
    std::snprintf(slot.text, kCallNameSize, "%s:%d", ar.short_src, ar.linedefined);
  } else {
    std::snprintf(slot.text, kCallNameSize, "(a %s value)", luaL_typename(L, function));
  }
}
void DisarmMain(lua_State* L) {
  StateRecord* r = RecordOf(L);
  lua_State* main = r->state.load(std::memory_order_acquire);
  if (lua_gethook(main) == BreakHook) lua_sethook(main, nullptr, 0, 0);
}
}  // namespace detail

namespace {
double StampOf(StateRecord* r) {
  if (r->window.load(std::memory_order_acquire) == 0) return 0;
  double started = r->started.load(std::memory_order_acquire);
  // Not stamped when it opened: it starts now, as first seen. Should the window have changed meanwhile,
  // the stamp falls to the next one, which is as new.
  if (started == 0 && !r->started.compare_exchange_strong(started, CallClockNow())) return started;
  return r->started.load(std::memory_order_acquire);
}

bool RequestBreakOf(StateRecord* r, std::uint64_t w) {
  if (w == 0 || r->window.load(std::memory_order_acquire) != w) return false;
  r->pending.store(w, std::memory_order_release);
  // The last resort counts from the first request aimed at this window.
  std::uint64_t before = r->asked.load();
  if (before != w) {
    r->asked_at.store(SteadyMs());
    r->asked.compare_exchange_strong(before, w);
  }
  WakeKeeper();
  // The handler checks the window again, so a signal that lands after the window closed is harmless;
  // so is a request that lands after it: pending names a window that is no longer open.
  return pthread_kill(r->thread.load(std::memory_order_acquire), g_signal) == 0;
}
}  // namespace

double CallStartedAt(lua_State* L) {
  StateRecord* r = FindRecord(L);
  return r == nullptr ? 0 : StampOf(r);
}

OpenWindowInfo CallWindowOf(lua_State* L) {
  OpenWindowInfo info;
  StateRecord* r = FindRecord(L);
  if (r == nullptr) return info;
  info.id = r->window.load(std::memory_order_acquire);
  info.started = StampOf(r);
  if (r->window.load(std::memory_order_acquire) != info.id) info = {};
  return info;
}

void SetWatchLimitSeconds(double seconds) {
  g_watch_limit.store(seconds > 0 ? seconds : double(kWatchLimitSeconds));
}
void SetWatchPeriodMs(int ms) {
  g_watch_period_ms.store(ms > 0 ? ms : kWatchPeriodMs);
  g_watcher->wake.notify_all();
}
bool StartWatchdog() {
  return StartWatcher() && StartKeeper() && StartReporter();
}
const char* NewStateError() { return g_start_error; }
namespace detail {
void RefuseThreadStartsForTest(bool refuse) { g_refuse_threads.store(refuse); }
}  // namespace detail
bool WatchdogRunning() {
  std::lock_guard<std::mutex> lock(g_watcher->mutex);
  return g_watcher->pid == getpid();
}

bool WriteWithin(int fd, const char* text, std::size_t size, int ms) {
  const std::int64_t until = SteadyMs() + std::max(ms, 0);
  while (size > 0) {
    pollfd p{fd, POLLOUT, 0};
    const int left = int(std::max<std::int64_t>(until - SteadyMs(), 0));
    const int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLOUT) == 0) return false;
    // Ready for writing: a pipe has a page free, more than one line needs.
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    size -= std::size_t(n);
  }
  return true;
}

void SetCallClock(CallClock clock) { g_call_clock.store(clock); }

void SetLastResort(LastResortFunc report) { g_last_resort.store(report); }
void SetPanicReport(LastResortFunc report) { g_panic_report.store(report); }
void SetLastResortDelayMs(int ms) { g_last_resort_ms.store(ms > 0 ? ms : kLastResortDelayMs); }

bool FinalizerBreakProven() {
  InstallSignalHandler();
  return g_allowhook_at.load() >= 0;
}

bool RequestBreak(lua_State* L) {
  StateRecord* r = FindRecord(L);
  return r != nullptr && RequestBreakOf(r, r->window.load(std::memory_order_acquire));
}

bool RequestBreak(lua_State* L, std::uint64_t window) {
  StateRecord* r = FindRecord(L);
  return r != nullptr && RequestBreakOf(r, window);
}

int RequestBreakAll() {
  int asked = 0;
  for (auto& r : g_records) {
    lua_State* L = r.state.load(std::memory_order_acquire);
    if (L != nullptr && r.window.load(std::memory_order_acquire) != 0) asked += RequestBreak(L) ? 1 : 0;
  }
  return asked;
}

bool IsBreakPending(lua_State* L) {
  StateRecord* r = FindRecord(L);
  return r != nullptr && PendingWindow(r) != 0;
}

bool IsBreakPendingOnThisThread() {
  const pthread_t self = pthread_self();
  for (const auto& r : g_records) {
    if (r.state.load(std::memory_order_acquire) != nullptr && PendingWindow(&r) != 0 &&
        pthread_equal(r.thread.load(std::memory_order_acquire), self)) {
      return true;
    }
  }
  return false;
}

void CheckBreak(lua_State* L) {
  StateRecord* r = RecordOf(L);
  if (r == nullptr) return;
  if (const std::uint64_t w = PendingWindow(r)) RaiseBreak(L, r, w);
}

int CallBreakable(lua_State* L, const BreakableCode& code) {
  StateRecord* r = RecordOf(L);
  NativeEscape* const outer = r->escape.load();
  const int n = lua_gettop(L);
  lua_pushcfunction(L, RunBreakable);
  lua_pushlightuserdata(L, const_cast<BreakableCode*>(&code));
  lua_rotate(L, 1, 2);
  // Protected, so that an error leaving the function (a bad argument, a break) cannot leave our escape
  // record pointing at a dead frame.
  const int status = lua_pcall(L, n + 1, LUA_MULTRET, 0);
  r->escape.store(outer, std::memory_order_release);
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

namespace detail {
std::atomic<void*> g_reserve{nullptr};

bool TakeReserveAgain() {
  std::lock_guard<std::mutex> lock(g_reserve_mutex);
  if (g_reserve.load(std::memory_order_acquire) != nullptr) return true;
  void* block = SystemResize(nullptr, kMemoryReserve);
  if (block == nullptr) return false;
  g_reserve.store(block, std::memory_order_release);
  return true;
}
}  // namespace detail

void SetSystemAllocator(SystemAllocator allocator) {
  g_system.store(allocator, std::memory_order_release);
}

void* GetBindingData(lua_State* L) { return RecordOf(L)->binding; }
void SetBindingData(lua_State* L, void* data) { RecordOf(L)->binding = data; }

namespace {
// Puts `ours` in the place of the library's C function `name` of the table on top, which it keeps in
// *library (once: a second opening finds ours there).
void TakeOver(lua_State* L, const char* name, lua_CFunction ours, lua_CFunction* library) {
  lua_getfield(L, -1, name);
  const lua_CFunction f = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  if (f == nullptr || f == ours) return;
  *library = f;
  lua_pushcfunction(L, ours);
  lua_setfield(L, -2, name);
}
}  // namespace

void OpenTrackedCoroutines(lua_State* L) {
  if (lua_getglobal(L, "coroutine") == LUA_TTABLE) {
    lua_pushcfunction(L, CoResume);
    lua_setfield(L, -2, "resume");
    lua_pushcfunction(L, CoWrap);
    lua_setfield(L, -2, "wrap");
    TakeOver(L, "close", CoClose, &g_library_close);
  }
  lua_pop(L, 1);
  if (lua_getglobal(L, "debug") == LUA_TTABLE) TakeOver(L, "sethook", SetHook, &g_library_sethook);
  lua_pop(L, 1);
}

void DebugPrint(const char* format, ...) {
  DebugPrintFunc f = g_debug_print.load();
  if (f == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Called from the break's hook and Lua's warnings, inside Lua's C frames: nothing may leave it.
  try {
    f(text);
  } catch (...) {
  }
}

}  // namespace engine::lua

extern "C" {

void luaS_SetBreakSig(lua_State* L) { engine::lua::RequestBreak(L); }

void SetDebugPrintFunc(engine::lua::DebugPrintFunc func) { engine::lua::g_debug_print.store(func); }

void luaS_openextlibs(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  for (const auto& m : engine::lua::NativeModules()) {
    lua_pushcfunction(L, m.opener);
    lua_setfield(L, -2, m.module_name);
  }
  lua_pop(L, 1);
}

}  // extern "C"
