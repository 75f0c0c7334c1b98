#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests: fixed answers by path.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class TestHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool cut_short = false;  // announce the whole body, send half, close
  };

  TestHttpServer();
  ~TestHttpServer();

  void Set(const std::string& path, Answer answer);
  std::string Url(const std::string& path) const;

 private:
  void Run();
  void Serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::thread thread_;
};
