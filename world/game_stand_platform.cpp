/*
 * Keeps units in place on a moving platform by remembering each one's platform-local position
 * between passes; Update schedules a pass for the following frame, and CarryUnits reads the last
 * pass's map while it fills the next one.
 */
#include "world/game_stand_platform.h"

#include <utility>

#include "engine/core/routine.h"
#include "engine/core/transform.h"

namespace {

engine::Routine CarryNextFrame(GameStandPlatform* platform) {
  co_yield nullptr;
  platform->CarryUnits();  // the routine stops with its behaviour's object, so the pointer holds
}

}  // namespace

void GameStandPlatform::Start() {
  unit_root = engine::Ref<engine::GameObject>(engine::GameObject::Find("UnitMgr"));
}

void GameStandPlatform::Update() {
  if (!unit_root.Get()) return;
  StartCoroutine(CarryNextFrame(this));
}

void GameStandPlatform::CarryUnits() {
  engine::GameObject* root = unit_root.Get();
  if (!root) return;
  swap.clear();
  engine::Transform* self = transform();
  engine::Transform* units = root->transform();
  for (int i = 0; i < units->childCount(); ++i) {
    engine::Transform* u = units->GetChild(i);
    if (!u) continue;
    const int id = u->GetInstanceID();
    const auto kept = stand.find(id);
    const engine::Vector3 local =
        kept != stand.end() && !u->hasChanged() ? kept->second : self->InverseTransformPoint(u->position());
    if (!bound.Contains(local)) continue;
    u->SetPosition(self->TransformPoint(local));
    // Cleared after SetPosition, so that the platform's own move is not taken for a change of the
    // unit in the next pass.
    u->SetHasChanged(false);
    swap[id] = local;
  }
  std::swap(stand, swap);
}
