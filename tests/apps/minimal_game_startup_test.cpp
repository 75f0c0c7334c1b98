// Start-ups of the minimal game that cannot go on, and what the client says about each: the exit status
// and, among the first error lines a game maker has not been told to expect, one naming the cause.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lua/script_pack.h"
#include "host/script_pack.h"
#include "tests/command_run.h"
#include "tests/platform/config_server.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandRun;

const std::string kBundletool = std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool";
const fs::path kMinimal = fs::path(FRAMEWORK_SOURCE_DIR) / "examples/minimal_game";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The error lines of a run, without those the client and the docs call expected for the minimal game: the
// catalogue files a packed set or a first start lacks, and the preloaded shaders, which it does not ship.
std::vector<std::string> UnexpectedErrorLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const bool error = line.starts_with("Error: ") || line.starts_with("Exception: ") ||
                       (line.starts_with("gameclient: ") && line.find(" frames, ") == std::string::npos &&
                        line.find("paced to real time") == std::string::npos);
    if (!error) continue;
    if (line.find("_AssetBundleSetVersion.txt") != std::string::npos ||
        line.find("_AssetBundleState.txt") != std::string::npos || line.find("shader.") != std::string::npos)
      continue;
    lines.push_back(line);
  }
  return lines;
}

class MinimalGameStartUp : public ::testing::Test {
 protected:
  MinimalGameStartUp() {
    root_ = test_support::FreshTestDir("minimal_startup_");
  }
  ~MinimalGameStartUp() override { fs::remove_all(root_); }

  // The minimal game built as its page builds it, with its main script replaced by `main` (when given)
  // and an extra template bundle when `extra` is set, into root/game; `version` is its data version.
  // The packs are written directly (not through `bundletool scripts`, which refuses a script that does
  // not compile), so a broken main script reaches the client.
  void BuildGame(const std::string& main, int version, bool extra) {
    const fs::path work = root_ / "work";
    fs::remove_all(work);
    fs::remove_all(root_ / "game");
    fs::create_directories(work / "stage");
    fs::copy(kMinimal / "bundles", work / "stage", fs::copy_options::recursive);
    for (const char* pack : {"sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u", "sctexture_m"}) {
      std::vector<ScriptPackRecord> records;
      if (std::string(pack) == "sctexture_s") {
        const std::string text = main.empty() ? Slurp(kMinimal / "scripts/sctexture_s/GameEntry.lua") : main;
        const auto packed = engine::lua::PackScript(text);
        ASSERT_TRUE(packed);
        records.push_back({"GameEntry.lua", std::vector<uint8_t>(packed->begin(), packed->end())});
      }
      const auto bytes = ScriptPack::Write(records);
      Write(work / "stage/scripts" / (std::string(pack) + ".bytes"), std::string(bytes.begin(), bytes.end()));
    }
    if (extra) {
      auto manifest = Slurp(work / "stage/bundles.json");
      Write(work / "stage/prefabs/extra.prefab.json", R"({"name": "Extra"})");
      manifest.insert(manifest.rfind(']'), R"(, {"name": "minimal.extra.abd", "assets": [{"file": "prefabs/extra.prefab.json", "type": "GameObject"}]})");
      Write(work / "stage/bundles.json", manifest);
    }
    for (const std::string& args :
         {"build " + (work / "stage").string() + " " + (work / "built").string(),
          "shipset " + (work / "built").string() + " " + (work / "loose").string() + " --version " +
              std::to_string(version) + " --time \"2026-01-01 00:00:00\" --pack " + (root_ / "game").string() +
              " --seed 1"}) {
      const CommandRun r = test_support::RunCommand(kBundletool + " " + args);
      ASSERT_EQ(r.status, 0) << args << "\n" << r.output;
    }
    fs::copy_file(kMinimal / "sdk_info.json", root_ / "game/sdk_info.json");
  }

  CommandRun Run(const std::string& args) {
    return test_support::RunCommand(std::string(GAMECLIENT_PATH) + " --game-dir " + (root_ / "game").string() +
                                    " --data-dir " + (root_ / "data").string() + " " + args);
  }

  fs::path root_;
};

TEST_F(MinimalGameStartUp, EachFailureEndsWithItsStatusAndNamesItsCauseEarly) {
  struct Case {
    const char* what;
    std::string main;  // the main script; empty: the game's own
    std::function<void(const fs::path& game, ConfigServer& server)> spoil;
    std::string args;
    int status;
    std::string cause;  // in one of the first five unexpected error lines
  };
  const Case cases[] = {
      {"a syntax error in the main script", "function GameInit(\n", nullptr, "--frames 60 --strict", 3,
       "main script GameEntry failed to load: GameEntry:2: "},
      {"a module that is not there", "require('minimal.nosuch')\nfunction GameInit() end\n", nullptr,
       "--frames 60 --strict", 1, "minimal.nosuch"},
      {"no sdk_info.json", "", [](const fs::path& game, ConfigServer&) { fs::remove(game / "sdk_info.json"); },
       "--frames 60 --strict", 3, "sdk_info.json is missing (looked for sdk_info.json in the game folder "},
      {"a configuration server that is down, and a frame limit below the start-up timeout", "",
       [](const fs::path& game, ConfigServer& server) {
         server.Set("/server_config", {500, ""});
         Write(game / "sdk_info.json",
               R"({"sdk": {}, "language": "chs", "server_config_url": ")" + server.Url("/server_config?d=") + "\"}");
       },
       "--frames 30 --startup-timeout 60 --strict", 4,
       "gameclient: start-up did not finish within the --frames limit of 30 frames (waiting for SDK.InitSDK"},
  };
  for (const auto& c : cases) {
    BuildGame(c.main, 1, false);
    fs::remove_all(root_ / "data");
    ConfigServer server;
    if (c.spoil) c.spoil(root_ / "game", server);
    const CommandRun r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
    const auto lines = UnexpectedErrorLines(r.output);
    bool named = false;
    for (size_t i = 0; i < lines.size() && i < 5; ++i) named |= lines[i].find(c.cause) != std::string::npos;
    EXPECT_TRUE(named) << c.what << ": no line of the first five names \"" << c.cause << "\"\n" << r.output;
  }
}

