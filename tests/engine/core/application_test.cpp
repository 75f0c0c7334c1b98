/*
 * Exercises the application-wide state and notifications while a frame loop is alive: quitting,
 * log delivery, simulated system events and settings. Each test makes its own loop first,
 * registers handlers, triggers something and then steps the loop where the effect is due at a
 * frame. Recorder components write their callbacks to one call log shared by the tests, which is
 * why it is cleared around each use.
 */
#include "engine/core/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::CallLog;

TEST(Application, QuitIsVetoedByAnyWantsToQuitHandler) {
  FrameLoop loop;
  // Cleared after the loop is made: the log outlives a test, so it may still hold lines from an
  // earlier one.
  CallLog().clear();
  GameObject::Create("A")->AddComponent<testing::Recorder>();
  loop.Step(0.02f);
  bool allow = false;
  int asked = 0, quitting = 0;
  // One refusal is enough: the second handler agrees each time, yet the quit only goes through
  // once this one returns true.
  Application::AddWantsToQuit([&] {
    ++asked;
    return allow;
  });
  Application::AddWantsToQuit([] { return true; });
  Application::quitting().Add([&] { ++quitting; });

  Application::Quit();
  EXPECT_EQ(loop.RunFrames(3, 0.02f), 3);
  // Asked once over three frames: a refused request is dropped, not put to the handlers again on
  // each frame.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(quitting, 0);
  EXPECT_FALSE(loop.hasQuit());
  EXPECT_TRUE(Application::isPlaying());

  allow = true;
  CallLog().clear();
  Application::Quit(3);
  // RunFrames returns the frames it ran, so 1 of 5 shows that it stops once the loop has quit.
  EXPECT_EQ(loop.RunFrames(5, 0.02f), 1);  // the quit goes through at the end of the first frame
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(quitting, 1);
  EXPECT_TRUE(loop.hasQuit());
  EXPECT_FALSE(Application::isPlaying());
  EXPECT_EQ(Application::exitCode(), 3);
  // The quit callback comes after the frame's own callbacks, so it is the last line in the log.
  EXPECT_EQ(CallLog().back(), "A.Quit");
  CallLog().clear();
}

// A stop the handlers may not refuse: they are not asked, and the rest of a granted quit happens at once.
TEST(Application, AQuitWithoutAskingGoesThroughAsAGrantedOneDoes) {
  FrameLoop loop;
  CallLog().clear();
  GameObject::Create("A")->AddComponent<testing::Recorder>();
  loop.Step(0.02f);
  int asked = 0, quitting = 0;
  Application::AddWantsToQuit([&] {
    ++asked;
    return false;
  });
  Application::quitting().Add([&] { ++quitting; });
  // An ordinary request first, to prove that the handler does refuse; the forced quit below then
  // has something to override.
  Application::Quit();
  loop.Step(0.02f);
  ASSERT_FALSE(loop.hasQuit());
  CallLog().clear();
  // No step follows: the quitting event, the Recorder's callback and the exit code are all checked
  // right after the call.
  loop.QuitWithoutAsking(143);
  EXPECT_EQ(asked, 1) << "only the request was asked";
  EXPECT_EQ(quitting, 1);
  EXPECT_TRUE(loop.hasQuit());
  EXPECT_FALSE(Application::isPlaying());
  EXPECT_EQ(Application::exitCode(), 143);
  EXPECT_EQ(CallLog(), (std::vector<std::string>{"A.Quit"}));
  // A second quit changes nothing: the event isn't raised again and the exit code stays 143
  // instead of becoming 1.
  loop.QuitWithoutAsking(1);
  EXPECT_EQ(quitting, 1) << "once";
  EXPECT_EQ(Application::exitCode(), 143);
  CallLog().clear();
}

