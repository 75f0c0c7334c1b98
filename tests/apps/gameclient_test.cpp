// Runs the gameclient binary and checks its exit status and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "engine/lua/lua_runtime.h"
#include "tests/assets/shipped_game.h"
#include "tests/command_run.h"
#include "tests/platform/config_server.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;

using Result = test_support::CommandRun;

Result RunClient(const std::string& args) {
  return test_support::RunCommand(std::string(GAMECLIENT_PATH) + " " + args);
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// An interface element placed from the bottom-left corner of its parent, in pixels.
std::string Box(const char* name, int x, int y, int w, int h, const std::string& components,
                const std::string& children = "") {
  return std::string(R"({"name": ")") + name +
         R"(", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [)" +
         std::to_string(w) + ", " + std::to_string(h) + R"(], "anchoredPosition": [)" + std::to_string(x) + ", " +
         std::to_string(y) + R"(]}, "components": [)" + components + "]" +
         (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

class GameClient : public ::testing::Test {
 protected:
  GameClient() {
    root = test_support::FreshTestDir("gameclient_test_");
    fs::create_directories(root / "game");
  }
  ~GameClient() override { fs::remove_all(root); }
  std::string GameDir() const { return (root / "game").string(); }
  // The test game of tests/host/data/testgame (see its README), its script packs shipped as a packed
  // bundle set built by bundletool; packs named in `leave_out` are not in the set.
  void BuildTestGame(const std::vector<std::string>& leave_out = {}) {
    shipped_game::ShippedGameOptions o;
    o.leave_out = leave_out;
    std::string log;
    ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame",
                                               root / "game", o, &log))
        << log;
  }
  // The test game with the interface template "UI/Prefab/Hud" (its source JSON) in a bundle of its own.
  void BuildTestGameWithHud(const std::string& hud) {
    shipped_game::ShippedGameOptions o;
    o.extra_files = {{"ui/Hud.json", hud}};
    o.extra_bundles = {R"({"name": "ui.prefab.hud.ast", "assets": [{"file": "ui/Hud.json", "type": "GameObject", "name": "Hud"}]})"};
    std::string log;
    ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame",
                                               root / "game", o, &log))
        << log;
  }
  void WriteOverride(const std::string& name, const std::string& text) {
    const fs::path p = root / "data" / "LuaScript" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // A game for --tap: the interface "Hud" with the buttons Near and Far (each click printed as "clicked
  // NAME") and the image Plain that handles nothing, which quits 10 frames after the Hud came. Without
  // `event_system` the Hud has no EventSystem.
  void BuildTapGame(bool event_system = true) {
    const std::string hud =
        std::string(
            R"({"name": "Hud", "rectTransform": {}, "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],)") +
        R"( "children": [)" +
        (event_system ? R"({"name": "EventSystem", "components": [{"type": "EventSystem"}]}, )" : "") +
        Box("Near", 0, 0, 100, 100, R"({"type": "Image"}, {"type": "Button"})") + ", " +
        Box("Far", 300, 200, 100, 50, R"({"type": "Image"}, {"type": "Button"})") + ", " +
        Box("Plain", 600, 0, 100, 100, R"({"type": "Image"})") + ", " +
        Box("Locked", 800, 0, 100, 100,
            R"({"type": "Image"}, {"type": "Button", "fields": {"interactable": false}})") +
        ", " + Box("Below", 900, -300, 100, 100, R"({"type": "Image"}, {"type": "Button"})") + "]}";
    ASSERT_NO_FATAL_FAILURE(BuildTestGameWithHud(hud));
    WriteOverride("game/scenario.lua", R"lua(
    local M = {}
    local hud
    local frames = 0
    function M.init(record)
      GameResourceMgr.LoadAssetAsync("UI/Prefab/Hud", "GameObject", function(template)
        hud = Object.Instantiate(template)
        hud.name = "Hud"
        for _, name in ipairs({"Near", "Far", "Locked", "Below"}) do
          hud.transform:Find(name).gameObject:GetComponent("Button").onClick:Add(function() record.add("clicked", name) end)
        end
      end)
    end
    function M.update(record)
      if hud then frames = frames + 1 end
      if frames == 10 then GameEntry.QuitApplication() end
    end
    return M)lua");
  }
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

TEST_F(GameClient, PlatformNameThatIsNotAPlainNameExitsWithStatus2) {
  for (const char* name : {"../Android", "And/roid", "\"\""}) {
    const Result r = RunClient("--game-dir " + GameDir() + " --frames 3 --platform " + name);
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(CountLines(r.output), 1) << r.output;
    EXPECT_NE(r.output.find("--platform"), std::string::npos) << r.output;
  }
}

TEST_F(GameClient, RunsThreeFramesAndCreatesTheDataFolder) {
  BuildTestGame();
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 3");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_directory(DataDir()));
}

TEST_F(GameClient, RunsForSecondsAtAFixedRate) {
  BuildTestGame();
  const Result r =
      RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --seconds 0.5 --fps 60");
  EXPECT_EQ(r.status, 0) << r.output;
}

// The lines the test game printed ("testgame: <call> <values>"), in order.
std::vector<std::string> GameLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(pos, end - pos);
    const size_t at = line.find("testgame: ");
    if (at != std::string::npos) lines.push_back(line.substr(at + 10));
    pos = end + 1;
  }
  return lines;
}

TEST_F(GameClient, BootsTheGameRestartsOnRequestAndExits0WhenTheScriptsQuit) {
  BuildTestGame();
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    local frames = 0
    function M.init(record) end
    function M.update(record)
      frames = frames + 1
      if frames == 3 then
        if GameEntry.restart_type ~= 1 then GameEntry.Restart(1) else GameEntry.QuitApplication() end
      end
    end
    return M)");
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 100");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(GameLines(r.output), (std::vector<std::string>{"GameInit 0", "GameDestroy", "GameInit 1",
                                                           "GameAppEvent OnWantsToQuit nil",
                                                           "GameAppEvent OnQuitting nil", "GameDestroy"}))
      << r.output;
  EXPECT_NE(r.output.find("Log: GameEntry.Restart: 1"), std::string::npos) << r.output;
  // The log file in the data folder has every line with its flush time.
  std::ifstream log(root / "data" / "gamelog.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("] testgame: GameInit 1"), std::string::npos) << text;
  EXPECT_NE(text.find("] GameEntry.Restart: 1"), std::string::npos) << text;
}

