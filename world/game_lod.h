// LODTool::GameLOD and LODTool::GameLODNode: authoring components of multi-level scene objects. The
// designers' tools read them to fill the scene manager's lists; nothing at run time reads either.
//
//   GameLOD: levels_ (one per level: the screen-height ratio where its range ends, the template's path
//   and the template) and bounds_, the world box of the object's shown renderers, which
//   ReCalNodesBounds() recomputes: the bounds of every enabled renderer on an active object of the
//   hierarchy, in hierarchy order, the first setting the box and the others merged into it; without any,
//   a zero-size box at the object's position. A renderer whose object has a particle system is read after
//   the system's noise is switched off and the system (children included) simulated for 0 s, which
//   restarts it paused; the noise switch is then put back as it was.
//   Designer fields: "levels_" (a list of {"height_ratio", "prefab_path", "prefab"}, the prefab an object
//   template asset) and "bounds_" (a box).
//   GameLODNode: an empty marker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/bounds.h"

namespace LODTool {

class GameLOD : public engine::Behaviour {
 public:
  struct LevelData {
    float height_ratio = 0;
    std::string prefab_path;
    engine::Ref<engine::GameObject> prefab;
  };

  void ReCalNodesBounds();
  // A copy gets its own levels.
  void OnCloned(const engine::CloneMap& map) override;

  // Shared: a level a script holds is the component's own. No element is null.
  std::vector<std::shared_ptr<LevelData>> levels_;
  engine::Bounds bounds_;
};

class GameLODNode : public engine::Behaviour {};

}  // namespace LODTool
