#include "engine/gui/layout.h"

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "engine/core/game_object.h"
#include "engine/gui/content_size_fitter.h"
#include "engine/gui/gui_parts.h"
#include "engine/gui/image.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/raw_image.h"
#include "engine/gui/text.h"

namespace engine {
namespace {

int g_immediate = 0;  // nesting of rebuilds (queued or immediate) now running

// What a component is to the layout, learnt once per concrete type: a cross-cast compares type names
// along the class tree, which would cost more than the layout itself. The interface's own layout types
// are known up front and reach their interfaces by static casts; any other type is cast once to learn its
// roles, then only where it has them.
enum Role : uint8_t {
  kBehaviour = 1,
  kSource = 2,
  kController = 4,
  kSelfController = 8,
  kGroup = 16,
  kIgnorer = 32,
  kInput = 64,          // a source with an input calculation of its own (groups): the others need no call
  kPlainElement = 128,  // exactly a LayoutElement: its values are read directly
};
constexpr uint8_t kLayoutRoles = kSource | kController | kIgnorer;

struct Part {
  Component* component = nullptr;
  uint8_t roles = 0;
  LayoutElementSource* source = nullptr;
  LayoutController* controller = nullptr;
  LayoutIgnorer* ignorer = nullptr;
};

struct KnownType {
  const std::type_info* type = nullptr;
  uint8_t roles = 0;
  LayoutElementSource* (*source)(Component*) = nullptr;
  LayoutController* (*controller)(Component*) = nullptr;
  LayoutIgnorer* (*ignorer)(Component*) = nullptr;
};

template <class I>
I* CastTo(Component* c) {
  return dynamic_cast<I*>(c);
}

template <class T>
KnownType Exact() {
  KnownType k;
  k.type = &typeid(T);
  if constexpr (std::is_base_of_v<Behaviour, T>) k.roles |= kBehaviour;
  if constexpr (std::is_base_of_v<LayoutElementSource, T>) {
    k.roles |= kSource;
    k.source = [](Component* c) -> LayoutElementSource* { return static_cast<T*>(c); };
    // A type that overrides neither input calculation names the base's empty ones.
    using Empty = void (LayoutElementSource::*)();
    if constexpr (!std::is_same_v<decltype(&T::CalculateLayoutInputHorizontal), Empty> ||
                  !std::is_same_v<decltype(&T::CalculateLayoutInputVertical), Empty>) {
      k.roles |= kInput;
    }
  }
  if constexpr (std::is_same_v<T, LayoutElement>) k.roles |= kPlainElement;
  if constexpr (std::is_base_of_v<LayoutController, T>) {
    k.roles |= kController;
    k.controller = [](Component* c) -> LayoutController* { return static_cast<T*>(c); };
  }
  if constexpr (std::is_base_of_v<LayoutSelfController, T>) k.roles |= kSelfController;
  if constexpr (std::is_base_of_v<LayoutGroupController, T>) k.roles |= kGroup;
  if constexpr (std::is_base_of_v<LayoutIgnorer, T>) {
    k.roles |= kIgnorer;
    k.ignorer = [](Component* c) -> LayoutIgnorer* { return static_cast<T*>(c); };
  }
  return k;
}

KnownType Learn(const Component* c) {
  KnownType k;
  k.type = &typeid(*c);
  if (dynamic_cast<const Behaviour*>(c)) k.roles |= kBehaviour;
  if (dynamic_cast<const LayoutElementSource*>(c)) k.roles |= kSource | kInput;
  if (dynamic_cast<const LayoutController*>(c)) k.roles |= kController;
  if (dynamic_cast<const LayoutSelfController*>(c)) k.roles |= kSelfController;
  if (dynamic_cast<const LayoutGroupController*>(c)) k.roles |= kGroup;
  if (dynamic_cast<const LayoutIgnorer*>(c)) k.roles |= kIgnorer;
  k.source = &CastTo<LayoutElementSource>;
  k.controller = &CastTo<LayoutController>;
  k.ignorer = &CastTo<LayoutIgnorer>;
  return k;
}

// Valid until the next call (a type learnt may move the list).
const KnownType& TypeOf(const Component* c) {
  static std::vector<KnownType> known = {
      Exact<RectTransform>(), Exact<LayoutElement>(), Exact<VerticalLayoutGroup>(),
      Exact<HorizontalLayoutGroup>(), Exact<GridLayoutGroup>(), Exact<ContentSizeFitter>(),
      Exact<Image>(), Exact<Text>(), Exact<RawImage>(),
  };
  const std::type_info* type = &typeid(*c);
  for (const KnownType& k : known) {
    if (k.type == type) return k;  // a type seen through another type_info object is learnt anew
  }
  known.push_back(Learn(c));
  return known.back();
}

// The component's layout interfaces among `want` (and whether it is a behaviour).
Part MakePart(Component* c, const KnownType& k, uint8_t want) {
  Part p;
  p.component = c;
  p.roles = k.roles & (want | kBehaviour | kSelfController | kGroup | kInput | kPlainElement);
  if (p.roles & kSource) p.source = k.source(c);
  if (p.roles & kController) p.controller = k.controller(c);
  if (p.roles & kIgnorer) p.ignorer = k.ignorer(c);
  return p;
}

// Live components count, behaviours only while enabled on an active object.
bool Live(const Part& p) {
  return (p.roles & kBehaviour) ? static_cast<const Behaviour*>(p.component)->isActiveAndEnabled()
                                : !p.component->IsDestroyed();
}

// Calls f(part) on the live components of the object that have one of the roles in `want`.
template <class F>
void ForEachPart(const GameObject* go, uint8_t want, F&& f) {
  go->ForEachComponent([&](Component* c) {
    const KnownType& k = TypeOf(c);
    if (!(k.roles & want)) return;
    const Part p = MakePart(c, k, want);
    if (Live(p)) f(p);
  });
  gui_parts::CountVisits(go->componentCount());
}

// Whether the object has a live controller (kController) or group (kGroup). Asked of every graphic's object
// as it is marked, so a crowded object answers from its kept list of the kind instead of a walk.
bool HasRole(const Transform* t, uint8_t role) {
  const GameObject* go = t->gameObject();
  bool any = false;
  if (go->componentCount() > gui_parts::kCrowded) {
    const auto kind = role == kGroup ? gui_parts::Kind::LayoutGroup : gui_parts::Kind::LayoutController;
    gui_parts::ForEach(go, kind, [&](Component* c) {
      any = any || Live(MakePart(c, TypeOf(c), role));
    });
    return any;
  }
  ForEachPart(go, role, [&](const Part&) { any = true; });
  return any;
}

// For each value the highest priority giving a value >= 0 wins; equal priorities take the larger value.
struct SizeVote {
  int pri[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  float val[3] = {0, 0, 0};
  void Add(const LayoutElementSource* e, int axis) {
    const float v[3] = {axis == 0 ? e->minWidth() : e->minHeight(),
                        axis == 0 ? e->preferredWidth() : e->preferredHeight(),
                        axis == 0 ? e->flexibleWidth() : e->flexibleHeight()};
    Add(e->layoutPriority(), v);
  }
  void Add(int p, const float v[3]) {
    for (int k = 0; k < 3; ++k) {
      if (!(v[k] >= 0.0f)) continue;  // not set (or NaN)
      if (p > pri[k]) {
        pri[k] = p;
        val[k] = v[k];
      } else if (p == pri[k] && v[k] > val[k]) {
        val[k] = v[k];
      }
    }
  }
  LayoutSizes Result() const {
    LayoutSizes out;
    out.min = val[0];
    out.preferred = val[1] > val[0] ? val[1] : val[0];
    out.flexible = val[2];
    return out;
  }
};

// One rebuild's view of the tree below its root: the active RectTransforms and their layout components,
// read once. Everything destroyed meanwhile stays in memory until the frame ends (object.h), so the passes
// only check IsDestroyed and the enabled flags, live.
constexpr uint32_t kNone = UINT32_MAX;

struct Node {
  RectTransform* rect = nullptr;
  uint32_t end = 0;  // one past the last node of its subtree
  uint32_t parts_begin = 0, parts_end = 0;
  uint8_t roles = 0;  // of all its parts
};

bool NodeLive(const Node& n) { return !n.rect->IsDestroyed() && n.rect->gameObject()->activeInHierarchy(); }

uint64_t g_next_rebuild = 0;

struct Gather {
  uint64_t id = 0;
  // What the lists were read from: they are read again when the root or the hierarchy changed since.
  RectTransform* built_root = nullptr;
  uint64_t built_epoch = 0;
  std::vector<Node> nodes;     // parents before children, siblings in order
  std::vector<uint32_t> post;  // children before parents
  std::vector<Part> parts;
  // The nodes being visited, each with its children: kids[next, end) are still to visit. The children of
  // a node are read once, when it is added, and dropped from kids when it is done.
  struct Visit {
    uint32_t node;
    size_t begin, next, end;
  };
  std::vector<Visit> stack;
  std::vector<Transform*> kids, scratch;
  uint32_t current = kNone;    // the node whose layout components run now

