// VideoPlayer: the engine's video player as a headless stand-in. Nothing is decoded or drawn; a clip is
// a url and a length, and playback is a clock that the frame loop advances, so everything the scripts
// react to (prepared, end or loop point reached, an error) happens when and in the order a game expects.
//
//   auto* vp = go->AddComponent<engine::VideoPlayer>();
//   vp->SetUrl("Video/intro.mp4");  vp->SetLength(3.0);  vp->SetLooping(true);
//   vp->prepareCompleted.Add([](engine::VideoPlayer* p) { ... });
//   vp->Play();                                  // prepares first when needed
//
// Rules:
//   - Prepare() starts preparing; it completes in the player's next Update (never inside the call):
//     isPrepared() turns true and prepareCompleted is raised once. Preparing again while prepared or
//     preparing does nothing.
//   - A url that is empty, or a file path (no "://", or "file://") that is no file, fails the preparation
//     (a source of the scripts' is looked at as SetSource says):
//     errorReceived(player, "VideoPlayer cannot play url \"<url>\": <why>") instead, and the player
//     is neither prepared nor playing.
//   - Play() prepares when needed and plays from time() once prepared; the clock starts with the
//     Update after the one that completed the preparation. Each Update while playing
//     advances time() by the frame's time step (unscaled when the time update mode says so). When time()
//     reaches length(): loopPointReached is raised once; looping players go on from time() - length(),
//     the others stop at the end (isPlaying false, time() back at 0, still prepared).
//   - Pause() keeps time(); Stop() ends playback, sets time() to 0 and drops the preparation.
//   - InjectError(message): a test hook for what a broken file or decoder does: at the next Update the
//     player raises errorReceived(player, message), stops and drops its preparation.
//   - playOnAwake (on by default): the first OnEnable with a url set calls Play().
//   - Disabling the component pauses it; enabling it again resumes.
// Notifications are raised from the player's Update on the main thread; a handler may destroy the
// player (nothing of it is touched afterwards). Copies (Instantiate) take the settings, not the state
// or the listeners.
#pragma once

#include <optional>

#include "engine/lua/script_path.h"

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"

namespace engine {

class VideoPlayer : public Behaviour {
 public:
  enum class TimeUpdateMode : int32_t { GameTime = 0, UnscaledGameTime = 1 };

  VideoPlayer() = default;
  VideoPlayer(const VideoPlayer& other);

  const std::string& url() const { return url_; }
  // A new url stops playback and drops the preparation.
  void SetUrl(std::string url);
  // The scripts' url: a source the folders rule judged (engine/lua/script_path.h), an address or a file
  // in the game's folders. Its file is looked at beneath its allowed folder, never by the text again; a
  // source with a NUL byte names no file. url() then gives the text as the script gave it.
  void SetSource(lua::ReadSource source);
  // The clip's length in seconds (a designer value here, since nothing is decoded); at least 0.
  double length() const { return length_; }
  void SetLength(double seconds);
  bool isLooping() const { return looping_; }
  void SetLooping(bool v) { looping_ = v; }
  bool playOnAwake() const { return play_on_awake_; }
  void SetPlayOnAwake(bool v) { play_on_awake_ = v; }
  TimeUpdateMode timeUpdateMode() const { return time_mode_; }
  void SetTimeUpdateMode(TimeUpdateMode m) { time_mode_ = m; }

  bool isPrepared() const { return prepared_; }
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  double time() const { return time_; }
  // Seeks; clamped to 0..length().
  void SetTime(double seconds);

  void Prepare();
  void Play();
  void Pause();
  void Stop();
  void InjectError(std::string message);

  Event<VideoPlayer*> prepareCompleted;
  Event<VideoPlayer*> loopPointReached;
  Event<VideoPlayer*, std::string> errorReceived;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  // Why the url can't be played; empty when it can.
  std::string UrlProblem() const;
  // Resets, then raises errorReceived.
  void Fail(const std::string& message);

  std::string url_;
  std::optional<lua::ReadSource> source_;  // set by SetSource, dropped by SetUrl
  double length_ = 0;
  bool looping_ = false;
  bool play_on_awake_ = true;
  TimeUpdateMode time_mode_ = TimeUpdateMode::GameTime;

  bool preparing_ = false;
  bool prepared_ = false;
  bool playing_ = false;  // playing, or waiting for its preparation to play
  bool paused_ = false;
  bool awoken_play_done_ = false;
  double time_ = 0;
  std::string injected_error_;
  bool error_pending_ = false;
};

}  // namespace engine
