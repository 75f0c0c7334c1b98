#pragma once
// UICaptureScreen: captures the screen at the end of a frame and saves it as a PNG file.
//
//   cap->StartScreenShoot();          // end of this frame: the screen read into an RGB texture;
//                                     // one frame later IsShoot() is true and GetTexture() has it
//   std::string path = cap->SaveScreenShoot();   // "{data}/shoot{ticks}.png"; "" without a capture
//
// A capture started while one runs is ignored; a new one drops the previous texture at once. The screen is
// read with no render target active (the caller's is restored after). The file name carries the local
// time as 100 ns ticks since year 1 (engine::DateTime::NowTicks) in decimal; "sava path:" and the path are
// logged before the write. A failed write throws (a script sees a Lua error), and nothing is returned.
#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"
#include "engine/render/texture_2d.h"

class UICaptureScreen : public engine::Behaviour {
 public:
  UICaptureScreen() = default;
  // A copy starts with no capture.
  UICaptureScreen(const UICaptureScreen& other) : engine::Behaviour(other) {}

  void StartScreenShoot();
  bool IsShoot() const { return is_shoot_; }
  std::shared_ptr<engine::Texture2D> GetTexture() const { return texture_2d_; }
  std::string SaveScreenShoot();

 private:
  engine::Routine ScreenShoot();

  std::shared_ptr<engine::Texture2D> texture_2d_;
  engine::Coroutine cur_co_;
  bool is_shoot_ = false;
};
