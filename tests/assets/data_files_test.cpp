#include "assets/data_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "assets/asset_log.h"
#include "tests/assets/assets_test_util.h"

using namespace assets_test;
namespace DataFiles = AssetBundles::DataFiles;

namespace {

// The message of what `f` throws; empty when it throws nothing.
template <class F>
std::string Thrown(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

int FailWrites(std::string_view what) { return what == "write" ? EIO : 0; }

}  // namespace

// No change goes through a link at the name it changes: a replacing write replaces the link itself, an
// append and a folder refuse it; the link's target stays as it was.
TEST(DataFiles, NothingIsWrittenThroughALink) {
  TempDir dir, outside;
  WriteAll(outside / "target.txt", "someone else's");
  fs::create_symlink(outside / "target.txt", dir / "replaced.txt");
  fs::create_symlink(outside / "target.txt", dir / "appended.txt");
  fs::create_directories(outside / "folder");
  fs::create_symlink(outside / "folder", dir / "folder");

  DataFiles::WriteReplacing((dir / "replaced.txt").string(), "ours", "WriteSet");
  EXPECT_FALSE(fs::is_symlink(dir / "replaced.txt"));
  EXPECT_EQ(ReadAll(dir / "replaced.txt"), "ours");

  const std::string append = Thrown([&] { DataFiles::OpenAppend((dir / "appended.txt").string(), "AddState"); });
  EXPECT_NE(append.find("AssetBundleSet.AddState: cannot open "), std::string::npos) << append;
  const std::string folder = Thrown([&] { DataFiles::MakeDirs((dir / "folder/data/0A").string(), "Download"); });
  EXPECT_NE(folder.find("AssetBundleSet.Download: cannot use the folder "), std::string::npos) << folder;

  EXPECT_EQ(ReadAll(outside / "target.txt"), "someone else's");
  EXPECT_TRUE(fs::is_empty(outside / "folder"));
}

// The seam makes an operation fail as the system would: the caller's line names the operation, the file
// and the error, and a failed replacing write leaves the old file and no temporary.
TEST(DataFiles, TheSeamFailsAnOperationAsTheSystemWould) {
  TempDir dir;
  const std::string file = (dir / "_AssetBundleSet.txt").string();
  DataFiles::WriteReplacing(file, "old", "WriteSet");
  AssetBundles::SetStepHook(&FailWrites);
  const std::string why = Thrown([&] { DataFiles::WriteReplacing(file, "new", "WriteSet"); });
  AssetBundles::SetStepHook(nullptr);
  EXPECT_EQ(why, "AssetBundleSet.WriteSet: cannot write " + file + ": write: Input/output error");
  EXPECT_EQ(ReadAll(file), "old");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1) << "no temporary left";
}
