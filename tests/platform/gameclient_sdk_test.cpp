// Boots the built client on the test game with a configuration server that is down for the first three
// seconds: the start-up waits at the server configuration, shows the no-network notice, and goes on once
// the server answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/assets/shipped_game.h"
#include "tests/command_run.h"
#include "tests/doc_example.h"
#include "tests/log_shapes.h"
#include "tests/platform/config_server.h"
#include "tests/platform/secret_shapes.h"

#ifdef GAMECLIENT_PATH

namespace {

namespace fs = std::filesystem;

using ClientRun = test_support::CommandRun;

ClientRun RunClient(const std::string& args) {
  return test_support::RunCommand(std::string(GAMECLIENT_PATH) + " " + args);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The test game shipped into `root`/game, `root` made afresh.
void BuildTestGame(const fs::path& root) {
  fs::remove_all(root);
  std::string log;
  ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame", root / "game",
                                             {}, &log))
      << log;
}

TEST(SDKClientBoot, StartUpWaitsForTheConfigurationServerAndGoesOnOnceItAnswers) {
  const fs::path root = fs::temp_directory_path() / ("sdk_client_" + std::to_string(::getpid()));
  ASSERT_NO_FATAL_FAILURE(BuildTestGame(root));
  ConfigServer server(/*up=*/false);
  server.Set("/config", {200, R"({"gate":"127.0.0.1:9"})"});
  std::ofstream(root / "game" / "sdk_info.json")
      << R"({"sdk":{"NativeInterface":{},"TestZelto":{},"HostAppZelto":{},"PayChannel":{}},"server_config_url":")"
      << server.Url("/config?device=") << R"(","config_name":"test","language":"chs"})";
  // The game quits by itself a few frames after it started.
  fs::create_directories(root / "data" / "LuaScript" / "game");
  std::ofstream(root / "data" / "LuaScript" / "game" / "scenario.lua") << R"(
    local M = {}
    local frames = 0
    function M.init(record)
      print("testgame-sdk: " .. SDK.sdk_info.language .. " " .. SDK.server_config.gate .. " " ..
            SDK.CallZeltoSDK("TestZelto", "Test1", "{}", nil, 1))
      print("testgame-host: " .. SDK.CallZeltoSDK("HostAppZelto", "StorageGetStringSync", '{"key":"k","default":"d"}', nil, 2))
    end
    function M.update(record)
      frames = frames + 1
      if frames == 3 then GameEntry.QuitApplication() end
    end
    return M)";

  // The client runs on the real clock, so "down for three seconds" is three seconds of its time too.
  std::thread bring_up([&server] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    server.Up();
  });
  const auto began = std::chrono::steady_clock::now();
  const ClientRun r = RunClient("--game-dir " + (root / "game").string() + " --data-dir " + (root / "data").string() +
                          " --realtime --seconds 20 --startup-timeout 15");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  bring_up.join();

  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GE(took, 3.0);
  const size_t shown = r.output.find("no-network notice shown");
  const size_t hidden = r.output.find("no-network notice hidden");
  const size_t game_init = r.output.find("testgame: GameInit 0");
  ASSERT_NE(shown, std::string::npos) << r.output;
  ASSERT_NE(hidden, std::string::npos) << r.output;
  ASSERT_NE(game_init, std::string::npos) << r.output;
  EXPECT_LT(shown, hidden);
  EXPECT_LT(hidden, game_init);
  // One try a second while the server was down.
  const size_t retries = Count(r.output.substr(0, hidden), "Warning: get server_config_url error: ");
  EXPECT_GE(retries, 2u) << r.output;
  EXPECT_LE(retries, 5u) << r.output;
  // The scripts see the bridge, its description and the configuration.
  EXPECT_NE(r.output.find("testgame-sdk: chs 127.0.0.1:9 {}"), std::string::npos) << r.output;
  // The shipped client has the host mini-game adapter the description names.
  EXPECT_NE(r.output.find(R"(testgame-host: {"value":"d"})"), std::string::npos) << r.output;
  EXPECT_EQ(server.Targets().size(), 1u);
  EXPECT_EQ(server.Targets()[0].rfind("/config?device=", 0), 0u);
  fs::remove_all(root);
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Secrets through every channel of a real client: SDK parameters and answers in the shapes that masking
// by name and shape once missed; a server configuration address holding a password and a token, logged
// at each retry; texts a script prints, logs, raises or warns about; the addresses a script reads. Neither
// stderr nor the log file shows a secret, and ordinary texts are written as they are.
TEST(SDKClientBoot, SecretsOfEveryShapeStayOutOfStderrAndTheLogFile) {
  const fs::path root = fs::temp_directory_path() / ("sdk_shapes_" + std::to_string(::getpid()));
  ASSERT_NO_FATAL_FAILURE(BuildTestGame(root));
  ConfigServer server;
  server.Set("/config", {200, "{}"});
  server.Script("/config", {{500, ""}, {500, ""}});
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  std::ofstream(root / "game" / "sdk_info.json")
      << R"({"sdk":{"TestZelto":{}},"server_config_url":"http://bob:S3CR3T@)" << host
      << R"(/config?token=S3CR3T&device="})";
  const std::vector<std::string> shapes = secret_shapes::WithS3CR3T();
  std::string list;
  for (const auto& shape : shapes) list += "[==[" + shape + "]==],\n";
  std::string texts;
  for (const auto& text : log_shapes::SecretTexts()) texts += "[==[" + text + "]==],\n";
  std::string urls;
  for (const auto& url : log_shapes::SecretUrls(host)) urls += "[==[" + url + "]==],\n";
  std::string ordinary;
  for (const auto& text : log_shapes::OrdinaryTexts()) ordinary += "[==[" + text + "]==],\n";
  fs::create_directories(root / "data" / "LuaScript" / "game");
  std::ofstream(root / "data" / "LuaScript" / "game" / "scenario.lua")
      << "local shapes = {\n" << list << "}\nlocal texts = {\n" << texts << "}\nlocal urls = {\n" << urls
      << "}\nlocal ordinary = {\n" << ordinary << R"(}
    local M = {}
    local frames = 0
    function M.init(record)
      for i, shape in ipairs(shapes) do
        SDK.CallZeltoSDK("TestZelto", "Test1", shape, nil, i)
        SDK.CallZeltoSDK("TestZelto", "Test2", shape, nil, i)
        SDK.Instance:CallLua(shape)
        SDK.Instance:CatchError(shape)
      end
      pcall(SDK.CallZeltoSDK, "TestZelto", "token=S3CR3T", "{}", nil, 99)
      for _, text in ipairs(texts) do
        print(text)
        Debug.Log(text)
        Debug.LogError(text)
        warn("warned ", text)
      end
      for _, url in ipairs(urls) do NativeAppUtils.ReadFile(url) end
      for _, text in ipairs(ordinary) do print(text) end
      print("testgame-shapes: " .. #shapes .. " " .. #texts .. " " .. #urls)
    end
    function M.update(record)
      frames = frames + 1
      if texts[frames] then error("login failed: " .. texts[frames]) end
      if frames == 60 then GameEntry.QuitApplication() end
    end
    return M)";
  const ClientRun r = RunClient("--game-dir " + (root / "game").string() + " --data-dir " + (root / "data").string() +
                                " --frames 200 --startup-timeout 15");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string counts = "testgame-shapes: 11 " + std::to_string(log_shapes::SecretTexts().size()) + " 12";
  ASSERT_NE(r.output.find(counts), std::string::npos) << r.output;
  const std::string file = Slurp(root / "data" / "gamelog.txt");
  for (const std::string* text : {&r.output, &file}) {
    // Every shape was logged by each line that logs a call, an answer or an event (Test2 answers a second later).
    for (const char* line : {"SDKMgr CallSDK: TestZelto Test1 ", "SDKBase CallSDK: TestZelto Test2 ",
                             "SDKTestZelto Test1: ", "SDKBase CallLua: TestZelto SDKResponse ", "CallLua:{",
                             "CatchError:{"}) {
      EXPECT_GE(Count(*text, line), 11u) << line << "\n" << *text;
    }
    // Each channel wrote its lines.
    EXPECT_GE(Count(*text, "get server_config_url error: "), 2u) << *text;
    EXPECT_GE(Count(*text, "NativeAppUtils.ReadFile: request failed for http://"), 12u) << *text;
    EXPECT_GE(Count(*text, "LuaRuntime.Warn: warned "), log_shapes::SecretTexts().size()) << *text;
    EXPECT_GE(Count(*text, "login failed: "), log_shapes::SecretTexts().size()) << *text;
    EXPECT_NE(text->find("http://<redacted>@" + host + "/p/x.txt"), std::string::npos) << *text;
    EXPECT_EQ(text->find("S3CR3T"), std::string::npos) << *text;
    for (const std::string& ordinary_text : log_shapes::OrdinaryTexts())
      EXPECT_NE(text->find(ordinary_text + "\n"), std::string::npos) << ordinary_text;
  }
  // The server was asked with the secrets: only what is written is masked.
  ASSERT_FALSE(server.Targets().empty());
  EXPECT_EQ(server.Targets()[0].rfind("/config?token=S3CR3T&device=", 0), 0u) << server.Targets()[0];
  fs::remove_all(root);
}

