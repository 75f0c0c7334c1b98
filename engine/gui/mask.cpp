/*
 * Turns enabled masks into clip rectangles and ray cast filters for the graphics below them.
 * ClipRectAbove walks from a graphic up to the root and intersects the rectangles of the masks it
 * meets, each first brought into root canvas space by BoundsInCanvas. Ray casts skip that step and
 * test the point in the mask's own local rectangle. Enabling, disabling or repadding a mask marks
 * the graphics below it dirty.
 */
#include "engine/gui/mask.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/gui/canvas.h"
#include "engine/gui/gui_parts.h"
#include "engine/gui/rect_transform_utility.h"

namespace engine {

namespace {

// Climbs from `t` itself to the first active canvas, skipping disabled ones, and answers that
// canvas's root. Null leaves the caller in world space.
const Transform* CanvasSpace(const Transform* t) {
  for (; t; t = t->parent()) {
    auto* c = static_cast<Canvas*>(gui_parts::First(t->gameObject(), gui_parts::Kind::Canvas));
    if (c && c->isActiveAndEnabled()) return c->rootCanvas()->transform();
  }
  return nullptr;
}

// The bounds of a local rect of `rt` in its root canvas's space.
Rect BoundsInCanvas(const RectTransform* rt, const Rect& local) {
  // All four corners are needed because of rotation: a 2 x 2 square centred on the origin and
  // turned 45 degrees spans about -1.41 to 1.41.
  Vector3 c[4] = {rt->TransformPoint(Vector3(local.xMin(), local.yMin(), 0)),
                  rt->TransformPoint(Vector3(local.xMin(), local.yMax(), 0)),
                  rt->TransformPoint(Vector3(local.xMax(), local.yMax(), 0)),
                  rt->TransformPoint(Vector3(local.xMax(), local.yMin(), 0))};
  if (const Transform* space = CanvasSpace(rt)) {
    for (Vector3& p : c) p = space->InverseTransformPoint(p);
  }
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Vector3& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return Rect::MinMaxRect(x0, y0, x1, y1);
}

// x and y move the lower edges up, z and w the upper edges down: 0..100 with x = 10 and z = 20
// becomes 10..80.
Rect Padded(const Rect& r, const Vector4& p) {
  return Rect::MinMaxRect(r.xMin() + p.x, r.yMin() + p.y, r.xMax() - p.z, r.yMax() - p.w);
}

}  // namespace

Rect CanvasRect(const RectTransform* rt) { return rt ? BoundsInCanvas(rt, rt->rect()) : Rect(); }

namespace {

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
  // The far edge never falls below the near one, so rectangles that don't meet give zero size:
  // 0..10 and 20..30 become 20..20.
  const float x1 = std::max(x0, std::min(a.xMax(), b.xMax())), y1 = std::max(y0, std::min(a.yMax(), b.yMax()));
  return Rect::MinMaxRect(x0, y0, x1, y1);
}

bool InRect(const Rect& r, Vector2 p) { return p.x >= r.xMin() && p.x <= r.xMax() && p.y >= r.yMin() && p.y <= r.yMax(); }

void MarkGraphicsBelow(const Behaviour* b) {
  if (!b->gameObject()) return;
  for (Graphic* g : b->gameObject()->GetComponentsInChildren<Graphic>()) {
    g->SetVerticesDirty();
    g->SetMaterialDirty();
  }
}

}  // namespace

// `clip` is written only when a mask counts, so read it only after a true result. The first mask
// assigns it and later ones shrink it.
bool ClipRectAbove(const Graphic* g, Rect* clip) {
  bool any = false;
  for (Transform* t = g->transform(); t; t = t->parent()) {
    gui_parts::ForEach(t->gameObject(), gui_parts::Kind::Clipper, [&](Component* c) {
      Rect r;
      if (auto* m = dynamic_cast<Mask*>(c)) {
        // A Mask doesn't clip the graphic that gives it its shape. RectMask2D below has no such
        // exception.
        if (!m->isActiveAndEnabled() || !m->MaskEnabled() || m->graphic() == g) return;
        r = m->ClipRect();
      } else {
        // The cast relies on every Clipper that isn't a Mask being a RectMask2D; a further kind
        // needs its own branch.
        auto* m2 = static_cast<RectMask2D*>(c);
        if (!m2->isActiveAndEnabled()) return;
        r = m2->ClipRect();
      }
      *clip = any ? Intersect(*clip, r) : r;
      any = true;
    });
  }
  return any;
}

// --- Mask ---

void Mask::SetShowMaskGraphic(bool v) {
  show_mask_graphic_ = v;
  // The clip rectangle doesn't depend on this flag, so the graphics below stay untouched.
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

bool Mask::MaskEnabled() const {
  Graphic* g = graphic();
  return isActiveAndEnabled() && g && g->isActiveAndEnabled();
}

Rect Mask::ClipRect() const { return CanvasRect(dynamic_cast<RectTransform*>(transform())); }

bool Mask::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const {
  if (!MaskEnabled()) return true;
  return RectTransformUtility::RectangleContainsScreenPoint(dynamic_cast<RectTransform*>(transform()), screenPoint,
                                                            eventCamera);
}

namespace {
// Shared by both mask classes and kept by paired OnEnable and OnDisable calls. A Mask without a
// graphic is counted too.
int enabled_masks = 0;
}  // namespace

int EnabledMaskCount() { return enabled_masks; }

void Mask::OnEnable() {
  ++enabled_masks;
  MarkBelow();
}
void Mask::OnDisable() {
  --enabled_masks;
  MarkBelow();
}

void Mask::MarkBelow() { MarkGraphicsBelow(this); }

// --- RectMask2D ---

void RectMask2D::SetPadding(Vector4 p) {
  padding_ = p;
  MarkBelow();
}

Rect RectMask2D::ClipRect() const {
  auto* rt = dynamic_cast<RectTransform*>(transform());
  return rt ? BoundsInCanvas(rt, Padded(rt->rect(), padding_)) : Rect();
}

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const {
  auto* rt = dynamic_cast<RectTransform*>(transform());
  Vector2 local;
  if (!rt || !RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, screenPoint, eventCamera, &local)) return false;
  // Testing in local space keeps a rotated mask exact, where ClipRect would give its bounding box.
  return InRect(Padded(rt->rect(), padding_), local);
}

void RectMask2D::OnEnable() {
  ++enabled_masks;
  MarkBelow();
}
void RectMask2D::OnDisable() {
  --enabled_masks;
  MarkBelow();
}

void RectMask2D::MarkBelow() { MarkGraphicsBelow(this); }

}  // namespace engine
