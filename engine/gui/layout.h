// The layout system: elements tell their sizes, controllers (groups, fitters) set their children's or
// their own rects.
//
//   LayoutRebuilder::MarkLayoutForRebuild(rt);          // rebuilt in this frame's Render phase
//   LayoutRebuilder::ForceRebuildLayoutImmediate(rt);   // or now
//
// Element values (LayoutElementSource): min, preferred and flexible width and height, and a priority.
// Several sources on one object (a graphic, a LayoutElement, a group): for each value the source with the
// highest layoutPriority that gives a value >= 0 wins (negative means "not set"); equal priorities take
// the larger value. No source, or none setting it: 0. preferred is never below min.
//
// A rebuild starts at the layout root: the topmost object in an unbroken chain of parents that carry an
// enabled layout group, above the object marked (the object itself when no group is above). Order:
//   1. horizontal input: CalculateLayoutInputHorizontal on every element below the root, children first;
//   2. horizontal placement: SetLayoutHorizontal, parents first (fitters before the other controllers of
//      an object);
//   3. vertical input, children first;  4. vertical placement, parents first.
// Children that are inactive or carry a LayoutIgnorer saying ignoreLayout count for nothing.
//
// Cost: a rebuild reads the layout components of each active object below the root at its start, and the
// four passes and the groups work from that list; enabled flags, active flags and values are read live.
// The list is kept for the next rebuild of the same root and read again only when the hierarchy changed
// meanwhile (GameObject::HierarchyEpoch). An object activated, or a layout component added, while a
// rebuild runs joins at the next one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"

namespace engine {

class LayoutElementSource {
 public:
  virtual ~LayoutElementSource() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const = 0;
  virtual float preferredWidth() const = 0;
  virtual float flexibleWidth() const = 0;
  virtual float minHeight() const = 0;
  virtual float preferredHeight() const = 0;
  virtual float flexibleHeight() const = 0;
  virtual int layoutPriority() const = 0;
};

class LayoutController {
 public:
  virtual ~LayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};
// A controller of its own rect (size fitters): runs before the object's other controllers.
class LayoutSelfController : public LayoutController {};
// A controller of its children's rects (groups): chains layout roots upwards.
class LayoutGroupController : public LayoutController {};

class LayoutIgnorer {
 public:
  virtual ~LayoutIgnorer() = default;
  virtual bool ignoreLayout() const = 0;
};

struct LayoutSizes {
  float min = 0, preferred = 0, flexible = 0;
};

// A child taking part in its parent's layout. Inside a rebuild it also names where that rebuild keeps the
// child's layout components, so that its values are read without looking them up again; anywhere else
// (or once that rebuild ended) the values are looked up on the rect.
struct LayoutChild {
  RectTransform* rect = nullptr;
  uint64_t rebuild = 0;  // 0: none
  uint32_t node = 0;
};

class LayoutUtility {
 public:
  // axis 0: width, 1: height.
  static LayoutSizes GetSizes(const RectTransform* rect, int axis);
  static float GetMinSize(const RectTransform* rect, int axis) { return GetSizes(rect, axis).min; }
  static float GetPreferredSize(const RectTransform* rect, int axis) { return GetSizes(rect, axis).preferred; }
  static float GetFlexibleSize(const RectTransform* rect, int axis) { return GetSizes(rect, axis).flexible; }
  static float GetMinWidth(const RectTransform* r) { return GetMinSize(r, 0); }
  static float GetPreferredWidth(const RectTransform* r) { return GetPreferredSize(r, 0); }
  static float GetFlexibleWidth(const RectTransform* r) { return GetFlexibleSize(r, 0); }
  static float GetMinHeight(const RectTransform* r) { return GetMinSize(r, 1); }
  static float GetPreferredHeight(const RectTransform* r) { return GetPreferredSize(r, 1); }
  static float GetFlexibleHeight(const RectTransform* r) { return GetFlexibleSize(r, 1); }
  static LayoutSizes GetSizes(const LayoutChild& child, int axis);
  // Whether an object takes part in its parent's layout (active, not ignoring).
  static bool TakesPart(const RectTransform* rect);
  // The RectTransform children of `parent` that take part in its layout, in sibling order (`out` is
  // cleared first).
  static void GetLayoutChildren(const RectTransform* parent, std::vector<LayoutChild>& out);
};

class LayoutRebuilder {
 public:
  static void MarkLayoutForRebuild(RectTransform* rect);
  // The four passes over the layout root of `rect`, now.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
  // True while a layout pass (queued or immediate) runs.
  static bool isRebuilding();
};

}  // namespace engine
