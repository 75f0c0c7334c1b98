// --screenshot FRAME:FILE: the screen of chosen frames saved as PNG files (RGB, the top row first).
//
//   gameclient::Screenshots shots({{30, "arena.png"}});
//   client.after_frame = [&] { shots.AfterFrame(); ... };   // after each frame: saves when its frame came
//
// The screen is what every camera without a target drew and the overlay canvases over them; reading it is
// what makes those frames' pictures (other frames cost no pixel work). A file that can't be written logs
// an error line saying why ("the folder shots does not exist", or the system's reason) and the run goes
// on; at the end Missed() names every picture not saved, which --strict counts as a request not met.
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
  explicit Screenshots(std::vector<std::pair<int, std::string>> wanted)
      : wanted_(std::move(wanted)), failed_(wanted_.size()), saved_(wanted_.size(), false) {}
  void AfterFrame();
  // One line per picture asked for and not saved: why it could not be written, or that its frame never came.
  std::vector<std::string> Missed() const;
  // Saves the screen now as a PNG file; false when it can't, with the reason logged and in `why`.
  static bool Save(const std::string& file, std::string* why = nullptr);

 private:
  std::vector<std::pair<int, std::string>> wanted_;
  std::vector<std::string> failed_;  // by wanted_ index: empty while not tried or saved
  std::vector<bool> saved_;
  int last_frame_ = 0;
};

}  // namespace gameclient
