// Starts Debian's nginx as a child process serving a folder on 127.0.0.1 and an ephemeral port,
// with its own temporary configuration ("daemon off;", one process), and stops it when destroyed.
// Optional TLS with a given certificate and key. Header-only: shared by tests and benchmarks.
//
//   NginxServer nginx(root_dir);
//   if (!nginx.ok()) GTEST_SKIP() << nginx.failure();
//   auto url = nginx.Url("/data/3F/3F...9A.abd");
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/engine/web/loopback_port.h"

namespace test_http {

// Owns one child process and one temporary folder. A positive pid_ means that the child was
// started and its port accepted a connection; otherwise failure_ holds the reason.
class NginxServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";

  // `locations`: more nginx "location" blocks of the server (redirects...).
  explicit NginxServer(std::string root, std::string cert = {}, std::string key = {}, std::string locations = {})
      : root_(std::move(root)), cert_(std::move(cert)), key_(std::move(key)), locations_(std::move(locations)) {
    // Checked before anything is created, so a machine without nginx can skip its tests with a
    // clear message.
    if (!std::filesystem::exists(kBinary)) {
      failure_ = std::string(kBinary) + " is missing (scripts/setup.sh installs nginx-light)";
      return;
    }
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/fw_nginx_XXXXXX";
    if (!::mkdtemp(tmpl)) {
      failure_ = "mkdtemp failed";
      return;
    }
    dir_ = tmpl;
    // Another process may take the port between our probe and nginx's bind: try a few.
    for (int attempt = 0; attempt < 8 && pid_ <= 0; ++attempt) Start();
  }

  // nginx goes first, as it still uses the log and temporary paths in the folder. dir_ is empty
  // when the constructor returned early, and the error_code overload keeps a failed removal from
  // throwing out of a destructor.
  ~NginxServer() {
    Stop();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // A copy would signal the same process and remove the same folder a second time.
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool ok() const { return pid_ > 0; }
  // Meaningful only while ok() is false: a failed attempt leaves its text here even if a later one
  // succeeds.
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return std::string(cert_.empty() ? "http://" : "https://") + host + ":" + std::to_string(port_) + path;
  }

  // Can be called early and again by the destructor: pid_ is reset after the child is reaped, so a
  // number the system may have reused is not signalled.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  static int FreePort() { return FreeLoopbackPort(); }

  static bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  // One attempt: picks a port, writes the configuration, forks nginx and waits until it listens.
  // pid_ is set only on success, which is what ends the constructor's retries.
  void Start() {
    port_ = FreePort();
    std::ostringstream conf;
    // Staying in the foreground as a single process makes the forked pid the server itself, so one
    // signal to it is enough. Logs and temporary paths all lie in dir_ and go with it.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << dir_ << "/nginx.pid;\nerror_log " << dir_ << "/error.log warn;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 10000;\n"
         << "  default_type application/octet-stream;\n"
         << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_ << "/proxy;\n"
         << "  fastcgi_temp_path " << dir_ << "/fastcgi;\n  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
         << "  scgi_temp_path " << dir_ << "/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << (cert_.empty() ? "" : " ssl") << ";\n";
    if (!cert_.empty()) conf << "    ssl_certificate " << cert_ << ";\n    ssl_certificate_key " << key_ << ";\n";
    conf << "    root " << root_ << ";\n    location / { }\n" << locations_ << "  }\n}\n";
    {
      // The stream closes within this statement, so the file is fully written before nginx reads
      // it.
      std::ofstream(dir_ + "/nginx.conf") << conf.str();
    }
    // Built before the fork, so that the child has nothing to allocate before execl.
    std::string conf_path = dir_ + "/nginx.conf", err_path = dir_ + "/error.log";
    pid_t pid = ::fork();
    // execl returns only on failure; _exit then leaves without running the parent's exit handlers
    // or flushing its copied buffers.
    if (pid == 0) {
      ::execl(kBinary, kBinary, "-p", dir_.c_str(), "-c", conf_path.c_str(), "-e", err_path.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) {
      failure_ = "fork failed";
      return;
    }
    // Up to 500 probes 10 ms apart, so about 5 s per attempt.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      // WNOHANG gives 0 while the child runs. Its pid means that it has exited, for instance
      // because the port was taken; it is reaped by this call, so the log text is kept and no kill
      // is needed.
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::ifstream log(err_path);
        std::stringstream text;
        text << log.rdbuf();
        failure_ = "nginx exited: " + text.str();
        return;
      }
      if (Accepts(port_)) {
        pid_ = pid;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    failure_ = "nginx did not start listening";
  }

  std::string root_, cert_, key_, locations_, dir_, failure_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace test_http
