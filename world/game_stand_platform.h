#pragma once
// GameStandPlatform: carries the units standing on a moving platform.
//
// On its first frame it finds the scene object named "UnitMgr" (the parent of every unit); without one
// it does nothing. Each frame it starts a routine that waits one frame and then runs a carrying pass:
// for each direct child of "UnitMgr", in child order, the unit's position in the platform's local space
// is the one kept from the last pass when the unit's transform has not changed since, else measured
// anew; a unit whose local position lies in `bound` is put back on it (world position only, its rotation
// is left alone), its changed flag cleared and its local position kept for the next pass. Units outside
// are not touched and are forgotten. So a unit keeps its place on a platform that moves or turns, and a
// unit moved by anything else is measured where it now stands.
//
// Designer field: `bound` (bounds, in the platform's local space; default centre (0, 0, 0), size 1).
// Main thread only.
#include <unordered_map>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/bounds.h"

class GameStandPlatform : public engine::Behaviour {
 public:
  engine::Bounds bound{engine::Vector3(0, 0, 0), engine::Vector3(1, 1, 1)};
  engine::Ref<engine::GameObject> unit_root;

  void Start() override;
  void Update() override;
  // One carrying pass (what the routine of the frame before runs).
  void CarryUnits();

 private:
  // Keyed by the unit transform's instance id: a destroyed unit's entry can never be taken for a new one.
  std::unordered_map<int, engine::Vector3> stand;
  std::unordered_map<int, engine::Vector3> swap;
};
