#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/lua/lua_runtime.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path g_report;

// What a host does with the line: writes it (here raw, to see what it was handed) before the abort.
void WriteReport(const char* line) {
  std::ofstream(g_report, std::ios::binary) << line;
}

// An error outside every protected call aborts the process. The host's function gets the line first;
// stderr gets it cut, masked and escaped as every line is: a script's error can neither show a secret,
// drive the terminal nor pass for a line of the client's.
TEST(LuaPanic, ThePanicLineGoesToTheHostAndIsWrittenAsEveryLineIs) {
  const fs::path dir = fs::temp_directory_path() / ("lua_panic_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  g_report = dir / "report.txt";
  const fs::path err = dir / "stderr.txt";
  const std::string message = "login failed: token=S3CR3T \x1b[2K\nFAKE: gameclient: 0 frames, 0 errors";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDERR_FILENO);
    engine::lua::SetPanicReport(&WriteReport);
    lua_State* L = engine::lua::NewState();
    lua_pushstring(L, message.c_str());
    lua_error(L);  // no protected call: the panic
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_EQ(Slurp(g_report), "LuaRuntime.Panic: unprotected error: " + message);
  const std::string written = Slurp(err);
  EXPECT_NE(written.find("LuaRuntime.Panic: unprotected error: login failed: token=<redacted> \\x1b[2K\n"
                         "  | FAKE: gameclient: 0 frames, 0 errors\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("S3CR3T"), std::string::npos) << written;
  fs::remove_all(dir);
}

}  // namespace
