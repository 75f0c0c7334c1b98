// `openssl s_server -rev` (or -www: any GET gets a 200 status page) on 127.0.0.1 with a fixture key (tests/engine/data/tls), started by the
// test and stopped (by its pid) when the object goes; each line it receives comes back reversed. Also a
// socket pump that carries bytes between a MockSsl and a TCP connection to the server.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/web/loopback_port.h"

extern char** environ;

namespace tls_test {

inline std::string DataDir() { return std::string(FRAMEWORK_SOURCE_DIR) + "/tests/engine/data/tls/"; }

inline int FreePort() { return FreeLoopbackPort(); }

// A connected, non-blocking socket to 127.0.0.1:port, or -1.
inline int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // Pieces of ciphertext go out as they come, as a game's socket would send them.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

class ReverseServer {
 public:
  // `name` is the fixture: "server" (the pinned key, signed by the test CA) or "other".
  explicit ReverseServer(const std::string& name, const char* mode = "-rev") {
    port_ = FreePort();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    const std::string cert = DataDir() + name + ".crt", key = DataDir() + name + ".key";
    std::vector<std::string> args = {"/usr/bin/openssl", "s_server", mode, "-quiet", "-accept", accept,
                                     "-cert", cert, "-key", key};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Ready when it accepts a connection (that first probe is dropped at once).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      int fd = Connect(port_);
      if (fd >= 0) {
        ::close(fd);
        ok_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~ReverseServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

// Carries bytes between the TLS object and its connection, as a script's frame would.
template <class Ssl>
class Pump {
 public:
  Pump(Ssl& ssl, int port) : ssl_(ssl), fd_(Connect(port)) {}
  ~Pump() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  // One frame: outgoing ciphertext to the socket, incoming to the object, then Update.
  void Step() {
    if (auto out = ssl_.MockServerRecv()) SendRaw(*out);
    uint8_t buf[16384];
    while (true) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
      ssl_.MockServerSend(std::vector<uint8_t>(buf, buf + n));
    }
    ssl_.Update();
  }
  // Ciphertext taken from the object by the test itself, to the server.
  void SendRaw(const std::vector<uint8_t>& out) {
    std::size_t at = 0;
    while (at < out.size()) {
      ssize_t n = ::send(fd_, out.data() + at, out.size() - at, MSG_NOSIGNAL);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 10);
      }
    }
  }
  // Steps (1 ms apart) until `done()` or the time is up; true when done.
  template <class F>
  bool StepUntil(F done, int max_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      Step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::size_t received = 0;  // ciphertext bytes from the server

 private:
  Ssl& ssl_;
  int fd_;
};

inline std::string ReadPin(const std::string& name) {
  std::string text;
  if (FILE* f = std::fopen((DataDir() + "pins.txt").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      std::string l(line);
      if (l.rfind(name + " ", 0) == 0) text = l.substr(name.size() + 1, 32);
    }
    std::fclose(f);
  }
  return text;
}

}  // namespace tls_test
