// Microphone: the recording devices the platform lists. Headless there are none; tests and the
// client set the list. Only the list is here; recording belongs to the voice SDK stand-in.
// Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace engine {

class Microphone {
 public:
  // Device names, in the platform's order.
  static std::vector<std::string> devices();
  static void SetDevices(std::vector<std::string> names);
};

}  // namespace engine
