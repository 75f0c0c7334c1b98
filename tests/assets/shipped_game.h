// Builds a game folder as the client ships it: the five script packs, and optionally the emoji assets
// and a few shaders, as bundles built by bundletool ("build") and shipped in the packed form
// ("shipset --pack") into the game folder, which the client uses as its package and streaming-assets
// folder. Header-only: the asset and the client tests share it. Needs the bundletool binary at
// FRAMEWORK_BINARY_DIR/apps/bundletool/bundletool and links host/ (script packs).
//
//   ShippedGameOptions o;  o.with_emoji = true;
//   std::string log;
//   ASSERT_TRUE(BuildShippedGame(scripts_root, game_dir, o, &log)) << log;
//
// scripts_root holds one folder per pack with its raw Lua files (tests/host/data/testgame); a missing
// folder gives an empty pack; a pack named in leave_out is not built at all (its bundle is not in the
// set). sdk_info.json beside the folders is copied into the game folder.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/script_pack.h"
#include "host/script_pack.h"
#include "tests/command_run.h"

namespace shipped_game {

namespace fs = std::filesystem;

struct ShippedGameOptions {
  std::vector<std::string> leave_out;
  bool with_emoji = false;    // "Emoji/EmojiInfo" (EmojiData) and "UI/Prefab/EmojiGo" (a template)
  bool with_shaders = false;  // the shader bundle "shader.ui.abd" with "UI-Default" and "UIFont"
  int version = 1;
  unsigned seed = 7;
  // More source files (relative path -> text) and the bundles.json entries that ship them.
  std::vector<std::pair<std::string, std::string>> extra_files;
  std::vector<std::string> extra_bundles;
};

inline bool RunTool(const std::string& args, std::string* log) {
  const test_support::CommandRun r =
      test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool " + args);
  log->append(r.output);
  return r.status == 0;
}

inline void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline bool BuildShippedGame(const fs::path& scripts_root, const fs::path& game_dir, const ShippedGameOptions& o,
                             std::string* log) {
  static const char* kPacks[] = {"sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u", "sctexture_m"};
  const fs::path work = game_dir.parent_path() / (game_dir.filename().string() + "_build");
  fs::remove_all(work);
  const fs::path src = work / "src";
  std::string bundles = "[";
  auto add = [&](const std::string& entry) {
    if (bundles.size() > 1) bundles += ",";
    bundles += entry;
  };
  for (const char* pack : kPacks) {
    if (std::find(o.leave_out.begin(), o.leave_out.end(), pack) != o.leave_out.end()) continue;
    std::vector<ScriptPackRecord> records;
    if (fs::is_directory(scripts_root / pack)) {
      for (const auto& e : fs::recursive_directory_iterator(scripts_root / pack)) {
        if (!e.is_regular_file() || e.path().extension() != ".lua") continue;
        std::ifstream in(e.path(), std::ios::binary);
        auto packed = engine::lua::PackScript(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        if (!packed) {
          *log += "cannot pack " + e.path().string() + "\n";
          return false;
        }
        records.push_back({fs::relative(e.path(), scripts_root / pack).generic_string(),
                           std::vector<uint8_t>(packed->begin(), packed->end())});
      }
    }
    const auto bytes = ScriptPack::Write(records);
    WriteText(src / (std::string(pack) + ".bytes"), std::string(bytes.begin(), bytes.end()));
    // The path rules put "sctexture_x" into a bundle of its own, "sctexture_x.ast".
    add(std::string(R"({"name": ")") + pack + R"(.ast", "assets": [{"file": ")" + pack +
        R"(.bytes", "type": "TextAsset", "name": ")" + pack + R"("}]})");
  }
  if (o.with_emoji) {
    WriteText(src / "emoji/EmojiInfo.json",
              R"({"line_count": 4, "emoji_list": [{"id": "smile", "size": 1.5, "frame": 2, "idx": 0, "speed": 8},)"
              R"( {"id": "wink", "size": 1, "frame": 1, "idx": 2, "speed": 0}]})");
    WriteText(src / "ui/EmojiGo.json", R"({"name": "EmojiGo"})");
    add(R"({"name": "emoji.abd", "assets": [{"file": "emoji/EmojiInfo.json", "type": "EmojiData", "name": "EmojiInfo"}]})");
    add(R"({"name": "ui.prefab.emojigo.ast", "assets": [{"file": "ui/EmojiGo.json", "type": "GameObject", "name": "EmojiGo"}]})");
  }
  if (o.with_shaders) {
    WriteText(src / "shader/UI-Default.json", R"({"name": "Game/UI/Default"})");
    WriteText(src / "shader/UIFont.json", R"({"name": "Game/UI/Font"})");
    add(R"({"name": "shader.ui.abd", "assets": [{"file": "shader/UI-Default.json", "type": "Shader", "name": "UI-Default"},)"
        R"( {"file": "shader/UIFont.json", "type": "Shader", "name": "UIFont"}]})");
  }
  for (const auto& [path, text] : o.extra_files) WriteText(src / path, text);
  for (const auto& entry : o.extra_bundles) add(entry);
  bundles += "]";
  WriteText(src / "bundles.json", std::string(R"({"manifestBundle": "Android", "bundles": )") + bundles + "}");
  fs::create_directories(game_dir);
  if (!RunTool("build " + src.string() + " " + (work / "built").string(), log)) return false;
  if (!RunTool("shipset " + (work / "built").string() + " " + (work / "loose").string() + " --version " +
                   std::to_string(o.version) + " --time 2024-01-01 --pack " + game_dir.string() + " --seed " +
                   std::to_string(o.seed),
               log))
    return false;
  if (fs::exists(scripts_root / "sdk_info.json"))
    fs::copy_file(scripts_root / "sdk_info.json", game_dir / "sdk_info.json", fs::copy_options::overwrite_existing);
  fs::remove_all(work);
  return true;
}

// Adds the interface template "UI/Prefab/<name>" (its source JSON) to the set, in a bundle of its own.
inline void AddUiTemplate(ShippedGameOptions& o, const std::string& name, const std::string& json) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  o.extra_files.push_back({"ui/" + name + ".json", json});
  o.extra_bundles.push_back(R"({"name": "ui.prefab.)" + lower + R"(.ast", "assets": [{"file": "ui/)" + name +
                            R"(.json", "type": "GameObject", "name": ")" + name + R"("}]})");
}

#ifdef FRAMEWORK_SOURCE_DIR
// The test game of tests/host/data/testgame with the template "UI/Prefab/<name>", shipped to root/game, its
// scenario script replaced by `scenario` under root/data (the client's --data-dir). False with the log when
// building fails.
inline bool BuildTestGameWithTemplate(const fs::path& root, const std::string& name, const std::string& json,
                                      const std::string& scenario, std::string* log) {
  ShippedGameOptions o;
  AddUiTemplate(o, name, json);
  if (!BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", root / "game", o, log))
    return false;
  WriteText(root / "data" / "LuaScript" / "game" / "scenario.lua", scenario);
  return true;
}
#endif

}  // namespace shipped_game