// os.exit does not end the process on the spot: the client quits at the end of the frame, through
// GameDestroy and its summary line, with the status the script passed.
TEST_F(GameClient, OsExitQuitsThroughTheClientWithItsStatus) {
  BuildTestGame();
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    local frames = 0
    function M.init(record) end
    function M.update(record)
      frames = frames + 1
      if frames == 3 then os.exit(7) print("testgame: after os.exit") end
    end
    return M)");
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 100");
  EXPECT_EQ(r.status, 7) << r.output;
  const std::vector<std::string> lines = GameLines(r.output);
  ASSERT_FALSE(lines.empty()) << r.output;
  EXPECT_EQ(lines.back(), "GameDestroy") << r.output;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "after os.exit"), lines.end()) << r.output;
  EXPECT_NE(r.output.find("gameclient: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("gameclient: 100 frames"), std::string::npos) << r.output;
}

// The few lines of script that reached the C side's own state, run by a game in the shipped client
// (its registration, its native modules): each ends as a script error or a sane value, and the game
// goes on to its quit.
TEST_F(GameClient, ScriptsReachNoneOfTheClientsOwnState) {
  BuildTestGame();
  WriteOverride("game/scenario.lua", R"lua(
    local M = {}
    local cases = {
      {'file metatable', function() local go = GameObject('g') debug.setmetatable(go, getmetatable(io.stdout)) go:write('x') end},
      {'socket method on a Vector3', function() require('socket.core').tcp().close(Vector3(1, 2, 3)) end},
      {'registry', function() return debug.getregistry() end},
      {'enet user value', function() local h = require('enet').host_create() debug.setuservalue(h:connect('127.0.0.1:9'), nil, 1) end},
      {'gsub frame', function()
        local r = string.gsub(string.rep('ab', 40), 'a', function() for i = 1, 4 do debug.setlocal(2, i, nil) end
          collectgarbage() return 'A' end)
        return r:sub(1, 4) .. #r end},
      {'C functions of frames', function()
        local lpeg, found = require('lpeg'), 0
        lpeg.match(lpeg.Cmt(lpeg.P(1), function() for l = 1, 30 do local i = debug.getinfo(l, 'f')
          if i and i.func and debug.getinfo(i.func, 'S').what == 'C' then found = found + 1 end end return true end), 'x')
        return found end},
      {'userdata metatables', function()
        local seen, handed = {}, 0
        local function walk(t)
          if seen[t] then return end
          seen[t] = true
          for _, v in pairs(t) do
            if type(v) == 'table' then walk(v) elseif type(v) == 'userdata' and getmetatable(v) ~= nil then handed = handed + 1 end
          end
        end
        walk(_G) walk(package.loaded)
        return handed end},
    }
    local frames = 0
    function M.init(record) end
    function M.update(record)
      frames = frames + 1
      if frames ~= 2 then return end
      for _, c in ipairs(cases) do
        local ok, v = pcall(c[2])
        print('testgame: reach ' .. c[1] .. ' ' .. (ok and tostring(v) or 'error'))
      end
      GameEntry.QuitApplication()
    end
    return M)lua");
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 100");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> reach;
  for (const std::string& line : GameLines(r.output)) {
    if (line.rfind("reach ", 0) == 0) reach.push_back(line);
  }
  EXPECT_EQ(reach, (std::vector<std::string>{"reach file metatable error",
                                             "reach socket method on a Vector3 error", "reach registry error",
                                             "reach enet user value error", "reach gsub frame AbAb80",
                                             "reach C functions of frames 0", "reach userdata metatables 0"}))
      << r.output;
  EXPECT_EQ(GameLines(r.output).back(), "GameDestroy") << r.output;
}

TEST_F(GameClient, FrameLimitEndsTheRunWithGameDestroy) {
  BuildTestGame();
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 5");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(GameLines(r.output), (std::vector<std::string>{"GameInit 0", "GameDestroy"})) << r.output;
}

// A script error two calls deep: its line as the binding layer writes it, then the chain of calls.
TEST_F(GameClient, AScriptErrorIsFollowedByItsTraceback) {
  BuildTestGame();
  WriteOverride("game/scenario.lua",
                "local M = {} function M.init(record) end\n"
                "function deep_inner() error('two calls down') end\n"
                "function deep_outer() deep_inner() return 1 end\n"
                "local done = false\n"
                "function M.update(record) if not done then done = true deep_outer() end end\n"
                "return M");
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 100");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string line = "Error: game.scenario:2: two calls down\nstack traceback:\n";
  const size_t at = r.output.find(line);
  ASSERT_NE(at, std::string::npos) << r.output;
  const size_t inner = r.output.find("game.scenario:2: in function 'deep_inner'", at);
  const size_t outer = r.output.find("game.scenario:3: in function 'deep_outer'", at);
  EXPECT_NE(inner, std::string::npos) << r.output;
  EXPECT_NE(outer, std::string::npos) << r.output;
  EXPECT_LT(inner, outer) << r.output;
  // The scripts still hear of the error by its line alone.
  EXPECT_NE(r.output.find("testgame: GameAppEvent OnLogError game.scenario:2: two calls down\n"), std::string::npos)
      << r.output;
}

// What the scripts log cannot pass for a line of the client's (the summary) nor reach the terminal as
// control characters; a traceback keeps its form.
TEST_F(GameClient, ScriptTextsCannotForgeTheClientsLines) {
  BuildTestGame();
  WriteOverride("game/scenario.lua",
                "local M = {} function M.init(record)\n"
                "  Debug.Log('line1\\nFAKE: gameclient: 0 frames\\r\\27[2K')\n"
                "  print('p\\ngameclient: 9 frames\\0')\n"
                "  Debug.Log('rtl\\u{202E}exe.txt zero\\u{200B}width')\n"
                "end\n"
                "local done = false\n"
                "function M.update(record) if not done then done = true error('e\\nFAKE: e\\27[1A') end end\n"
                "return M");
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 20");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Log: line1\n  | FAKE: gameclient: 0 frames\\r\\x1b[2K\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Log: rtl\\u202eexe.txt zero\\u200bwidth\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Error: game.scenario:7: e\n  | FAKE: e\\x1b[1A\nstack traceback:\n\t"), std::string::npos)
      << r.output;
  std::istringstream lines(r.output);
  std::vector<std::string> ours;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("FAKE", 0), 0u) << line;
    if (line.rfind("gameclient:", 0) == 0) ours.push_back(line);
  }
  ASSERT_EQ(ours.size(), 1u) << r.output;
  EXPECT_EQ(ours[0].rfind("gameclient: 20 frames", 0), 0u) << ours[0];
  for (unsigned char c : r.output) EXPECT_TRUE(c >= 0x20 ? c != 0x7F : c == '\n' || c == '\t') << int(c);
}

