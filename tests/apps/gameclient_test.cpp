// Runs the gameclient binary and checks its exit status and messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string output;  // stdout and stderr together
};

Result RunClient(const std::string& args) {
  Result r;
  const std::string cmd = std::string(GAMECLIENT_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

class GameClient : public ::testing::Test {
 protected:
  GameClient() {
    root = fs::temp_directory_path() / ("gameclient_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "game");
  }
  ~GameClient() override { fs::remove_all(root); }
  std::string GameDir() const { return (root / "game").string(); }
  std::string DataDir() const { return (root / "data").string(); }
  fs::path root;
};

TEST_F(GameClient, UnknownOptionExitsWithStatus2AndOneLine) {
  const Result r = RunClient("--game-dir " + GameDir() + " --no-such-option");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(CountLines(r.output), 1) << r.output;
  EXPECT_NE(r.output.find("--no-such-option"), std::string::npos) << r.output;
}

TEST_F(GameClient, MissingGameDirExitsWithStatus2) {
  const Result r = RunClient("--frames 3");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(CountLines(r.output), 1) << r.output;
  EXPECT_NE(r.output.find("--game-dir"), std::string::npos) << r.output;
}

TEST_F(GameClient, NonexistentGameDirExitsWithStatus2) {
  const Result r = RunClient("--game-dir " + (root / "absent").string() + " --frames 3");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(CountLines(r.output), 1) << r.output;
  EXPECT_NE(r.output.find("absent"), std::string::npos) << r.output;
}

TEST_F(GameClient, ConflictingOptionsExitWithStatus2) {
  EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --frames 3 --seconds 1").status, 2);
  EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --fps 30 --realtime").status, 2);
}

TEST_F(GameClient, RunsThreeFramesAndCreatesTheDataFolder) {
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 3");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_directory(DataDir()));
}

TEST_F(GameClient, RunsForSecondsAtAFixedRate) {
  const Result r =
      RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --seconds 0.5 --fps 60");
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(GameClient, PrintsHelpAndVersion) {
  const Result help = RunClient("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--game-dir"), std::string::npos);
  const Result version = RunClient("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.output.find("gameclient"), std::string::npos);
}

}  // namespace