// A value is masked by where it stands, in a real client: each placed shape with secrets that hold words
// of secrets' names ("MyPass99", "sk_live_...", "hunter2pin", "Token4u") and with secrets that hold none,
// fixed and drawn at random, through print, Debug.Log, Debug.LogError, Debug.LogWarning and an uncaught
// error. Neither stderr nor the log file shows 4 bytes of a secret in a row, and the ordinary lines of
// game text are written as they are on both.
TEST(SDKClientBoot, AValueIsMaskedByWhereItStandsOnStderrAndInTheLogFile) {
  const fs::path root = fs::temp_directory_path() / ("log_places_" + std::to_string(::getpid()));
  ASSERT_NO_FATAL_FAILURE(BuildTestGame(root));
  std::vector<std::string> secrets = {"MyPass99", "sk_live_4eC39HqLyjWDarjtT1zdp7dc", "hunter2pin", "Token4u",
                                      "Jq7Wm2Xz", "Qz9Lr4Vt"};
  for (const auto& more : {log_shapes::RandomSecrets(::getpid(), 2, true), log_shapes::RandomSecrets(::getpid() + 1, 2, false)})
    secrets.insert(secrets.end(), more.begin(), more.end());
  std::string texts, own;
  size_t count = 0;
  for (const std::string& shape : log_shapes::PlacedShapes()) {
    own += log_shapes::Placed(shape, "") + "\n";
    for (const std::string& secret : secrets) {
      texts += "[==[" + log_shapes::Placed(shape, secret) + "]==],\n";
      ++count;
    }
  }
  // The shapes of every channel's test, with the secrets that hold words of names.
  for (const std::string& text : log_shapes::SecretTexts("{S}")) own += log_shapes::Placed(text, "") + "\n";
  for (size_t k = 0; k < 4; ++k) {
    for (const std::string& text : log_shapes::SecretTexts(secrets[k])) {
      texts += "[==[" + text + "]==],\n";
      ++count;
    }
  }
  std::string ordinary;
  for (const auto& text : log_shapes::OrdinaryTexts()) ordinary += "[==[" + text + "]==],\n";
  fs::create_directories(root / "data" / "LuaScript" / "game");
  std::ofstream(root / "data" / "LuaScript" / "game" / "scenario.lua")
      << "local texts = {\n" << texts << "}\nlocal ordinary = {\n" << ordinary << R"(}
    local M = {}
    local frames = 0
    function M.init(record)
      for _, list in ipairs({texts, ordinary}) do
        for _, text in ipairs(list) do
          print(text)
          Debug.Log(text)
          Debug.LogError(text)
          Debug.LogWarning(text)
        end
      end
      print("testgame-places: " .. #texts)
    end
    function M.update(record)
      frames = frames + 1
      if texts[frames] then error(texts[frames]) end
      if frames == #texts + 5 then GameEntry.QuitApplication() end
    end
    return M)";
  const ClientRun r = RunClient("--game-dir " + (root / "game").string() + " --data-dir " + (root / "data").string() +
                                " --frames " + std::to_string(count + 60) + " --startup-timeout 15");
  EXPECT_EQ(r.status, 0) << r.output.substr(0, 4000);
  ASSERT_NE(r.output.find("testgame-places: " + std::to_string(count)), std::string::npos) << r.output.substr(0, 4000);
  const std::string file = Slurp(root / "data" / "gamelog.txt");
  for (const std::string* sink : {&r.output, &file}) {
    // A line that masked something shows no 4 bytes of a secret in a row; no line shows a secret whole.
    std::istringstream lines(*sink);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("<redacted>") == std::string::npos) continue;
      for (const std::string& secret : secrets) EXPECT_EQ(log_shapes::ShownRun(line, own, secret), "") << line;
    }
    for (const std::string& secret : secrets) EXPECT_EQ(sink->find(secret), std::string::npos) << secret;
    for (const std::string& text : log_shapes::OrdinaryTexts())
      EXPECT_GE(Count(*sink, text + "\n"), 4u) << text;
  }
  // Each shape reached each sink through every channel (an uncaught error is one more line).
  EXPECT_GE(Count(r.output, "login failed: {\"user\":\"bob\",\"password\":<redacted>}"), 5 * secrets.size());
  EXPECT_GE(Count(file, "login failed: {\"user\":\"bob\",\"password\":<redacted>}"), 4 * secrets.size());
  fs::remove_all(root);
}

