/*
 * Sorts an object's components by kind with dynamic_cast and, for crowded objects, keeps the
 * results in a Lists attached through SetDerived. Crowded brings one kind's list up to date by
 * scanning only from its `seen` index, and First and the header's ForEach read from it. Small
 * objects are scanned directly instead. Both paths add to one plain global counter, which has no
 * locking.
 */
#include "engine/gui/gui_parts.h"

#include <array>

#include "engine/gui/canvas.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/graphic.h"
#include "engine/gui/layout.h"
#include "engine/gui/mask.h"

namespace engine::gui_parts {
namespace {

// A crowded object's lists, each made on its first request and holding the kind among the first `seen`
// components.
struct Lists final : GameObject::Derived {
  struct One {
    std::shared_ptr<std::vector<Component*>> list;
    size_t seen = 0;
  };
  std::array<One, kKinds> kinds;
};

uint64_t g_visits = 0;

}  // namespace

// The tests are independent, so one component may match several kinds and land in several lists. A
// null c matches none, since dynamic_cast of null gives null.
bool Is(const Component* c, Kind kind) {
  switch (kind) {
    case Kind::Canvas:
      return dynamic_cast<const Canvas*>(c) != nullptr;
    case Kind::Clipper:
      return dynamic_cast<const Mask*>(c) != nullptr || dynamic_cast<const RectMask2D*>(c) != nullptr;
    case Kind::CanvasGroup:
      return dynamic_cast<const CanvasGroup*>(c) != nullptr;
    case Kind::MeshModifier:
      return dynamic_cast<const MeshModifier*>(c) != nullptr;
    case Kind::RaycastFilter:
      return dynamic_cast<const RaycastFilter*>(c) != nullptr;
    case Kind::HoldBackFilter:
      return dynamic_cast<const HoldBackFilter*>(c) != nullptr;
    case Kind::Graphic:
      return dynamic_cast<const Graphic*>(c) != nullptr;
    case Kind::LayoutController:
      return dynamic_cast<const LayoutController*>(c) != nullptr;
    case Kind::LayoutGroup:
      return dynamic_cast<const LayoutGroupController*>(c) != nullptr;
  }
  return false;
}

std::shared_ptr<const std::vector<Component*>> Crowded(const GameObject* go, Kind kind) {
  if (!go || go->componentCount() <= kCrowded) return nullptr;
  auto* lists = dynamic_cast<Lists*>(go->derived());
  if (!lists) {
    auto made = std::make_unique<Lists>();
    lists = made.get();
    go->SetDerived(std::move(made));
  }
  // Indexed by the enumerator's value, so kKinds must grow with Kind or a new last kind would
  // index past the array.
  Lists::One& one = lists->kinds[size_t(kind)];
  if (!one.list) one.list = std::make_shared<std::vector<Component*>>();
  if (const size_t count = go->componentCount(); one.seen < count) {
    // Additions only (anything else dropped the lists): a list a caller still walks stays as it was.
    if (one.list.use_count() > 1) one.list = std::make_shared<std::vector<Component*>>(*one.list);
    // Starts at `seen`: a list filled at 10 components and asked for again at 12 looks at two.
    go->ForEachComponent(
        [&](Component* c) {
          if (Is(c, kind)) one.list->push_back(c);
        },
        one.seen);
    CountVisits(count - one.seen);
    one.seen = count;
  }
  return one.list;
}

Component* First(const GameObject* go, Kind kind) {
  if (!go) return nullptr;
  if (go->componentCount() > kCrowded) {
    // The lists are filtered by kind alone, so liveness is tested at each reading.
    for (Component* c : *Crowded(go, kind))
      if (!c->IsDestroyed()) return c;
    return nullptr;
  }
  Component* found = nullptr;
  // The walk doesn't stop at a match; `!found` keeps the first one, and the full component count
  // is charged below.
  go->ForEachComponent([&](Component* c) {
    if (!found && Is(c, kind)) found = c;
  });
  CountVisits(go->componentCount());
  return found;
}

uint64_t Visits() { return g_visits; }
void CountVisits(size_t n) { g_visits += n; }

}  // namespace engine::gui_parts