  // Reads the tree below `root` unless the lists already hold it.
  void Prepare(RectTransform* root) {
    id = ++g_next_rebuild;
    current = kNone;
    const uint64_t epoch = GameObject::HierarchyEpoch();
    if (built_root == root && built_epoch == epoch) return;
    Build(root);
    // Taken before the passes: a change they make is seen at the next rebuild.
    built_root = root;
    built_epoch = epoch;
  }

  void Build(RectTransform* root) {
    nodes.clear();
    post.clear();
    parts.clear();
    stack.clear();
    kids.clear();
    if (!root->gameObject()->activeInHierarchy()) return;
    Add(root);
    while (!stack.empty()) {
      Visit& v = stack.back();
      if (v.next < v.end) {
        Transform* t = kids[v.next++];
        if (t && typeid(*t) == typeid(RectTransform) && t->gameObject()->activeInHierarchy()) {
          Add(static_cast<RectTransform*>(t));  // final: the exact type check is the cast
        }
      } else {
        const uint32_t i = v.node;
        kids.resize(v.begin);  // the last range: its descendants' were dropped before
        nodes[i].end = static_cast<uint32_t>(nodes.size());
        post.push_back(i);
        stack.pop_back();
      }
    }
  }

  void Add(RectTransform* rt) {
    const size_t begin = kids.size();
    if (rt->childCount() > 0) {
      rt->GetChildren(&scratch);
      kids.insert(kids.end(), scratch.begin(), scratch.end());
    }
    Node n;
    n.rect = rt;
    n.parts_begin = static_cast<uint32_t>(parts.size());
    rt->gameObject()->ForEachComponent([&](Component* c) {
      const KnownType& k = TypeOf(c);
      if (!(k.roles & kLayoutRoles)) return;
      parts.push_back(MakePart(c, k, kLayoutRoles));
      n.roles |= k.roles;
    });
    n.parts_end = static_cast<uint32_t>(parts.size());
    stack.push_back({static_cast<uint32_t>(nodes.size()), begin, begin, kids.size()});
    nodes.push_back(n);
  }

