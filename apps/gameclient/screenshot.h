// --screenshot FRAME:FILE: the screen of chosen frames saved as PNG files (RGB, the top row first).
//
//   gameclient::Screenshots shots({{30, "arena.png"}});
//   client.after_frame = [&] { shots.AfterFrame(); ... };   // after each frame: saves when its frame came
//
// The screen is what every camera without a target drew and the overlay canvases over them; reading it is
// what makes those frames' pictures (other frames cost no pixel work). A file that can't be written logs
// an error line and the run goes on.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gameclient {

// "FRAME:FILE" with FRAME a whole number >= 1 and FILE not empty; nothing for anything else.
std::optional<std::pair<int, std::string>> ParseScreenshot(const std::string& spec);

class Screenshots {
 public:
  explicit Screenshots(std::vector<std::pair<int, std::string>> wanted) : wanted_(std::move(wanted)) {}
  void AfterFrame();
  // Saves the screen now as a PNG file; false (logged) when it can't.
  static bool Save(const std::string& file);

 private:
  std::vector<std::pair<int, std::string>> wanted_;
};

}  // namespace gameclient
