/*
 * Combines nested groups over an object through one upward walk that the three static queries
 * share. The alpha query multiplies each group it meets, while the two input queries end at the
 * first group that says no. Setters that change what is drawn mark the graphics below dirty, but
 * only on a real change.
 */
#include "engine/gui/canvas_group.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gui/graphic.h"
#include "engine/gui/gui_parts.h"
#include "engine/math/mathf.h"

namespace engine {
namespace {

// Calls f(group) on each enabled group from the object up, stopping after one with ignoreParentGroups.
template <class F>
void ForGroups(const GameObject* go, F&& f) {
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    bool stop = false, done = false;
    gui_parts::ForEach(t->gameObject(), gui_parts::Kind::CanvasGroup, [&](Component* c) {
      auto* g = static_cast<CanvasGroup*>(c);
      if (done || !g->isActiveAndEnabled()) return;
      if (!f(g)) done = true;
      // Takes effect only after the whole object has been visited, so other groups on the same
      // object still count.
      stop = stop || g->ignoreParentGroups();
    });
    if (stop || done) return;
  }
}

}  // namespace

void CanvasGroup::SetAlpha(float alpha) {
  if (std::isnan(alpha)) {
    Debug::LogError("CanvasGroup.alpha: NaN refused");
    return;
  }
  const float a = Mathf::Clamp01(alpha);
  if (a == alpha_) return;
  alpha_ = a;
  MarkGraphicsDirty();
}

void CanvasGroup::SetIgnoreParentGroups(bool v) {
  if (v == ignore_parent_groups_) return;
  ignore_parent_groups_ = v;
  MarkGraphicsDirty();
}

void CanvasGroup::MarkGraphicsDirty() {
  if (!gameObject()) return;
  for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>()) g->SetVerticesDirty();
}

float CanvasGroup::CombinedAlpha(const GameObject* go) {
  float a = 1.0f;
  ForGroups(go, [&](const CanvasGroup* g) {
    // A group at 0.5 inside another at 0.5 gives 0.25; with no groups the result stays 1.
    a *= g->alpha();
    return true;
  });
  return a;
}

bool CanvasGroup::AllowsRaycasts(const GameObject* go) {
  bool ok = true;
  ForGroups(go, [&](const CanvasGroup* g) {
    ok = g->blocksRaycasts();
    return ok;
  });
  return ok;
}

bool CanvasGroup::AllowsInteraction(const GameObject* go) {
  bool ok = true;
  ForGroups(go, [&](const CanvasGroup* g) {
    ok = g->interactable();
    return ok;
  });
  return ok;
}

}  // namespace engine
