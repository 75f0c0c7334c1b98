// The terrain drawn in tiles: its component type and designer fields.
#pragma once

void RegisterTerrainTypes();