TEST_F(GameClient, StartUpThatCannotGoOnEndsWithAClearMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> leave_out;
    bool remove_sdk_info;
    bool failing_config_server;
    int status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // A pack no set lists can never be read: the start-up fails once the sets are chosen, naming it.
      {"a pack the sets do not list", {"sctexture_m"}, false, false, 3,
       {"gameclient: start-up failed: gameclient: the game's bundle sets have no script pack sctexture_m (bundle "
        "sctexture_m.ast)"}},
      {"no SDK description", {}, true, false, 3, {"gameclient: start-up failed: InitSDK error: "}},
      {"a server configuration that never comes", {}, false, true, 4,
       {"get server_config_url error: ", "gameclient: start-up did not finish within 2 s (waiting for SDK.InitSDK)"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / "game");
    fs::create_directories(root / "game");
    BuildTestGame(c.leave_out);
    if (c.remove_sdk_info) fs::remove(root / "game" / "sdk_info.json");
    ConfigServer server;
    if (c.failing_config_server) {
      server.Set("/server_config", {500, ""});
      std::ifstream in(root / "game" / "sdk_info.json");
      auto info = nlohmann::ordered_json::parse(in);
      in.close();
      info["server_config_url"] = server.Url("/server_config?device=");
      std::ofstream(root / "game" / "sdk_info.json") << info.dump();
    }
    const Result r =
        RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --startup-timeout 2 --frames 1000");
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
    for (const auto& line : c.lines) EXPECT_NE(r.output.find(line), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_TRUE(GameLines(r.output).empty()) << c.what;
  }
}

// SIGTERM and SIGINT end the client within a second however its scripts behave: the script call running
// is broken and the run ends at the frame's end with the usual shutdown (the scripts hear of the quit
// and cannot refuse it); what still hangs ends with the process 0.75 s after the signal.
TEST_F(GameClient, SignalsEndTheClientEvenInsideAScriptCallThatNeverReturns) {
  struct Case {
    const char* what;
    const char* update;  // the scenario's update body
    const char* mark;    // the line after which the signal is sent
    const char* signal;
    int status;
    const char* grace;  // --stop-grace: the graceful cases get room, so a loaded machine can't turn them graceless
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  const std::string graceless = "the run did not end within";
  const Case cases[] = {
      {"an endless loop", "print('testgame: spin') while true do end", "testgame: spin", "TERM", 143, "20",
       {"script call broken by the watchdog", "testgame: GameDestroy", "gameclient: "}, {graceless}},
      {"a runaway pattern search", "print('testgame: spin') string.rep('a', 20000):find('.-.-.-b')", "testgame: spin",
       "INT", 130, "20", {"script call broken by the watchdog", "testgame: GameDestroy"}, {graceless}},
      {"scripts that refuse the quit", "", "testgame: GameInit", "TERM", 143, "20",
       {"testgame: GameAppEvent OnWantsToQuit nil", "testgame: GameDestroy"}, {graceless}},
      // The quit question is a call into the scripts like any other: the signal's break ends it too.
      {"a quit question that never returns",
       "if not armed then armed = true local r = require('game.record') local add = r.add "
       "r.add = function(name, v, ...) if v == 'OnWantsToQuit' then while true do end end return add(name, v, ...) end "
       "print('testgame: armed') end",
       "testgame: armed", "TERM", 143, "20", {"script call broken by the watchdog", "testgame: GameDestroy"}, {graceless}},
  };
  BuildTestGame();
  for (const auto& c : cases) {
    WriteOverride("game/scenario.lua", std::string("local M = {} function M.init(record) end "
                                                   "function M.update(record) ") +
                                           c.update + " end return M");
    const std::string out = (root / "client.out").string();
    // The client in the background; a guard kills it after 30 s so that a client deaf to the signal fails
    // the test instead of hanging it.
    const std::string command =
        std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " + DataDir() + " --realtime --stop-grace " + c.grace + " > " + out +
        " 2>&1 & p=$!; ( sleep 30; kill -KILL $p ) >/dev/null 2>&1 & g=$!; "
        "for i in $(seq 600); do grep -q '" + c.mark + "' " + out + " && break; sleep 0.05; done; "
        "kill -" + c.signal + " $p; wait $p; s=$?; kill $g 2>/dev/null; cat " + out + "; echo \"exit=$s\"";
    const Result r = test_support::RunCommand(command);
    EXPECT_NE(r.output.find("exit=" + std::to_string(c.status) + "\n"), std::string::npos) << c.what << "\n" << r.output;
    for (const auto& line : c.lines) EXPECT_NE(r.output.find(line), std::string::npos) << c.what << "\n" << r.output;
    for (const auto& line : c.absent) EXPECT_EQ(r.output.find(line), std::string::npos) << c.what << "\n" << r.output;
  }
}

// An interface template built by bundletool: a button, a slider, a scroll view, a custom-event relay, an
// ambient sound and the input relay. The game registers the codes and acts as a player's taps would; what
// it drains from the queue is what it printed.
TEST_F(GameClient, TheTestGameDrainsTheEventsOfItsInterface) {
  const std::string hud =
      std::string(R"({"name": "Hud", "rectTransform": {}, "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],)") +
      R"( "children": [{"name": "EventSystem", "components": [{"type": "EventSystem"}]},)" +
      R"( {"name": "Input", "components": [{"type": "GameEventInput"}]}, )" +
      Box("Ok", 0, 0, 100, 100, R"({"type": "Image"}, {"type": "Button"})") + ", " +
      Box("Volume", 200, 0, 200, 40, R"({"type": "Image"}, {"type": "Slider", "fields": {"maxValue": 10}})") + ", " +
      Box("List", 500, 0, 200, 200,
          R"({"type": "Image"}, {"type": "ScrollRect", "fields": {"content": {"$ref": "List/Content"}, "horizontal": false, "inertia": false}})",
          Box("Content", 0, -400, 200, 600, "")) +
      ", " + Box("Shop", 0, 300, 10, 10, R"({"type": "CustomEventTrigger"})") + ", " +
      Box("Sound", 0, 400, 10, 10,
          R"({"type": "AmbientSound", "fields": {"sound_id_": 7, "volume_": 60, "min_distance_": 1, "max_distance_": 30}})") +
      "]}";
  ASSERT_NO_FATAL_FAILURE(BuildTestGameWithHud(hud));
  WriteOverride("game/scenario.lua", R"lua(
    local M = {}
    local hud, ids
    local frames = 0
    local function text(v)
      if type(v) == "userdata" and v.x then return string.format("(%g,%g)", v.x, v.y) end
      if type(v) == "number" then return string.format("%g", v) end
      return tostring(v)
    end
    function M.init(record)
      GameResourceMgr.LoadAssetAsync("UI/Prefab/Hud", "GameObject", function(template)
        if not template then record.add("hud", "none") return end
        hud = Object.Instantiate(template)
        local t = hud.transform
        local ok, volume, list, shop = t:Find("Ok").gameObject, t:Find("Volume").gameObject,
                                       t:Find("List").gameObject, t:Find("Shop").gameObject
        ids = {[ok:GetInstanceID()] = "Ok", [volume:GetInstanceID()] = "Volume", [list:GetInstanceID()] = "List",
               [shop:GetInstanceID()] = "Shop"}
        local mgr = GameEventMgr.GetInstance()
        mgr:RegisterUIEvent(ok, GameEventMgr.ET_UIOnClicked)
        mgr:RegisterUIEvent(volume, GameEventMgr.ET_UISliderValueChange)
        mgr:RegisterUIEvent(list, GameEventMgr.ET_UIScrollRectValueChange)
        mgr:RegisterCustomEvent(shop)
        GameEventMgr.PointerClick(ok)
        volume:GetComponent("Slider").value = 4
        list:GetComponent("ScrollRect").verticalNormalizedPosition = 0.5
        shop:GetComponent("CustomEventTrigger"):TriggerEvent("OpenShop")
        record.add("onui", GameEventInput.IsPositionOnUI(Vector3(50, 50, 0)), GameEventInput.IsPositionOnUI(Vector3(50, 250, 0)))
      end)
    end
    function M.update(record)
      if not hud then return end
      frames = frames + 1
      for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
        local parts = {"event", e.event_type, e.event_tag and ids[e.event_tag] or tostring(e.event_tag)}
        -- 852: on, sound id, volume (its second value is the sound's own id)
        local shown = e.event_type == GameEventMgr.ET_PlaySound and {1, 3, 4} or {1, 2}
        for _, i in ipairs(shown) do
          if i <= e.n then parts[#parts + 1] = text(e[i]) end
        end
        record.add(table.unpack(parts))
      end
      if frames == 3 then GameEntry.QuitApplication() end
    end
    return M)lua");
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --startup-timeout 5 --frames 300");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines = GameLines(r.output);
  std::vector<std::string> events;
  for (const auto& l : lines)
    if (l.rfind("event ", 0) == 0 || l.rfind("onui ", 0) == 0 || l.rfind("hud ", 0) == 0) events.push_back(l);
  // The queue in raising order: 852 as the copy wakes, then the taps; 128 comes from the scroll view's
  // late update, after the callback.
  EXPECT_EQ(events, (std::vector<std::string>{"onui true false", "event 852 nil true 7 60", "event 101 Ok",
                                              "event 115 Volume 4", "event 201 Shop OpenShop",
                                              "event 128 List (0,0.5)"}))
      << r.output;
}

// --screenshot saves the screen after the frames asked for: the overlay image lands on its rectangle's
// pixels (1920 x 1080 screen, the image over x 100..399, y 200..349 from the bottom), the rest is clear.
TEST_F(GameClient, ScreenshotSavesTheScreenOfTheChosenFramesAsPng) {
  const std::string hud =
      std::string(R"({"name": "Hud", "rectTransform": {}, "components": [{"type": "Canvas"}],)") + R"( "children": [)" +
      Box("Red", 100, 200, 300, 150, R"({"type": "Image"})") + "]}";
  ASSERT_NO_FATAL_FAILURE(BuildTestGameWithHud(hud));
  WriteOverride("game/scenario.lua", R"lua(
    local M = {}
    function M.init(record)
      GameResourceMgr.LoadAssetAsync("UI/Prefab/Hud", "GameObject", function(template)
        local hud = Object.Instantiate(template)
        hud.transform:Find("Red").gameObject:GetComponent("Image").color = Color(1, 0, 0, 1)
      end)
    end
    function M.update(record) end
    return M)lua");
  const fs::path shot = root / "late.png";
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --startup-timeout 5 --frames 40" +
                             " --screenshot 40:" + shot.string() + " --screenshot 39:" + (root / "no/such/dir/x.png").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Log: gameclient: screenshot of frame 40 saved to " + shot.string()), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("gameclient: --screenshot: can't write " + (root / "no/such/dir/x.png").string()), std::string::npos)
      << r.output;
  std::ifstream in(shot, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 3);
  ASSERT_TRUE(px) << "not a PNG";
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  // PNG rows run from the top: row r is screen y = 1079 - r.
  auto red = [&](int x, int y) {
    const unsigned char* p = px + (size_t(1079 - y) * 1920 + size_t(x)) * 3;
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
  };
  for (const auto& [x, y, in_image] : std::vector<std::tuple<int, int, bool>>{
           {100, 200, true}, {399, 349, true}, {250, 275, true}, {99, 275, false}, {400, 275, false}, {250, 199, false},
           {250, 350, false}, {5, 5, false}})
    EXPECT_EQ(red(x, y), in_image) << x << "," << y;
  stbi_image_free(px);
  EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --screenshot 0:x.png").status, 2);
  EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --screenshot 12").status, 2);
}

// --tap presses the element at a path once it is there: a touch at the centre of its rectangle on the
// screen (an overlay canvas: screen pixels), which the event system takes to that button alone.
TEST_F(GameClient, TapPressesTheElementAtThePathOnceItIsThere) {
  ASSERT_NO_FATAL_FAILURE(BuildTapGame());
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() +
                             " --startup-timeout 5 --frames 300 --tap Hud/Far");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Log: gameclient: tapped Hud/Far at (350, 225)\n"), std::string::npos) << r.output;
  const std::vector<std::string> lines = GameLines(r.output);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "clicked Far"), 1) << r.output;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "clicked Near"), 0) << r.output;

  // A path that names nothing is never tapped; an empty one is refused.
  EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() +
                      " --startup-timeout 5 --frames 300 --tap Hud/Nothing").output.find("tapped"),
            std::string::npos);
  EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --frames 3 --tap \"\"").status, 2);
}