// A game rebuilt under the same data version meets the set its first run left in the data folder: the
// client keeps that set (as it keeps a patch) and says so, naming the folder, both sets and the bundles
// that differ.
TEST_F(MinimalGameStartUp, ADataFolderSetOfTheSameVersionWithOtherContentsIsNamed) {
  BuildGame("", 1, false);
  const CommandRun first = Run("--frames 200");
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output.find("differs from the shipped set"), std::string::npos) << first.output;
  BuildGame("", 1, true);
  const CommandRun again = Run("--frames 200");
  const auto lines = UnexpectedErrorLines(again.output);
  ASSERT_FALSE(lines.empty()) << again.output;
  const std::string& line = lines[0];
  for (const std::string& part : {"the data folder " + (root_ / "data" / "Android").string() + "/",
                                  std::string("holds a set of data version 1 (set MD5 "),
                                  std::string("differs from the shipped set of the same version (set MD5 "),
                                  std::string("minimal.extra.abd (only shipped)"), std::string("higher data version")})
    EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
  // A higher version is a new set: nothing to report.
  BuildGame("", 2, true);
  const CommandRun newer = Run("--frames 200");
  EXPECT_EQ(newer.output.find("differs from the shipped set"), std::string::npos) << newer.output;
}

// Lines that name what start-up met: an override of the main script, a load by a path no bundle ships,
// the catalogue misses of a first start said to be expected, a frame limit that came before the end of
// the start-up, and the pacing of a run without a limit.
TEST_F(MinimalGameStartUp, StartUpLinesNameWhatTheyAreAbout) {
  BuildGame("function GameInit() GameResourceMgr.LoadAssetAsync('My/Prefab/Panel', 'GameObject', function(o) "
            "GameEntry.QuitApplication() end) end\nfunction GameUpdate() end\n",
            1, false);
  const CommandRun r = Run("--frames 200");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Error: GameResourceMgr.LoadAssetAsync: \"My/Prefab/Panel\" (asset Panel of bundle "
                          "my.prefab.abd, which no set lists: no such bundle is shipped) did not load"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Log: AssetBundleDataBase: the error lines above about missing catalogue files are "
                          "expected: first start: no catalogue in the data folder "),
            std::string::npos)
      << r.output;
  // A game without the shader bundles: one line for the 39 preloaded shaders, none per shader or bundle.
  EXPECT_NE(r.output.find("Error: ShaderMgr.InitByGame: 39 of the 39 preloaded shaders are not requested: the bundle "
                          "set in use lists none of their bundles (shader.builtin.abd, shader.unit.abd, "
                          "shader.effect.abd, shader.postprocess.abd, shader.ui.abd, shader.utility.abd), so "
                          "FindShader answers for them from the engine's shaders: Shader/Builtin/standard, "),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Load AB error: shader."), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("paced to real time"), std::string::npos) << "a run with --frames goes as fast as it can";

  // The second start has its catalogue: no first-start words; an override is named once.
  Write(root_ / "data/LuaScript/GameEntry.lua", "function GameInit() GameEntry.QuitApplication() end\n");
  const CommandRun again = Run("");
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(again.output.find("first start"), std::string::npos) << again.output;
  const std::string named = "Warning: LuaScriptReader: override files in " + (root_ / "data/LuaScript/").string() +
                            " replace 1 packed scripts: GameEntry.lua; delete them to run the packed scripts";
  const size_t at = again.output.find(named);
  EXPECT_NE(at, std::string::npos) << again.output;
  EXPECT_EQ(again.output.find(named, at + 1), std::string::npos) << "named once";
  EXPECT_NE(again.output.find("gameclient: no --frames or --seconds: paced to real time, one 30 fps step per frame"),
            std::string::npos)
      << again.output;

  // Two frames end the run before the start-up has: status 4, saying so.
  fs::remove_all(root_ / "data");
  const CommandRun cut = Run("--frames 2");
  EXPECT_EQ(cut.status, 4) << cut.output;
  EXPECT_NE(cut.output.find("gameclient: start-up did not finish within the --frames limit of 2 frames (waiting for "),
            std::string::npos)
      << cut.output;
}

}  // namespace
