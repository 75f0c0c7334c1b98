/*
 * Builds a small folder tree under the temp directory, points the application's data path at it
 * and compares what each resource name loads. Entries set in memory share one set of names with
 * the files below Resources, and a name that leads out of that folder loads nothing.
 */
#include "engine/content/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::optional<std::vector<uint8_t>>& b) {
  return b ? std::string(b->begin(), b->end()) : std::string("<none>");
}

TEST(Resources, ReadsEntriesThenFilesBelowTheDataFolderAndNothingOutsideIt) {
  FrameLoop loop;
  const fs::path root = fs::temp_directory_path() / ("resources_test_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "app" / "Resources" / "cfg");
  std::ofstream(root / "app" / "Resources" / "cfg" / "a.bytes", std::ios::binary) << "bytes";
  // Same name as the .bytes file beside it: "cfg/a" must load "bytes", so .bytes is preferred to
  // .txt.
  std::ofstream(root / "app" / "Resources" / "cfg" / "a.txt", std::ios::binary) << "text";
  std::ofstream(root / "app" / "Resources" / "b.txt", std::ios::binary) << "b";
  std::ofstream(root / "app" / "secret.txt", std::ios::binary) << "secret";
  Application::SetDataPath((root / "app").string());
  Resources::SetText("mem/x", std::vector<uint8_t>{'m'});
  // Hides b.txt: "b" loads "M" until the entry is removed with nullopt below, then "b" from the
  // file.
  Resources::SetText("b", std::vector<uint8_t>{'M'});
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"cfg/a", "bytes"}, {"b", "M"},  {"mem/x", "m"},         {"missing", "<none>"},
      {"", "<none>"},     {"../secret", "<none>"}, {"cfg/../../secret", "<none>"},
      {"/etc/hostname", "<none>"}, {"cfg\\a", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Resources::LoadText(c.name)), c.expected) << c.name;
  Resources::SetText("b", std::nullopt);
  EXPECT_EQ(Text(Resources::LoadText("b")), "b");
  Resources::ClearTexts();
  EXPECT_EQ(Text(Resources::LoadText("mem/x")), "<none>");
  fs::remove_all(root);
}

}  // namespace
}  // namespace engine
