// The headless video player: when its three notifications come, what a copy takes, and a handler
// that destroys the player.
#include "engine/video/video_player.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/engine_registration.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A player whose notifications are written down as "prepared", "loop", "error:<message>".
struct Watched {
  // The handlers capture this object's address, so a Watched must stay where it was built,
  // uncopied, and outlive each frame in which its player can still notify.
  explicit Watched(const std::string& url, double length, bool looping = false) {
    player = GameObject::Create("Video")->AddComponent<VideoPlayer>();
    player->SetPlayOnAwake(false);
    player->SetUrl(url);
    player->SetLength(length);
    player->SetLooping(looping);
    player->prepareCompleted.Add([this](VideoPlayer*) { seen.push_back("prepared"); });
    player->loopPointReached.Add([this](VideoPlayer*) { seen.push_back("loop"); });
    player->errorReceived.Add([this](VideoPlayer*, std::string m) { seen.push_back("error:" + m); });
  }
  VideoPlayer* player = nullptr;
  std::vector<std::string> seen;
};

const char* kRemote = "https://cdn.example.invalid/intro.mp4";

// Prepare only files the request: the state and the notification both change in the following
// frame, so a caller can still add handlers after the call.
TEST(VideoPlayer, PrepareCompletesInTheNextUpdateOnce) {
  FrameLoop loop;
  Watched w(kRemote, 1.0);
  w.player->Prepare();
  EXPECT_TRUE(w.seen.empty()) << "never inside the call";
  EXPECT_FALSE(w.player->isPrepared());
  loop.Step(0.1f);
  EXPECT_EQ(w.seen, (std::vector<std::string>{"prepared"}));
  EXPECT_TRUE(w.player->isPrepared());
  // A second request would show up as another entry in the following step, so the step is needed
  // before counting.
  w.player->Prepare();
  loop.Step(0.1f);
  EXPECT_EQ(w.seen.size(), 1u) << "preparing a prepared player does nothing";
  EXPECT_FALSE(w.player->isPlaying());
}

// Each case counts one frame for preparing and the rest as playback. Looping for 9 frames plays 8
// x 0.25 = 2 s, which is two passes and a time of 0; with 11 frames it plays 2.5 s, so two passes
// and 0.5 s into the third.
TEST(VideoPlayer, PlaybackReachesTheEndOrLoopsByTheFrameClock) {
  struct Case {
    const char* what;
    bool looping;
    int frames;  // of 0.25 s after Play()
    std::vector<std::string> seen;
    bool playing;
    double time;
  };
  // Length 1 s: frame 1 prepares, frames 2.. advance 0.25 s each, so the end is reached in frame 5.
  const Case cases[] = {
      {"before the end", false, 4, {"prepared"}, true, 0.75},
      {"at the end: stops at 0", false, 5, {"prepared", "loop"}, false, 0.0},
      {"stopped: no more loop points", false, 12, {"prepared", "loop"}, false, 0.0},
      {"looping goes on", true, 9, {"prepared", "loop", "loop"}, true, 0.0},
      {"looping, mid-way", true, 11, {"prepared", "loop", "loop"}, true, 0.5},
  };
  for (const auto& c : cases) {
    // A new loop and player per case keep the frame counts independent, as each count starts from
    // an unprepared player.
    FrameLoop loop;
    Watched w(kRemote, 1.0, c.looping);
    w.player->Play();
    loop.RunFrames(c.frames, 0.25f);
    EXPECT_EQ(w.seen, c.seen) << c.what;
    EXPECT_EQ(w.player->isPlaying(), c.playing) << c.what;
    EXPECT_NEAR(w.player->time(), c.time, 1e-6) << c.what;
    EXPECT_TRUE(w.player->isPrepared()) << c.what;
  }
}

// Pausing and stopping differ in what the next Play costs: after a pause the first frame already
// advances the time, after a stop it goes to preparing again.
TEST(VideoPlayer, PauseKeepsTheTimeAndStopDropsThePreparation) {
  FrameLoop loop;
  Watched w(kRemote, 2.0);
  w.player->Play();
  loop.RunFrames(3, 0.25f);  // prepared, then 0.5 s
  w.player->Pause();
  // Four frames would add 1 s if the clock still ran, and the 2 s length leaves room for that
  // without reaching the end.
  loop.RunFrames(4, 0.25f);
  EXPECT_NEAR(w.player->time(), 0.5, 1e-6);
  EXPECT_TRUE(w.player->isPaused());
  w.player->Play();
  // The preparation was kept, so this one frame moves the time from 0.5 to 0.75 s.
  loop.Step(0.25f);
  EXPECT_NEAR(w.player->time(), 0.75, 1e-6);
  w.player->Stop();
  EXPECT_FALSE(w.player->isPrepared());
  EXPECT_EQ(w.player->time(), 0.0);
  w.player->Play();
  // Only the second "prepared" is expected from this frame.
  loop.Step(0.25f);
  EXPECT_EQ(w.seen, (std::vector<std::string>{"prepared", "prepared"})) << "a stopped player prepares again";
}

