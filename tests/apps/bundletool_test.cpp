// The bundletool command line: help, building a set into a folder, deterministic output, errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun Tool(const std::string& args) {
  std::string cmd = std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool " + args + " 2>&1";
  ToolRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Bundletool : public ::testing::Test {
 protected:
  Bundletool() {
    root_ = fs::temp_directory_path() / ("bundletool_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "src" / "ui");
    std::ofstream(root_ / "src" / "ui" / "hello.txt") << "hello";
    std::ofstream(root_ / "src" / "ui" / "Panel.prefab.json")
        << R"({"name": "Panel", "children": [{"name": "Title"}]})";
    std::ofstream(root_ / "src" / "bundles.json") << R"({"manifestBundle": "Android", "bundles": [
        {"name": "ui.common.abd", "assets": [{"file": "ui/hello.txt", "type": "TextAsset"},
                                             {"file": "ui/Panel.prefab.json", "type": "GameObject"}]},
        {"name": "ui.other.abd", "dependencies": ["ui.common.abd"],
         "assets": [{"file": "ui/hello.txt", "type": "TextAsset", "name": "Hi"}]}]})";
  }
  ~Bundletool() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(Bundletool, HelpDescribesTheCommands) {
  ToolRun r = Tool("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("build"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("list"), std::string::npos) << r.output;
}

TEST_F(Bundletool, BuildsTheSetAndTheSameSourcesGiveTheSameBytes) {
  ToolRun first = Tool("build " + (root_ / "src").string() + " " + (root_ / "out1").string());
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("ui.other.abd"), std::string::npos);
  EXPECT_NE(first.output.find("needs ui.common.abd"), std::string::npos) << first.output;
  for (const char* f : {"ui.common.abd", "ui.other.abd", "Android"}) EXPECT_TRUE(fs::exists(root_ / "out1" / f)) << f;
  ToolRun second = Tool("build " + (root_ / "src").string() + " " + (root_ / "out2").string());
  ASSERT_EQ(second.status, 0) << second.output;
  for (const char* f : {"ui.common.abd", "ui.other.abd", "Android"})
    EXPECT_EQ(Slurp(root_ / "out1" / f), Slurp(root_ / "out2" / f)) << f;

  ToolRun list = Tool("list " + (root_ / "out1" / "ui.common.abd").string());
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("GameObject Panel"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("TextAsset hello"), std::string::npos) << list.output;
}

TEST_F(Bundletool, ABadManifestFailsWithTheReason) {
  std::ofstream(root_ / "src" / "bad.json") << R"({"bundles": [{"name": "x.abd", "assets": [{"file": "nope.png", "type": "Texture2D"}]}]})";
  ToolRun r = Tool("build " + (root_ / "src").string() + " " + (root_ / "out").string() + " --manifest " +
               (root_ / "src" / "bad.json").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("x.abd: asset \"nope\" (Texture2D): cannot read"), std::string::npos) << r.output;
  ToolRun missing = Tool("build " + (root_ / "nowhere").string() + " " + (root_ / "out").string());
  EXPECT_NE(missing.status, 0);
}

}  // namespace
