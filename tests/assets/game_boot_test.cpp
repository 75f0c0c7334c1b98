// The client boots a game whose scripts, emoji assets and shaders come from a shipped, packed bundle set
// that bundletool built (the built gameclient and bundletool binaries, end to end).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/assets/shipped_game.h"
#include "tests/command_run.h"

namespace {

namespace fs = std::filesystem;

using ClientRun = test_support::CommandRun;

ClientRun RunClient(const std::string& args) {
  return test_support::RunCommand(std::string(GAMECLIENT_PATH) + " " + args);
}

class GameBoot : public ::testing::Test {
 protected:
  GameBoot() {
    root_ = fs::path(FRAMEWORK_BINARY_DIR) / "test_tmp/assets" /
            ("boot_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  ~GameBoot() override { fs::remove_all(root_); }
  fs::path game() const { return root_ / "game"; }
  std::string Args(int frames) const {
    return "--game-dir " + game().string() + " --data-dir " + (root_ / "data").string() + " --startup-timeout 5 --frames " +
           std::to_string(frames);
  }
  void Override(const std::string& name, const std::string& text) {
    shipped_game::WriteText(root_ / "data" / "LuaScript" / name, text);
  }
  fs::path root_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GameBoot, BootsFromAPackedShippedSetBuiltByBundletool) {
  shipped_game::ShippedGameOptions o;
  o.with_emoji = true;
  o.with_shaders = true;
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", game(), o, &log))
      << log;
  ASSERT_FALSE(fs::exists(game() / "assets")) << "no loose catalogue: only the packed form ships";
  // The scripts reach the pipeline: a preloaded shader by its name, and an asset of their own by path.
  Override("game/scenario.lua", R"(
    local M = {}
    local frames = 0
    function M.init(record)
      local shader = ShaderMgr.FindShader("Game/UI/Font")
      record.add("shader", shader and shader.name or "none")
      GameResourceMgr.LoadAssetAsync("sctexture_u", "TextAsset", function(obj)
        record.add("pack", obj and obj.name or "none")
        GameResourceMgr.ReleaseAsset(obj)
      end)
    end
    function M.update(record) end
    return M)");
  const ClientRun r = RunClient(Args(10));
  EXPECT_EQ(r.status, 0) << r.output;
  // The packed inner set, then the scripts through the resource facade, then the game.
  EXPECT_TRUE(Has(r.output, "_LoadInnerFromPack finish")) << r.output;
  for (const char* pack : {"sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u", "sctexture_m"})
    EXPECT_TRUE(Has(r.output, std::string("Load asset OK: ") + pack + ".ast&" + pack + "&TextAsset")) << pack;
  EXPECT_TRUE(Has(r.output, "PreLoadAssets OK: Emoji/EmojiInfo")) << r.output;
  EXPECT_TRUE(Has(r.output, "PreLoadAssets OK: UI/Prefab/EmojiGo")) << r.output;
  EXPECT_FALSE(Has(r.output, "PreLoadAssets failed")) << r.output;
  EXPECT_FALSE(Has(r.output, "SetEmojiInfo error")) << r.output;
  EXPECT_TRUE(Has(r.output, "Load asset OK: shader.ui.abd&UIFont&Shader")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: GameInit 0")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: shader Game/UI/Font")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: pack sctexture_u")) << r.output;
}

TEST_F(GameBoot, StartUpGoesOnWhenThePreloadFails) {
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", game(), {},
                                             &log))
      << log;
  const ClientRun r = RunClient(Args(10));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "Error: PreLoadAssets failed: Emoji/EmojiInfo")) << r.output;
  EXPECT_TRUE(Has(r.output, "Error: PreLoadAssets failed: UI/Prefab/EmojiGo")) << r.output;
  EXPECT_FALSE(Has(r.output, "PreLoadAssets OK")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: GameInit 0")) << r.output;
}