// Several --tap options are made one after the other in the order given, by path or at a screen point:
// Far, then Near, then the point (50, 50) (Near's centre again), each click once, in that order. A tap
// whose frame never comes, and the taps after it, are said at the end and fail --strict.
TEST_F(GameClient, TapsAreMadeInTheirOrderByPathAndAtAScreenPoint) {
  ASSERT_NO_FATAL_FAILURE(BuildTapGame());
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() +
                             " --startup-timeout 5 --frames 300 --strict --tap Hud/Far --tap Hud/Near --tap 50,50");
  EXPECT_EQ(r.status, 0) << r.output;
  const size_t far = r.output.find("Log: gameclient: tapped Hud/Far at (350, 225)\n");
  const size_t near = r.output.find("Log: gameclient: tapped Hud/Near at (50, 50)\n");
  const size_t point = r.output.find("Log: gameclient: tapped (50, 50)\n");
  ASSERT_NE(far, std::string::npos) << r.output;
  ASSERT_NE(near, std::string::npos) << r.output;
  ASSERT_NE(point, std::string::npos) << r.output;
  EXPECT_LT(far, near);
  EXPECT_LT(near, point);
  std::vector<std::string> clicks;
  for (const std::string& l : GameLines(r.output))
    if (l.rfind("clicked", 0) == 0) clicks.push_back(l);
  EXPECT_EQ(clicks, (std::vector<std::string>{"clicked Far", "clicked Near", "clicked Near"})) << r.output;

  const Result late = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() +
                                " --startup-timeout 5 --frames 300 --strict --tap Hud/Far --tap 9000:960,540 --tap Hud/Near");
  EXPECT_EQ(late.status, 1) << late.output;
  const size_t summary = late.output.rfind("gameclient: ");
  const std::string frames =
      late.output.substr(summary + 12, late.output.find(' ', summary + 12) - summary - 12);
  const std::string end_lines = "gameclient: --tap 9000:960,540 never happened: the run ended after frame " + frames +
                                ", before frame 9000\ngameclient: --tap Hud/Near never happened: the run ended while "
                                "an earlier tap (--tap 9000:960,540) was still to be made\n";
  ASSERT_NE(late.output.find(end_lines), std::string::npos) << late.output;
  EXPECT_EQ(late.output.find(end_lines) + end_lines.size(), summary) << late.output;
  EXPECT_NE(late.output.find("2 command-line requests not met (--strict: exit 1)", summary), std::string::npos)
      << late.output;
  const std::string help = RunClient("--help").output;
  EXPECT_NE(help.find("--tap"), std::string::npos);
  EXPECT_NE(help.find("repeatable: made one after the other"), std::string::npos) << help;
  EXPECT_NE(help.find("a screen point X,Y"), std::string::npos) << help;
  // A frame of 0, an empty path after a frame, and a path left empty are refused.
  for (const char* bad : {"0:Hud/Far", "12:", "\"\""})
    EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --frames 3 --tap " + bad).status, 2) << bad;
}

