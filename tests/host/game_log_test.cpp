#include "host/game_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"
#include "tests/host/host_test_support.h"
#include "tests/log_shapes.h"
#include "tests/test_dir.h"

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Local time is UTC in these tests, so names and prefixes are fixed texts.
system_clock::time_point At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
}

void Touch(const fs::path& p, const std::string& text, system_clock::time_point when) {
  std::ofstream(p, std::ios::binary) << text;
  fs::last_write_time(p, std::chrono::file_clock::from_sys(when));
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    GameLog::ResetForTest();
    loop_ = std::make_unique<engine::FrameLoop>();
    dir_ = test_support::FreshTestDir("gamelog_");
    engine::Application::SetPersistentDataPath(dir_.string());
    now_ = At(2024, 3, 12, 9, 30, 15, 42);
    GameLog::SetClock([this] { return now_; });
    GameLog::SetLogErrorHandler([this](const std::string& s) { forwarded_.push_back(s); });
  }
  void TearDown() override {
    GameLog::ResetForTest();
    loop_.reset();
    fs::remove_all(dir_);
  }
  std::string LogText() const { return Slurp(dir_ / "gamelog.txt"); }
  // The file's entries: each its prefixed line and the continuation lines after it.
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    std::istringstream lines(LogText());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  | ", 0) == 0 && !entries.empty())
        entries.back() += "\n" + line;
      else
        entries.push_back(line);
    }
    return entries;
  }

  std::unique_ptr<engine::FrameLoop> loop_;
  fs::path dir_;
  system_clock::time_point now_;
  std::vector<std::string> forwarded_;
};

}  // namespace

TEST_F(GameLogTest, LinesOfOneFlushShareThePrefix) {
  GameLog::InitGameLog();
  engine::Debug::Log("one");
  engine::Debug::LogWarning("two");
  engine::Debug::Log("three\nsecond line");
  GameLog::LaterUpdate();
  EXPECT_EQ(LogText(),
            "\xEF\xBB\xBF"
            "[09:30:15.042] ===================InitGameLog===============\n"
            "[09:30:15.042] one\n"
            "[09:30:15.042] two\n"
            "[09:30:15.042] three\n  | second line\n");
  now_ += std::chrono::milliseconds(1500);
  engine::Debug::Log("later");
  GameLog::LaterUpdate();
  EXPECT_NE(LogText().find("[09:30:16.542] later\n"), std::string::npos);
  EXPECT_EQ(GameLog::LogPath(), (dir_ / "gamelog.txt").string());
}

// A line is written so that no part of it passes for a line of its own or drives a terminal.
TEST_F(GameLogTest, LinesAreWrittenWithControlCharactersEscapedAndBreaksMarked) {
  struct Case {
    std::string message, written;
  };
  const Case cases[] = {
      {"line1\nFAKE: gameclient: 0 frames\r\x1b[2K", "line1\n  | FAKE: gameclient: 0 frames\\r\\x1b[2K"},
      {"crlf\r\nnext\n", "crlf\\r\n  | next\n  | "},
      {std::string("nul\0bell\a del\x7f tab\tkept", 23), "nul\\x00bell\\x07 del\\x7f tab\tkept"},
      // C1 controls (CSI) and the line separators of Unicode; bytes that are no UTF-8.
      {"csi\xC2\x9B" "2K nel\xC2\x85 ls\xE2\x80\xA8 ps\xE2\x80\xA9", "csi\\u009b2K nel\\u0085 ls\\u2028 ps\\u2029"},
      {"raw\x9B" "2K bad\xFF\xC0\xAF cut\xE4\xB8", "raw\\x9b2K bad\\xff\\xc0\\xaf cut\\xe4\\xb8"},
      // Bidirectional controls and zero-width characters, which reorder or hide what a reader sees.
      {"rtl\xE2\x80\xAE" "exe.txt zw\xE2\x80\x8B" "x\xEF\xBB\xBF", "rtl\\u202eexe.txt zw\\u200bx\\ufeff"},
      // Text stays as it was.
      {"\xE6\x97\xA5\xE5\xBF\x97 caf\xC3\xA9 \xF0\x9F\x99\x82 C:\\path\\n", "\xE6\x97\xA5\xE5\xBF\x97 caf\xC3\xA9 \xF0\x9F\x99\x82 C:\\path\\n"},
  };
  GameLog::InitGameLog();
  std::string expected = "\xEF\xBB\xBF[09:30:15.042] ===================InitGameLog===============\n";
  for (const auto& c : cases) {
    engine::Debug::Log(c.message);
    expected += "[09:30:15.042] " + c.written + "\n";
  }
  GameLog::LaterUpdate();
  EXPECT_EQ(LogText(), expected);
  // The scripts' error handler hears the message as it was logged.
  engine::Debug::LogError("e\nFAKE\r");
  EXPECT_EQ(forwarded_.back(), "e\nFAKE\r");
}

