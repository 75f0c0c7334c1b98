#include "engine/gui/layout.h"

#include <map>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/gui/content_size_fitter.h"
#include "engine/gui/layout_element.h"

namespace engine {
namespace {

int g_immediate = 0;  // nesting of immediate rebuilds

// Walks the live, enabled components of the object that derive from T.
template <class T, class F>
void ForEach(const GameObject* go, F&& f) {
  for (Component* c : go->GetAllComponents()) {
    if (c->IsDestroyed()) continue;
    if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
    if (auto* t = dynamic_cast<T*>(c)) f(t);
  }
}

bool HasGroup(const Transform* t) {
  bool any = false;
  ForEach<LayoutGroupController>(t->gameObject(), [&](LayoutGroupController*) { any = true; });
  return any;
}

bool HasController(const Transform* t) {
  bool any = false;
  ForEach<LayoutController>(t->gameObject(), [&](LayoutController*) { any = true; });
  return any;
}

// Inputs children first.
void CalculateInput(RectTransform* rect, int axis) {
  if (!rect || !rect->gameObject()->activeInHierarchy()) return;
  for (int i = 0; i < rect->childCount(); ++i) {
    CalculateInput(dynamic_cast<RectTransform*>(rect->GetChild(i)), axis);
  }
  ForEach<LayoutElementSource>(rect->gameObject(), [&](LayoutElementSource* e) {
    if (axis == 0) {
      e->CalculateLayoutInputHorizontal();
    } else {
      e->CalculateLayoutInputVertical();
    }
  });
}

// Placement parents first, self-controllers before the others.
void Control(RectTransform* rect, int axis) {
  if (!rect || !rect->gameObject()->activeInHierarchy()) return;
  auto call = [axis](LayoutController* c) {
    if (axis == 0) {
      c->SetLayoutHorizontal();
    } else {
      c->SetLayoutVertical();
    }
  };
  ForEach<LayoutSelfController>(rect->gameObject(), call);
  ForEach<LayoutController>(rect->gameObject(), [&](LayoutController* c) {
    if (!dynamic_cast<LayoutSelfController*>(c)) call(c);
  });
  for (int i = 0; i < rect->childCount(); ++i) Control(dynamic_cast<RectTransform*>(rect->GetChild(i)), axis);
}

void RunPasses(RectTransform* root) {
  ++g_immediate;
  CalculateInput(root, 0);
  Control(root, 0);
  CalculateInput(root, 1);
  Control(root, 1);
  --g_immediate;
}

class RootRebuild final : public CanvasElement {
 public:
  explicit RootRebuild(RectTransform* root) : root_(root) {}
  void Rebuild(CanvasUpdate stage) override {
    if (stage == CanvasUpdate::Layout) {
      if (RectTransform* r = root_.Get()) RunPasses(r);
    }
  }
  void LayoutComplete() override;
  Transform* ElementTransform() const override { return root_.Get(); }
  bool ElementDestroyed() const override { return !root_; }

 private:
  Ref<RectTransform> root_;
};

std::map<int, std::unique_ptr<RootRebuild>>& Pending() {
  static std::map<int, std::unique_ptr<RootRebuild>> m;
  return m;
}
std::vector<std::unique_ptr<RootRebuild>>& Finished() {
  static std::vector<std::unique_ptr<RootRebuild>> v;
  return v;
}

void RootRebuild::LayoutComplete() {
  // Freed at the next registration: the registry still iterates over this element right now.
  auto& p = Pending();
  for (auto it = p.begin(); it != p.end(); ++it) {
    if (it->second.get() == this) {
      Finished().push_back(std::move(it->second));
      p.erase(it);
      return;
    }
  }
}

RectTransform* LayoutRoot(RectTransform* rect) {
  RectTransform* root = rect;
  for (Transform* t = rect->parent(); t && t->gameObject() && HasGroup(t); t = t->parent()) {
    if (auto* r = dynamic_cast<RectTransform*>(t)) root = r;
  }
  return root;
}

}  // namespace

LayoutSizes LayoutUtility::GetSizes(const RectTransform* rect, int axis) {
  LayoutSizes out;
  if (!rect || !rect->gameObject()) return out;
  int pri[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  float val[3] = {0, 0, 0};
  ForEach<LayoutElementSource>(rect->gameObject(), [&](LayoutElementSource* e) {
    const int p = e->layoutPriority();
    const float v[3] = {axis == 0 ? e->minWidth() : e->minHeight(),
                        axis == 0 ? e->preferredWidth() : e->preferredHeight(),
                        axis == 0 ? e->flexibleWidth() : e->flexibleHeight()};
    for (int k = 0; k < 3; ++k) {
      if (!(v[k] >= 0.0f)) continue;  // not set (or NaN)
      if (p > pri[k]) {
        pri[k] = p;
        val[k] = v[k];
      } else if (p == pri[k] && v[k] > val[k]) {
        val[k] = v[k];
      }
    }
  });
  out.min = val[0];
  out.preferred = val[1] > val[0] ? val[1] : val[0];
  out.flexible = val[2];
  return out;
}

bool LayoutUtility::TakesPart(const RectTransform* rect) {
  if (!rect || !rect->gameObject() || !rect->gameObject()->activeInHierarchy()) return false;
  bool ignore = false;
  ForEach<LayoutIgnorer>(rect->gameObject(), [&](LayoutIgnorer* i) { ignore = ignore || i->ignoreLayout(); });
  return !ignore;
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  if (!rect || rect->IsDestroyed() || !rect->gameObject()) return;
  RectTransform* root = LayoutRoot(rect);
  if (root == rect && !HasController(rect)) {
    // Not a layout object itself: its parent's group may still size it.
    auto* parent = dynamic_cast<RectTransform*>(rect->parent());
    if (!parent || !HasGroup(parent)) return;
    root = LayoutRoot(parent);
  }
  Finished().clear();
  auto& p = Pending();
  const int id = root->GetInstanceID();
  if (p.count(id)) return;
  auto e = std::make_unique<RootRebuild>(root);
  if (CanvasUpdates::RegisterForLayoutRebuild(e.get())) p[id] = std::move(e);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (!rect || rect->IsDestroyed() || !rect->gameObject()) return;
  RunPasses(LayoutRoot(rect));
}

bool LayoutRebuilder::isRebuilding() { return g_immediate > 0 || CanvasUpdates::isRebuildingLayout(); }

// --- LayoutElement, ContentSizeFitter ---

void LayoutElement::MarkDirty() {
  if (auto* rt = dynamic_cast<RectTransform*>(transform())) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void ContentSizeFitter::SetHorizontalFit(FitMode m) {
  if (m == horizontal_) return;
  horizontal_ = m;
  MarkDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode m) {
  if (m == vertical_) return;
  vertical_ = m;
  MarkDirty();
}

void ContentSizeFitter::Fit(int axis) {
  auto* rt = dynamic_cast<RectTransform*>(transform());
  const FitMode mode = axis == 0 ? horizontal_ : vertical_;
  if (!rt || mode == FitMode::Unconstrained) return;
  const LayoutSizes s = LayoutUtility::GetSizes(rt, axis);
  rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical,
                                mode == FitMode::MinSize ? s.min : s.preferred);
}

void ContentSizeFitter::MarkDirty() {
  if (auto* rt = dynamic_cast<RectTransform*>(transform())) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

}  // namespace engine
