// A small HTTP/1.1 server for the SDK tests on 127.0.0.1 and an ephemeral port. It can start "down":
// the port is bound but not listening, so connections are refused (a real network error) until Up().
// Answers by path (the part before "?"), scripted answers first, then the path's fixed answer; every
// request target (path and query) is recorded. Every answer closes its connection.
//
// ListenSilently() makes a server that takes connections and never answers.
//
//   ConfigServer server(/*up=*/false);
//   server.Set("/config", {200, "{\"a\":1}"});
//   ... later: server.Up();
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ConfigServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  explicit ConfigServer(bool up = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror("ConfigServer bind");
      std::abort();
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (up) Up();
  }

  ~ConfigServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }

  // Starts listening (once); connections made before were refused.
  void Up() {
    if (thread_.joinable()) return;
    if (::listen(fd_, 16) != 0) {
      std::perror("ConfigServer listen");
      std::abort();
    }
    thread_ = std::thread([this] { Run(); });
  }

  // Listens without ever accepting: connections complete (the kernel queues them) and requests are
  // sent, but no answer ever comes, as from a server that hangs. Instead of Up().
  void ListenSilently() {
    if (thread_.joinable() || ::listen(fd_, 16) != 0) {
      std::perror("ConfigServer listen");
      std::abort();
    }
  }

  int port() const { return port_; }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }

  void Set(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    fixed_[path] = std::move(answer);
  }
  // The next answers of `path`, one per request, before its fixed answer.
  void Script(const std::string& path, std::vector<Answer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& a : answers) scripted_[path].push_back(std::move(a));
  }
  std::vector<std::string> Targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client >= 0) Serve(client);
    }
  }

  void Serve(int client) {
    std::string in;
    char buf[2048];
    while (in.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
    const size_t s1 = in.find(' ');
    const size_t s2 = s1 == std::string::npos ? std::string::npos : in.find(' ', s1 + 1);
    if (s2 == std::string::npos) {
      ::close(client);
      return;
    }
    const std::string target = in.substr(s1 + 1, s2 - s1 - 1);
    const std::string path = target.substr(0, target.find('?'));
    Answer answer{404, "not found"};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      targets_.push_back(target);
      if (auto s = scripted_.find(path); s != scripted_.end() && !s->second.empty()) {
        answer = s->second.front();
        s->second.pop_front();
      } else if (auto f = fixed_.find(path); f != fixed_.end()) {
        answer = f->second;
      }
    }
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                      std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
    size_t sent = 0;
    while (sent < out.size()) {
      ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> fixed_;
  std::map<std::string, std::deque<Answer>> scripted_;
  std::vector<std::string> targets_;
};