TEST(VideoPlayer, ContentThatCannotBePlayedReportsAnError) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("video_player_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string present = (dir / "intro.mp4").string();
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // player looks for it. Its content is no video: existence is enough here.
  std::ofstream(present) << "not decoded headless";
  struct Case {
    std::string url;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"", {"error:VideoPlayer cannot play url \"\": no url set"}},
      {(dir / "missing.mp4").string(), {"error:VideoPlayer cannot play url \"" + (dir / "missing.mp4").string() + "\": file not found"}},
      {"file://" + (dir / "missing.mp4").string(),
       {"error:VideoPlayer cannot play url \"file://" + (dir / "missing.mp4").string() + "\": file not found"}},
      {present, {"prepared"}},
      {"file://" + present, {"prepared"}},
      {kRemote, {"prepared"}},
  };
  for (const auto& c : cases) {
    FrameLoop loop;
    Watched w(c.url, 1.0);
    w.player->Play();
    loop.Step(0.1f);
    // Comparing the whole list also proves that an error is not accompanied by "prepared".
    EXPECT_EQ(w.seen, c.seen) << c.url;
    // Every case lists exactly one notification, so front() is valid and tells whether playing
    // should have worked.
    EXPECT_EQ(w.player->isPrepared(), c.seen.front() == "prepared") << c.url;
    EXPECT_EQ(w.player->isPlaying(), c.seen.front() == "prepared") << c.url;
  }
  fs::remove_all(dir);
}

TEST(VideoPlayer, AnInjectedErrorStopsPlaybackAtTheNextUpdate) {
  FrameLoop loop;
  Watched w(kRemote, 5.0);
  w.player->Play();
  // One frame prepares and one plays 0.25 s of 5 s, so the end stays far off and no "loop" can mix
  // with the error.
  loop.RunFrames(2, 0.25f);
  w.player->InjectError("decoder failed");
  // Injecting only leaves the error for the next update; until then the player goes on as before.
  EXPECT_TRUE(w.player->isPlaying());
  loop.Step(0.25f);
  EXPECT_EQ(w.seen, (std::vector<std::string>{"prepared", "error:decoder failed"}));
  EXPECT_FALSE(w.player->isPlaying());
  EXPECT_FALSE(w.player->isPrepared());
  // More frames would repeat the entry if the error were kept after being reported.
  loop.RunFrames(3, 0.25f);
  EXPECT_EQ(w.seen.size(), 2u) << "reported once";
}

TEST(VideoPlayer, PlaysOnAwakeOnlyWithAUrl) {
  FrameLoop loop;
  // Awake from the start and without a url, so there is nothing for it to begin playing.
  auto* without = GameObject::Create("B")->AddComponent<VideoPlayer>();
  // AddComponent wakes and enables before a url can be set: a template's values come first.
  GameObject* inactive = GameObject::Create("C");
  // While the object is inactive the component does not wake, which gives time to set the url and
  // length; SetActive(true) below then wakes it with both in place.
  inactive->SetActive(false);
  auto* templated = inactive->AddComponent<VideoPlayer>();
  templated->SetUrl(kRemote);
  templated->SetLength(1);
  inactive->SetActive(true);
  loop.Step(0.1f);
  EXPECT_TRUE(templated->isPrepared());
  EXPECT_TRUE(templated->isPlaying());
  EXPECT_FALSE(without->isPrepared());
  EXPECT_FALSE(without->isPlaying());
}

// With a length of 0.25 s, frame 1 prepares and frame 2 reaches the end, where the handler
// destroys the object in the middle of the notification. Frames 3 and 4 would each add a "loop" if
// the player were still updated.
TEST(VideoPlayer, AHandlerMayDestroyThePlayer) {
  FrameLoop loop;
  Watched w(kRemote, 0.25, true);
  w.player->loopPointReached.Add([](VideoPlayer* p) { Object::DestroyImmediate(p->gameObject()); });
  w.player->Play();
  // From here on w.player points to a destroyed component and must not be used; only the recorded
  // list is read.
  loop.RunFrames(4, 0.25f);
  EXPECT_EQ(w.seen, (std::vector<std::string>{"prepared", "loop"}));
}

TEST(VideoPlayer, ACopyTakesTheSettingsButNotTheStateOrListeners) {
  FrameLoop loop;
  RegisterEngineTypes();
  Watched w(kRemote, 3.0, true);
  w.player->Play();
  // This frame prepares the original, so the copy's unprepared state below is a real difference
  // and not just one not yet reached.
  loop.Step(0.1f);
  GameObject* copy = Object::Instantiate(w.player->gameObject());
  auto* p = copy->GetComponent<VideoPlayer>();
  // The checks below dereference p, so a missing component has to end the test here.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->url(), kRemote);
  EXPECT_EQ(p->length(), 3.0);
  EXPECT_TRUE(p->isLooping());
  EXPECT_FALSE(p->isPrepared());
  EXPECT_TRUE(p->prepareCompleted.empty());
}

}  // namespace
}  // namespace engine
