/*
 * Runs playback as a small state machine: callers mostly set flags, and Update acts on them frame
 * by frame, taking an injected error first, then a pending preparation, then the clock. Play only
 * requests a preparation and raises playing_, so time stands still until prepared_ is set too.
 * Failures pass through Stop before errorReceived is raised, so listeners see a player that is
 * already reset.
 */
#include "engine/video/video_player.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/core/time.h"

namespace engine {

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Behaviour(other),
      url_(other.url_),
      source_(other.source_),
      length_(other.length_),
      looping_(other.looping_),
      play_on_awake_(other.play_on_awake_),
      time_mode_(other.time_mode_) {}

void VideoPlayer::SetUrl(std::string url) {
  // The same text is ignored only while no source is held: after SetSource, source_ must still be
  // dropped, because UrlProblem looks at it first.
  if (url == url_ && !source_) return;
  url_ = std::move(url);
  source_.reset();
  Stop();
}

void VideoPlayer::SetSource(lua::ReadSource source) {
  url_ = source.str();
  source_ = std::move(source);
  Stop();
}

void VideoPlayer::SetLength(double seconds) { length_ = seconds > 0 ? seconds : 0; }

// The upper bound is the current length_, so a seek made before SetLength lands on 0. With a
// length of 3, seeking to 5 gives 3.
void VideoPlayer::SetTime(double seconds) { time_ = seconds < 0 ? 0 : seconds > length_ ? length_ : seconds; }

void VideoPlayer::Prepare() {
  if (prepared_ || preparing_) return;
  preparing_ = true;
}

void VideoPlayer::Play() {
  Prepare();
  playing_ = true;
  paused_ = false;
}

void VideoPlayer::Pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void VideoPlayer::Stop() {
  playing_ = paused_ = preparing_ = prepared_ = false;
  time_ = 0;
}

void VideoPlayer::InjectError(std::string message) {
  injected_error_ = std::move(message);
  error_pending_ = true;
}

void VideoPlayer::OnEnable() {
  // Set even when nothing gets played, so a url that arrives after the first enable doesn't start
  // on a later one.
  if (awoken_play_done_) return;
  awoken_play_done_ = true;
  if (play_on_awake_ && !url_.empty()) Play();
}

void VideoPlayer::OnDisable() {}

std::string VideoPlayer::UrlProblem() const {
  if (url_.empty()) return "no url set";
  if (source_) {
    if (source_->is_address()) return {};  // remote content: nothing to check headless
    return source_->path() != nullptr && source_->path()->Probe().file ? std::string() : "file not found";
  }
  std::string path = url_;
  const auto scheme = url_.find("://");
  if (scheme != std::string::npos) {
    if (url_.compare(0, scheme, "file") != 0) return {};  // remote content: nothing to check headless
    path = url_.substr(scheme + 3);
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "file not found";
  return {};
}

void VideoPlayer::Fail(const std::string& message) {
  Stop();
  errorReceived.Invoke(this, message);
}

void VideoPlayer::Update() {
  // Each path raises at most one notification and touches nothing after it: a handler may destroy
  // the player.
  if (error_pending_) {
    error_pending_ = false;
    Fail(injected_error_);
    return;
  }
  if (preparing_) {
    preparing_ = false;
    const std::string problem = UrlProblem();
    if (!problem.empty()) {
      Fail("VideoPlayer cannot play url \"" + url_ + "\": " + problem);
      return;
    }
    prepared_ = true;
    prepareCompleted.Invoke(this);
    // Playback starts with the frame after the preparation, as the first picture is shown then.
    return;
  }
  if (!playing_ || !prepared_) return;
  const double step = time_mode_ == TimeUpdateMode::UnscaledGameTime ? Time::unscaledDeltaTime() : Time::deltaTime();
  time_ += step;
  if (time_ < length_) return;
  if (looping_) {
    // fmod keeps the overshoot even when one step spans several loops: 7.5 with a length of 3
    // gives 1.5. A zero length would yield NaN, hence the separate 0.
    time_ = length_ > 0 ? std::fmod(time_, length_) : 0;
  } else {
    playing_ = false;
    time_ = 0;
  }
  loopPointReached.Invoke(this);
}

}  // namespace engine