TEST(Application, LogLinesReachTheNotificationsWithTypeAndStack) {
  FrameLoop loop;
  struct Line {
    std::string text, stack;
    LogType type;
  };
  std::vector<Line> main_lines;
  // Atomic because the threaded handler runs on whichever thread logs, including the worker below.
  std::atomic<int> threaded{0};
  Application::logMessageReceived().Add([&](const std::string& t, const std::string& s, LogType type) {
    main_lines.push_back({t, s, type});
  });
  const int id = Application::AddLogMessageReceivedThreaded(
      [&](const std::string&, const std::string&, LogType) { ++threaded; });

  Debug::Log("hello");
  Debug::LogWarning("careful");
  Debug::LogError("broken");
  Debug::LogException(std::runtime_error("thrown"));
  Debug::Assert(false, "asserted");
  // No step was needed: lines logged on the main thread reach both kinds of handler at once.
  // ASSERT stops the test here, before the indexing below could run past the end.
  ASSERT_EQ(main_lines.size(), 5u);
  EXPECT_EQ(main_lines[0].text, "hello");
  EXPECT_EQ(main_lines[0].type, LogType::Log);
  // The stack text names the source file of the call to Log.
  EXPECT_NE(main_lines[0].stack.find("application_test.cpp"), std::string::npos);
  EXPECT_EQ(main_lines[1].type, LogType::Warning);
  EXPECT_EQ(main_lines[2].type, LogType::Error);
  EXPECT_EQ(main_lines[3].type, LogType::Exception);
  EXPECT_EQ(main_lines[3].text, "thrown");
  EXPECT_EQ(main_lines[4].type, LogType::Assert);
  EXPECT_EQ(threaded, 5);

  // From another thread: threaded handlers at once, the main one at the next frame.
  std::thread([] { Debug::LogError("from a worker"); }).join();
  EXPECT_EQ(threaded, 6);
  // The worker has been joined, so its line is already logged; it waits in the engine and the main
  // handler hasn't seen it.
  EXPECT_EQ(main_lines.size(), 5u);
  loop.Step(0.02f);
  ASSERT_EQ(main_lines.size(), 6u);
  EXPECT_EQ(main_lines[5].text, "from a worker");
  EXPECT_TRUE(Application::RemoveLogMessageReceivedThreaded(id));
}

// A line logged from inside a handler is held back until the next frame instead of being delivered
// within the running call. Otherwise a handler that logs on each line would call itself without
// end.
TEST(Application, AHandlerThatLogsIsNotReentered) {
  FrameLoop loop;
  std::vector<std::string> seen;
  Application::logMessageReceived().Add([&](const std::string& t, const std::string&, LogType) {
    seen.push_back(t);
    if (t == "first") Debug::Log("echo");
  });
  Debug::Log("first");
  // Here "echo" has been logged but not delivered; the step below brings it.
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
  loop.Step(0.02f);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "echo"}));
}

TEST(Application, RaisesSimulatedEvents) {
  FrameLoop loop;
  std::vector<std::string> got;
  Application::lowMemory().Add([&] { got.push_back("low"); });
  Application::focusChanged().Add([&](bool f) { got.push_back(f ? "focus" : "blur"); });
  Application::pauseChanged().Add([&](bool p) { got.push_back(p ? "pause" : "resume"); });
  const int audio =
      Application::audioConfigurationChanged().Add([&](bool d) { got.push_back(d ? "device" : "audio"); });
  Application::SimulateLowMemory();
  Application::SimulateFocus(false);
  Application::SimulatePause(true);
  Application::SimulatePause(false);
  Application::SimulateAudioConfigurationChange(true);
  Application::audioConfigurationChanged().Remove(audio);
  // Raised again after its handler was removed, so "device" appears only once in the expected
  // list.
  Application::SimulateAudioConfigurationChange(true);
  EXPECT_EQ(got, (std::vector<std::string>{"low", "blur", "pause", "resume", "device"}));
  EXPECT_FALSE(Application::isFocused());
}

TEST(Application, KeepsSettingsAndRecordsUrls) {
  FrameLoop loop;
  Application::SetPersistentDataPath("/tmp/data/");
  // The trailing slash is dropped, so callers can append "/" and a name.
  EXPECT_EQ(Application::persistentDataPath(), "/tmp/data");
  Application::SetPlatform(RuntimePlatform::Android);
  EXPECT_EQ(Application::platformName(), "Android");
  EXPECT_TRUE(Application::isMobilePlatform());
  Application::OpenURL("https://example.invalid/a");
  EXPECT_EQ(Application::openedURLs(), std::vector<std::string>{"https://example.invalid/a"});
  EXPECT_EQ(SystemLanguageName(Application::systemLanguage()), "English");
}

}  // namespace
}  // namespace engine
