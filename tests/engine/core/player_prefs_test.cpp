/*
 * Checks that preferences survive a save and reload, fall back to the caller's default, and
 * recover from a file that does not parse. The fixture points the persistent data path at a new
 * directory per test, and PlayerPrefs keeps playerprefs.json there. Most tests set values, save,
 * then call Reload, so that the reads after it show what reached the disk.
 */
#include "engine/core/player_prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "tests/test_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class PlayerPrefsTest : public ::testing::Test {
 protected:
  PlayerPrefsTest() {
    dir = test_support::FreshTestDir("prefs_test_");
    Application::SetPersistentDataPath(dir.string());
  }
  ~PlayerPrefsTest() override { fs::remove_all(dir); }
  FrameLoop loop;
  fs::path dir;
};

TEST_F(PlayerPrefsTest, PersistsEachTypeAcrossReloads) {
  PlayerPrefs::SetString("language", "zh");
  PlayerPrefs::SetInt("volume", 7);
  PlayerPrefs::SetFloat("speed", 1.5f);
  ASSERT_TRUE(PlayerPrefs::Save());
  EXPECT_TRUE(fs::exists(dir / "playerprefs.json"));
  // Without the reload, the reads below could be answered from memory and would prove nothing
  // about the file.
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetString("language"), "zh");
  EXPECT_EQ(PlayerPrefs::GetInt("volume"), 7);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("speed"), 1.5f);
  EXPECT_TRUE(PlayerPrefs::HasKey("volume"));
}

TEST_F(PlayerPrefsTest, MissingOrOtherTypeGivesTheDefault) {
  // A key holds one type at a time and is not converted: the int 3 reads as neither "3" nor 3.0.
  PlayerPrefs::SetInt("n", 3);
  EXPECT_EQ(PlayerPrefs::GetString("n", "x"), "x");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("n", 2.5f), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetInt("missing", -1), -1);
  PlayerPrefs::SetString("n", "now a string");
  EXPECT_EQ(PlayerPrefs::GetInt("n", -1), -1);
}

TEST_F(PlayerPrefsTest, DeletesKeysAndAll) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetInt("b", 2);
  PlayerPrefs::DeleteKey("a");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  PlayerPrefs::Save();
  PlayerPrefs::Reload();
  EXPECT_TRUE(PlayerPrefs::HasKey("b"));
  PlayerPrefs::DeleteAll();
  PlayerPrefs::Save();
  PlayerPrefs::Reload();
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
}

TEST_F(PlayerPrefsTest, UnsavedChangesAreSavedOnQuit) {
  PlayerPrefs::SetInt("kept", 42);
  Application::Quit();
  // Nothing here calls Save, so 42 can outlive the reload only if handling the quit wrote it.
  loop.Step(0.02f);
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("kept"), 42);
}

TEST_F(PlayerPrefsTest, ACorruptFileIsKeptAsideNotLost) {
  {
    // The inner scope closes the stream, which flushes the text before Reload reads it.
    std::ofstream out(dir / "playerprefs.json");
    out << "{ not json";
  }
  PlayerPrefs::Reload();
  EXPECT_FALSE(PlayerPrefs::HasKey("x"));
  EXPECT_TRUE(fs::exists(dir / "playerprefs.json.bad"));
  PlayerPrefs::SetInt("x", 1);
  EXPECT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("x"), 1);
}

}  // namespace
}  // namespace engine