// A --tap that is never made is said at the end, with the last frame and why; --strict fails such a run.
TEST_F(GameClient, ATapNeverMadeIsSaidAtTheEndAndFailsAStrictRun) {
  ASSERT_NO_FATAL_FAILURE(BuildTapGame());
  struct Case {
    std::string args;
    int status;
    std::string said;  // after "gameclient: --tap ", up to the frame number
    std::string why;   // after the frame number
  };
  const Case cases[] = {
      {"--tap Hud/Plya", 0, "Hud/Plya never happened: up to the last frame (", ") no active object was at that path"},
      {"--tap Hud/Plya --strict", 1, "Hud/Plya never happened: up to the last frame (", ") no active object was at that path"},
      {"--tap Hud/EventSystem --strict", 1, "Hud/EventSystem never happened: up to the last frame (",
       ") the object at that path was no interface element (a RectTransform under a Canvas)"},
      {"--tap Hud/Far --strict", 0, "", ""},
  };
  for (const auto& c : cases) {
    const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() +
                               " --startup-timeout 5 --frames 300 " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    // The run's frame count, from the summary line.
    const size_t summary = r.output.rfind("gameclient: ");
    ASSERT_NE(summary, std::string::npos) << r.output;
    const std::string frames = r.output.substr(summary + 12, r.output.find(' ', summary + 12) - summary - 12);
    if (c.said.empty()) {
      EXPECT_NE(r.output.find("Log: gameclient: tapped Hud/Far at (350, 225)"), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("never happened"), std::string::npos) << r.output;
      continue;
    }
    // The line just before the summary names the path and the last frame, which is the run's last.
    const std::string line = "gameclient: --tap " + c.said + frames + c.why + "\n";
    EXPECT_NE(r.output.find(line), std::string::npos) << c.args << ": " << line << "\n" << r.output;
    EXPECT_EQ(r.output.find(line) + line.size(), summary) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find("1 command-line requests not met", summary), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("(--strict: exit 1)", summary) != std::string::npos, c.status == 1) << r.output;
  }
}

// A tap that the event system takes to no handler is said where it happens and again at the end, and
// fails --strict: without an EventSystem nothing takes it; over an image alone nothing handles it; a
// button that is not interactable does nothing with it; a point below the screen is touched by no one.
TEST_F(GameClient, ATapThatReachesNoHandlerIsSaidAndFailsAStrictRun) {
  struct Case {
    bool event_system;
    const char* path;
    const char* at;
    const char* why;
  };
  const Case cases[] = {
      {false, "Hud/Far", "(350, 225)", "no EventSystem in the scene (input needs one)"},
      {true, "Hud/Plain", "(650, 50)",
       "nothing under the point handles a press or a click (the topmost graphic there is Plain)"},
      {true, "Hud/Locked", "(850, 50)", "the element it pressed (Locked) is not interactable"},
      {true, "Hud/Below", "(950, -250)", "the point is off the screen (1920x1080)"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / "data");  // each game is a new build: no data folder of the last one
    ASSERT_NO_FATAL_FAILURE(BuildTapGame(c.event_system));
    const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() +
                               " --startup-timeout 5 --frames 300 --strict --tap " + c.path);
    EXPECT_EQ(r.status, 1) << c.path << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("Error: gameclient: --tap ") + c.path + " at " + c.at + " reached no handler: " + c.why + "\n"),
              std::string::npos)
        << r.output;
    const std::string line = std::string("gameclient: --tap ") + c.path + " reached no handler at " + c.at + ": " + c.why + "\n";
    const size_t summary = r.output.rfind("gameclient: ");
    ASSERT_NE(r.output.find(line), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(line) + line.size(), summary) << r.output;
    EXPECT_NE(r.output.find("1 command-line requests not met (--strict: exit 1)", summary), std::string::npos) << r.output;
    const std::vector<std::string> lines = GameLines(r.output);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("clicked", 0) == 0; }), 0)
        << r.output;
  }
}

// A screenshot that can't be written says why (a missing folder by its name) and fails --strict, as
// does one whose frame never came; each is said again at the end.
TEST_F(GameClient, AScreenshotNotSavedSaysWhyAndFailsAStrictRun) {
  BuildTestGame();
  const std::string missing = (root / "shots").string();
  const std::string file = missing + "/x.png";
  const std::string late = (root / "late.png").string();
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 5 --strict --screenshot 3:" +
                             file + " --screenshot 9:" + late);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error: gameclient: --screenshot: can't write " + file + ": the folder " + missing +
                          " does not exist\n"),
            std::string::npos)
      << r.output;
  const size_t summary = r.output.rfind("gameclient: ");
  const std::string end_lines = "gameclient: --screenshot 3:" + file + " was not saved: the folder " + missing +
                                " does not exist\ngameclient: --screenshot 9:" + late +
                                " never happened: the run ended after frame 5\n";
  ASSERT_NE(r.output.find(end_lines), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(end_lines) + end_lines.size(), summary) << r.output;
  EXPECT_NE(r.output.find("2 command-line requests not met (--strict: exit 1)", summary), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(late));

  // A path whose folder is a file: the system's reason.
  std::ofstream(root / "plain") << "x";
  const std::string under_file = (root / "plain" / "x.png").string();
  const Result f = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 3 --screenshot 2:" + under_file);
  EXPECT_EQ(f.status, 0) << f.output;
  EXPECT_NE(f.output.find("can't write " + under_file + ": " + (root / "plain").string() + " is not a folder\n"),
            std::string::npos)
      << f.output;
}

// A scene load that fails: the scripts see it on the operation, a line names the scene as they wrote it
// and why, and --strict fails the run.
TEST_F(GameClient, AFailedSceneLoadIsSeenByTheScriptsAndFailsAStrictRun) {
  BuildTestGame();
  WriteOverride("game/scenario.lua", R"lua(
    local M = {}
    local op
    function M.init(record) op = GameResourceMgr.LoadSceneAsync("LanternLsit", false, nil) end
    function M.update(record)
      if op and op.isDone then
        record.add("scene", op.progress, op.error)
        op = nil
      end
    end
    return M)lua");
  const std::string why = "its bundle _map.lanternlsit.abd did not load, which no set lists: no such bundle is shipped";
  for (const bool strict : {false, true}) {
    const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 20" +
                               (strict ? " --strict" : ""));
    EXPECT_EQ(r.status, strict ? 1 : 0) << r.output;
    const std::vector<std::string> lines = GameLines(r.output);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "scene 1.0 " + why), 1) << r.output;
    EXPECT_NE(r.output.find("Error: AssetBundleManager.LoadSceneAsync: scene \"LanternLsit\" did not load: " + why + "\n"),
              std::string::npos)
        << r.output;
    const size_t summary = r.output.rfind("gameclient: ");
    EXPECT_NE(r.output.find(", 1 scene loads failed", summary), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("(--strict: exit 1)", summary) != std::string::npos, strict) << r.output;
  }
}

