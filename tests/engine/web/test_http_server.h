// A small HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral port, that serves byte blocks
// (honouring "Range: bytes=N-" and "bytes=N-M") and misbehaves on request: drops the connection
// after N body bytes, answers a given status, stalls, or ignores the range. Every answer closes
// its connection. Header-only so the engine and asset tests and the benchmarks share it.
// It reads request bodies (by Content-Length) and keeps each request's method, target and body; a
// handler set with SetHandler answers every request itself (status, headers, body).
//
//   TestHttpServer server;
//   server.SetFile("/data/a.abd", bytes);
//   server.Script("/data/a.abd", {Fault::DropAfter(1000), Fault::Status(500)});  // then normal
//   auto url = server.Url("/data/a.abd");
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_http {

struct Fault {
  enum Kind { kNone, kDropAfter, kStatus, kStall, kIgnoreRange, kDelay, kEndless };
  Kind kind = kNone;
  long value = 0;        // kDropAfter / kStall: body bytes sent first; kStatus: the code; kDelay: ms
  int stall_ms = 0;      // kStall: how long to hold the connection before closing it (0 = until stopped)
  static Fault None() { return {}; }
  static Fault DropAfter(long bytes) { return {kDropAfter, bytes, 0}; }
  static Fault Status(long code) { return {kStatus, code, 0}; }
  static Fault Stall(long bytes, int ms = 0) { return {kStall, bytes, ms}; }
  static Fault IgnoreRange() { return {kIgnoreRange, 0, 0}; }
  static Fault Delay(long ms) { return {kDelay, ms, 0}; }
  // A 200 whose body goes on until the client hangs up: announced as `announced` bytes, or chunked
  // without end when it is 0. The server counts what it sent (EndlessBytesSent).
  static Fault Endless(long announced) { return {kEndless, announced, 0}; }
};

struct SeenRequest {
  std::string path;                            // the request target as sent (path and query)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string method;
  std::string body;
  std::vector<std::pair<std::string, std::string>> header_list;  // as sent, in order
};

struct HandlerAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class TestHttpServer {
 public:
  TestHttpServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
      std::perror("TestHttpServer bind");
      std::abort();
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    accept_thread_ = std::thread([this] { AcceptLoop(); });
  }

  ~TestHttpServer() {
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    accept_thread_.join();
    ::close(listen_fd_);
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void SetFile(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::move(bytes);
  }
  // Faults for the next requests of `path`, one per request in order; afterwards it serves normally.
  void Script(const std::string& path, std::vector<Fault> faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& queue = scripts_[path];
    for (auto& f : faults) queue.push_back(f);
  }
  // A fault applied to every request of `path` (after the scripted ones are used up).
  void Always(const std::string& path, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    always_[path] = fault;
  }
  // Answers every request from now on (no files, no faults); runs on the server's threads.
  void SetHandler(std::function<HandlerAnswer(const SeenRequest&)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  std::vector<SeenRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  int RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& r : seen_) n += r.path == path;
    return n;
  }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  static bool SendAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
      ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }

  static std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  void Serve(int fd) {
    std::string in;
    char buf[4096];
    while (in.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (stop_ || ::poll(&p, 1, 50) < 0) break;
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
    }
    if (in.find("\r\n\r\n") == std::string::npos) {
      ::close(fd);
      return;
    }
    SeenRequest req;
    std::size_t line_end = in.find("\r\n");
    std::string first = in.substr(0, line_end);
    std::size_t s1 = first.find(' '), s2 = first.rfind(' ');
    req.path = s1 != std::string::npos && s2 > s1 ? first.substr(s1 + 1, s2 - s1 - 1) : "/";
    req.method = s1 != std::string::npos ? first.substr(0, s1) : "";
    std::size_t pos = line_end + 2;
    while (true) {
      std::size_t e = in.find("\r\n", pos);
      if (e == std::string::npos || e == pos) break;
      std::string line = in.substr(pos, e - pos);
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers[Lower(line.substr(0, colon))] = value;
        req.header_list.emplace_back(line.substr(0, colon), value);
      }
      pos = e + 2;
    }
    // The body: what came with the head, then the rest up to Content-Length.
    std::size_t want = 0;
    if (auto cl = req.headers.find("content-length"); cl != req.headers.end()) want = std::strtoull(cl->second.c_str(), nullptr, 10);
    req.body = in.substr(in.find("\r\n\r\n") + 4);
    while (req.body.size() < want) {
      pollfd p{fd, POLLIN, 0};
      if (stop_ || ::poll(&p, 1, 50) < 0) break;
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.body.append(buf, static_cast<std::size_t>(n));
    }
    std::function<HandlerAnswer(const SeenRequest&)> handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handler = handler_;
    }
    if (handler) {
      HandlerAnswer a = handler(req);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(req);
      }
      std::string head = "HTTP/1.1 " + std::to_string(a.status) + " Answer\r\nContent-Length: " + std::to_string(a.body.size()) +
                         "\r\nConnection: close\r\n";
      for (const auto& [n, v] : a.headers) head += n + ": " + v + "\r\n";
      head += "\r\n";
      SendAll(fd, head.data(), head.size());
      SendAll(fd, a.body.data(), a.body.size());
      ::close(fd);
      return;
    }
    Fault fault;
    std::string body;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(req);
      auto s = scripts_.find(req.path);
      if (s != scripts_.end() && !s->second.empty()) {
        fault = s->second.front();
        s->second.pop_front();
      } else if (auto a = always_.find(req.path); a != always_.end()) {
        fault = a->second;
      }
      auto f = files_.find(req.path);
      if (f != files_.end()) {
        body = f->second;
        found = true;
      }
    }
    Answer(fd, req, fault, found, body);
    ::close(fd);
  }

  void Hold(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && (ms == 0 || std::chrono::steady_clock::now() < end))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  void Answer(int fd, const SeenRequest& req, const Fault& fault, bool found, const std::string& file) {
    if (fault.kind == Fault::kDelay) Hold(static_cast<int>(fault.value));
    if (fault.kind == Fault::kEndless) return Endless(fd, fault.value);
    auto status = [&](long code, const std::string& text) {
      std::string page = "<html>error " + std::to_string(code) + "</html>";
      std::string head = "HTTP/1.1 " + std::to_string(code) + " " + text + "\r\nContent-Length: " +
                         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n";
      SendAll(fd, head.data(), head.size());
      SendAll(fd, page.data(), page.size());
    };
    if (fault.kind == Fault::kStatus) return status(fault.value, fault.value == 404 ? "Not Found" : "Error");
    if (!found) return status(404, "Not Found");
    std::size_t from = 0, to = file.size();  // [from, to)
    bool ranged = false;
    auto range = req.headers.find("range");
    if (range != req.headers.end() && fault.kind != Fault::kIgnoreRange && range->second.rfind("bytes=", 0) == 0) {
      std::string spec = range->second.substr(6);
      std::size_t dash = spec.find('-');
      from = std::strtoull(spec.c_str(), nullptr, 10);
      if (dash != std::string::npos && dash + 1 < spec.size())
        to = std::min<std::size_t>(file.size(), std::strtoull(spec.c_str() + dash + 1, nullptr, 10) + 1);
      ranged = true;
      if (from >= file.size()) {
        std::string head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                           std::to_string(file.size()) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(fd, head.data(), head.size());
        return;
      }
    }
    std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                    std::to_string(to - 1) + "/" + std::to_string(file.size()) + "\r\n"
                              : "HTTP/1.1 200 OK\r\n";
    head += "Content-Length: " + std::to_string(to - from) + "\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size())) return;
    std::size_t length = to - from;
    if (fault.kind == Fault::kDropAfter || fault.kind == Fault::kStall)
      length = std::min<std::size_t>(length, static_cast<std::size_t>(fault.value));
    if (!SendAll(fd, file.data() + from, length)) return;
    if (fault.kind == Fault::kStall) Hold(fault.stall_ms);
    // kDropAfter: closing now leaves the announced length unmet, which the client sees as a cut transfer.
  }

  void Endless(int fd, long announced) {
    const bool chunked = announced == 0;
    const std::string head = std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n") +
                             (chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                                      : "Content-Length: " + std::to_string(announced) + "\r\n\r\n");
    const std::string block(64 * 1024, 'x');
    char size_line[32];
    const int size_len = std::snprintf(size_line, sizeof size_line, "%zx\r\n", block.size());
    bool open = SendAll(fd, head.data(), head.size());
    while (open && !stop_) {
      if (chunked) open = SendAll(fd, size_line, static_cast<std::size_t>(size_len));
      open = open && SendAll(fd, block.data(), block.size());
      if (chunked) open = open && SendAll(fd, "\r\n", 2);
      if (open) endless_sent_ += static_cast<long long>(block.size());
    }
  }

 public:
  long long EndlessBytesSent() const { return endless_sent_; }

 private:
  std::atomic<long long> endless_sent_{0};
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::deque<Fault>> scripts_;
  std::map<std::string, Fault> always_;
  std::function<HandlerAnswer(const SeenRequest&)> handler_;
  std::vector<SeenRequest> seen_;
};

}  // namespace test_http
