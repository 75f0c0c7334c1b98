/*
 * Moves a content rect within a view in answer to drags, wheel steps and leftover velocity, and
 * reports the position as a normalized value. The input handlers place the content at once;
 * LateUpdate then applies spring and inertia and raises the change event. Bounds are compared in
 * the view's local space, and CalculateOffset supplies the correction that brings the content back
 * over the view for all of these paths. OnDrag measures from the start points OnBeginDrag stores,
 * so it does nothing until a drag has begun.
 */
#include "engine/gui/scroll_rect.h"

#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/gui/layout.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/math/mathf.h"

namespace engine {
namespace {

bool BadValue(const char* what, float v) {
  // NaN fails the comparison, so it is refused along with negative and infinite values.
  if (v >= 0 && std::isfinite(v)) return false;
  Debug::LogError(std::string("ScrollRect.") + what + ": " + std::to_string(v) + " refused; it must be >= 0");
  return true;
}

bool Same(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Copies the settings but not the velocity, the drag state or the last frame's bounds, so a copy
// doesn't carry on a drag in progress. A new setting has to be added to this list by hand.
ScrollRect::ScrollRect(const ScrollRect& o)
    : Behaviour(o),
      InitializePotentialDragHandler(o),
      BeginDragHandler(o),
      DragHandler(o),
      EndDragHandler(o),
      ScrollHandler(o),
      content_(o.content_),
      viewport_(o.viewport_),
      horizontal_(o.horizontal_),
      vertical_(o.vertical_),
      movement_(o.movement_),
      elasticity_(o.elasticity_),
      inertia_(o.inertia_),
      deceleration_(o.deceleration_),
      scroll_sensitivity_(o.scroll_sensitivity_) {}

void ScrollRect::SetElasticity(float v) {
  if (!BadValue("elasticity", v)) elasticity_ = v;
}
void ScrollRect::SetDecelerationRate(float v) {
  if (!BadValue("decelerationRate", v)) deceleration_ = v;
}
void ScrollRect::SetScrollSensitivity(float v) {
  if (!BadValue("scrollSensitivity", v)) scroll_sensitivity_ = v;
}
void ScrollRect::SetVelocity(Vector2 v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
    Debug::LogError("ScrollRect.velocity: a NaN or infinite velocity is refused");
    return;
  }
  velocity_ = v;
}

// Falls back to the object's own rect when no viewport is set; null if its transform isn't a
// RectTransform.
RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport_.Get()) return v;
  return dynamic_cast<RectTransform*>(transform());
}

ScrollRect::Bounds2 ScrollRect::ViewBounds() const {
  RectTransform* v = viewRect();
  if (!v) return {};
  const Rect r = v->rect();
  return {r.min(), r.max()};
}

// Takes the content's world corners into the view's local space and boxes them, so scale and
// rotation between the two are accounted for.
ScrollRect::Bounds2 ScrollRect::ContentBounds() const {
  RectTransform* c = content_.Get();
  RectTransform* v = viewRect();
  if (!c || !v) return {};
  const auto corners = c->GetWorldCorners();
  const Matrix4x4 to_view = v->worldToLocalMatrix();
  Bounds2 b;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vector3 p = to_view.MultiplyPoint3x4(corners[i]);
    const Vector2 q(p.x, p.y);
    if (i == 0) {
      b.min = b.max = q;
    } else {
      b.min = Vector2::Min(b.min, q);
      b.max = Vector2::Max(b.max, q);
    }
  }
  // Content smaller than the view counts as the view's size, placed by its pivot.
  const Bounds2 view = ViewBounds();
  Vector2 size = b.size();
  Vector2 center = (b.min + b.max) * 0.5f;
  const Vector2 excess = view.size() - size;
  for (int ax = 0; ax < 2; ++ax) {
    // For a view of -50..50 and content of -50..-10 with pivot 0, the excess is 60. The centre
    // moves from -30 to 0 and the size becomes 100, so the content counts as in place when its
    // pivot side touches the view's edge.
    if (excess[ax] > 0) {
      center[ax] -= excess[ax] * (c->pivot()[ax] - 0.5f);
      size[ax] = view.size()[ax];
    }
  }
  return {center - size * 0.5f, center + size * 0.5f};
}

Rect ScrollRect::viewBounds() const {
  const Bounds2 b = ViewBounds();
  return Rect(b.min, b.size());
}

Rect ScrollRect::contentBounds() const {
  const Bounds2 b = ContentBounds();
  return Rect(b.min, b.size());
}