// The file shows no secret of any shape and ordinary texts as they are; the scripts hear the texts whole.
TEST_F(GameLogTest, LinesAreWrittenMaskedAndForwardedWhole) {
  GameLog::InitGameLog();
  const std::vector<std::string> secrets = log_shapes::SecretTexts();
  for (const std::string& text : secrets) {
    engine::Debug::LogError(text);
    engine::Debug::LogWarning(text);
  }
  for (const std::string& text : log_shapes::OrdinaryTexts()) engine::Debug::Log(text);
  engine::Debug::Log("ReadFile: request failed for http://bob:S3CR3T@h/p/x.txt?token=S3CR3T: 404");
  GameLog::LaterUpdate();
  const std::string file = LogText();
  EXPECT_EQ(file.find(log_shapes::kLogSecret), std::string::npos) << file;
  for (const std::string& text : log_shapes::OrdinaryTexts())
    EXPECT_NE(file.find("] " + text + "\n"), std::string::npos) << text;
  EXPECT_NE(file.find("] ReadFile: request failed for http://<redacted>@h/p/x.txt?token=<redacted>: 404\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(forwarded_, secrets);
}

// The file has one line per message: a script error's traceback goes to stderr, not here.
TEST_F(GameLogTest, AnErrorsTracebackIsNotKept) {
  GameLog::InitGameLog();
  engine::Debug::LogWithStack(engine::LogType::Error, "game/scenario.lua:3: boom",
                              "stack traceback:\n\tgame/scenario.lua:3: in main chunk");
  GameLog::LaterUpdate();
  EXPECT_EQ(LogText(),
            "\xEF\xBB\xBF"
            "[09:30:15.042] ===================InitGameLog===============\n"
            "[09:30:15.042] game/scenario.lua:3: boom\n");
}

// No byte of a secret reaches the file: each text logged with one secret and with another of its shape
// that shares no byte with it gives the same entry.
TEST_F(GameLogTest, NoByteOfASecretIsWritten) {
  GameLog::InitGameLog();
  GameLog::LaterUpdate();
  const std::vector<std::string> texts = log_shapes::SecretTexts();
  const std::vector<std::string> others = log_shapes::SecretTexts(log_shapes::kOtherSecret);
  for (size_t i = 0; i < texts.size(); ++i) {
    engine::Debug::LogError(texts[i]);
    engine::Debug::LogError(others[i]);
  }
  GameLog::LaterUpdate();
  const std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 1 + 2 * texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(entries[1 + 2 * i], entries[2 + 2 * i]) << texts[i];
    EXPECT_EQ(entries[1 + 2 * i].find(log_shapes::kLogSecret), std::string::npos) << entries[1 + 2 * i];
  }
}

// A value is masked by where it stands, whatever words it holds: no entry of the file shows 4 bytes of
// its secret in a row, for secrets with words of secrets' names and without, fixed and drawn at random.
TEST_F(GameLogTest, NoEntryShowsFourBytesOfItsSecretWhateverTheSecretSays) {
  GameLog::InitGameLog();
  GameLog::LaterUpdate();
  std::vector<std::string> secrets = log_shapes::SecretsWithWords();
  for (const auto& more : {log_shapes::SecretsWithoutWords(), log_shapes::RandomSecrets(176, 6, true),
                           log_shapes::RandomSecrets(177, 6, false)})
    secrets.insert(secrets.end(), more.begin(), more.end());
  struct Logged {
    std::string shape, secret;
  };
  std::vector<Logged> logged;
  for (const std::string& shape : log_shapes::PlacedShapes()) {
    for (const std::string& secret : secrets) {
      engine::Debug::LogError(log_shapes::Placed(shape, secret));
      engine::Debug::Log(log_shapes::Placed(shape, secret));
      logged.push_back({shape, secret});
      logged.push_back({shape, secret});
    }
  }
  for (const std::string& secret : log_shapes::SecretsWithWords()) {
    const std::vector<std::string> texts = log_shapes::SecretTexts(secret);
    const std::vector<std::string> own = log_shapes::SecretTexts("{S}");
    for (size_t i = 0; i < texts.size(); ++i) {
      engine::Debug::LogWarning(texts[i]);
      logged.push_back({own[i], secret});
    }
  }
  GameLog::LaterUpdate();
  const std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 1 + logged.size());
  for (size_t i = 0; i < logged.size(); ++i)
    EXPECT_EQ(log_shapes::ShownRun(entries[1 + i], logged[i].shape, logged[i].secret), "") << entries[1 + i];
}

