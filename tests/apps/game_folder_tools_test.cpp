// The tools a game maker uses on a game folder: bundletool scripts, bundletool list on a shipped set,
// the generated references (checked current against the committed pages), and the minimal game run
// under --strict.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/script_pack.h"
#include "tests/command_run.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandRun;

const std::string kBundletool = std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool";

CommandRun Tool(const std::string& args) { return test_support::RunCommand(kBundletool + " " + args); }

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Bytes(const fs::path& p) {
  const std::string s = Slurp(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

class GameFolderTools : public ::testing::Test {
 protected:
  GameFolderTools() {
    root_ = test_support::FreshTestDir("game_folder_tools_");
  }
  ~GameFolderTools() override { fs::remove_all(root_); }
  void Write(const fs::path& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  fs::path root_;
};

TEST_F(GameFolderTools, ScriptsHelpNamesThePacksAndTheArguments) {
  const CommandRun r = Tool("scripts --help");
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* word : {"SOURCE", "OUT", "sctexture_s", "sctexture_m", "GameEntry.lua", "empty"})
    EXPECT_NE(r.output.find(word), std::string::npos) << word << "\n" << r.output;
}

TEST_F(GameFolderTools, ScriptsWritesAllFivePacksWithRecordsNamedByTheirPath) {
  Write("src/sctexture_s/GameEntry.lua", "function GameInit() end\n");
  Write("src/sctexture_c/ui/b.lua", "return 2\n");
  Write("src/sctexture_c/ui/a.lua", "return 1\n");
  Write("src/sctexture_c/notes.txt", "not a script");
  const CommandRun r = Tool("scripts " + (root_ / "src").string() + " " + (root_ / "out").string());
  ASSERT_EQ(r.status, 0) << r.output;
  // (pack, record names in order): the sorted .lua files below the pack's folder; no folder, no records.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"sctexture_s", {"GameEntry.lua"}}, {"sctexture_c", {"ui/a.lua", "ui/b.lua"}},
      {"sctexture_d", {}}, {"sctexture_u", {}}, {"sctexture_m", {}}};
  for (const auto& [pack, names] : expected) {
    const fs::path file = root_ / "out" / (pack + ".bytes");
    ASSERT_TRUE(fs::exists(file)) << pack;
    std::vector<ScriptPackRecord> records;
    std::string error;
    ASSERT_TRUE(ScriptPack::Parse(Bytes(file), &records, &error)) << pack << ": " << error;
    std::vector<std::string> got;
    for (const auto& rec : records) got.push_back(rec.name);
    EXPECT_EQ(got, names) << pack;
  }
  // The same sources give the same bytes.
  ASSERT_EQ(Tool("scripts " + (root_ / "src").string() + " " + (root_ / "again").string()).status, 0);
  EXPECT_EQ(Slurp(root_ / "out" / "sctexture_c.bytes"), Slurp(root_ / "again" / "sctexture_c.bytes"));
}

TEST_F(GameFolderTools, ScriptsRefusesAScriptThatDoesNotCompileNamingTheFile) {
  Write("src/sctexture_s/GameEntry.lua", "function GameInit(\n");
  const CommandRun r = Tool("scripts " + (root_ / "src").string() + " " + (root_ / "out").string());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("GameEntry.lua"), std::string::npos) << r.output;
  const CommandRun missing = Tool("scripts " + (root_ / "nope").string() + " " + (root_ / "out").string());
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("not a folder"), std::string::npos) << missing.output;
}

TEST_F(GameFolderTools, ListReadsTheMinimalGamesPackedSet) {
  const std::string game = std::string(FRAMEWORK_BINARY_DIR) + "/minimal_game";
  const CommandRun r = Tool("list " + game);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("(packed): data version 1, built 2026-01-01 00:00:00"), std::string::npos) << r.output;
  // Its manifest bundle and the nine bundles of its bundles.json, all shipped.
  EXPECT_NE(r.output.find("10 bundles, 10 shipped"), std::string::npos) << r.output;
  for (const char* name : {"minimal.prefabs.abd", "_map.minimalscene.abd", "sctexture_m.ast", "Android"})
    EXPECT_NE(r.output.find(std::string("  ") + name + "  "), std::string::npos) << name << "\n" << r.output;
  EXPECT_EQ(r.output.find("missing script pack"), std::string::npos) << r.output;
}