// `delta` is a move not yet made, relative to where the content is now; the result is what to add
// to it to close any gap. With a view of 0..100, content of 0..300 and a delta of 20, the left
// edge would sit at 20, so the offset is -20. Only one side can show a gap, because ContentBounds
// is never smaller than the view. The 0.001 margin absorbs rounding.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  if (movement_ == MovementType::Unrestricted) return offset;
  const Bounds2 view = ViewBounds();
  Bounds2 content = ContentBounds();
  if (horizontal_) {
    const float min = content.min.x + delta.x, max = content.max.x + delta.x;
    const float max_off = view.max.x - max, min_off = view.min.x - min;
    if (min_off < -0.001f) {
      offset.x = min_off;
    } else if (max_off > 0.001f) {
      offset.x = max_off;
    }
  }
  if (vertical_) {
    const float min = content.min.y + delta.y, max = content.max.y + delta.y;
    const float max_off = view.max.y - max, min_off = view.min.y - min;
    if (max_off > 0.001f) {
      offset.y = max_off;
    } else if (min_off < -0.001f) {
      offset.y = min_off;
    }
  }
  return offset;
}

// Damps an overshoot so that it grows ever more slowly and stays below the view's size: 100 past
// the edge of a view 100 wide gives about 35.5. The sign follows `over`.
float ScrollRect::RubberDelta(float over, float viewSize) {
  if (!(viewSize > 0)) return 0;
  return (1 - 1 / ((std::fabs(over) * 0.55f / viewSize) + 1)) * viewSize * Mathf::Sign(over);
}

// Keeps a disabled axis where it is and skips the write when nothing changed.
void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
  RectTransform* c = content_.Get();
  if (!c) return;
  const Vector2 cur = c->anchoredPosition();
  if (!horizontal_) p.x = cur.x;
  if (!vertical_) p.y = cur.y;
  if (!Same(p, cur)) c->SetAnchoredPosition(p);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  // A press stops a gliding content even if no drag follows.
  velocity_ = Vector2();
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !content_) return;
  // The move that crossed the drag threshold counts: start from where it began (its screen point, turned
  // into the view's space like every other: the delta is in screen pixels, not in the view's units).
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position - e.delta, e.pressEventCamera(),
                                                                &local)) {
    return;
  }
  pointer_start_ = local;
  content_start_ = content_->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled() || !content_) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera(), &local)) return;
  // Measured from the start of the drag rather than from the last event, so earlier corrections
  // don't add up.
  Vector2 position = content_start_ + (local - pointer_start_);
  const Vector2 offset = CalculateOffset(position - content_->anchoredPosition());
  position += offset;
  if (movement_ == MovementType::Elastic) {
    const Bounds2 view = ViewBounds();
    // The offset has already put the content back at the edge; this lets it out again by the
    // damped amount. An offset of -100 in a view 100 wide leaves it about 35.5 past the edge.
    if (offset.x != 0) position.x = position.x - RubberDelta(offset.x, view.size().x);
    if (offset.y != 0) position.y = position.y - RubberDelta(offset.y, view.size().y);
  }
  SetContentAnchoredPosition(position);
}

