// Which components of an object are the toolkit's canvases, masks, canvas groups, mesh modifiers, ray-cast
// filters and graphics: what every graphic asks of its own object and those above it as it rebuilds, clips,
// draws and is hit.
//
//   gui_parts::ForEach(go, gui_parts::Kind::CanvasGroup, [&](Component* c) { ... });
//
// An object with a few components is walked each time (nothing kept). A crowded one (thousands of graphics
// may share one object) is walked once per kind and the list kept on the object (GameObject::derived), so
// that a pass over its graphics costs one walk, not one a graphic. A list depends on its object's components
// only: a component added is read into it on the next request, any other change of that object's list drops
// it, and nothing done elsewhere (another object's activity, any object freed) touches it. Either way f sees
// the live components of the kind in component order, and may add or remove components (f works on a list
// taken before). Enabled states are the caller's to read. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"

namespace engine::gui_parts {

enum class Kind : uint8_t {
  Canvas,
  Clipper,  // a Mask or a RectMask2D
  CanvasGroup,
  MeshModifier,
  RaycastFilter,
  HoldBackFilter,
  Graphic,
  LayoutController,
  LayoutGroup,
};
inline constexpr size_t kKinds = 9;

// Objects with more components than this keep their lists.
inline constexpr size_t kCrowded = 8;

// Whether c is of the kind.
bool Is(const Component* c, Kind kind);
// The kept list of a crowded object (held by the caller while it walks it); null for any other object.
std::shared_ptr<const std::vector<Component*>> Crowded(const GameObject* go, Kind kind);
// Components the lookups have looked at since the start (for tests of their cost).
uint64_t Visits();
void CountVisits(size_t n);

template <class F>
void ForEach(const GameObject* go, Kind kind, F&& f) {
  if (!go) return;
  if (go->componentCount() > kCrowded) {
    const std::shared_ptr<const std::vector<Component*>> list = Crowded(go, kind);
    for (Component* c : *list)
      if (!c->IsDestroyed()) f(c);
    return;
  }
  Component* found[kCrowded];
  size_t n = 0;
  go->ForEachComponent([&](Component* c) {
    if (n < kCrowded && Is(c, kind)) found[n++] = c;
  });
  CountVisits(go->componentCount());
  for (size_t i = 0; i < n; ++i)
    if (!found[i]->IsDestroyed()) f(found[i]);
}

// The first live component of the kind, or null.
Component* First(const GameObject* go, Kind kind);

}  // namespace engine::gui_parts