TEST_F(GameFolderTools, ListOfAFolderWithoutASetSaysSo) {
  const CommandRun r = Tool("list " + root_.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no shipped set here"), std::string::npos) << r.output;
}

// The committed reference pages are what the registries give now.
TEST(GeneratedReferences, MatchTheRegistries) {
  for (const auto& [command, page] : std::vector<std::pair<std::string, std::string>>{
           {"types", "docs/reference/component-types.md"}, {"luaapi", "docs/reference/lua-api.md"}}) {
    const CommandRun r = test_support::RunCommand(kBundletool + " " + command + " 2>/dev/null");
    ASSERT_EQ(r.status, 0) << command;
    const std::string committed = Slurp(fs::path(FRAMEWORK_SOURCE_DIR) / page);
    EXPECT_TRUE(r.output == committed) << page << " differs from `bundletool " << command
                                       << "`; regenerate the references with: bash scripts/gen_docs.sh";
  }
}

TEST(GeneratedReferences, NameWhatTheScriptsAndTemplatesUse) {
  const CommandRun types = test_support::RunCommand(kBundletool + " types 2>/dev/null");
  ASSERT_EQ(types.status, 0);
  // Light's designer fields as engine/render registers them: an enumeration through its range check.
  EXPECT_NE(types.output.find("## Light\n"), std::string::npos);
  EXPECT_NE(types.output.find("| `type` | integer 0 to 3 |"), std::string::npos) << types.output.substr(0, 2000);
  const CommandRun api = test_support::RunCommand(kBundletool + " luaapi 2>/dev/null");
  ASSERT_EQ(api.status, 0);
  for (const char* line : {"## GameObject\n", "- `GameObject.Find(path: string) -> GameObject`",
                           "- `obj:SetActive(value: boolean)`", "## GameResourceMgr\n"})
    EXPECT_NE(api.output.find(line), std::string::npos) << line;
}

// A callback property shows the arguments its class calls it with (the calls in ui/ and tween/), not the
// nil that reading it gives.
TEST(GeneratedReferences, ShowCallbacksWithTheArgumentsTheyAreCalledWith) {
  const CommandRun api = test_support::RunCommand(kBundletool + " luaapi 2>/dev/null");
  ASSERT_EQ(api.status, 0);
  const auto section = [&](const std::string& cls) {
    const size_t at = api.output.find("\n## " + cls + "\n");
    if (at == std::string::npos) return std::string();
    return api.output.substr(at, api.output.find("\n## ", at + 1) - at);
  };
  const std::string kWriteOnly = "` write only (reads give nil)";
  for (const auto& [cls, member] : std::vector<std::pair<std::string, std::string>>{
           {"UIScrollListView", "OnViewChange: function(GameObject, integer)"},
           {"UITreeView", "OnSelectNode: function(UITreeNodeData)"},
           {"UITreeView", "OnViewChange: function(GameObject, UITreeNodeData)"},
           {"UILoopListView", "OnItemSelect: function()"},
           {"UITweenAlpha", "CompleteCallBack: function()"},
           {"TweenAnimation", "CompleteCallBack: function(integer)"}}) {
    EXPECT_NE(section(cls).find("- `obj." + member + kWriteOnly), std::string::npos) << cls << "." << member << "\n"
                                                                                    << section(cls);
  }
}

// Every type a signature of the Lua reference names is one of the notation's words or a class with its
// own section: no C++ name (a mangled or template name) reaches the page.
TEST(GeneratedReferences, LuaApiNamesOnlyTypesThatHaveAnEntry) {
  const CommandRun api = test_support::RunCommand(kBundletool + " luaapi 2>/dev/null");
  ASSERT_EQ(api.status, 0);
  std::set<std::string> entries;
  std::vector<std::string> lines;
  for (size_t at = 0; at < api.output.size();) {
    const size_t end = std::min(api.output.find('\n', at), api.output.size());
    lines.push_back(api.output.substr(at, end - at));
    at = end + 1;
  }
  for (const auto& line : lines)
    if (line.starts_with("## ")) entries.insert(line.substr(3));
  ASSERT_GT(entries.size(), 100u);
  const std::set<std::string> words = {"boolean", "integer", "number", "string", "function", "table", "any", "nil",
                                           "path", "writepath", "source"};
  std::map<std::string, int> unknown;
  bool in_notation = true;  // the notation list describes the forms with placeholders
  for (const auto& line : lines) {
    if (line.starts_with("## ")) in_notation = false;
    const bool base = line.starts_with("Base: `");
    if (in_notation || !(base || line.starts_with("- `"))) continue;
    const size_t open = line.find('`'), close = line.find('`', open + 1);
    ASSERT_NE(close, std::string::npos) << line;
    std::string code = line.substr(open + 1, close - open - 1);
    std::string types;
    if (base) {
      types = code;
    } else {
      if (const size_t eq = code.find(" = "); eq != std::string::npos) code.resize(eq);  // a value, not a type
      const size_t sig = std::min(code.find('('), code.find(": "));  // past the member's own name
      // A hand-written function's arguments are names only (or "..."): no types to check.
      if (sig != std::string::npos && line.find("` hand-written", close) != close) types = code.substr(sig);
      if (const size_t h = line.find("handlers get (", close); h != std::string::npos) types += " " + line.substr(h + 14);
    }
    for (size_t i = 0; i < types.size();) {
      const auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
      if (!word_char(types[i])) {
        if (types.compare(i, 2, "::") == 0) ++unknown["(C++ scope) " + line];
        ++i;
        continue;
      }
      size_t j = i;
      while (j < types.size() && word_char(types[j])) ++j;
      const std::string t = types.substr(i, j - i);
      i = j;
      if (types.compare(j, 2, ": ") == 0 && j > 0) continue;  // an argument's name before its type
      if (t.find_first_not_of('.') == std::string::npos || t.find_first_not_of("0123456789") == std::string::npos) continue;
      if (!words.contains(t) && !entries.contains(t)) ++unknown[t];
    }
  }
  std::string named;
  for (const auto& [t, n] : unknown) named += "  " + t + " (" + std::to_string(n) + " lines)\n";
  EXPECT_TRUE(unknown.empty()) << "types named in signatures without an entry:\n" << named;
}

// Every names list a registration gives fits the function it names (as many names as the scripts pass
// arguments): `bundletool luaapi` refuses the page, naming each that does not, so the check walks every
// binding the client registers.
TEST(GeneratedReferences, EveryArgumentNamesListFitsItsFunction) {
  const CommandRun api = test_support::RunCommand(kBundletool + " luaapi >/dev/null");
  EXPECT_EQ(api.status, 0) << api.output;
  EXPECT_EQ(api.output.find("argument names:"), std::string::npos) << api.output;
}

// The widgets and services a game meets first show their arguments by name, with what each call does.
TEST(GeneratedReferences, NameTheArgumentsOfTheWidgetsAGameMeetsFirst) {
  const CommandRun api = test_support::RunCommand(kBundletool + " luaapi 2>/dev/null");
  ASSERT_EQ(api.status, 0);
  for (const char* line : {
           "- `obj:SetCooldown(max_count: integer, cur_count: integer, cd: number, cur_cd: number, "
           "common_cd: number, "
           "cur_common_cd: number, combo_cd: number)`: ",
           "- `obj:ShowHud(target: Transform, target_offset: number, ui_offset: Vector2)`: ",
           "- `obj:AddHud(id: string, hud_type: string, text: string, pos: Vector3, dir: number) -> "
           "HudEntry`: ",
           "- `SDK.CallZeltoSDK(sdk_name: string, func_name: string, param_json: string, callback: "
           "function(string), "
           "call_guid: integer) -> string`: ",
           "- `obj:AddEnvironmentSetting(setting, fade_in, time, fade_out)` hand-written: ",
           "- `obj.speed: number` read/write: how fast the text is revealed, pixels a second",
       })
    EXPECT_NE(api.output.find(line), std::string::npos) << line;
  EXPECT_NE(api.output.find("callback is never called"), std::string::npos);
  // A map handle's Get gives nil for a key it lacks: its result is marked so.
  EXPECT_NE(
      api.output.find("## PlayableAnimation.ParameterMap\n\n- `obj:Clear()`\n- `obj:ContainsKey(key: string) -> "
                      "boolean`: whether key is there\n- `obj:Get(key: string) -> "
                      "PlayableAnimation.PlayableParameterRef?`: the value of key, nil when absent\n"),
      std::string::npos);
  // Designer fields with their unit and meaning, where the registration gives them.
  const CommandRun types = test_support::RunCommand(kBundletool + " types 2>/dev/null");
  ASSERT_EQ(types.status, 0);
  for (const char* row : {
           "| `speed` | number | pixels a second | how fast the text is revealed: summed glyph widths a "
           "second |",
           "| `CtrlType` | integer (enumeration) |  | 0 (CT_Normal): the controller leaves the camera alone; "
           "1 "
           "(CT_FollowUnit): it follows FollowUnit |",
           "| `total_time_` | number | seconds | the animation's length |",
       })
    EXPECT_NE(types.output.find(row), std::string::npos) << row;
}

TEST(MinimalGame, RunsUnderStrictAndLogsItsLines) {
  const fs::path data = fs::temp_directory_path() / ("minimal_game_data_" + std::to_string(::getpid()));
  fs::remove_all(data);
  const CommandRun r = test_support::RunCommand(std::string(GAMECLIENT_PATH) + " --game-dir " + FRAMEWORK_BINARY_DIR +
                                                "/minimal_game --data-dir " + data.string() +
                                                " --strict --frames 600");
  fs::remove_all(data);
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* line : {"minimal: GameInit", "minimal: made Hello(Clone) from Minimal/Prefabs/Hello",
                           "minimal: scene MinimalScene loaded", "minimal: quitting after"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

}  // namespace

namespace {

// A game folder built with the documented commands from the minimal game's sources, with one pack's
// bundle left out of bundles.json.
TEST_F(GameFolderTools, AGameWithoutAPackFailsNamingItBeforeAnythingElse) {
  const fs::path src = fs::path(FRAMEWORK_SOURCE_DIR) / "examples" / "minimal_game";
  fs::copy(src / "bundles", root_ / "stage", fs::copy_options::recursive);
  std::string manifest = Slurp(root_ / "stage" / "bundles.json");
  const std::string line =
      R"(  {"name": "sctexture_c.ast", "assets": [{"file": "scripts/sctexture_c.bytes", "type": "TextAsset", "name": "sctexture_c"}]},)"
      "\n";
  const auto at = manifest.find(line);
  ASSERT_NE(at, std::string::npos);
  manifest.erase(at, line.size());
  Write("stage/bundles.json", manifest);
  const std::string stage = (root_ / "stage").string(), game = (root_ / "game").string();
  ASSERT_EQ(Tool("scripts " + (src / "scripts").string() + " " + stage + "/scripts").status, 0);
  ASSERT_EQ(Tool("build " + stage + " " + (root_ / "built").string()).status, 0);
  ASSERT_EQ(Tool("shipset " + (root_ / "built").string() + " " + (root_ / "loose").string() +
                 " --version 1 --time t --pack " + game + " --seed 1").status, 0);
  fs::copy(src / "sdk_info.json", root_ / "game" / "sdk_info.json");
  EXPECT_NE(Tool("list " + game).output.find("missing script pack bundle sctexture_c.ast"), std::string::npos);

  const CommandRun r = test_support::RunCommand(std::string(GAMECLIENT_PATH) + " --game-dir " + game + " --data-dir " +
                                                (root_ / "data").string() + " --strict --frames 600");
  EXPECT_EQ(r.status, 3) << r.output;
  const auto named = r.output.find("have no script pack sctexture_c (bundle sctexture_c.ast)");
  ASSERT_NE(named, std::string::npos) << r.output;
  EXPECT_NE(r.output.find("start-up failed: gameclient: the game's bundle sets have no script pack sctexture_c"),
            std::string::npos) << r.output;
  // Nothing else failed first: no load error, no preload or shader line before it.
  for (const char* earlier : {"Load AB error", "did not load", "cannot be read", "PreLoadAssets:"})
    EXPECT_EQ(r.output.substr(0, named).find(earlier), std::string::npos) << earlier << "\n" << r.output;
}

// `shipset --pack` again into the game folder (a rebuild at a higher version): the folder holds the new
// set alone, `list` reads its version, and the files beside the set stay. A folder of two pack
// indexes is refused by `list`, naming them.
TEST_F(GameFolderTools, ShipsetIntoAUsedGameFolderLeavesOnlyTheNewSet) {
  const fs::path src = fs::path(FRAMEWORK_SOURCE_DIR) / "examples" / "minimal_game";
  fs::copy(src / "bundles", root_ / "stage", fs::copy_options::recursive);
  const std::string stage = (root_ / "stage").string(), game = (root_ / "game").string();
  ASSERT_EQ(Tool("scripts " + (src / "scripts").string() + " " + stage + "/scripts").status, 0);
  ASSERT_EQ(Tool("build " + stage + " " + (root_ / "built").string()).status, 0);
  Write("game/sdk_info.json", "{}");
  auto indexes = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "game"))
      if (e.path().extension() == ".txt" && e.path().filename().string().size() == 36)
        names.push_back(e.path().filename().string());
    return names;
  };
  for (int version : {5, 6, 17}) {
    const CommandRun r = Tool("shipset " + (root_ / "built").string() + " " + (root_ / "loose").string() +
                              " --version " + std::to_string(version) + " --time t --pack " + game + " --seed " +
                              std::to_string(version));
    ASSERT_EQ(r.status, 0) << r.output;
  }
  ASSERT_EQ(indexes().size(), 1u);
  const CommandRun list = Tool("list " + game);
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("(packed): data version 17,"), std::string::npos) << list.output;
  EXPECT_EQ(Slurp(root_ / "game" / "sdk_info.json"), "{}");

  const std::string second = "00000000000000000000000000000000.txt";
  fs::copy_file(root_ / "game" / indexes()[0], root_ / "game" / second);
  const CommandRun two = Tool("list " + game);
  EXPECT_EQ(two.status, 1) << two.output;
  EXPECT_NE(two.output.find("holds 2 pack indexes (" + second + ", "), std::string::npos) << two.output;
}

}  // namespace
