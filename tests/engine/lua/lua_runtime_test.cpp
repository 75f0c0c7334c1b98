#include "engine/lua/lua_runtime.h"

#include "engine/lua/native_modules.h"
#include "engine/lua/string_patterns.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/loopback_socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine::lua {
namespace {

struct State {
  State() : L(NewState()) {
    OpenStandardLibraries(L);
    luaS_openextlibs(L);  // require('lpeg') and the other native modules
  }
  ~State() { CloseState(L); }
  // Runs `code` inside a call window; returns "" on success, else the error text.
  std::string Run(const std::string& code) {
    BeginBreakWindow(L);
    std::string error;
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
      error = lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    EndBreakWindow(L);
    return error;
  }
  lua_State* L;
};

// Breaks L from another thread after `delay`, while the main thread runs `code`.
std::string RunWithBreak(State& s, const std::string& code, std::chrono::milliseconds delay,
                         std::chrono::milliseconds* took = nullptr) {
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    std::this_thread::sleep_for(delay);
    while (!done.load()) {
      luaS_SetBreakSig(s.L);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  std::string error = s.Run(code);
  done = true;
  watchdog.join();
  if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return error;
}

// A process that cannot make one more thread when its first state is made: the state is not made,
// with one line that says which thread and why (never an abort at a later break); once threads can be
// made, the next state is made with the watchdog running.
char g_printed[512];
TEST(LuaRuntime, AStateWhoseWatchdogCannotStartIsNotMade) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has none of the parent's threads: its first state starts them.
    SetDebugPrintFunc([](const char* text) { std::snprintf(g_printed, sizeof g_printed, "%s", text); });
    detail::RefuseThreadStartsForTest(true);
    lua_State* refused = NewState();
    const std::string error = NewStateError();
    const bool running_then = WatchdogRunning();
    detail::RefuseThreadStartsForTest(false);
    lua_State* L = NewState();
    const bool made = L != nullptr && WatchdogRunning();
    CloseState(L);
    SetDebugPrintFunc(nullptr);
    const std::string expected = "the watchdog's watching thread cannot be started (Resource temporarily unavailable)";
    const bool ok = refused == nullptr && !running_then && error == expected &&
                    std::string(g_printed) == "LuaRuntime.NewState: " + expected && made;
    if (!ok) std::fprintf(stderr, "%p %d [%s] [%s] %d\n", static_cast<void*>(refused), running_then, error.c_str(), g_printed, made);
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST(LuaRuntime, BreakEndsAnEndlessLoopFromAnotherThread) {
  struct Case {
    const char* name;
    const char* code;
  } cases[] = {
      {"plain loop", "while true do end"},
      {"loop that swallows errors with pcall", "while true do pcall(function() while true do end end) end"},
      {"loop inside a coroutine", "coroutine.resume(coroutine.create(function() while true do end end))"},
      {"loop inside a wrapped coroutine", "coroutine.wrap(function() while true do end end)()"},
      // One C call that backtracks for minutes: the pattern matcher looks at the break itself.
      {"runaway find", "string.rep('a', 20000):find('.-.-.-b')"},
      {"runaway match in a method call", "local s = string.rep('a', 20000) return s:match('(.-)(.-)(.-)b')"},
      {"runaway gsub", "string.gsub(string.rep('a', 20000), '.-.-.-b', '')"},
      {"runaway gmatch", "for w in string.rep('a', 20000):gmatch('.-.-.-b') do end"},
      {"runaway find swallowed by pcall", "while true do pcall(string.find, string.rep('a', 20000), '.-.-.-b') end"},
      {"runaway find in a coroutine", "coroutine.wrap(function() string.rep('a', 20000):find('.-.-.-b') end)()"},
      // lpeg's matcher is not ours: the break leaves it from the signal handler.
      {"runaway lpeg.match", "local lpeg = require('lpeg') "
                             "lpeg.match((lpeg.P'a'^1 * -1 + lpeg.P(1))^0, ('a'):rep(1e6) .. 'b')"},
      {"runaway pattern:match method", "local lpeg = require('lpeg') local p = (lpeg.P'a'^1 * -1 + lpeg.P(1))^0 "
                                       "return p:match(('a'):rep(1e6) .. 'b')"},
      {"runaway lpeg.match swallowed by pcall", "local lpeg = require('lpeg') local p = (lpeg.P'a'^1 * -1 + lpeg.P(1))^0 "
                                                "local s = ('a'):rep(1e6) .. 'b' while true do pcall(lpeg.match, p, s) end"},
      {"runaway lpeg.match in a coroutine", "local lpeg = require('lpeg') coroutine.wrap(function() "
                                            "lpeg.match((lpeg.P'a'^1 * -1 + lpeg.P(1))^0, ('a'):rep(1e6) .. 'b') end)()"},
      {"runaway lpeg.match with captures", "local lpeg = require('lpeg') "
                                           "lpeg.match(lpeg.Ct((lpeg.C(lpeg.P'a'^1) * -1 + lpeg.C(1))^0), ('a'):rep(1e6) .. 'b')"},
      {"runaway lpeg.match inside a match-time capture",
       "local lpeg = require('lpeg') local inner = (lpeg.P'a'^1 * -1 + lpeg.P(1))^0 local s = ('a'):rep(1e6) .. 'b' "
       "lpeg.match(lpeg.Cmt(lpeg.P(true), function() return lpeg.match(inner, s) ~= nil end), 'x')"},
      {"endless loop in a match-time capture", "local lpeg = require('lpeg') "
                                               "lpeg.match(lpeg.Cmt(lpeg.P(1), function() while true do end end), 'x')"},
      // Native waits go in slices.
      {"socket.sleep for an hour", "require('socket.core').sleep(3600)"},
      {"socket.select waiting for ever", "local socket = require('socket.core') local u = assert(socket.udp()) "
                                         "assert(u:setsockname('127.0.0.1', 0)) socket.select({u}, nil)"},
      {"socket.select for an hour", "local socket = require('socket.core') local u = assert(socket.udp()) "
                                    "assert(u:setsockname('127.0.0.1', 0)) socket.select({u}, nil, 3600)"},
      {"enet service for 49 days", "local h = assert(require('enet').host_create('127.0.0.1:0')) h:service(4294967295)"},
      // The table library's loops over a __len of math.maxinteger - 1, through C metamethods only.
      {"table.insert at the front", "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end, "
                                    "__index = rawlen, __newindex = rawequal}) table.insert(t, 1, 'x')"},
      {"table.remove from the front", "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end, "
                                      "__index = rawlen, __newindex = rawequal}) table.remove(t, 1)"},
      {"table.concat through a C __index", "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 "
                                           "end, __index = rawlen}) table.concat(t)"},
  };
  for (const auto& c : cases) {
    State s;
    std::chrono::milliseconds took{};
    const std::string error = RunWithBreak(s, c.code, std::chrono::milliseconds(50), &took);
    EXPECT_NE(error.find(kBreakMessage), std::string::npos) << c.name << ": " << error;
    EXPECT_LT(took.count(), 1000) << c.name;
    EXPECT_EQ(s.Run("x = 1 + 1"), "") << c.name << ": state usable after the break";
  }
}

// One break request, sent once the script is inside its endless part, must end the whole call: the
// endless part is a loop that only the test can end (released()), which it does when the call is still
// running after a generous wait, so that a failure shows as a failure and not as a hung test.
struct OneBreak {
  static inline std::atomic<bool> entered{false};
  static inline std::atomic<bool> released{false};
  static inline std::atomic<int> port{0};
  static int Entered(lua_State* L) {
    port = static_cast<int>(luaL_optinteger(L, 1, 0));
    entered = true;
    return 0;
  }
  static int Released(lua_State* L) {
    lua_pushboolean(L, released.load());
    return 1;
  }
  // The error text of the call, and whether the test had to end the loop itself.
  static std::pair<std::string, bool> Run(State& s, const std::string& code,
                                          const std::function<void()>& release = [] {}) {
    entered = false;
    released = false;
    lua_register(s.L, "entered", Entered);
    lua_register(s.L, "released", Released);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      while (!entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      luaS_SetBreakSig(s.L);
      for (int i = 0; i < 30000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!done.load()) {
        released = true;
        release();
      }
    });
    const std::string error = s.Run(code);
    done = true;
    watchdog.join();
    return {error, released.load()};
  }
};

TEST(LuaRuntime, OneBreakEndsFinalizersAndCoroutinesThroughEveryWayOfCatching) {
  const std::string loop = "function() entered() while not released() do end end";
  struct Case {
    const char* name;
    std::string code;
  } cases[] = {
      {"finalizer", "setmetatable({}, {__gc = " + loop + "}) collectgarbage() return 'survived'"},
      {"finalizer inside pcall", "setmetatable({}, {__gc = " + loop + "}) pcall(collectgarbage) return 'survived'"},
      {"finalizer run by an allocation", "setmetatable({}, {__gc = " + loop + "}) "
                                         "local t = {} while not released() do t[#t % 1000 + 1] = {} end"},
      {"finalizer inside a coroutine", "coroutine.wrap(function() setmetatable({}, {__gc = " + loop + "}) "
                                       "collectgarbage() end)() return 'survived'"},
      {"resume in a loop", "while not released() do coroutine.resume(coroutine.create(" + loop + ")) end"},
      {"resume in a loop inside pcall",
       "while not released() do pcall(coroutine.resume, coroutine.create(" + loop + ")) end"},
      {"resume in a loop inside xpcall", "while not released() do xpcall(coroutine.resume, function(m) return m end, "
                                         "coroutine.create(" + loop + ")) end"},
      {"wrap in a loop", "while not released() do coroutine.wrap(" + loop + ")() end"},
      {"wrap in a loop inside pcall", "while not released() do pcall(coroutine.wrap(" + loop + ")) end"},
      {"resume nested in a coroutine", "while not released() do coroutine.resume(coroutine.create(function() "
                                       "pcall(coroutine.resume, coroutine.create(" + loop + ")) end)) end"},
  };
  for (const auto& c : cases) {
    State s;
    const auto [error, released] = OneBreak::Run(s, c.code);
    EXPECT_FALSE(released) << c.name << ": the call went on after the break";
    EXPECT_NE(error.find(kBreakMessage), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(s.Run("x = 1 + 1"), "") << c.name << ": state usable after the break";
  }
}

// A loopback peer for the socket cases: accepts and never writes until Release (which closes).
class SilentPeer {
 public:
  SilentPeer() {
    fd_ = test_support::ListenOnLoopback(4, &port_);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c >= 0) client_ = c;
    });
  }
  ~SilentPeer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    Release();
  }
  void Release() {
    const int c = client_.exchange(-1);
    if (c >= 0) ::close(c);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> client_{-1};
  std::thread thread_;
};