// The example of docs/sdk-bridge.md, run in a real client as the page shows it: the call answers "{}" at
// once, the answer comes a second later as event 750, the callback argument is never called, and an
// operation the adapter lacks answers "{}" with the logged line the page quotes.
TEST(SDKBridgePage, TheExampleHearsTheAnswerAsEvent750) {
  const std::string example =
      test_support::DocLuaExample("sdk-bridge.md", "## Example: an answer a second later");
  ASSERT_FALSE(example.empty());
  const fs::path root = fs::temp_directory_path() / ("sdk_page_" + std::to_string(::getpid()));
  ASSERT_NO_FATAL_FAILURE(BuildTestGame(root));
  std::ofstream(root / "game" / "sdk_info.json") << R"({"sdk": {"TestZelto": {}}})";
  fs::create_directories(root / "data" / "LuaScript" / "game");
  std::ofstream(root / "data" / "LuaScript" / "game" / "scenario.lua") << example << R"(
    local M = {}
    function M.init(record)
      print("asked: " .. AskTheTestAdapter())
      print("no such operation: " .. SDK.CallZeltoSDK("TestZelto", "Test9", "{}", nil, 8))
      print("not started: " .. SDK.CallZeltoSDK("CrashReportZelto", "Init", "{}", nil, 9))
      SDK.CallZeltoSDK("TestZelto", "Test2", '{"b":2}', function() print("callback called") end, 10)
    end
    function M.update(record) TakeSdkAnswers() end
    return M)";
  const ClientRun r = RunClient("--game-dir " + (root / "game").string() + " --data-dir " +
                                (root / "data").string() + " --seconds 3");
  fs::remove_all(root);
  EXPECT_EQ(r.status, 0) << r.output;
  for (
      const char* line :
      {"asked: {}", "no such operation: {}", "not started: {}",
       "SDKBase CallSDK Error: TestZelto Test9 TestZelto has no operation named Test9",
       R"(sdk answer: {"sdk_name":"TestZelto","func_name":"SDKResponse","param":{"guid":7,"response":{"ping":1}}})",
       R"(sdk answer: {"sdk_name":"TestZelto","func_name":"SDKResponse","param":{"guid":10,"response":{"b":2}}})"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  EXPECT_EQ(r.output.find("callback called"), std::string::npos) << r.output;
}

}  // namespace

#endif
