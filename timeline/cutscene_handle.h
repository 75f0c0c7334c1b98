#pragma once
// GameCutscene::CutsceneHandle: three parallel designer lists on a cutscene's scene object (names, shown
// names and values of its tunable fields). Nothing in the framework reads them; templates fill them.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"

namespace GameCutscene {

class CutsceneHandle : public engine::Behaviour {
 public:
  std::vector<std::string> fields;
  std::vector<std::string> display_names;
  std::vector<float> values;
};

}  // namespace GameCutscene