  bool Ignored(const Node& n) const {
    if (!(n.roles & kIgnorer)) return false;
    for (uint32_t k = n.parts_begin; k < n.parts_end; ++k) {
      const Part& p = parts[k];
      if (p.ignorer && p.ignorer->ignoreLayout() && Live(p)) return true;  // the flag first: it is rarely set
    }
    return false;
  }

  LayoutSizes Sizes(const Node& n, int axis) const {
    if (n.parts_end == n.parts_begin + 1 && (parts[n.parts_begin].roles & kPlainElement)) {
      // The common child: one LayoutElement and nothing else voting, so its set values are the answer.
      const auto* e = static_cast<const LayoutElement*>(parts[n.parts_begin].component);
      if (!e->isActiveAndEnabled()) return {};
      float v[3];
      e->StoredSizes(axis, v);
      LayoutSizes out;
      out.min = v[0] >= 0.0f ? v[0] : 0.0f;
      out.preferred = v[1] > out.min ? v[1] : out.min;
      out.flexible = v[2] >= 0.0f ? v[2] : 0.0f;
      return out;
    }
    SizeVote vote;
    for (uint32_t k = n.parts_begin; k < n.parts_end; ++k) {
      const Part& p = parts[k];
      if (!p.source || !Live(p)) continue;
      if (p.roles & kPlainElement) {
        // Live: the element is active and enabled, which is all its getters check.
        const auto* e = static_cast<const LayoutElement*>(p.component);
        float v[3];
        e->StoredSizes(axis, v);
        vote.Add(e->layoutPriority(), v);
      } else {
        vote.Add(p.source, axis);
      }
    }
    return vote.Result();
  }
};

// One gather per nesting level of rebuilds, kept for reuse: a rebuild allocates nothing once warm.
std::vector<std::unique_ptr<Gather>>& Gathers() {
  static std::vector<std::unique_ptr<Gather>> v;
  return v;
}

Gather* Innermost() { return g_immediate > 0 ? Gathers()[static_cast<size_t>(g_immediate - 1)].get() : nullptr; }

const Gather* FindGather(uint64_t id) {
  for (int d = g_immediate - 1; d >= 0; --d) {
    const Gather* g = Gathers()[static_cast<size_t>(d)].get();
    if (g->id == id) return g;
  }
  return nullptr;
}

// Inputs children first.
void InputPass(Gather& g, int axis) {
  for (const uint32_t i : g.post) {
    const Node& n = g.nodes[i];
    if (!(n.roles & kInput) || !NodeLive(n)) continue;
    g.current = i;
    for (uint32_t k = n.parts_begin; k < n.parts_end; ++k) {
      const Part& p = g.parts[k];
      if (!(p.roles & kInput) || !Live(p)) continue;
      if (axis == 0) {
        p.source->CalculateLayoutInputHorizontal();
      } else {
        p.source->CalculateLayoutInputVertical();
      }
    }
  }
  g.current = kNone;
}

// Placement parents first, self-controllers before the others.
void ControlPass(Gather& g, int axis) {
  for (uint32_t i = 0; i < g.nodes.size(); ++i) {
    const Node& n = g.nodes[i];
    if (!(n.roles & kController) || !NodeLive(n)) continue;
    g.current = i;
    for (const bool self : {true, false}) {
      for (uint32_t k = n.parts_begin; k < n.parts_end; ++k) {
        const Part& p = g.parts[k];
        if (!p.controller || ((p.roles & kSelfController) != 0) != self || !Live(p)) continue;
        if (axis == 0) {
          p.controller->SetLayoutHorizontal();
        } else {
          p.controller->SetLayoutVertical();
        }
      }
    }
  }
  g.current = kNone;
}

void RunPasses(RectTransform* root) {
  auto& gathers = Gathers();
  if (gathers.size() <= static_cast<size_t>(g_immediate)) gathers.push_back(std::make_unique<Gather>());
  Gather& g = *gathers[static_cast<size_t>(g_immediate)];
  ++g_immediate;
  g.Prepare(root);
  InputPass(g, 0);
  ControlPass(g, 0);
  InputPass(g, 1);
  ControlPass(g, 1);
  g.id = 0;  // children handed out by this rebuild look their values up again from now on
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
  for (Transform* t = rect->parent(); t && t->gameObject() && HasRole(t, kGroup); t = t->parent()) {
    if (auto* r = dynamic_cast<RectTransform*>(t)) root = r;
  }
  return root;
}

}  // namespace

LayoutSizes LayoutUtility::GetSizes(const RectTransform* rect, int axis) {
  if (!rect || !rect->gameObject()) return {};
  if (const Gather* g = Innermost(); g && g->current != kNone && g->nodes[g->current].rect == rect) {
    return g->Sizes(g->nodes[g->current], axis);
  }
  SizeVote vote;
  ForEachPart(rect->gameObject(), kSource, [&](const Part& p) { vote.Add(p.source, axis); });
  return vote.Result();
}

LayoutSizes LayoutUtility::GetSizes(const LayoutChild& child, int axis) {
  if (child.rebuild != 0) {
    if (const Gather* g = FindGather(child.rebuild); g && child.node < g->nodes.size()) {
      const Node& n = g->nodes[child.node];
      if (n.rect == child.rect) return n.rect->IsDestroyed() ? LayoutSizes{} : g->Sizes(n, axis);
    }
  }
  return GetSizes(child.rect, axis);
}

bool LayoutUtility::TakesPart(const RectTransform* rect) {
  if (!rect || !rect->gameObject() || !rect->gameObject()->activeInHierarchy()) return false;
  bool ignore = false;
  ForEachPart(rect->gameObject(), kIgnorer, [&](const Part& p) { ignore = ignore || p.ignorer->ignoreLayout(); });
  return !ignore;
}

void LayoutUtility::GetLayoutChildren(const RectTransform* parent, std::vector<LayoutChild>& out) {
  out.clear();
  if (!parent || parent->IsDestroyed()) return;
  if (const Gather* g = Innermost(); g && g->current != kNone && g->nodes[g->current].rect == parent) {
    const Node& n = g->nodes[g->current];
    for (uint32_t j = g->current + 1; j < n.end; j = g->nodes[j].end) {
      const Node& c = g->nodes[j];
      if (NodeLive(c) && !g->Ignored(c)) out.push_back({c.rect, g->id, j});
    }
    return;
  }
  for (int i = 0; i < parent->childCount(); ++i) {
    auto* c = dynamic_cast<RectTransform*>(parent->GetChild(i));
    if (TakesPart(c)) out.push_back({c, 0, 0});
  }
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  if (!rect || rect->IsDestroyed() || !rect->gameObject()) return;
  RectTransform* root = LayoutRoot(rect);
  if (root == rect && !HasRole(rect, kController)) {
    // Not a layout object itself: its parent's group may still size it.
    auto* parent = dynamic_cast<RectTransform*>(rect->parent());
    if (!parent || !HasRole(parent, kGroup)) return;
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
