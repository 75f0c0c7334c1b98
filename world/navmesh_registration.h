#pragma once
// The navigation-mesh authoring components' types and designer fields (NavMeshBlock, NavMeshVolume,
// NavmeshShowAssist, NavmeshMainRoadAssist); called from RegisterWorldTypes().
void RegisterNavmeshTypes();
