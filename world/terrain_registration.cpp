/*
 * Registers GameTerrain by name and binds its two designer fields straight to members, with no
 * custom reader or validation step.
 */
#include "world/terrain_registration.h"

#include "engine/content/component_fields.h"
#include "engine/render/terrain.h"
#include "world/game_terrain.h"

void RegisterTerrainTypes() {
  engine::ComponentRegistry::Register<GameTerrain>("GameTerrain");
  engine::ComponentFields::Register<GameTerrain>("GameTerrain")
      .Field("terrain_", &GameTerrain::terrain_)
      .Field("tex_border_", &GameTerrain::tex_border_);
}