TEST_F(GameLogTest, ErrorsAndExceptionsAreForwardedWarningsAreNot) {
  GameLog::InitGameLog();
  engine::Debug::LogWarning("careful");
  engine::Debug::LogError("broken");
  engine::Debug::LogException(std::runtime_error("thrown"));
  engine::Debug::LogAssertion("asserted");
  GameLog::LaterUpdate();
  EXPECT_EQ(forwarded_, (std::vector<std::string>{"broken", "thrown"}));
  const std::string text = LogText();
  for (const char* line : {"careful", "broken", "thrown", "asserted"}) EXPECT_NE(text.find(line), std::string::npos);
}

TEST_F(GameLogTest, PreviousLogIsArchivedByItsLastWriteTime) {
  Touch(dir_ / "gamelog.txt", "old run", At(2024, 3, 5, 14, 7, 9));
  fs::create_directories(dir_ / "logs");
  Touch(dir_ / "logs" / "gamelog_2024-03-01_10-00-00.txt", "recent", now_ - std::chrono::hours(24 * 6));
  Touch(dir_ / "logs" / "gamelog_2024-02-01_10-00-00.txt", "stale", now_ - std::chrono::hours(24 * 8));
  GameLog::InitGameLog();
  EXPECT_EQ(Slurp(dir_ / "logs" / "gamelog_2024-03-05_14-07-09.txt"), "old run");
  EXPECT_TRUE(fs::exists(dir_ / "logs" / "gamelog_2024-03-01_10-00-00.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "logs" / "gamelog_2024-02-01_10-00-00.txt"));
  EXPECT_EQ(LogText().rfind("\xEF\xBB\xBF", 0), 0u);  // a fresh file
}

// The log file and its archive folder are the client's own: links in their places (to a file and a folder
// outside the data folder) are not followed; the targets stay as they were and the log is written inside.
TEST_F(GameLogTest, ALogFileOrArchiveFolderThatIsALinkIsNotFollowed) {
  const fs::path outside = test_support::FreshTestDir("gamelog_outside_");
  Touch(outside / "victim.txt", "someone else's", now_);
  fs::create_directories(outside / "archive");
  fs::create_symlink(outside / "victim.txt", dir_ / "gamelog.txt");
  fs::create_symlink(outside / "archive", dir_ / "logs");
  GameLog::InitGameLog();
  engine::Debug::Log("inside");
  GameLog::LaterUpdate();
  EXPECT_EQ(Slurp(outside / "victim.txt"), "someone else's");
  EXPECT_TRUE(fs::is_empty(outside / "archive"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "gamelog.txt"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "logs"));
  EXPECT_NE(LogText().find("inside"), std::string::npos);
  fs::remove_all(outside);
}

TEST_F(GameLogTest, TwoArchivesWithinOneSecondAreBothKept) {
  const auto when = At(2024, 3, 10, 8, 0, 0);
  fs::create_directories(dir_ / "logs");
  Touch(dir_ / "logs" / "gamelog_2024-03-10_08-00-00.txt", "first", when);
  Touch(dir_ / "gamelog.txt", "second", when);
  GameLog::InitGameLog();
  EXPECT_EQ(Slurp(dir_ / "logs" / "gamelog_2024-03-10_08-00-00.txt"), "first");
  EXPECT_EQ(Slurp(dir_ / "logs" / "gamelog_2024-03-10_08-00-00_1.txt"), "second");
}

TEST_F(GameLogTest, CloseWritesQueuedLinesAndLaterLinesAreDropped) {
  GameLog::InitGameLog();
  engine::Debug::Log("last words");
  GameLog::CloseGameLog();
  EXPECT_FALSE(GameLog::IsOpen());
  EXPECT_NE(LogText().find("] last words\n"), std::string::npos);
  engine::Debug::Log("after close");
  engine::Debug::LogError("error after close");
  EXPECT_EQ(GameLog::PendingCount(), 0u);
  GameLog::LaterUpdate();
  EXPECT_EQ(LogText().find("after close"), std::string::npos);
  EXPECT_EQ(forwarded_, (std::vector<std::string>{"error after close"}));
}

TEST_F(GameLogTest, UnopenableFileStillForwardsErrors) {
  fs::create_directories(dir_ / "gamelog.txt");  // a directory where the file should be
  LogCapture log;
  GameLog::InitGameLog();
  EXPECT_FALSE(GameLog::IsOpen());
  EXPECT_EQ(log.Count("日志文件打开失败:"), 1u);
  engine::Debug::LogError("still reaches the scripts");
  EXPECT_EQ(forwarded_.back(), "still reaches the scripts");
}

TEST_F(GameLogTest, SecondInitKeepsTheLiveFileAndHooksOnce) {
  GameLog::InitGameLog();
  engine::Debug::Log("live");
  GameLog::LaterUpdate();
  GameLog::InitGameLog();
  EXPECT_FALSE(fs::exists(dir_ / "logs") && !fs::is_empty(dir_ / "logs"));
  engine::Debug::LogError("once");
  GameLog::LaterUpdate();
  EXPECT_EQ(forwarded_, (std::vector<std::string>{"once"}));
  const std::string text = LogText();
  EXPECT_NE(text.find("] live\n"), std::string::npos);
  EXPECT_EQ(text.find("once"), text.rfind("once"));
}

TEST_F(GameLogTest, AnErrorRaisedByTheHandlerIsNotForwardedAgain) {
  int calls = 0;
  GameLog::SetLogErrorHandler([&calls](const std::string&) {
    ++calls;
    GameLog::ReceiveLog("handler failed", "", engine::LogType::Error);
  });
  GameLog::InitGameLog();
  engine::Debug::LogError("first");
  EXPECT_EQ(calls, 1);
  GameLog::LaterUpdate();
  EXPECT_NE(LogText().find("] handler failed\n"), std::string::npos);
}

TEST_F(GameLogTest, WebPlatformUsesNoFileButForwards) {
  engine::Application::SetPlatform(engine::RuntimePlatform::WebGLPlayer);
  GameLog::InitGameLog();
  EXPECT_FALSE(GameLog::IsOpen());
  EXPECT_FALSE(fs::exists(dir_ / "gamelog.txt"));
  engine::Debug::LogError("web error");
  EXPECT_EQ(forwarded_, (std::vector<std::string>{"web error"}));
}

// The last resort writes from another thread while the main thread is stuck: the lines the stuck frame
// collected come first, then its own line; after the file is closed nothing is written.
TEST_F(GameLogTest, TheLastLineIsWrittenFromAnotherThreadAfterTheFramesLines) {
  GameLog::InitGameLog();
  GameLog::LaterUpdate();
  engine::Debug::Log("collected before the stuck call");
  bool written = false;
  std::thread([&] { written = GameLog::WriteLastLine("the last line\nsecond", std::chrono::milliseconds(500)); }).join();
  EXPECT_TRUE(written);
  EXPECT_EQ(LogText(),
            "\xEF\xBB\xBF"
            "[09:30:15.042] ===================InitGameLog===============\n"
            "[09:30:15.042] collected before the stuck call\n"
            "[09:30:15.042] the last line\n  | second\n");
  EXPECT_EQ(GameLog::PendingCount(), 0u);
  GameLog::CloseGameLog();
  EXPECT_FALSE(GameLog::WriteLastLine("after the close", std::chrono::milliseconds(10)));
  EXPECT_EQ(LogText().find("after the close"), std::string::npos);
}