// Edits the one bundle of the game's packs whose bytes hold `marker` (the bundle starts at the "FWBF"
// before it): edit(bytes, start) changes the pack file's bytes. The number of bundles edited.
int EditShippedBundle(const fs::path& game, const std::string& marker,
                      const std::function<void(std::string&, std::size_t)>& edit) {
  int edited = 0;
  for (const auto& e : fs::directory_iterator(game)) {
    if (e.path().extension() != ".ast") continue;
    std::string bytes = ReadBytes(e.path());
    const auto at = bytes.find(marker);
    if (at == std::string::npos) continue;
    const auto start = bytes.rfind("FWBF", at);
    if (start == std::string::npos) continue;
    edit(bytes, start);
    shipped_game::WriteText(e.path(), bytes);
    ++edited;
  }
  return edited;
}

// The --strict run of a game one of whose shipped bundles fails: named once, status 1, the game runs.
void ExpectNamedOnceAndStrictFails(const ClientRun& strict, const std::string& bundle) {
  EXPECT_EQ(strict.status, 1) << strict.output;
  std::size_t named = 0;
  for (std::size_t at = 0; (at = strict.output.find("Error: gameclient: shipped bundle failed to load: ", at)) != std::string::npos; ++at)
    ++named;
  EXPECT_EQ(named, 1u) << strict.output;
  EXPECT_TRUE(Has(strict.output, "Error: gameclient: shipped bundle failed to load: " + bundle + "\n")) << strict.output;
  EXPECT_TRUE(Has(strict.output, "1 shipped bundles failed to load (--strict: exit 1)")) << strict.output;
  EXPECT_TRUE(Has(strict.output, "testgame: GameInit 0")) << "the game still runs";
}

// A shipped bundle with damaged bytes is named once in one clear line, and fails --strict.
TEST_F(GameBoot, ADamagedShippedBundleIsNamedOnceAndFailsStrict) {
  shipped_game::ShippedGameOptions o;
  o.with_shaders = true;
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", game(), o, &log))
      << log;
  // The shader bundle inside its pack (its shader names are stored as they are): its header damaged.
  ASSERT_EQ(EditShippedBundle(game(), "Game/UI/Font", [](std::string& b, std::size_t start) { b[start] = 'X'; }), 1);
  ExpectNamedOnceAndStrictFails(RunClient(Args(10) + " --strict"), "shader.ui.abd");
  EXPECT_EQ(RunClient(Args(10)).status, 0);
}

// A shipped manifest bundle cut short is a shipped bundle that failed: without it the game would run
// with no dependencies between its bundles.
TEST_F(GameBoot, ATruncatedShippedManifestIsNamedOnceAndFailsStrict) {
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", game(), {},
                                             &log))
      << log;
  // The header, and no more.
  ASSERT_EQ(EditShippedBundle(game(), "AssetBundleManifest",
                              [](std::string& b, std::size_t start) { b.resize(start + 40); }),
            1);
  ExpectNamedOnceAndStrictFails(RunClient(Args(10) + " --strict"), "Android");
}

// A script pack that cannot be read is never read again: the start-up fails at once, naming it.
TEST_F(GameBoot, AScriptPackThatCannotBeReadEndsTheStartUpAtOnce) {
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", game(), {},
                                             &log))
      << log;
  // Every pack file cut short: whichever holds a script pack's bundle cannot be read.
  for (const auto& e : fs::directory_iterator(game())) {
    if (e.path().extension() != ".ast") continue;
    std::string bytes = ReadBytes(e.path());
    shipped_game::WriteText(e.path(), bytes.substr(0, bytes.size() / 2));
  }
  const ClientRun r = RunClient("--game-dir " + game().string() + " --data-dir " + (root_ / "data").string() +
                                " --startup-timeout 60 --frames 100000");
  EXPECT_EQ(r.status, 3) << r.output;  // not 4: the 60 s wait is not waited out
  EXPECT_TRUE(Has(r.output, "gameclient: start-up failed: script pack sctexture_")) << r.output;
  EXPECT_FALSE(Has(r.output, "did not finish within")) << r.output;
}

