#include "world/game_lod.h"

#include "engine/render/renderer.h"

namespace LODTool {

void GameLOD::ReCalNodesBounds() {
  bool found = false;
  for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>(false)) {
    if (!r->enabled() || !r->gameObject()->activeInHierarchy()) continue;
    if (!found) bounds_ = r->bounds();
    else bounds_.Encapsulate(r->bounds());
    found = true;
  }
  if (!found) bounds_ = engine::Bounds(transform()->position(), engine::Vector3(0, 0, 0));
}

}  // namespace LODTool