// SIGTERM to scripts that refuse to quit: after their "OnWantsToQuit" the quit goes through as a granted
// one, so a game that saves in "OnQuitting" has its save; then the shutdown, and status 143. The grace a
// signal leaves (5 s by default) is one a save can meet: a save that takes three seconds is kept.
TEST_F(GameClient, SigtermGivesTheScriptsOnQuittingAndTheirSaveIsWritten) {
  struct Case {
    const char* what;
    const char* wait;   // Lua run before the save is written
    const char* grace;  // the client's --stop-grace option, if any
  } cases[] = {
      {"a save at once", "", " --stop-grace 20"},
      // Three to four seconds of wall time, however loaded the machine is.
      {"a save of three seconds, the default grace", "local t = os.time() + 4 while os.time() < t do end",
       ""},
  };
  BuildTestGame();
  const fs::path save = root / "data" / "save.txt";
  for (const auto& c : cases) {
    fs::remove(save);
    WriteOverride("game/scenario.lua", std::string(R"lua(
    local M = {}
    function M.init(record)
      local add = record.add
      record.add = function(name, ...)
        if name == "GameAppEvent" and ... == "OnQuitting" then
          )lua") + c.wait + R"lua(
          local f = assert(io.open(Application.persistentDataPath .. "/save.txt", "w"))
          f:write("level 3")
          f:close()
        end
        return add(name, ...)
      end
      print("testgame: ready")
    end
    function M.update(record) end
    return M)lua");
    const std::string out = (root / "client.out").string();
    // The client in the background; a guard kills it after 30 s so that a client deaf to the signal fails
    // the test instead of hanging it.
    const std::string command = std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " +
                                DataDir() + " --realtime" + c.grace + " > " + out +
                                " 2>&1 & p=$!; ( sleep 30; kill -KILL $p ) >/dev/null 2>&1 & g=$!; "
                                "for i in $(seq 600); do grep -q 'testgame: ready' " +
                                out +
                                " && break; sleep 0.05; done; "
                                "kill -TERM $p; wait $p; s=$?; kill $g 2>/dev/null; cat " +
                                out + "; echo \"exit=$s\"";
    const Result r = test_support::RunCommand(command);
    EXPECT_NE(r.output.find("exit=143\n"), std::string::npos) << c.what << "\n" << r.output;
    std::vector<std::string> ending;
    for (const auto& l : GameLines(r.output))
      if (l.rfind("GameAppEvent", 0) == 0 || l == "GameDestroy") ending.push_back(l);
    EXPECT_EQ(ending, (std::vector<std::string>{"GameAppEvent OnWantsToQuit nil",
                                                "GameAppEvent OnQuitting nil", "GameDestroy"}))
        << c.what << "\n"
        << r.output;
    std::ifstream in(save);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "level 3") << c.what << "\n" << r.output;
  }
}

// Calls into the scripts other than the frame functions have a call window as well: a stop signal's
// break ends an endless loop in "GameInit", in a load callback and in a button's onClick reached by
// --tap, and the client quits through its own quit with the signal's status, "GameDestroy" included.
TEST_F(GameClient, AStopSignalBreaksARunawayGameInitLoadCallbackOrOnClick) {
  ASSERT_NO_FATAL_FAILURE(BuildTapGame());
  for (const char* spin_in : {"init", "load", "click"}) {
    WriteOverride("game/scenario.lua", std::string("local spin_in = '") + spin_in + R"lua('
    local function spin(where) if spin_in == where then print("testgame: spin") while true do end end end
    local M = {}
    function M.init(record)
      spin("init")
      GameResourceMgr.LoadAssetAsync("UI/Prefab/Hud", "GameObject", function(template)
        spin("load")
        local hud = Object.Instantiate(template)
        hud.name = "Hud"
        hud.transform:Find("Far").gameObject:GetComponent("Button").onClick:Add(function() spin("click") end)
      end)
    end
    function M.update(record) end
    return M)lua");
    const std::string out = (root / "client.out").string();
    // The client in the background, a guard that kills it after 30 s, the signal once it spins.
    const Result r = test_support::RunCommand(
        std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " + DataDir() +
        " --realtime --stop-grace 20 --tap Hud/Far > " + out + " 2>&1 & p=$!; ( sleep 30; kill -KILL $p ) >/dev/null 2>&1 & g=$!; "
        "for i in $(seq 600); do grep -q 'testgame: spin' " + out + " && break; sleep 0.05; done; "
        "kill -TERM $p; wait $p; s=$?; kill $g 2>/dev/null; cat " + out + "; echo \"exit=$s\"");
    EXPECT_NE(r.output.find("testgame: spin"), std::string::npos) << spin_in << "\n" << r.output;
    EXPECT_NE(r.output.find("exit=143\n"), std::string::npos) << spin_in << "\n" << r.output;
    EXPECT_NE(r.output.find("script call broken by the watchdog"), std::string::npos) << spin_in << "\n" << r.output;
    EXPECT_NE(r.output.find("testgame: GameDestroy"), std::string::npos) << spin_in << "\n" << r.output;
    EXPECT_EQ(r.output.find("the run did not end within"), std::string::npos) << spin_in << "\n" << r.output;
  }
}

