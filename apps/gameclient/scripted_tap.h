// ScriptedTaps: the client's --tap options, taps on the screen for headless runs that play a game.
//
//   --tap [FRAME:]TARGET   (repeatable; made one after the other, in the order given)
//
// TARGET is a scene path (such as Hud/Play: the centre of that interface element's rectangle on the
// screen) or a screen point "X,Y" (pixels from the bottom-left corner, as touches count them: a tap on
// the 3D field or anywhere). Without FRAME a tap is made as soon as the tap before it is done (the
// first one from the first frame); with FRAME, not before that frame has run either. A path's tap
// waits, frame after frame, until the active scene object at PATH (GameObject::Find) is there with a
// RectTransform under a canvas; its point goes through the canvas's camera unless the canvas is an
// overlay. A touch begins at the point after that frame and ends at the same place after the next one,
// and the client logs "gameclient: tapped PATH at (x, y)" (or "gameclient: tapped (x, y)" for a point);
// the next tap may begin the frame after the release.
//
// A tap not met is said: at once when it is made and reaches nothing (an error line), and again for
// the end of the run through Missed(), with why, which --strict counts as a failure. A tap is not met
// when it never happened (the run ended first: the line names the last frame and what it waited for),
// when its point is off the screen (no touch is made), or, for a path's tap, when the event system took
// no object as pressed (there is no EventSystem, no raycast graphic is under the point, or nothing
// there handles a press or a click) or what it pressed is a control that is not interactable. A point's
// tap is met once its touch was made: what the game does with a touch where no element is, is the game's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gameclient {

struct TapSpec {
  std::string text;          // as given, for the lines that name it
  std::optional<int> frame;  // not before this frame has run
  std::string path;          // empty for a point
  float x = 0, y = 0;        // the point, when path is empty
};

// "[FRAME:]TARGET" with FRAME a whole number from 1 and TARGET a path or "X,Y" (two numbers); nothing
// for anything else (an empty path, a frame of 0).
std::optional<TapSpec> ParseTap(const std::string& spec);

// One tap.
class ScriptedTap {
 public:
  explicit ScriptedTap(TapSpec spec) : spec_(std::move(spec)) {}
  void AfterFrame();
  // Pressed and released (whether or not it reached anything): the next tap may go.
  bool finished() const { return state_ == State::Done; }
  // The tap was made and met (see the file comment).
  bool done() const { return state_ == State::Done && unreached_.empty(); }
  // "" once met; else one line saying what went wrong, and why. `before` is what the run was still
  // waiting for when this tap's turn never came (empty when it came).
  std::string Missed(const std::string& before = "") const;
  const TapSpec& spec() const { return spec_; }

 private:
  enum class State { Waiting, Down, Done };
  TapSpec spec_;
  State state_ = State::Waiting;
  float x_ = 0, y_ = 0;
  int last_frame_ = -1;  // the frame last looked after; -1 before the first
  int pressed_frame_ = -1;
  bool found_ = false;  // the last look found an active object at the path (not an interface element)
  std::string unreached_;  // why the press reached no handler; empty when it did
  bool Press(float x, float y);
  std::string WhyNothingPressed() const;
  // Keeps why the tap reached no handler ("" when it did) and says it at once.
  void Unreached(std::string why);
};

// The taps of a run, made in order.
class ScriptedTaps {
 public:
  explicit ScriptedTaps(const std::vector<TapSpec>& specs);
  void AfterFrame();
  // One line for each tap not met.
  std::vector<std::string> Missed() const;

 private:
  std::vector<ScriptedTap> taps_;
  size_t current_ = 0;
};

}  // namespace gameclient
