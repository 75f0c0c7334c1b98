// ScriptedTap: the client's --tap PATH: one tap on an interface element, for headless runs that press a
// button of the game.
//
// After each frame it looks for the active scene object at PATH (GameObject::Find) with a RectTransform
// under a canvas; the first frame it is there, a touch begins at the centre of its rectangle on screen
// (through the canvas's camera unless the canvas is an overlay) and ends at the same place the frame
// after, and the client logs "gameclient: tapped PATH at (x, y)". One tap per run; an element that
// never appears is never tapped, and Missed() then says so for the end of the run (with the last frame
// looked at and why nothing was tapped), which --strict counts as a failure. So is a tap that reaches no
// handler: when the element's centre is off the screen (no touch is made), or the event system took no
// object as pressed (there is no EventSystem, no raycast graphic is under the point, or nothing there
// handles a press or a click), or what it pressed is a control that is not interactable, an error line
// says why (at the release, or at once for a point off the screen) and Missed() says it again at the end.
#pragma once

#include <string>

namespace gameclient {

class ScriptedTap {
 public:
  explicit ScriptedTap(std::string path) : path_(std::move(path)) {}
  void AfterFrame();
  // The tap was made and reached a handler.
  bool done() const { return state_ == State::Done && unreached_.empty(); }
  // "" once the tap was made and reached a handler; else one line saying what went wrong, and why.
  std::string Missed() const;

 private:
  enum class State { Waiting, Down, Done };
  std::string path_;
  State state_ = State::Waiting;
  float x_ = 0, y_ = 0;
  int last_frame_ = -1;  // the frame last looked after; -1 before the first
  int pressed_frame_ = -1;
  bool found_ = false;  // the last look found an active object at the path (not an interface element)
  std::string unreached_;  // why the press reached no handler; empty when it did
  std::string WhyNothingPressed() const;
  // Keeps why the tap reached no handler ("" when it did) and says it at once.
  void Unreached(std::string why);
};

}  // namespace gameclient
