// The scripts' sockets against real peers on the loopback: a send that takes many wait slices delivers
// the script's bytes exactly once, and socket.connect tries every address a name resolves to.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"
#include "engine/lua/string_patterns.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/loopback_socket.h"

namespace engine::lua {
namespace {

std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

struct SocketState {
  SocketState() : L(NewState()) {
    OpenStandardLibraries(L);
    luaS_openextlibs(L);
  }
  ~SocketState() { Close(); }
  // Closes the state and with it any socket a failed script left open, so that a peer sees its end.
  void Close() {
    if (L != nullptr) CloseState(L);
    L = nullptr;
  }
  std::string Eval(const std::string& code) { return lua_test::Eval(L, "local socket = require('socket.core') " + code); }
  lua_State* L;
};

// Accepts one connection on 127.0.0.1 with a small receive buffer and reads it slowly to its end, or
// until more than `most` bytes came (a sender that repeats itself could go on for ever).
class SlowReader {
 public:
  explicit SlowReader(size_t most) : most_(most) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 16 * 1024;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // the accepted socket's too
    sockaddr_in a = test_support::LoopbackAddress();
    socklen_t n = sizeof a;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_fd_, 1) == 0 &&
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
      port_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] {
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      char buf[8 * 1024];
      for (;;) {
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) break;
        received_.append(buf, static_cast<size_t>(got));
        if (received_.size() > most_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::close(fd);
    });
  }
  ~SlowReader() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // What arrived, once the sender closed.
  const std::string& Received() {
    thread_.join();
    return received_;
  }

 private:
  size_t most_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::string received_;
  std::thread thread_;
};

// 4 MB that repeat nowhere, so a byte sent twice or skipped changes the digest.
std::string Data() {
  std::string data(4 << 20, '\0');
  uint32_t x = 12345;
  for (char& c : data) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

// A client socket with a small send buffer, connected to the peer, as `t`.
std::string Connect(int port) {
  return "local t = assert(socket.tcp4()) assert(t:setoption('send-buffer-size', 16384)) "
         "assert(t:connect('127.0.0.1', " + std::to_string(port) + ")) ";
}

// A script state holding the data as DATA, and a slow reader for it.
struct SendFixture {
  SendFixture() : data(Data()), peer(data.size()) {
    lua_pushlstring(s.L, data.data(), data.size());
    lua_setglobal(s.L, "DATA");
  }
  // Closes the state, then checks that the peer got the data whole, each byte once.
  void ExpectThePeerHasTheData() {
    s.Close();
    const std::string& got = peer.Received();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_EQ(Md5(got), Md5(data));
  }
  const std::string data;
  SlowReader peer;
  SocketState s;  // closed before the peer waits for its end
};

TEST(SocketModule, ASendOverManySlicesDeliversEachByteOnce) {
  SendFixture f;
  SocketState& s = f.s;
  const std::string& data = f.data;
  ASSERT_GT(f.peer.port(), 0);
  // The send takes many slices: the peer drains the small buffers at about 4 MB/s.
  EXPECT_EQ(s.Eval(Connect(f.peer.port()) + "local start = socket.gettime() local i, e = t:send(DATA) "
                   "local slow = socket.gettime() - start > 0.2 t:close() "
                   "return string.format('%d', i) .. ' ' .. tostring(e) .. ' ' .. tostring(slow)"),
            std::to_string(data.size()) + " nil true");
  f.ExpectThePeerHasTheData();
}

// A send cut by the script's total timeout returns the index of the last byte the peer will have; the
// rest sent from the byte after it completes the data exactly.
TEST(SocketModule, ASendCutByItsTimeoutReturnsTheIndexThePeerHas) {
  SendFixture f;
  SocketState& s = f.s;
  const std::string& data = f.data;
  ASSERT_GT(f.peer.port(), 0);
  const std::string result =
      s.Eval(Connect(f.peer.port()) + "t:settimeout(5) t:settimeout(0.3, 't') local i, e, last = t:send(DATA) "
             "FIRST = last if not last then return table.concat({tostring(i), tostring(e), tostring(last)}, ' ') end "
             "t:settimeout(5) t:settimeout(-1, 't') local rest = t:send(DATA, last + 1) t:close() "
             "return tostring(i) .. ' ' .. e .. ' ' .. string.format('%d', rest)");
  EXPECT_EQ(result, "nil timeout " + std::to_string(data.size()));
  lua_getglobal(s.L, "FIRST");
  const auto first = static_cast<size_t>(lua_tointeger(s.L, -1));
  lua_pop(s.L, 1);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, data.size());  // the timeout cut it
  f.ExpectThePeerHasTheData();
}