// Two clients on one data folder: the second says so in one line and exits with status 6, having changed
// nothing there; the first runs on and ends as usual.
TEST_F(GameClient, ASecondClientOnADataFolderInUseSaysSoAndChangesNothing) {
  BuildTestGame();
  WriteOverride("game/scenario.lua",
                "local M = {} function M.init(record) print('testgame: armed') end "
                "function M.update(record) end return M");
  const std::string out = (root / "first.out").string();
  const std::string second =
      std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 10";
  // The data folder as the first client left it while the second ran: every file with its size and time.
  const std::string snapshot = "find " + DataDir() + " -printf '%p %s %T@\\n' | sort";
  const std::string command = std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " +
                              DataDir() + " --realtime > " + out +
                              " 2>&1 & p=$!; ( sleep 30; kill -KILL $p ) >/dev/null 2>&1 & g=$!; "
                              "for i in $(seq 600); do grep -q 'testgame: armed' " +
                              out +
                              " && break; sleep 0.05; done; "
                              "kill -STOP $p; " +
                              snapshot + " > " + (root / "before").string() + "; " + second + " 2>&1" +
                              "; echo \"second=$?\"; " + snapshot + " > " + (root / "after").string() +
                              "; kill -CONT $p; kill -TERM $p; "
                              "wait $p; echo \"first=$?\"; kill $g 2>/dev/null";
  const Result r = test_support::RunCommand(command);
  EXPECT_NE(r.output.find("second=6\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("first=143\n"), std::string::npos) << r.output << ReadText(root / "first.out");
  const std::string line =
      "gameclient: the data folder '" + DataDir() + "' is in use by another client (process ";
  EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
  EXPECT_EQ(CountLines(r.output), 3) << "one line of the second client, and the two statuses\n" << r.output;
  EXPECT_EQ(ReadText(root / "before"), ReadText(root / "after"));
  EXPECT_NE(ReadText(root / "before").find("_AssetBundleSetVersion.txt"), std::string::npos)
      << ReadText(root / "before");
  // Once the first has ended, a client starts there as usual.
  EXPECT_EQ(RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 10").status, 0);
  EXPECT_NE(RunClient("--help").output.find("6 when another client runs on the same --data-dir"),
            std::string::npos);
}

// A lock file that is a link (to a file outside the data folder): the client never writes through it; it
// replaces the link by a lock of its own and runs, and the link's target is as it was.
TEST_F(GameClient, ALockThatIsALinkIsReplacedAndItsTargetUntouched) {
  BuildTestGame();
  fs::create_directories(DataDir());
  const fs::path outside = root / "outside.txt";
  std::ofstream(outside) << "someone else's file\n";
  fs::create_symlink(outside, fs::path(DataDir()) / ".gameclient.lock");
  const Result r = RunClient("--game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 10");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("is a symbolic link; it is replaced by a lock file of the client's own"), std::string::npos)
      << r.output;
  EXPECT_EQ(ReadText(outside), "someone else's file\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fs::path(DataDir()) / ".gameclient.lock")));
}

// A script that removes the lock, writes over it or removes the whole data folder: refused or left, and a
// second client on the folder is still refused with status 6.
TEST_F(GameClient, AScriptThatRemovesTheLockIsRefusedAndASecondClientStillIs) {
  BuildTestGame();
  WriteOverride("game/scenario.lua", R"lua(
    local M = {}
    function M.init(record)
      local data = Application.persistentDataPath
      local lock = data .. "/.gameclient.lock"
      local ok, e = os.remove(lock)
      print("testgame: remove " .. tostring(ok) .. " " .. tostring(e))
      print("testgame: write " .. tostring(pcall(NativeAppUtils.WriteFile, lock, "x")))
      print("testgame: rename " .. tostring((os.rename(lock, data .. "/moved"))))
      NativeAppUtils.WriteFile(data .. "/save.txt", "mine")
      NativeAppUtils.DeleteDirectory(data)
      print("testgame: after " .. tostring(NativeAppUtils.IsFileExists(lock)) .. " " ..
            tostring(NativeAppUtils.IsFileExists(data .. "/save.txt")) .. " " ..
            tostring(NativeAppUtils.IsFileExists(data .. "/gamelog.txt")))
      print("testgame: armed")
    end
    function M.update(record) end
    return M)lua");
  const std::string out = (root / "first.out").string();
  const std::string second =
      std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 10";
  const std::string command = std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " +
                              DataDir() + " --realtime > " + out +
                              " 2>&1 & p=$!; ( sleep 30; kill -KILL $p ) >/dev/null 2>&1 & g=$!; "
                              "for i in $(seq 600); do grep -q 'testgame: armed' " + out +
                              " && break; sleep 0.05; done; " + second +
                              " 2>&1; echo \"second=$?\"; kill -TERM $p; wait $p; echo \"first=$?\"; kill $g 2>/dev/null";
  const Result r = test_support::RunCommand(command);
  const std::string first = ReadText(root / "first.out");
  EXPECT_NE(r.output.find("second=6\n"), std::string::npos) << r.output << first;
  EXPECT_NE(first.find("testgame: remove nil os.remove: " + DataDir() + "/.gameclient.lock is one of the client's own files"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("testgame: write false"), std::string::npos) << first;
  EXPECT_NE(first.find("testgame: rename nil"), std::string::npos) << first;
  EXPECT_NE(first.find("testgame: after true false true"), std::string::npos) << first;
}

// The start-up's own script calls run inside one frame: past --startup-timeout the one running (the main
// script, "GameInit") is broken, and the client ends with status 4 and its line.
TEST_F(GameClient, ARunawayMainScriptOrGameInitEndsWithTheStartUpTimeout) {
  BuildTestGame();
  struct Case {
    const char* what;
    const char* file;
    const char* text;
  } cases[] = {
      {"the main script", "GameEntry.lua", "print('testgame: spin') while true do end"},
      {"GameInit", "game/scenario.lua",
       "local M = {} function M.init(record) print('testgame: spin') while true do end end "
       "function M.update(record) end return M"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / "data");
    WriteOverride(c.file, c.text);
    // A guard kills the client after 40 s, so that one that never ends fails the test instead of hanging it.
    const Result r = test_support::RunCommand(
        std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " + DataDir() +
        " --realtime --startup-timeout 2 > " + (root / "client.out").string() +
        " 2>&1 & p=$!; "
        "( sleep 40; kill -KILL $p ) >/dev/null 2>&1 & g=$!; wait $p; s=$?; kill $g 2>/dev/null; cat " +
        (root / "client.out").string() + "; echo \"exit=$s\"");
    EXPECT_NE(r.output.find("testgame: spin"), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find("script call broken by the watchdog"), std::string::npos) << c.what << "\n"
                                                                                      << r.output;
    EXPECT_NE(r.output.find("gameclient: start-up did not finish within 2 s"), std::string::npos)
        << c.what << "\n"
        << r.output;
    EXPECT_NE(r.output.find("exit=4\n"), std::string::npos) << c.what << "\n" << r.output;
  }
}

// A client whose runtime cannot start the watchdog's threads (the environment refuses them, as a process
// at its thread limit would) makes no Lua state: the start-up fails with its line and status, no abort.
TEST_F(GameClient, AWatchdogThreadThatCannotStartFailsTheStartUpWithItsLine) {
  BuildTestGame();
  const Result r = RunClient(std::string("--game-dir ") + GameDir() + " --data-dir " + DataDir() + " --frames 100");
  ASSERT_EQ(r.status, 0) << r.output;
  const Result refused = test_support::RunCommand(std::string(engine::lua::detail::kRefuseThreadsVariable) + "=1 " +
                                                  GAMECLIENT_PATH + " --game-dir " + GameDir() + " --data-dir " +
                                                  DataDir() + " --frames 100");
  EXPECT_EQ(refused.status, 3) << refused.output;
  EXPECT_NE(refused.output.find("gameclient: start-up failed: LuaRuntime: cannot create a Lua state: the watchdog's "
                                "watching thread cannot be started (Resource temporarily unavailable)\n"),
            std::string::npos)
      << refused.output;
  EXPECT_TRUE(GameLines(refused.output).empty()) << refused.output;
}

// The same at a real process limit, each thread the client starts in its turn: run as a user of its own
// (no other process counts against its limit) allowed 1, 2 or 3 threads, the client fails its start-up at
// the first it cannot start with its line and status 3, never an abort. The sanitizer's leak check, which
// needs a thread of its own at the exit, is off for these runs.
TEST_F(GameClient, AThreadLimitFailsTheStartUpAtTheFirstThreadItStopsWithItsLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the client as a user of its own";
  if (test_support::RunCommand("command -v setpriv && command -v prlimit").status != 0) GTEST_SKIP() << "no setpriv";
  BuildTestGame();
  // A user no other process runs as, this test's in another process included.
  const int uid = 100000 + int(::getpid());
  const std::string user = std::to_string(uid);
  const auto own_by = [](const fs::path& top, int id) {
    ASSERT_EQ(::chown(top.c_str(), id, id), 0);
    for (const auto& e : fs::recursive_directory_iterator(top)) ASSERT_EQ(::lchown(e.path().c_str(), id, id), 0);
  };
  struct Case {
    int threads;  // the process's own thread counts
    const char* line;
  } cases[] = {
      {1, "gameclient: start-up failed: the stop signals' watching thread cannot be started (Resource temporarily "
          "unavailable)\n"},
      {2, "gameclient: start-up failed: the start-up timeout's thread cannot be started (Resource temporarily "
          "unavailable)\n"},
      {3, "gameclient: start-up failed: LuaRuntime: cannot create a Lua state: the watchdog's watching thread cannot "
          "be started (Resource temporarily unavailable)\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / "data");
    ASSERT_NO_FATAL_FAILURE(own_by(root, uid));
    const Result r = test_support::RunCommand(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 setpriv --reuid=" + user + " --regid=" + user +
        " --clear-groups prlimit --nproc=" + std::to_string(c.threads) + " " + GAMECLIENT_PATH + " --game-dir " +
        GameDir() + " --data-dir " + DataDir() + " --frames 100");
    EXPECT_EQ(r.status, 3) << c.threads << "\n" << r.output;
    const size_t at = r.output.find(c.line);
    ASSERT_NE(at, std::string::npos) << c.threads << "\n" << r.output;
    EXPECT_NE(r.output.find(" frames, ", at), std::string::npos) << c.threads << "\n" << r.output;  // the summary
    EXPECT_TRUE(GameLines(r.output).empty()) << c.threads << "\n" << r.output;
  }
}

// A flood through the shipped client: GameObjects kept, then strings to the scripts' 1 GiB cap, then
// small ones to its last bytes, ends in a script error; reading the kept objects' names there gives a
// name or a script error each; once the scripts free what they held (Destroy, the references dropped, a
// collection) the next frame's ordinary calls work and the client ends as usual, status 0 and its summary.
TEST_F(GameClient, AMemoryFloodEndsInAScriptErrorAndTheNextFrameWorks) {
  BuildTestGame();
  WriteOverride("game/scenario.lua", R"lua(
    local M = {}
    local frames = 0
    local kib = string.rep('x', 1024)
    local function name_of(o) return o.name end
    local function fill(hoard, kibs)
      return pcall(function() while true do hoard[#hoard + 1] = string.rep(kib, kibs) end end)
    end
    local function flood()
      local objs, hoard = {}, {}
      for i = 1, 500 do objs[i] = GameObject(string.rep('k', 200)) end
      local big_ok, big = fill(hoard, 32 * 1024)  -- 32 MiB each
      local mid_ok = fill(hoard, 64)
      local small_ok, small = pcall(function() while true do hoard[#hoard + 1] = string.rep('y', 100) end end)
      local names, errors = 0, 0
      for i = 1, #objs do
        local ok, v = pcall(name_of, objs[i])
        if ok and v == string.rep('k', 200) then names = names + 1 elseif not ok then errors = errors + 1 end
      end
      -- Freeing at the cap: never refused.
      for i = 1, #objs do Object.Destroy(objs[i]) end
      objs, hoard = nil, nil
      collectgarbage()
      print('testgame: flood ' .. tostring(big_ok) .. ' ' .. tostring(mid_ok) .. ' ' .. tostring(small_ok) .. ' ' ..
            tostring(names + errors) .. ' ' .. tostring(errors > 0))
      print('testgame: big ' .. tostring(big))
      print('testgame: small ' .. tostring(small))
    end
    function M.init(record) end
    function M.update(record)
      frames = frames + 1
      if frames == 3 then flood() end
      if frames == 4 then
        local g = GameObject('after')
        g.name = g.name .. '!'
        local t = {}
        for i = 1, 1000 do t[i] = tostring(i) end
        print('testgame: after ' .. g.name .. ' ' .. #table.concat(t) .. ' ' .. tostring(collectgarbage('count') < 64 * 1024))
        GameEntry.QuitApplication()
      end
    end
    return M)lua");
  // A guard kills the client after 50 s, so that one that never ends fails the test instead of hanging it.
  const std::string out = (root / "client.out").string();
  const Result r = test_support::RunCommand(
      std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " + DataDir() + " --frames 100 > " +
      out + " 2>&1 & p=$!; ( sleep 50; kill -KILL $p ) >/dev/null 2>&1 & g=$!; wait $p; s=$?; kill $g 2>/dev/null; "
      "head -c 20000 " + out + "; echo; tail -c 3000 " + out + "; echo \"exit=$s\"");
  EXPECT_NE(r.output.find("exit=0\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("testgame: flood false false false 500 true\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("testgame: big not enough memory\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("testgame: small not enough memory\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("testgame: after after! 2893 true\n"), std::string::npos) << r.output;
  // The quit asked in the frame after the flood goes through the usual shutdown to the summary.
  const size_t destroyed = r.output.find("testgame: GameDestroy\n");
  ASSERT_NE(destroyed, std::string::npos) << r.output;
  const size_t summary = r.output.find("\ngameclient: 7 frames, ", destroyed);
  ASSERT_NE(summary, std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" s wall, 0 script errors, ", summary), std::string::npos) << r.output;
}

// The signals interrupt the client's own writes to stderr (a slow reader keeps it blocked while SIGTERM
// and the break's signal come): each write is taken up again, and every line, the summary the last,
// still comes.
TEST_F(GameClient, ASlowReaderOfStderrStillGetsEveryLineAndTheSummary) {
  BuildTestGame();
  WriteOverride(
      "game/scenario.lua",
      "local M = {} function M.init(record) end "
      "function M.update(record) local n = 0 while true do n = n + 1 print('testgame: line ' .. n) end end "
      "return M");
  const std::string fifo = (root / "stderr.fifo").string();
  const std::string out = (root / "client.out").string();
  // The reader opens the fifo at once but reads nothing for 8 s; the signal comes after 4.
  const Result r = test_support::RunCommand(
      "rm -f " + fifo + "; mkfifo " + fifo + "; ( exec 3<" + fifo + "; sleep 8; cat <&3 > " + out +
      " ) & q=$!; " + std::string(GAMECLIENT_PATH) + " --game-dir " + GameDir() + " --data-dir " + DataDir() +
      " --realtime --stop-grace 30 2>" + fifo +
      " >/dev/null & p=$!; ( sleep 50; kill -KILL $p ) >/dev/null 2>&1 & g=$!; "
      "sleep 4; kill -TERM $p; wait $p; s=$?; kill $g 2>/dev/null; wait $q; tail -c 3000 " +
      out + "; echo; echo \"exit=$s\"");
  EXPECT_NE(r.output.find("exit=143\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("script call broken by the watchdog"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("testgame: GameDestroy"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" frames, "), std::string::npos) << r.output;
}

TEST_F(GameClient, HelpSaysTheStopGraceIsForOnQuittingAndGameDestroy) {
  const std::string help = RunClient("--help").output;
  EXPECT_NE(help.find("the time \"OnQuitting\" and GameDestroy have"), std::string::npos) << help;
  EXPECT_NE(help.find("--stop-grace FLOAT:FLOAT in [0.01 - 600]=5\n"), std::string::npos) << help;
}

TEST_F(GameClient, HelpListsTheLastResortsStatus) {
  EXPECT_NE(RunClient("--help").output.find("5 when a script call did not end 20 s after the watchdog's break"),
            std::string::npos);
}

TEST_F(GameClient, PrintsHelpAndVersion) {
  const Result help = RunClient("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--game-dir"), std::string::npos);
  EXPECT_NE(help.output.find("130 after SIGINT and 143 after SIGTERM"), std::string::npos) << help.output;
  const Result version = RunClient("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.output.find("gameclient"), std::string::npos);
}

}  // namespace
