#pragma once
// What the interface tween components and the track animations share: the component found on the object
// or added to it, and the start and end values taken from other objects.
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"

namespace ui_tween {

// The cached component, else the object's own, else a new one added to the object.
template <class C>
C* FoundOrAdded(engine::Component& owner, engine::Ref<C>& cache) {
  if (!cache) {
    engine::GameObject* go = owner.gameObject();
    C* found = go->GetComponent<C>();
    cache = found ? found : go->AddComponent<C>();
  }
  return cache.Get();
}

// `go`'s world position projected to the screen through `camera` and read back as a local point of
// `parent`'s rectangle: (x, y, 0).
engine::Vector3 LocalPointInRect(engine::RectTransform* parent, engine::GameObject* go, engine::Camera* camera);

// The euler angles of `go`'s world rotation seen from `own`'s parent (P⁻¹ · rotation, P the identity
// without a parent).
engine::Vector3 AnglesUnderParent(engine::Transform* own, engine::GameObject* go);

}  // namespace ui_tween
