#pragma once
// DG.DungeonDoorway, DG.DungeonTile: markers that dungeon designers put on objects; no data, no behaviour.
#include "engine/core/behaviour.h"

namespace DG {

class DungeonDoorway : public engine::Behaviour {};
class DungeonTile : public engine::Behaviour {};

}  // namespace DG