// One byte of a shipped bundle's payload flipped inside its pack file (a text the game reads, so nothing
// else notices): the bundle's CRC refuses it, named once, and --strict fails.
TEST_F(GameBoot, AFlippedByteInAShippedBundleIsNamedOnceAndFailsStrict) {
  const std::string note = "a note the game reads";
  shipped_game::ShippedGameOptions o;
  o.extra_files.push_back({"notes/readme.txt", note});
  o.extra_bundles.push_back(
      R"({"name": "game.notes.abd", "assets": [{"file": "notes/readme.txt", "type": "TextAsset", "name": "readme"}]})");
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", game(), o, &log))
      << log;
  Override("game/scenario.lua", R"(
    local M = {}
    function M.init(record)
      GameResourceMgr.LoadAssetAsync("Game/Notes/readme", "TextAsset", function(obj)
        record.add("note", obj and obj.name or "none")
      end)
    end
    function M.update(record) end
    return M)");
  ASSERT_EQ(EditShippedBundle(game(), note, [&](std::string& b, std::size_t) { b[b.find(note)] ^= 0x20; }), 1);
  const ClientRun r = RunClient(Args(10) + " --strict");
  ExpectNamedOnceAndStrictFails(r, "game.notes.abd");
  EXPECT_TRUE(Has(r.output, "bundle \"game.notes.abd\" is damaged: CRC mismatch")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: note none")) << r.output;
}

// A game folder that holds two pack indexes holds two shipped sets: the client refuses it, naming both,
// instead of running whichever name sorts first.
TEST_F(GameBoot, AGameFolderOfTwoPackIndexesIsRefusedNamingThem) {
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", game(), {},
                                             &log))
      << log;
  std::string first;
  for (const auto& e : fs::directory_iterator(game()))
    if (e.path().extension() == ".txt" && e.path().filename().string().size() == 36) first = e.path().filename().string();
  ASSERT_FALSE(first.empty());
  const std::string second = "00000000000000000000000000000000.txt";
  fs::copy_file(game() / first, game() / second);
  const ClientRun r = RunClient(Args(10));
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_TRUE(Has(r.output, "holds 2 pack indexes (" + second + ", " + first + ")")) << r.output;
  EXPECT_TRUE(Has(r.output, "start-up failed")) << r.output;
}

// A damaged pack index is a shipped set that cannot start: exit 3, the failure naming the index file (and
// no catalogue file the game folder does not have), wherever the damage lies.
TEST_F(GameBoot, ADamagedPackIndexEndsTheStartUpNamingTheIndexFile) {
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame",
                                             game(), {}, &log))
      << log;
  fs::path index;
  for (const auto& e : fs::directory_iterator(game()))
    if (e.path().extension() == ".txt" && e.path().filename().string().size() == 36) index = e.path();
  ASSERT_FALSE(index.empty());
  const std::string good = ReadBytes(index);
  for (const double at : {0.0, 0.1, 0.5, 0.9}) {
    SCOPED_TRACE(at);
    std::string bytes = good;
    const std::size_t first = static_cast<std::size_t>(at * static_cast<double>(bytes.size() - 3));
    for (std::size_t i = first; i < first + 3; ++i) bytes[i] ^= 0x5A;
    std::ofstream(index, std::ios::binary | std::ios::trunc) << bytes;
    fs::remove_all(root_ / "data");
    const ClientRun r = RunClient(Args(10));
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_TRUE(
        Has(r.output, "gameclient: start-up failed: AssetBundleDataBase _LoadInnerFromPack: the pack index " +
                          index.string() + " does not read: "))
        << r.output;
    EXPECT_FALSE(Has(r.output, (game() / "_AssetBundleSet.txt").string())) << r.output;
  }
}

}  // namespace
