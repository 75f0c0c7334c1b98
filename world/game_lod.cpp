/*
 * Recomputes an object's world box from its shown renderers and gives a cloned component its own
 * levels.
 */
#include "world/game_lod.h"

#include "engine/particles/particle_system.h"
#include "engine/render/renderer.h"

namespace LODTool {

void GameLOD::OnCloned(const engine::CloneMap& map) {
  for (auto& l : levels_) {
    // A fresh LevelData, so that remapping the prefab does not write into a level another
    // component holds.
    l = std::make_shared<LevelData>(*l);
    l->prefab = map.Remap(l->prefab);
  }
}

void GameLOD::ReCalNodesBounds() {
  bool found = false;
  for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>(false)) {
    if (!r->enabled() || !r->gameObject()->activeInHierarchy()) continue;
    engine::Bounds b = r->bounds();
    // An effect's box without its noise: settle the system (and its children) at 0 s, read it again.
    if (auto* ps = r->gameObject()->GetComponent<engine::ParticleSystem>()) {
      const bool noise = ps->noise.enabled;
      ps->noise.enabled = false;
      ps->Simulate(0, true);
      b = r->bounds();
      ps->noise.enabled = noise;
    }
    // The first box replaces the old bounds_ instead of growing it, so a former extent does not
    // linger.
    if (!found) bounds_ = b;
    else bounds_.Encapsulate(b);
    found = true;
  }
  if (!found) bounds_ = engine::Bounds(transform()->position(), engine::Vector3(0, 0, 0));
}

}  // namespace LODTool