// A loopback peer that sends without a pause from its accept until Release (which closes): never long
// enough silent for a wait to time out.
class StreamingPeer {
 public:
  StreamingPeer() {
    fd_ = test_support::ListenOnLoopback(4, &port_);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      const std::string chunk(16 * 1024, 's');
      while (!released_.load() && ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::close(c);
    });
  }
  ~StreamingPeer() {
    Release();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  void Release() { released_ = true; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

void SendDatagram(int port) {
  const int u = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in a = test_support::LoopbackAddress(port);
  ::sendto(u, "x", 1, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  ::close(u);
}

void ConnectTo(int port) {
  const int t = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = test_support::LoopbackAddress(port);
  ::connect(t, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  ::close(t);
}

TEST(LuaRuntime, OneBreakEndsTheWaitsOfSocketObjects) {
  const std::string open = "local socket = require('socket.core') ";
  SilentPeer peer;
  StreamingPeer stream;
  struct Case {
    const char* name;
    std::string code;
    std::function<void()> release;  // what ends the wait when the break did not
  } cases[] = {
      {"udp receive",
       "local u = assert(socket.udp()) assert(u:setsockname('127.0.0.1', 0)) "
       "local _, port = u:getsockname() entered(tonumber(port)) return u:receive()",
       [] { SendDatagram(OneBreak::port.load()); }},
      {"tcp accept",
       "local srv = assert(socket.tcp()) assert(srv:bind('127.0.0.1', 0)) assert(srv:listen()) "
       "local _, port = srv:getsockname() entered(tonumber(port)) pcall(srv.accept, srv) return 'survived'",
       [] { ConnectTo(OneBreak::port.load()); }},
      {"tcp receive of a line without a timeout",
       "local t = assert(socket.tcp()) assert(t:connect('127.0.0.1', " + std::to_string(peer.port()) +
           ")) t:settimeout(nil) entered() return t:receive('*l')",
       [&] { peer.Release(); }},
      {"tcp receive of everything from a peer that never stops sending",
       "local t = assert(socket.tcp()) assert(t:connect('127.0.0.1', " + std::to_string(stream.port()) +
           ")) t:settimeout(nil) entered() return t:receive('*a')",
       [&] { stream.Release(); }},
  };
  for (const auto& c : cases) {
    State s;
    const auto [error, released] = OneBreak::Run(s, open + c.code, c.release);
    EXPECT_FALSE(released) << c.name;
    EXPECT_NE(error.find(kBreakMessage), std::string::npos) << c.name << ": " << error;
  }
  {
    // A listener whose queue is full drops new connection requests: a connect without a timeout waits.
    int port = 0;
    const int full = test_support::ListenOnLoopback(0, &port);
    ASSERT_GE(full, 0);
    const sockaddr_in a = test_support::LoopbackAddress(port);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
      queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
      ::connect(queued.back(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    State s;
    const auto [error, released] = OneBreak::Run(
        s, open + "local t = assert(socket.tcp()) entered() return t:connect('127.0.0.1', " +
                  std::to_string(port) + ")",
        [&] {
          ::close(full);  // the waiting connect is refused at its next try
        });
    EXPECT_FALSE(released) << "tcp connect";
    EXPECT_NE(error.find(kBreakMessage), std::string::npos) << error;
    if (!released) ::close(full);
    for (int q : queued) ::close(q);
  }
}

// The sliced waits keep the library's results: its timeout, a partial line, a line that arrives in
// pieces across several slices.
TEST(LuaRuntime, SlicedSocketWaitsKeepTheLibrarysResults) {
  State s;
  const std::string open = "local socket = require('socket.core') ";
  EXPECT_EQ(lua_test::Eval(s.L, open + "local u = assert(socket.udp()) assert(u:setsockname('127.0.0.1', 0)) "
                                       "u:settimeout(0.12) local r, e = u:receive() "
                                       "local b, t = u:gettimeout() return tostring(r) .. ' ' .. e .. ' ' .. b .. ' ' .. t"),
            "nil timeout 0.12 -1.0");
  int port = 0;
  const int srv = test_support::ListenOnLoopback(4, &port);
  ASSERT_GE(srv, 0);
  std::thread writer([&] {
    const int c = ::accept(srv, nullptr, nullptr);
    ::send(c, "ab", 2, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reader's 0.2 s run out first
    ::send(c, "c", 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // more than two slices
    ::send(c, "d\nrest", 6, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(c);
  });
  EXPECT_EQ(lua_test::Eval(s.L, open + "local t = assert(socket.tcp()) assert(t:connect('127.0.0.1', " +
                                       std::to_string(port) + ")) t:settimeout(0.2) "
                                       "local r, e, part = t:receive('*l') t:settimeout(nil) "
                                       "local line = t:receive('*l', part) local rest, e2, p2 = t:receive('*a') "
                                       "return tostring(r) .. ' ' .. e .. ' ' .. part .. ' ' .. line .. ' ' .. rest"),
            "nil timeout ab abcd rest");
  writer.join();
  // connect: to a listener, to a closed port, and socket.connect.
  EXPECT_EQ(lua_test::Eval(s.L, open + "local t = assert(socket.tcp()) local ok = t:connect('127.0.0.1', " +
                                       std::to_string(port) + ") local u = assert(socket.tcp()) u:close() "
                                       "local c = socket.connect('127.0.0.1', " + std::to_string(port) + ") "
                                       "return tostring(ok) .. ' ' .. tostring(c ~= nil) .. ' ' .. tostring(c and c:getpeername())"),
            "1 true 127.0.0.1");
  ::close(srv);
  EXPECT_EQ(lua_test::Eval(s.L, open + "local t = assert(socket.tcp()) local ok, e = t:connect('127.0.0.1', " +
                                       std::to_string(port) + ") local c, e2 = socket.connect('127.0.0.1', " +
                                       std::to_string(port) + ") return tostring(ok) .. ' ' .. e .. ' ' .. tostring(c) .. ' ' .. e2"),
            "nil connection refused nil connection refused");
}

// lpeg.match behaves as the library's own: results, captures, errors, nesting through match-time
// captures, and a broken match leaves lpeg working.
TEST(LuaRuntime, BreakableLpegMatchGivesTheLibrarysResults) {
  State s;
  const auto eval = [&](const std::string& code) {
    const std::string chunk = "local lpeg = require('lpeg') " + code;
    std::string out;
    if (luaL_loadstring(s.L, chunk.c_str()) != LUA_OK || lua_pcall(s.L, 0, 1, 0) != LUA_OK) {
      out = std::string("error: ") + lua_tostring(s.L, -1);
    } else {
      out = luaL_tolstring(s.L, -1, nullptr);
      lua_pop(s.L, 1);
    }
    lua_pop(s.L, 1);
    return out;
  };
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return lpeg.match(lpeg.P'ab', 'abc')", "3"},
      {"return lpeg.match(lpeg.P'ab', 'xbc')", "nil"},
      {"return lpeg.match(lpeg.P'b', 'abc', 2)", "3"},
      {"return lpeg.match(lpeg.P'c', 'abc', -1)", "4"},
      {"return table.concat(lpeg.match(lpeg.Ct(lpeg.C(lpeg.R'az'^1) * (',' * lpeg.C(lpeg.R'az'^1))^0), "
       "'ab,cd,e'), '|')",
       "ab|cd|e"},
      {"return select('#', lpeg.match(lpeg.C(1) * lpeg.C(1) * lpeg.Cp(), 'xyz'))", "3"},
      {"return lpeg.P'x':match('xx')", "2"},
      {"return lpeg.match(lpeg.Cmt(lpeg.P(1), function(s, i) return lpeg.match(lpeg.P'b', s, i) end), 'ab')",
       "3"},
      {"return (select(2, pcall(lpeg.match, lpeg.Cmt(lpeg.P(1), function() error('inner', 0) end), 'x')))",
       "inner"},
      {"return lpeg.P(1).match == lpeg.match", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
  // The sliced waits give the library's results.
  EXPECT_EQ(eval("local socket = require('socket.core') local u = assert(socket.udp()) "
                 "assert(u:setsockname('127.0.0.1', 0)) local r, w, e = socket.select({u}, nil, 0.12) "
                 "return #r .. ' ' .. #w .. ' ' .. tostring(e)"),
            "0 0 timeout");
  EXPECT_EQ(eval("local socket = require('socket.core') local u = assert(socket.udp()) "
                 "assert(u:setsockname('127.0.0.1', 0)) local ip, port = u:getsockname() "
                 "local v = assert(socket.udp()) v:sendto('hi', ip, port) "
                 "local r = socket.select({u}, nil) return (r[1] == u) and u:receive() or 'none'"),
            "hi");
  EXPECT_EQ(eval("local socket = require('socket.core') local t0 = socket.gettime() socket.sleep(0.12) "
                 "local t = socket.gettime() - t0 return tostring(t >= 0.11) .. ' ' .. select('#', socket.sleep(-1))"),
            "true 0");
  const std::string negative = eval("return require('enet').host_create('127.0.0.1:0'):service(-1)");
  EXPECT_NE(negative.find("timeout must be 0 to 4294967295 ms"), std::string::npos) << negative;
  // A bad argument is the library's own error.
  EXPECT_NE(eval("return lpeg.match()").find("bad argument #1"), std::string::npos) << eval("return lpeg.match()");
  // A match whose captures were broken mid-way, then lpeg again.
  ASSERT_NE(RunWithBreak(s, "local lpeg = require('lpeg') lpeg.match(lpeg.Ct((lpeg.C(lpeg.P'a'^1) * -1 + lpeg.C(1))^0), "
                            "('a'):rep(1e6) .. 'b')", std::chrono::milliseconds(30)), "");
  EXPECT_EQ(eval("return lpeg.match(lpeg.Cmt(lpeg.P(1), function(s, i) return lpeg.match(lpeg.P'b', s, i) end), 'ab')"),
            "3");
  EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(LuaRuntime, BrokenCallLeavesTheStateUsable) {
  State s;
  ASSERT_NE(RunWithBreak(s, "t = {} while true do t[#t % 10 + 1] = 1 end", std::chrono::milliseconds(30)), "");
  EXPECT_EQ(s.Run("assert(#t > 0) y = string.rep('a', 3)"), "");
  lua_getglobal(s.L, "y");
  EXPECT_STREQ(lua_tostring(s.L, -1), "aaa");
  lua_pop(s.L, 1);
  EXPECT_EQ(lua_gettop(s.L), 0);
  EXPECT_EQ(lua_gethook(s.L), nullptr);
}

TEST(LuaRuntime, LateBreakDoesNotHitTheNextCall) {
  State s;
  EXPECT_EQ(s.Run("x = 1"), "");
  // The window has closed: the break is dropped, not kept for later.
  EXPECT_FALSE(RequestBreak(s.L));
  EXPECT_FALSE(IsBreakPending(s.L));
  EXPECT_EQ(s.Run("local n = 0 for i = 1, 100000 do n = n + i end"), "");
}

TEST(LuaRuntime, BreakAimedAtAnEndedWindowIsIgnoredByTheNextWindow) {
  State s;
  BeginBreakWindow(s.L);
  ASSERT_TRUE(RequestBreak(s.L));  // the signal is handled at once on this thread
  EndBreakWindow(s.L);             // the call ended before its hook fired
  EXPECT_EQ(s.Run("local n = 0 for i = 1, 100000 do n = n + i end"), "");
}

TEST(LuaRuntime, NoHookWhileNoBreakIsPending) {
  State s;
  BeginBreakWindow(s.L);
  EXPECT_EQ(lua_gethook(s.L), nullptr);
  EndBreakWindow(s.L);
}

TEST(LuaRuntime, DebugPrintGoesToTheInstalledFunction) {
  static std::vector<std::string> lines;
  static std::mutex m;
  SetDebugPrintFunc([](const char* text) {
    std::lock_guard<std::mutex> lock(m);
    lines.emplace_back(text);
  });
  State s;
  RunWithBreak(s, "while true do end", std::chrono::milliseconds(10));
  SetDebugPrintFunc(nullptr);
  std::lock_guard<std::mutex> lock(m);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(kBreakMessage), std::string::npos);
}

// Lua hands a warning over in pieces; each warning is one line, and a lone "@..." piece is a control.
TEST(LuaRuntime, EachWarningIsOneLine) {
  static std::vector<std::string> lines;
  static std::mutex m;
  lines.clear();
  SetDebugPrintFunc([](const char* text) {
    std::lock_guard<std::mutex> lock(m);
    lines.emplace_back(text);
  });
  State s;
  EXPECT_EQ(s.Run("warn('@on') warn('a', 'b', 'c') warn('@x', 'y')"
                  "setmetatable({}, {__gc = function() error('boom') end}) collectgarbage() collectgarbage()"
                  "warn('last')"),
            "");
  SetDebugPrintFunc(nullptr);
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "LuaRuntime.Warn: abc");
  EXPECT_EQ(lines[1], "LuaRuntime.Warn: @xy");
  EXPECT_EQ(lines[2].rfind("LuaRuntime.Warn: error in __gc", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("boom)"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "LuaRuntime.Warn: last");
}

TEST(LuaRuntime, ExtraLibrariesMakeNativeModulesRequireable) {
  State s;
  luaS_openextlibs(s.L);
  EXPECT_EQ(s.Run("assert(require('lz4').compress) assert(require('sproto.core')) assert(require('utf8').char)"), "");
}

// Objects with finalizers that die young (every userdata of the API is one) must not pile up: a state
// that keeps the same live data peaks over a long run where it did over a short one, without a full
// collection. A collector whose pause is set from a count that holds the objects it has just finalized
// peaked five times as high over the longer run here, and higher the longer it ran.
TEST(LuaRuntime, ShortLivedObjectsWithFinalizersDoNotPileUp) {
  State s;
  ASSERT_EQ(s.Run(R"(
    kept = {}
    for i = 1, 20000 do kept[i] = "live " .. i end
    local finalized = {__gc = function() end}
    function churn(n)
      local peak = 0
      for i = 1, n do
        setmetatable({i}, finalized)
        local used = collectgarbage("count")
        if used > peak then peak = used end
      end
      return peak
    end
    short_peak = churn(200000)
    long_peak = churn(1000000))"),
            "");
  lua_getglobal(s.L, "short_peak");
  const double short_peak = lua_tonumber(s.L, -1);
  lua_getglobal(s.L, "long_peak");
  const double long_peak = lua_tonumber(s.L, -1);
  lua_pop(s.L, 2);
  EXPECT_LE(long_peak, short_peak * 1.25)
      << "KB over the short run " << short_peak << ", over the long " << long_peak;
}

// The pause follows the share of the allocations that awaits finalization (tables of one size here,
// every k-th given a finalizer): at a twentieth, about a frame of a game's, it stays Lua's own 200; at
// half of them x = F / L = 1/2 and the pause is 2 (1 + 1/4) / 1.5 = 1.67 of what a cycle leaves, 168 in
// Lua's steps of 4; at all of them x = 1/2 too and 2 / 1.5 = 1.33, 132. (Read back as Lua's own call
// gives it: the previous value.)
TEST(LuaRuntime, ThePauseFollowsTheShareOfAllocationsThatAwaitsFinalization) {
  struct Case {
    int every;
    int pause;
  };
  for (const Case c : {Case{20, 200}, Case{2, 168}, Case{1, 132}}) {
    State s;
    ASSERT_EQ(s.Run("local every = " + std::to_string(c.every) + R"(
      local finalized = {__gc = function() end}
      for i = 1, 600000 do
        if i % every == 0 then setmetatable({i}, finalized) else local t = {i} end
      end)"),
              "");
    EXPECT_EQ(lua_gc(s.L, LUA_GCSETPAUSE, 200), c.pause) << "a finalizer on every " << c.every << "th table";
  }
}

// The runtime sets the pause from what awaits finalization, inside a call that never ends too (no frame
// ends while one script call churns); a pause the scripts set themselves, or the host once it takes the
// pace (LeaveCollectorPace), stands through the same churn. (The pause is read back as Lua's own call
// gives it: the previous value.)
TEST(LuaRuntime, APauseSetByTheScriptsOrTheHostStandsAndTheRuntimesFollowsWhatAwaitsFinalization) {
  const std::string churn = R"(
    local finalized = {__gc = function() end}
    for i = 1, 300000 do setmetatable({i}, finalized) end)";
  State own;
  ASSERT_EQ(own.Run("collectgarbage('incremental', 300)" + churn), "");
  EXPECT_EQ(lua_gc(own.L, LUA_GCSETPAUSE, 300), 300);
  State runtimes;
  ASSERT_EQ(runtimes.Run(churn), "");
  EXPECT_LT(lua_gc(runtimes.L, LUA_GCSETPAUSE, kCollectorPause), kCollectorPause);
  // The same pause the runtime starts from, set by its host: it stands too.
  State hosts;
  LeaveCollectorPace(hosts.L);
  lua_gc(hosts.L, LUA_GCINC, kCollectorPause, 100, 13);
  ASSERT_EQ(hosts.Run(churn), "");
  EXPECT_EQ(lua_gc(hosts.L, LUA_GCSETPAUSE, kCollectorPause), kCollectorPause);
}

}  // namespace
}  // namespace engine::lua
