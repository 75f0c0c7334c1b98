// RectTransform: the Transform of interface objects: a rectangle placed relative to the parent's rect.
//
//   auto* rt = go->AddComponent<RectTransform>();   // replaces the plain Transform, keeping pose and
//   children
//
// Layout rules (the ones interface programmers know):
//   parent rect P (in the parent's local space; a parent that is not a RectTransform counts as a zero rect
//   at its origin, so then the size is sizeDelta);
//   anchor corners  Amin = P.min + anchorMin * P.size,  Amax = P.min + anchorMax * P.size;
//   size            = (Amax - Amin) + sizeDelta;
//   localPosition.xy = Amin + (Amax - Amin) * pivot + anchoredPosition   (z is stored as is);
//   rect            = (-pivot * size, size), in this transform's local space;
//   offsetMin       = anchoredPosition - sizeDelta * pivot,  offsetMax = anchoredPosition + sizeDelta * (1 -
//   pivot).
// The layout fields are stored; localPosition and rect follow the parent at every read, so resizing a parent
// moves and resizes anchored children without further work. A setter that changes the rect calls
// OnRectTransformDimensionsChange (transform.h) here and on the stretched children that follow it.
#pragma once

#include <array>

#include "engine/core/transform.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace engine {

class RectTransform final : public Transform {
 public:
  enum class Edge { Left, Right, Top, Bottom };
  enum class Axis { Horizontal, Vertical };

  RectTransform() = default;
  RectTransform(const RectTransform& other) = default;

  // `t` as a RectTransform, or null: a dynamic_cast's answer for the price of a virtual call (the class is
  // final), for the per-child paths of the layout and the rect notifications.
  static RectTransform* Of(Transform* t) { return t && t->IsRect() ? static_cast<RectTransform*>(t) : nullptr; }

  Vector2 anchorMin() const { return anchor_min_; }
  void SetAnchorMin(const Vector2& v);
  Vector2 anchorMax() const { return anchor_max_; }
  void SetAnchorMax(const Vector2& v);
  Vector2 pivot() const { return pivot_; }
  // Changing the pivot keeps anchoredPosition (the rect moves around the new pivot).
  void SetPivot(const Vector2& v);
  Vector2 anchoredPosition() const { return anchored_position_; }
  void SetAnchoredPosition(const Vector2& v);
  Vector3 anchoredPosition3D() const {
    return {anchored_position_.x, anchored_position_.y, local_position_.z};
  }
  void SetAnchoredPosition3D(const Vector3& v);
  Vector2 sizeDelta() const { return size_delta_; }
  void SetSizeDelta(const Vector2& v);
  Vector2 offsetMin() const;
  void SetOffsetMin(const Vector2& v);
  Vector2 offsetMax() const;
  void SetOffsetMax(const Vector2& v);

  // The rectangle in local space, from the parent's current rect.
  Rect rect() const;
  // Corners in local / world space: bottom-left, top-left, top-right, bottom-right.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;

  // Sets the size along an axis, keeping the anchors (sizeDelta absorbs the difference).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors both anchor values on the given parent edge, then places the rect `inset` from it with `size`.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

 protected:
  bool IsRect() const override { return true; }
  Vector3 ComputedLocalPosition() const override;
  void StoreLocalPosition(const Vector3& p) override;

 private:
  Rect ParentRect() const;
  void DimensionsMaybeChanged(const Rect& before);
  Vector2 AnchorReference() const;  // where anchoredPosition (0,0) sits in the parent's space

  Vector2 anchor_min_{0.5f, 0.5f};
  Vector2 anchor_max_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchored_position_;
  Vector2 size_delta_{100.0f, 100.0f};
};

}  // namespace engine
