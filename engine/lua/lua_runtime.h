// The native Lua runtime: Lua 5.4 plus the few calls the host relies on.
//
//   lua_State* L = engine::lua::NewState();      // standard libraries not opened yet
//   ...                                          // (LuaState in lua_state.h does all of this for you)
//   engine::lua::CloseState(L);
//
// States made here carry a small record of our own (lua_getextraspace points at it, and coroutines
// inherit it): the break slot and the binding layer's per-state data.
//
// Memory: each state's allocations are counted against its limit (SetMemoryLimit, 1 GiB at first). A
// script that goes past it gets Lua's memory error ("not enough memory"), which it may catch, and the
// state goes on, as with stock Lua when the system refuses. A refusal unwinds with longjmp, so it is
// made only where that is safe: inside a script call that C++ made through a MemoryErrorScope that
// allows it (ScriptPcall in lua_state.h does), and not again inside the binding layer's C++ code
// (FunctionSet::Call holds it off, see lua_binding.h for the longjmp rule). Everywhere else, C++ code
// pushing values for instance, an allocation past the limit is granted and the next script allocation
// is refused; a bound call whose results passed the limit ends with a script error once they are made
// (lua_binding.h), so that the limit holds for all the scripts keep; only the system itself refusing
// where no reserve is left ends the process.
//
// Breaking a runaway call from another thread (the watchdog, the runtime's own thread, see below):
//
//   main thread                               watchdog thread
//   ScriptPcall(L, ...);   // (lua_state.h)   w = CallWindowOf(L);
//                                             if (clock() - w.started > limit) RequestBreak(L, w.id);
//   ... ends with "script call broken by the watchdog"
//
// Every call C++ makes into the scripts runs in a call window: ScriptPcall opens one (so does
// CloseState around the finalizers lua_close runs, and BeginBreakWindow for a span of several calls).
// Windows nest: a call from C++ code that the scripts called stays inside the outer window, which
// alone has a start (CallStartedAt) and a break.
//
// Cost: a few plain stores and loads per call while no break is pending (the called function's name is
// kept by its address, made once while it lives); no hook is installed. luaS_SetBreakSig only records which
// call window it aims at and sends kBreakSignal to the thread that opened the window; that thread's
// signal handler installs a count hook (lua_sethook is safe in a signal handler), and the hook raises
// the error on the next VM instruction. The break cannot be caught or undone: until the outermost call
// returns, the hook raises it again at every instruction, on every thread the call runs (a coroutine
// gets the hook before it is resumed or closed, its resumer gets it back when it returns, threads made
// later inherit it), through pcall, xpcall and their handlers; debug.sethook raises it instead of
// replacing the hook. The hook never fires inside one C call; the string library's pattern functions
// are our own (string_patterns.h) and look at the break themselves (CheckBreak). A break aimed at a
// window that has ended, or that arrives with no window open, is dropped: it never hits the next,
// innocent call. Coroutines are reached as long as they run through coroutine.resume, wrap and close
// (the runtime replaces them with tracking versions in OpenTrackedCoroutines; LuaState does that for
// you). Lua runs finalizers with the thread's hooks off; the signal handler turns them back on, and the
// signal comes again every 100 ms while the break is pending, so finalizers end too (their error
// becomes Lua's "__gc" warning). The signal's handler has no SA_RESTART: a system call it interrupts
// (a read of a pipe held open) returns to the scripts, where the hook ends the call.
//
// The last resort: where a break cannot land (a C loop, hooks kept off, a wait that is always
// restarted), the runtime ends the process kLastResortDelayMs after the break was first asked, with
// exit status kLastResortExitStatus and one line naming the call ("LuaRuntime.LastResort: the script
// call <where> did not end ..."), handed to the host's SetLastResort function (which gets a bounded
// time, the stuck thread may hold its locks) or else written to stderr.
#pragma once

