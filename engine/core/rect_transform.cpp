/*
 * Computes a rectangle's size and position from its anchors, pivot, size delta and anchored
 * position, relative to the parent's rectangle. The rect is not stored: each rect() call works it
 * out again up the chain of rect parents. Setters that can alter it therefore take the old rect
 * first, write the fields, call MarkChanged and then let DimensionsMaybeChanged compare and
 * notify. A change of size also travels down to stretched children.
 */
#include "engine/core/rect_transform.h"

namespace engine {

namespace {
bool Stretched(const RectTransform* rt) {
  return rt->anchorMin().x != rt->anchorMax().x || rt->anchorMin().y != rt->anchorMax().y;
}
bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// Children whose stretched anchors follow a resized parent change size with it.
void NotifyStretchedChildren(Transform* t) {
  // The walk stops at a child that is not stretched, since its size doesn't depend on the parent's
  // and so nothing below it is resized either.
  for (int i = 0; i < t->childCount(); ++i) {
    auto* child = RectTransform::Of(t->GetChild(i));
    if (!child || !Stretched(child)) continue;
    child->NotifyCallbacks(&TransformCallbacks::OnRectTransformDimensionsChange);
    NotifyStretchedChildren(child);
  }
}
}  // namespace

void RectTransform::DimensionsMaybeChanged(const Rect& before) {
  const Rect after = rect();
  if (SameRect(before, after)) return;
  NotifyCallbacks(&TransformCallbacks::OnRectTransformDimensionsChange);
  // A pivot change alone shifts the rect's x and y but not its size, so this object is notified
  // while its children are not.
  if (before.width != after.width || before.height != after.height) NotifyStretchedChildren(this);
}

Rect RectTransform::ParentRect() const {
  // Without a rect parent, the default Rect stands in for the parent's area.
  if (parent_ && parent_->IsRect()) return static_cast<const RectTransform*>(parent_)->rect();
  return Rect();
}

// The point that anchored_position_ is measured from: the pivot's share of the way between the
// anchors, in the parent's local space. With a parent rect of x -50 and width 100, anchors 0 and 1
// and pivot 0.25, the fraction is 0.25 and the point is at -25.
Vector2 RectTransform::AnchorReference() const {
  const Rect p = ParentRect();
  const Vector2 a(anchor_min_.x + (anchor_max_.x - anchor_min_.x) * pivot_.x,
                  anchor_min_.y + (anchor_max_.y - anchor_min_.y) * pivot_.y);
  return Vector2(p.x + p.width * a.x, p.y + p.height * a.y);
}

Vector3 RectTransform::ComputedLocalPosition() const {
  const Vector2 ref = AnchorReference();
  return Vector3(ref.x + anchored_position_.x, ref.y + anchored_position_.y, local_position_.z);
}

// The inverse of ComputedLocalPosition: with the reference at x 10, a local x of 25 is stored as
// an anchored x of 15. It doesn't call MarkChanged itself.
void RectTransform::StoreLocalPosition(const Vector3& p) {
  const Vector2 ref = AnchorReference();
  anchored_position_ = Vector2(p.x - ref.x, p.y - ref.y);
  local_position_ = p;
}

// The origin is the pivot, so the corner lies at minus pivot times size. A parent width of 200,
// anchors 0.25 and 0.75 and a size delta of 20 give a width of 200 * 0.5 + 20 = 120; with pivot
// 0.5, x is -60.
Rect RectTransform::rect() const {
  const Rect p = ParentRect();
  const Vector2 size(p.width * (anchor_max_.x - anchor_min_.x) + size_delta_.x,
                     p.height * (anchor_max_.y - anchor_min_.y) + size_delta_.y);
  return Rect(-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y);
}

void RectTransform::SetAnchorMin(const Vector2& v) {
  // Must come before the write, because rect() is computed from the fields and would otherwise
  // already give the new value.
  const Rect before = rect();
  anchor_min_ = v;
  MarkChanged();
  DimensionsMaybeChanged(before);
}
void RectTransform::SetAnchorMax(const Vector2& v) {
  const Rect before = rect();
  anchor_max_ = v;
  MarkChanged();
  DimensionsMaybeChanged(before);
}
void RectTransform::SetPivot(const Vector2& v) {
  const Rect before = rect();
  pivot_ = v;
  MarkChanged();
  DimensionsMaybeChanged(before);
}
void RectTransform::SetAnchoredPosition(const Vector2& v) {
  // The rect doesn't depend on the anchored position, so there are no dimensions to compare here.
  anchored_position_ = v;
  MarkChanged();
}
void RectTransform::SetAnchoredPosition3D(const Vector3& v) {
  anchored_position_ = Vector2(v.x, v.y);
  local_position_.z = v.z;
  MarkChanged();
}
void RectTransform::SetSizeDelta(const Vector2& v) {
  // The same size leaves the rect as it is: marked changed as any write, no rect to compare.
  if (v.x == size_delta_.x && v.y == size_delta_.y) {
    MarkChanged();
    return;
  }
  const Rect before = rect();
  size_delta_ = v;
  MarkChanged();
  DimensionsMaybeChanged(before);
}

// The minimum corner measured from the minimum anchor. An anchored x of 10, a size delta of 100
// and pivot 0.5 give -40 here and 60 in offsetMax.
Vector2 RectTransform::offsetMin() const {
  return Vector2(anchored_position_.x - size_delta_.x * pivot_.x,
                 anchored_position_.y - size_delta_.y * pivot_.y);
}

Vector2 RectTransform::offsetMax() const {
  return Vector2(anchored_position_.x + size_delta_.x * (1.0f - pivot_.x),
                 anchored_position_.y + size_delta_.y * (1.0f - pivot_.y));
}

void RectTransform::SetOffsetMin(const Vector2& v) {
  const Rect before = rect();
  const Vector2 current = offsetMin();
  const Vector2 d(v.x - current.x, v.y - current.y);
  // Moves the minimum corner and leaves offsetMax where it was: the size shrinks by d and the
  // position takes up the rest. From -40 to -20 with size delta 100, position 10 and pivot 0.5, d
  // is 20, the size becomes 80 and the position 20, so offsetMax stays 60.
  size_delta_ = Vector2(size_delta_.x - d.x, size_delta_.y - d.y);
  anchored_position_ =
      Vector2(anchored_position_.x + d.x * (1.0f - pivot_.x), anchored_position_.y + d.y * (1.0f - pivot_.y));
  MarkChanged();
  DimensionsMaybeChanged(before);
}

void RectTransform::SetOffsetMax(const Vector2& v) {
  const Rect before = rect();
  const Vector2 current = offsetMax();
  const Vector2 d(v.x - current.x, v.y - current.y);
  // The mirror case: the size grows by d and the position moves by the pivot's share, which keeps
  // offsetMin fixed.
  size_delta_ = Vector2(size_delta_.x + d.x, size_delta_.y + d.y);
  anchored_position_ = Vector2(anchored_position_.x + d.x * pivot_.x, anchored_position_.y + d.y * pivot_.y);
  MarkChanged();
  DimensionsMaybeChanged(before);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  const Rect r = rect();
  // The order goes round the rect from (xMin, yMin) by way of (xMin, yMax); callers that index the
  // corners depend on it.
  return {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0),
          Vector3(r.xMax(), r.yMin(), 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  auto corners = GetLocalCorners();
  const Matrix4x4 m = localToWorldMatrix();
  for (auto& c : corners) c = m.MultiplyPoint3x4(c);
  return corners;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const Rect before = rect();
  const Rect p = ParentRect();
  if (axis == Axis::Horizontal) {
    // Solves the size formula of rect() for the size delta: for a width of 120 in a parent 200
    // wide with anchors 0.25 and 0.75, it is 120 - 100 = 20.
    size_delta_.x = size - p.width * (anchor_max_.x - anchor_min_.x);
  } else {
    size_delta_.y = size - p.height * (anchor_max_.y - anchor_min_.y);
  }
  MarkChanged();
  DimensionsMaybeChanged(before);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  const Rect before = rect();
  const bool vertical = edge == Edge::Top || edge == Edge::Bottom;
  const bool far_edge = edge == Edge::Top || edge == Edge::Right;
  const float anchor = far_edge ? 1.0f : 0.0f;
  // References to the fields of the chosen axis, so the writes below change that axis and leave
  // the other alone.
  float& amin = vertical ? anchor_min_.y : anchor_min_.x;
  float& amax = vertical ? anchor_max_.y : anchor_max_.x;
  float& sd = vertical ? size_delta_.y : size_delta_.x;
  float& ap = vertical ? anchored_position_.y : anchored_position_.x;
  const float pv = vertical ? pivot_.y : pivot_.x;
  amin = anchor;
  amax = anchor;
  sd = size;
  // Places the pivot so that the near side sits inset units inside the edge. For Right with inset
  // 10, size 50 and pivot 0.5 this is -10 - 25 = -35, which puts the right side at -10; for Left
  // it is 10 + 25 = 35.
  ap = far_edge ? -inset - size * (1.0f - pv) : inset + size * pv;
  MarkChanged();
  DimensionsMaybeChanged(before);
}

}  // namespace engine
