// GameUnitController: the component on a unit's object that passes the unit's animation events to the
// scripts (the render-control part of the unit is not built yet).
//
//   unit.gameObject:AddComponent("GameUnitController").unit_guid = 1001   -- scripts
//
// Clip events named "OnCustomAnimEvent" reach it on the animator's object. An event of a clip weighing
// less than 0.5 is dropped; a float parameter other than 0 lets the event through only from the state
// that is current on layer 0 (the same state record in every field), a float parameter of 0 only from
// any other state (the one being blended in). What passes becomes event ET_AnimEvent (301) with the tag
// unit_guid and the parameters [the event's int parameter, the state's speed × its speed multiplier].
// Main thread; events arrive during the animator's update.
#pragma once

#include <cstdint>

#include "engine/animation/animation_clip.h"
#include "engine/core/behaviour.h"

class GameUnitController : public engine::Behaviour {
 public:
  // The unit's identifier, set by the scripts: the tag of its events.
  int64_t unit_guid = 0;

  void OnCustomAnimEvent(const engine::AnimationEvent& e);
};