// The velocity is kept, so LateUpdate can let the content glide on after release.
void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content_) return;
  Vector2 delta = e.scrollDelta;
  delta.y *= -1;  // wheel down moves content up
  if (vertical_ && !horizontal_) {
    // With one axis enabled, the larger of the two wheel deltas drives it, so a sideways wheel
    // also scrolls a vertical list.
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal_ && !vertical_) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  // Stays set until the end of the next LateUpdate, which springs back with three times the
  // smoothing time meanwhile.
  scrolling_ = true;
  Vector2 position = content_->anchoredPosition() + delta * scroll_sensitivity_;
  // Only Clamped is limited here; Elastic may overshoot and is pulled back in LateUpdate.
  if (movement_ == MovementType::Clamped) position += CalculateOffset(position - content_->anchoredPosition());
  SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content_.Get();
  if (!c) return;
  // Unscaled time keeps scrolling alive while the game's time scale is zero.
  const float dt = Time::unscaledDeltaTime();
  const Vector2 offset = CalculateOffset(Vector2());
  if (dt > 0) {
    if (!dragging_ && (!Same(offset, Vector2()) || !Same(velocity_, Vector2()))) {
      Vector2 position = c->anchoredPosition();
      for (int ax = 0; ax < 2; ++ax) {
        if (movement_ == MovementType::Elastic && offset[ax] != 0) {
          float speed = velocity_[ax];
          const float smooth = scrolling_ ? elasticity_ * 3.0f : elasticity_;
          // The target is the position at which the gap is closed. The current velocity feeds the
          // spring, so a fling runs into the edge smoothly.
          position[ax] = Mathf::SmoothDamp(c->anchoredPosition()[ax], c->anchoredPosition()[ax] + offset[ax], speed,
                                           smooth, INFINITY, dt);
          if (std::fabs(speed) < 1) speed = 0;
          velocity_[ax] = speed;
        } else if (inertia_) {
          // The rate is the share of velocity left after one second, whatever the frame rate: at
          // 0.25, a velocity of 400 is 200 after half a second.
          velocity_[ax] *= std::pow(deceleration_, dt);
          // Decay alone would never reach zero, so speeds below one unit per second are cut off.
          if (std::fabs(velocity_[ax]) < 1) velocity_[ax] = 0;
          position[ax] += velocity_[ax] * dt;
        } else {
          velocity_[ax] = 0;
        }
      }
      if (movement_ == MovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition());
      SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia_ && have_prev_) {
      // Estimates the velocity from the movement since the last recorded position, for use on
      // release. Blending with weight dt * 10 (0.2 at dt = 0.02) evens out jerky input.
      const Vector2 v = (c->anchoredPosition() - prev_position_) / dt;
      velocity_ = Vector2::Lerp(velocity_, v, dt * 10);
    }
  }
  const Bounds2 view = ViewBounds(), content = ContentBounds();
  const bool changed = !have_prev_ || !Same(view.min, prev_view_.min) || !Same(view.max, prev_view_.max) ||
                       !Same(content.min, prev_content_.min) || !Same(content.max, prev_content_.max) ||
                       !Same(c->anchoredPosition(), prev_position_);
  if (changed) {
    // The bounds stored below were measured before the listeners ran, so a move made by a listener
    // shows up as a change next frame.
    onValueChanged.Invoke(normalizedPosition());
    have_prev_ = true;
    prev_view_ = view;
    prev_content_ = content;
    prev_position_ = c->anchoredPosition();
  }
  scrolling_ = false;
}

void ScrollRect::OnDisable() {
  dragging_ = false;
  scrolling_ = false;
  velocity_ = Vector2();
}

float ScrollRect::horizontalNormalizedPosition() const {
  const Bounds2 view = ViewBounds(), content = ContentBounds();
  // With nothing hidden there is no range to divide by, so the answer is just 0 or 1.
  if (content.size().x <= view.size().x || Mathf::Approximately(content.size().x, view.size().x)) {
    return view.min.x > content.min.x ? 1.0f : 0.0f;
  }
  // 0 means the left edges meet, 1 the right edges. With a view from 0 to 100 and content from -50
  // to 250, it is 50 / 200 = 0.25.
  return (view.min.x - content.min.x) / (content.size().x - view.size().x);
}

// Works like the horizontal one, with 0 at the bottom and 1 at the top.
float ScrollRect::verticalNormalizedPosition() const {
  const Bounds2 view = ViewBounds(), content = ContentBounds();
  if (content.size().y <= view.size().y || Mathf::Approximately(content.size().y, view.size().y)) {
    return view.min.y > content.min.y ? 1.0f : 0.0f;
  }
  return (view.min.y - content.min.y) / (content.size().y - view.size().y);
}

void ScrollRect::SetNormalizedPosition(Vector2 v) {
  SetNormalizedPosition(v.x, 0);
  SetNormalizedPosition(v.y, 1);
}

// Axis 0 is x and 1 is y. Unlike dragging and scrolling, this moves an axis even when scrolling
// along it is disabled.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* c = content_.Get();
  if (!c) return;
  if (!std::isfinite(value)) {
    Debug::LogError("ScrollRect.normalizedPosition: a NaN or infinite position is refused");
    return;
  }
  // Pending layout changes must be applied first, or the hidden length would come from an outdated
  // content size.
  LayoutRebuilder::ForceRebuildLayoutImmediate(c);
  const Bounds2 view = ViewBounds(), content = ContentBounds();
  const float hidden = content.size()[axis] - view.size()[axis];
  // Inverts the normalized position: for 0.25 with 200 hidden and the view's minimum at 0, the
  // content's minimum belongs at -50.
  const float content_min = view.min[axis] - value * hidden;
  Vector3 local = c->localPosition();
  const float target = local[axis] + content_min - content.min[axis];
  // Differences up to 0.01 are ignored, so writing back the current position neither moves the
  // content nor stops its glide.
  if (std::fabs(local[axis] - target) > 0.01f) {
    local[axis] = target;
    c->SetLocalPosition(local);
    velocity_[axis] = 0;
  }
}

}  // namespace engine