// A name of two addresses, the first refusing: socket.connect goes on to the second. The resolver is the
// module's own, answering for the name as a host of ::1 and 127.0.0.1 would.
TEST(SocketModule, ConnectGoesOnPastAnAddressThatRefuses) {
  int port = 0;
  const int listener = test_support::ListenOnLoopback(4, &port);
  ASSERT_GE(listener, 0);
  SocketState s;
  ASSERT_EQ(s.Eval("local real = socket.dns.getaddrinfo "
                   "socket.dns.getaddrinfo = function(name) if name ~= 'two.test' then return real(name) end "
                   "return {{family = 'inet6', addr = '::1'}, {family = 'inet', addr = '127.0.0.1'}} end return 1"),
            "1");
  EXPECT_EQ(s.Eval("local c, e = socket.connect('two.test', " + std::to_string(port) +
                   ") return tostring(e) .. ' ' .. (c and c:getpeername() or '')"),
            "nil 127.0.0.1");
  EXPECT_EQ(s.Eval("local c, e = socket.connect('two.test', " + std::to_string(port) +
                   ", nil, nil, 'inet6') return tostring(c) .. ' ' .. e"),
            "nil connection refused");
  ::close(listener);
  EXPECT_EQ(s.Eval("local c, e = socket.connect('two.test', " + std::to_string(port) + ") return tostring(c) .. ' ' .. e"),
            "nil connection refused");
}

