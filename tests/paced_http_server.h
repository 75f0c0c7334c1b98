// An HTTP server on 127.0.0.1 for tests of slow and endless bodies: every request gets a 200 that
// announces `length` bytes and then `chunk` bytes every `pause_ms` (by default one byte every 0.5 s),
// until the client goes or Release() closes the connection.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "tests/loopback_socket.h"

namespace test_support {

class PacedHttpServer {
 public:
  explicit PacedHttpServer(std::size_t chunk = 1, int pause_ms = 500, const char* length = "1000000") {
    listen_fd_ = test_support::ListenOnLoopback(8, &port_);
    thread_ = std::thread([this, chunk, pause_ms, length] {
      const std::string bytes(chunk, 'x');
      for (;;) {
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        char request[4096];
        (void)::recv(fd, request, sizeof request, 0);
        const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\n";
        bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        while (open && !released_.load()) {
          open = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
          for (int i = 0; i < pause_ms / 10 && !released_.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
        ::close(fd);
      }
    });
  }
  ~PacedHttpServer() {
    Release();
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    thread_.join();
  }
  void Release() { released_ = true; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

// 2 MB a second, announced as a terabyte: a body that never ends while a test runs.
inline constexpr std::size_t kEndlessChunk = 20000;
inline constexpr int kEndlessPauseMs = 10;
inline constexpr const char* kEndlessLength = "1000000000000";

}  // namespace test_support
