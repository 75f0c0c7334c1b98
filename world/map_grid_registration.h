// The world map and the grids: component types and their designer fields.
#pragma once

void RegisterMapGridTypes();