// "localhost" names ::1 and 127.0.0.1 where the machine has both; with a listener on one of them only,
// socket.connect still connects, whichever the resolver gives first.
TEST(SocketModule, ConnectTriesEveryAddressOfAName) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo("localhost", "80", &hints, &found) != 0) GTEST_SKIP() << "localhost does not resolve";
  bool v4 = false, v6 = false;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    v4 = v4 || a->ai_family == AF_INET;
    v6 = v6 || a->ai_family == AF_INET6;
  }
  ::freeaddrinfo(found);
  const int six = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (!v4 || !v6 || six < 0) {
    if (six >= 0) ::close(six);
    GTEST_SKIP() << "localhost does not resolve to both ::1 and 127.0.0.1 here, or there is no IPv6";
  }
  const int on = 1;
  ::setsockopt(six, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_in6 a6{};
  a6.sin6_family = AF_INET6;
  a6.sin6_addr = in6addr_loopback;
  socklen_t n6 = sizeof a6;
  if (::bind(six, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0 || ::listen(six, 4) != 0 ||
      ::getsockname(six, reinterpret_cast<sockaddr*>(&a6), &n6) != 0) {
    ::close(six);
    GTEST_SKIP() << "cannot listen on ::1";
  }
  int v4_port = 0;
  const int four = test_support::ListenOnLoopback(4, &v4_port);
  ASSERT_GE(four, 0);
  SocketState s;
  const auto connect = [&](int port) {
    return s.Eval("local c, e = socket.connect('localhost', " + std::to_string(port) +
                  ") return tostring(e) .. ' ' .. (c and c:getpeername() or '')");
  };
  EXPECT_EQ(connect(v4_port), "nil 127.0.0.1");                 // ::1 refuses this port
  EXPECT_EQ(connect(ntohs(a6.sin6_port)), "nil ::1");           // 127.0.0.1 refuses this one
  // The family asked for is kept, and when no address takes the call, the last one's error is given.
  EXPECT_EQ(s.Eval("local c, e = socket.connect('localhost', " + std::to_string(v4_port) +
                   ", nil, nil, 'inet6') return tostring(c) .. ' ' .. e"),
            "nil connection refused");
  ::close(four);
  ::close(six);
  EXPECT_EQ(s.Eval("local c, e = socket.connect('localhost', " + std::to_string(v4_port) +
                   ") return tostring(c) .. ' ' .. e"),
            "nil connection refused");
  EXPECT_NE(s.Eval("local c, e = socket.connect('no-such-host.invalid', 80) return tostring(c) .. ' ' .. e").find("nil "),
            std::string::npos);
}

// A datagram read's size that no datagram has (2^63, inf, past 65535) reads the whole datagram, as the
// largest would: the library allocated the size asked for, and 2^63 ended the client. A negative size
// or NaN is an argument error. Each row sends the socket itself a datagram of 100 bytes and reads it.
TEST(SocketModule, ADatagramReadOfAnySizeIsSafe) {
  SocketState s;
  const struct {
    const char* size;
    const char* expected;  // the length read, or the error's end
  } rows[] = {
      {"2^63", "100"}, {"math.maxinteger", "100"}, {"math.huge", "100"}, {"70000", "100"}, {"65535", "100"},
      {"10", "10"},    {"nil", "100"},
      {"-1", "(size must be 0 or more)"}, {"-math.huge", "(size must be 0 or more)"},
      {"0/0", "(size must be 0 or more)"},
  };
  for (const auto& r : rows) {
    for (const char* method : {"receivefrom", "receive"}) {
      const std::string code = std::string(
                                   "local u = assert(socket.udp()) assert(u:setsockname('127.0.0.1', 0)) "
                                   "local ip, port = u:getsockname() u:settimeout(1) ") +
                               (method[7] == 'f' ? "assert(u:sendto(string.rep('d', 100), ip, port)) "
                                                 : "assert(u:setpeername(ip, port)) assert(u:send(string.rep('d', 100))) ") +
                               "local ok, got = pcall(u." + method + ", u, " + r.size +
                               ") u:close() "
                               "if not ok then return got:match('%(.*%)$') end return #got";
      EXPECT_EQ(s.Eval(code), r.expected) << method << "(" << r.size << ")";
    }
  }
}

// socket.select reads a script's sets once and hands the library judged numbers: a getfd past an int
// (2^63, inf) made the library set a bit far outside its set, and the process ended; now it is the
// library's error for a descriptor past its set. Numbers it skips stay skipped, and what is ready comes
// back as the script's own entries, as the library gives them.
TEST(SocketModule, SelectJudgesEveryDescriptorItIsGiven) {
  SocketState s;
  const struct {
    const char* fd;
    const char* expected;
  } rows[] = {
      {"2^63", "descriptor too large for set size"}, {"math.huge", "descriptor too large for set size"},
      {"1e300", "descriptor too large for set size"}, {"2^31", "descriptor too large for set size"},
      {"-1", "0 0 timeout"}, {"0/0", "0 0 timeout"}, {"'x'", "0 0 timeout"}, {"nil", "0 0 timeout"},
  };
  for (const auto& r : rows) {
    for (const char* set : {"{e}, nil", "nil, {e}"}) {
      const std::string code = std::string("local e = setmetatable({}, {__index = {getfd = function() return ") + r.fd +
                               " end}}) local ok, a, b, c = pcall(socket.select, " + set +
                               ", 0) if not ok then return a:match('%((.*)%)$') end return #a .. ' ' .. #b .. ' ' .. c";
      EXPECT_EQ(s.Eval(code), r.expected) << r.fd << " in " << set;
    }
  }
  // A datagram waiting: its socket, and an entry of the script's own that names its descriptor.
  EXPECT_EQ(s.Eval("local u = assert(socket.udp()) assert(u:setsockname('127.0.0.1', 0)) "
                   "local ip, port = u:getsockname() assert(u:sendto('d', ip, port)) "
                   "local mine = {getfd = function() return u:getfd() end} "
                   "local idle = assert(socket.udp()) assert(idle:setsockname('127.0.0.1', 0)) "
                   "local r, w, e = socket.select({idle, u}, nil, 1) "
                   "local r2 = socket.select({mine}, nil, 1) "
                   "return tostring(#r == 1 and r[1] == u and r[u] == 1) .. ' ' .. tostring(w[1]) .. ' ' .. tostring(e) .. "
                   "' ' .. tostring(r2[1] == mine and r2[mine] == 1)"),
            "true nil nil true");
}

// No socket object takes a descriptor a script names: with setfd(n), close() closed the client's
// standard output (n = 1) or any file it holds open, and receive() read it.
TEST(SocketModule, NoSocketTakesADescriptorTheScriptNames) {
  SocketState s;
  const int held = ::dup(2);  // a descriptor of the client's own
  ASSERT_GE(held, 0);
  const std::string n = std::to_string(held);
  EXPECT_EQ(s.Eval("local server = assert(socket.tcp()) assert(server:bind('127.0.0.1', 0)) assert(server:listen()) "
                   "local u = assert(socket.udp()) local c = assert(socket.udp()) c:setpeername('127.0.0.1', 9) "
                   "local client = assert(socket.tcp()) client:settimeout(1) "
                   "assert(client:connect('127.0.0.1', select(2, server:getsockname()))) "
                   "local out = {} "
                   "for _, o in ipairs({assert(socket.tcp()), server, client, u, c, assert(socket.tcp6())}) do "
                   "  local ok, e = pcall(function() return o:setfd(" + n + ") end) "
                   "  out[#out + 1] = tostring(o.setfd) .. ' ' .. tostring(ok) "
                   "  o:close() "
                   "end "
                   "return table.concat(out, ', ')"),
            "nil false, nil false, nil false, nil false, nil false, nil false");
  EXPECT_NE(::fcntl(held, F_GETFD), -1);  // still open
  ::close(held);
}

}  // namespace
}  // namespace engine::lua
