// ScriptedTap: the client's --tap PATH: one tap on an interface element, for headless runs that press a
// button of the game.
//
// After each frame it looks for the active scene object at PATH (GameObject::Find) with a RectTransform
// under a canvas; the first frame it is there, a touch begins at the centre of its rectangle on screen
// (through the canvas's camera unless the canvas is an overlay) and ends at the same place the frame
// after, and the client logs "gameclient: tapped PATH at (x, y)". One tap per run; an element that
// never appears is never tapped, and Missed() then says so for the end of the run (with the last frame
// looked at and why nothing was tapped), which --strict counts as a failure.
#pragma once

#include <string>

namespace gameclient {

class ScriptedTap {
 public:
  explicit ScriptedTap(std::string path) : path_(std::move(path)) {}
  void AfterFrame();
  bool done() const { return state_ == State::Done; }
  // "" once the tap was made; else one line saying that it never happened, and why.
  std::string Missed() const;

 private:
  enum class State { Waiting, Down, Done };
  std::string path_;
  State state_ = State::Waiting;
  float x_ = 0, y_ = 0;
  int last_frame_ = -1;  // the frame last looked after; -1 before the first
  int pressed_frame_ = -1;
  bool found_ = false;  // the last look found an active object at the path (not an interface element)
};

}  // namespace gameclient
