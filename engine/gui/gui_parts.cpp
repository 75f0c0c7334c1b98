#include "engine/gui/gui_parts.h"

#include <array>
#include <unordered_map>

#include "engine/gui/canvas.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/graphic.h"
#include "engine/gui/mask.h"

namespace engine::gui_parts {
namespace {

struct Kept {
  uint64_t epoch = 0;
  // Per object, the lists of the kinds asked for since the epoch began (each made on its first request).
  std::unordered_map<const GameObject*, std::array<std::shared_ptr<const std::vector<Component*>>, kKinds>> lists;
};

Kept& K() {
  static Kept k;
  return k;
}

uint64_t g_visits = 0;

}  // namespace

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
    case Kind::Graphic:
      return dynamic_cast<const Graphic*>(c) != nullptr;
  }
  return false;
}

std::shared_ptr<const std::vector<Component*>> Crowded(const GameObject* go, Kind kind) {
  if (!go || go->componentCount() <= kCrowded) return nullptr;
  Kept& k = K();
  if (const uint64_t now = GameObject::HierarchyEpoch(); now != k.epoch) {
    // Lists a caller still walks stay alive in its hands.
    k.lists.clear();
    k.epoch = now;
  }
  auto& slot = k.lists[go][size_t(kind)];
  if (!slot) {
    auto list = std::make_shared<std::vector<Component*>>();
    go->ForEachComponent([&](Component* c) {
      if (Is(c, kind)) list->push_back(c);
    });
    CountVisits(go->componentCount());
    slot = std::move(list);
  }
  return slot;
}

Component* First(const GameObject* go, Kind kind) {
  if (!go) return nullptr;
  if (go->componentCount() > kCrowded) {
    for (Component* c : *Crowded(go, kind))
      if (!c->IsDestroyed()) return c;
    return nullptr;
  }
  Component* found = nullptr;
  go->ForEachComponent([&](Component* c) {
    if (!found && Is(c, kind)) found = c;
  });
  CountVisits(go->componentCount());
  return found;
}

uint64_t Visits() { return g_visits; }
void CountVisits(size_t n) { g_visits += n; }

}  // namespace engine::gui_parts