#include <lua.hpp>

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace engine::lua {

// The signal that carries a break to the thread running the call. The runtime installs its handler
// once, on the first NewState.
int BreakSignalNumber();

// Creates a state with our allocator and per-state record. Returns nullptr (NewStateError says why)
// when the process is out of break slots (kMaxStates states alive at once), out of memory, or the
// watchdog's threads cannot be started.
lua_State* NewState();
// Closes a state made by NewState and frees its record. Null is ignored.
void CloseState(lua_State* L);
inline constexpr int kMaxStates = 64;

// A call window around a span of calls into the scripts, on the thread that runs them (ScriptPcall
// opens its own). Windows nest; the outermost one opens and closes the window.
void BeginBreakWindow(lua_State* L);
void EndBreakWindow(lua_State* L);
// BeginBreakWindow for the life of the object: C++ work that may run Lua (pushes that start a
// collection, whose finalizers run) stays inside a window.
class BreakWindowScope {
 public:
  explicit BreakWindowScope(lua_State* L) : L_(L) { BeginBreakWindow(L_); }
  ~BreakWindowScope() { EndBreakWindow(L_); }
  BreakWindowScope(const BreakWindowScope&) = delete;
  BreakWindowScope& operator=(const BreakWindowScope&) = delete;

 private:
  lua_State* L_;
};
// When the outermost window of L opened, on the call clock; 0 when none is open. Any thread; L may
// be a state that has closed (then 0). BeginBreakWindow and CloseState read the clock as they open
// theirs; a window ScriptPcall opens is stamped by the first CallStartedAt that sees it (the watchdog's
// next look), which keeps the clock off the path of every callback.
double CallStartedAt(lua_State* L);
// The clock window starts are read from, in seconds (the host's time stamp); null: a steady clock.
using CallClock = double (*)();
void SetCallClock(CallClock clock);

// The last resort (see above). The host's function writes the line to its log and flushes it; any
// thread. Tests shorten the delay; 0 or less restores it.
inline constexpr int kLastResortDelayMs = 20000;
inline constexpr int kLastResortExitStatus = 5;
using LastResortFunc = void (*)(const char* line);
void SetLastResort(LastResortFunc report);
// A Lua panic (an error outside every protected call) aborts the process: the host's function gets the
// line first, to write it and the lines it collected to its log; the line then goes to stderr, cut,
// masked and escaped as every line is.
void SetPanicReport(LastResortFunc report);
void SetLastResortDelayMs(int ms);
// True when this Lua's layout was proven to let a break reach a finalizer (hooks off there).
bool FinalizerBreakProven();
// Ask the call running in the open window of L to end with a script error. Any thread. Returns false
// when no window is open (nothing to break) or L is unknown.
bool RequestBreak(lua_State* L);
// The same for the window `window` only (CallWindowOf): false, and nothing asked, when that window has
// ended, so that a call judged overdue that ends before the request never breaks the next one.
bool RequestBreak(lua_State* L, std::uint64_t window);
// The id of the open outermost window of L (0: none) and its start as CallStartedAt gives it. Any thread.
struct OpenWindowInfo {
  std::uint64_t id = 0;
  double started = 0;
};
OpenWindowInfo CallWindowOf(lua_State* L);

// The watchdog: a thread of the runtime, started by the first NewState, that looks once a period at
// every state and asks the break of a window open longer than the limit on the call clock (strictly
// longer; again at every look while it stays open). It watches every call of every state from the
// first line of Lua a state runs to its close, whatever the scripts destroy. Tests shorten both; 0 or
// less restores the default.
inline constexpr int kWatchLimitSeconds = 40;
inline constexpr int kWatchPeriodMs = 1000;
void SetWatchLimitSeconds(double seconds);
void SetWatchPeriodMs(int ms);
// Starts the watchdog's threads unless they run (its look, the last resort's keeper and reporter);
// the first NewState does so too, and fails when they cannot be started, so that nothing at a break
// has to make a thread. False when one cannot be started (NewStateError says which and why).
// Idempotent.
bool StartWatchdog();
// Why the last NewState or StartWatchdog failed ("the watchdog's watching thread cannot be started
// (Resource temporarily unavailable)"). Main thread.
const char* NewStateError();
namespace detail {
// Tests: every thread start of the runtime fails while set, as in a process that cannot make one; so it
// does in a process whose environment sets kRefuseThreadsVariable to "1" (a test of a whole program).
void RefuseThreadStartsForTest(bool refuse);
inline constexpr const char* kRefuseThreadsVariable = "FRAMEWORK_TEST_REFUSE_RUNTIME_THREADS";
}  // namespace detail
// True once the watchdog's thread runs in this process (it runs for the process's life).
bool WatchdogRunning();

// Writes a last line to fd without waiting on it past `ms` (a pipe nobody reads must not hold the end
// of the process): false when it could not be written whole in time. Any thread.
bool WriteWithin(int fd, const char* text, std::size_t size, int ms);
// RequestBreak for every state of the process that has a window open (the client's answer to a stop
// signal). Any thread; returns how many calls were asked to end.
int RequestBreakAll();
// True while a break is pending for L's open window (the hook may not have fired yet).
bool IsBreakPending(lua_State* L);
// True while a break is pending for a window opened on the calling thread: for the client's own waits
// (a URL read) that run inside a script call without knowing its state.
bool IsBreakPendingOnThisThread();
// For C functions of our own that may run long inside one call (the pattern matcher): raises the
// break's error, as the hook does, when a break is pending for the window L runs in. L may be any
// thread of a state made by NewState. Cheap: two atomic loads.
void CheckBreak(lua_State* L);

// A native function of a library we do not build (lpeg's match), whose work may run long inside one C
// call and which cannot look at the break itself. CallBreakable(L, code) calls code.function on the
// arguments on L's stack and returns its results (error or not, as the function gives them), except
// that a break reaches it: when the break signal interrupts the thread while it runs an instruction in
// [begin, begin + size), the handler abandons the function there (siglongjmp back into CallBreakable's
// frame) and the call ends with the break's error.
//
// Sound only for code that may be left at any of its own instructions: no lock held and no change of
// the Lua state half done while it runs there (it touches the state only through calls, and an
// interrupted call is never left: its instructions lie outside the range), nothing to undo but its
// own locals. A signal that lands in anything the code calls is not acted on beyond arming the hook;
// the watchdog asks again at its next look.
struct BreakableCode {
  lua_CFunction function;
  const void* begin;  // the abandonable instructions; null or a size of 0: none
  std::size_t size;
};
int CallBreakable(lua_State* L, const BreakableCode& code);

// Native calls that wait (a socket wait, a sleep) wait at most this long at a time and look at the
// break between two slices (CheckBreak).
inline constexpr int kWaitSliceMs = 50;

// The text of the error a broken call ends with.
inline constexpr const char* kBreakMessage = "script call broken by the watchdog";

// The state's memory limit and the bytes its allocations hold now. L may be any thread of the state;
// the thread running it only.
inline constexpr std::size_t kDefaultMemoryLimit = std::size_t(1) << 30;
void SetMemoryLimit(lua_State* L, std::size_t bytes);
inline std::size_t MemoryLimit(lua_State* L);
inline std::size_t MemoryInUse(lua_State* L);
// What the state may still take before its limit (0 once past it).
inline std::size_t MemoryRoom(lua_State* L);

// The collector's pace: incremental, Lua's own pause (200) and a step of 1000, with the pause set
// from what awaits finalization. Lua starts a cycle once the heap is a pause's multiple of what the
// last cycle left, and counts as left what that cycle only finalized, which the next one frees: so an
// unpaced run of short-lived objects with finalizers (every userdata of the API has one) starts each
// cycle later than the last, and the heap grows with the run. The runtime is told what awaits
// finalization (NoteFinalized: the binding's finalizers with the size of each userdata they finalize,
// setmetatable with that of a table it gives one), a sentinel finalized by every cycle closes each
// cycle's counts, and from the share of the allocations that awaited finalization the pause is set so
// that those objects count as live only in the share of the allocations that does not await
// finalization: with few of them the cycles come as often as at Lua's own pace, with all of them a
// cycle starts where Lua's pause would start it were they not there, and the heap stays flat. The
// step of 1000 does a cycle in few frames. No collector work is done here. A pause a script sets
// (collectgarbage) stands: the runtime leaves the pause alone from then on.
inline constexpr int kCollectorPause = 200;
inline constexpr int kCollectorStepMul = 1000;
// Counts `bytes` as awaiting finalization, and sets the pause when a cycle has ended since. Any C
// function of ours, a finalizer too; never allocates.
void NoteFinalized(lua_State* L, std::size_t bytes);
// Sets the pause when a cycle has ended since; never allocates. Once a frame (ReleaseDroppedReferences
// calls it) and wherever the binding makes an object (a call that never ends makes them too).
void PaceCollector(lua_State* L);
// From now on the runtime leaves the pause alone: a pace the caller sets with lua_gc stands (as one a
// script sets does).
void LeaveCollectorPace(lua_State* L);

// When the system itself refuses an allocation where a refusal cannot be said (C++ code of ours on the
// stack), the runtime spends a reserve of kMemoryReserve bytes it holds for that, so that such a place
// finishes its work (a push of a result, say). Until the reserve can be had again every allocation of
// a script is refused (Lua's memory error) and every call of the binding ends with the script error
// "not enough memory" before it starts: after an allocation failure each result is a value or a
// script error. Calls that free what the scripts hold (Destroy) still run. Only a place that needs
// more than the reserve still ends the process ("LuaRuntime.Allocate: out of memory").
// MemoryReserved() is true when the reserve is held (it tries to take it again first, so the reserve
// is back at the first call after the scripts freed memory). Any thread.
inline constexpr std::size_t kMemoryReserve = std::size_t(8) << 20;
inline bool MemoryReserved();
// The system's allocator under every state's accounting: realloc(ptr, size), and free(ptr) for a size
// of 0, by default; tests put one that refuses in its place. Null restores the default. Set it while
// no state is alive (blocks go back to the allocator that gave them).
using SystemAllocator = void* (*)(void* ptr, std::size_t size);
void SetSystemAllocator(SystemAllocator allocator);

// While alive, allocations of L's state past its limit are refused (true: inside a script call made
// from C++) or granted (false: C++ code with live objects that Lua calls). Scopes nest; each restores
// what it found.
namespace detail {
// The first part of a state's record, which lua_getextraspace points at: what the inline call path
// (MemoryErrorScope around every script call) reads without a call into the runtime.
inline constexpr int kCallNameSize = 128;
// Names of the functions windows opened for, kept by the function's address (the allocator forgets an
// address as its block is freed), so that a window names its call with a few loads whatever function it
// opens for; a function is named with lua_getinfo once while it lives in its slot.
struct NameSlot {
  const void* fn = nullptr;
  char text[kCallNameSize] = "";
};
inline constexpr int kNameWays = 8;
inline constexpr int kNameSlots = 32 * kNameWays;
// The first of the kNameWays slots a function's name may be in. Fibonacci hashing: blocks the allocator
// hands out side by side spread over the sets.
inline int NameSetOf(const void* f) {
  return int((std::uint64_t(reinterpret_cast<std::uintptr_t>(f)) * 0x9E3779B97F4A7C15ull) >> 59) * kNameWays;
}
// The slot naming f, or null.
inline const NameSlot* FindName(const NameSlot* names, const void* f) {
  const NameSlot* set = names + NameSetOf(f);
  for (int i = 0; i < kNameWays; ++i) {
    if (set[i].fn == f) return &set[i];
  }
  return nullptr;
}
struct RecordHead {
  bool refusable = false;  // an allocation past the limit may be refused
  bool unnamed = false;    // the open window was opened without a function to name it by
  int depth = 0;           // call windows open, nested
  std::uint64_t windows = 0;  // windows opened so far (their ids), on the thread running the state
  // Read by the break's signal handler, the watchdog and the last resort; written by the thread
  // running the state with plain stores (release), the window last when opening, first when closing.
  std::atomic<std::uint64_t> window{0};   // id of the open call window, 0 = none
  std::atomic<std::uint64_t> pending{0};  // window a break was requested for
  std::atomic<double> started{0};         // the open window's start on the call clock, 0 = not yet
  std::atomic<pthread_t> thread{};        // thread that opened the window
  std::atomic<const char*> name{""};      // the window's call, for the last resort's line
  const void* named_fn = nullptr;         // the function fn_text names
  const char* fn_text = "";               // the text of a name slot
  NameSlot* names = nullptr;              // kNameSlots slots of the record
  // Memory, on the thread running the state only (the allocator's); read inline after every bound call.
  std::size_t bytes = 0;                  // held by the state's allocations
  std::size_t limit = kDefaultMemoryLimit;
};
inline RecordHead* HeadOf(lua_State* L) { return *static_cast<RecordHead**>(lua_getextraspace(L)); }
// The reserve (kMemoryReserve bytes), null while it is spent; read inline at the start of every bound
// call. TakeReserveAgain tries to have it back.
extern std::atomic<void*> g_reserve;
bool TakeReserveAgain();
// pthread_self, kept per thread.
inline thread_local pthread_t t_this_thread{};
inline pthread_t ThisThread() {
  if (!t_this_thread) [[unlikely]] t_this_thread = pthread_self();
  return t_this_thread;
}
void NameCall(lua_State* L, int function);  // fills a name slot, fn_text and named_fn
void DisarmMain(lua_State* L);              // the break's hook off the main thread
inline void CloseCall(RecordHead* h, lua_State* L) {
  h->window.store(0, std::memory_order_release);
  // The hook is armed only for a pending break, which only closing the window clears. (The start
  // is set again by the next window as it opens.)
  if (h->pending.load(std::memory_order_acquire) != 0) [[unlikely]] {
    h->pending.store(0, std::memory_order_release);
    DisarmMain(L);
  }
}
}  // namespace detail

// The call window of one call into the scripts, the function to call at stack index `function` (it
// names the call in the last resort's line). Inline: it is on the path of every such call. Its start
// is stamped by the watchdog's first look (CallStartedAt).
class CallWindow {
 public:
  [[gnu::always_inline]] CallWindow(lua_State* L, int function) : L_(L), head_(detail::HeadOf(L)) {
    Open(function, nullptr, false);
  }
  // The same for a function whose address (lua_topointer) the caller holds already.
  [[gnu::always_inline]] CallWindow(lua_State* L, int function, const void* address)
      : L_(L), head_(detail::HeadOf(L)) {
    Open(function, address, true);
  }
  [[gnu::always_inline]] ~CallWindow() {
    if (--head_->depth == 0) detail::CloseCall(head_, L_);
  }
  CallWindow(const CallWindow&) = delete;
  CallWindow& operator=(const CallWindow&) = delete;

 private:
  [[gnu::always_inline]] void Open(int function, const void* address, bool known) {
    if (head_->depth++ == 0) {
      const pthread_t self = detail::ThisThread();
      if (head_->thread.load(std::memory_order_relaxed) != self) [[unlikely]] {
        head_->thread.store(self, std::memory_order_release);
      }
      Name(function, known ? address : lua_topointer(L_, function));
      head_->started.store(0, std::memory_order_release);
      head_->window.store(++head_->windows, std::memory_order_release);
    } else if (head_->unnamed) [[unlikely]] {
      // The first call inside a window opened without one names it.
      Name(function, known ? address : lua_topointer(L_, function));
    }
  }
  [[gnu::always_inline]] void Name(int function, const void* f) {
    if (f != head_->named_fn || f == nullptr) {
      const detail::NameSlot* slot = f != nullptr ? detail::FindName(head_->names, f) : nullptr;
      if (slot != nullptr) {
        head_->named_fn = f;
        head_->fn_text = slot->text;
        head_->unnamed = true;
      } else [[unlikely]] {
        detail::NameCall(L_, function);
      }
    }
    if (head_->unnamed) [[unlikely]] {  // after a window of a span or a function named afresh
      head_->name.store(head_->fn_text, std::memory_order_release);
      head_->unnamed = false;
    }
  }
  lua_State* L_;
  detail::RecordHead* head_;
};

class MemoryErrorScope {
 public:
  MemoryErrorScope(lua_State* L, bool refusable) : head_(detail::HeadOf(L)), saved_(head_->refusable) {
    head_->refusable = refusable;
  }
  ~MemoryErrorScope() { head_->refusable = saved_; }
  MemoryErrorScope(const MemoryErrorScope&) = delete;
  MemoryErrorScope& operator=(const MemoryErrorScope&) = delete;

 private:
  detail::RecordHead* head_;
  bool saved_;
};

inline std::size_t MemoryLimit(lua_State* L) { return detail::HeadOf(L)->limit; }
inline std::size_t MemoryInUse(lua_State* L) { return detail::HeadOf(L)->bytes; }
inline std::size_t MemoryRoom(lua_State* L) {
  const detail::RecordHead* h = detail::HeadOf(L);
  return h->limit > h->bytes ? h->limit - h->bytes : 0;
}
inline bool MemoryReserved() {
  return detail::g_reserve.load(std::memory_order_acquire) != nullptr || detail::TakeReserveAgain();
}

// Per-state pointer for the binding layer (null until it sets one). L may be any thread of the state.
void* GetBindingData(lua_State* L);
void SetBindingData(lua_State* L, void* data);

// Replaces coroutine.resume, coroutine.wrap and coroutine.close with versions that behave the same but
// let a break reach the running coroutine, and debug.sethook with one that raises a pending break.
// Needs the coroutine library open (the debug library when it is there). The library's own functions
// stay in the runtime, out of the scripts' reach.
void OpenTrackedCoroutines(lua_State* L);

// Diagnostic text of the runtime itself (pack errors, breaks delivered) goes to this function. Any
// thread may call it; the function must be thread-safe. Null switches the output off.
using DebugPrintFunc = void (*)(const char* text);
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace engine::lua

// The C-named calls as the host knows them.
extern "C" {
// Same as engine::lua::RequestBreak; the result tells nothing the host needs.
void luaS_SetBreakSig(lua_State* L);
void SetDebugPrintFunc(engine::lua::DebugPrintFunc func);
// The extra libraries: every native module (native_modules.h) becomes loadable by `require` through
// package.preload, without a native-module searcher. Needs the package library open.
void luaS_openextlibs(lua_State* L);
}
