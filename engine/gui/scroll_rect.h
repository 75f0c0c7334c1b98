// ScrollRect: scrolls a content rect inside a view rect by dragging, scrolling and inertia.
//
//   sr->SetContent(content_rt);  sr->SetVertical(true);  sr->SetHorizontal(false);
//   sr->onValueChanged.Add([](Vector2 normalized) { ... });
//
// Rules (as interface programmers know them):
//   - The view is the viewport rect (or the scroll rect's own); content bounds are measured in the view's
//     space. Content smaller than the view counts as the view's size, placed by the content's pivot.
//   - Drag: begin-drag records the pointer and content positions; each drag moves the content by the
//     pointer's travel (only along enabled axes). Elastic: travel beyond the bounds is damped with
//     (1 - 1 / (|over| * 0.55 / viewSize + 1)) * viewSize. Clamped: the content stops at the bounds.
//     Unrestricted: no bounds.
//   - After release, per frame of unscaled dt (LateUpdate):
//       out of bounds and Elastic: critically damped return (Mathf::SmoothDamp over `elasticity` seconds,
//         three times that while a scroll wheel moves it); a speed below 1 px/s becomes 0;
//       otherwise with inertia: velocity *= decelerationRate ^ dt, zero below 1 px/s, content moves by
//         velocity * dt; without inertia the velocity is 0. Clamped content is then put back in bounds.
//     While dragging with inertia, velocity follows the content's speed (Lerp towards it by dt * 10).
//   - normalizedPosition: 0 at the left / bottom end, 1 at the right / top end, along each axis; content
//     no larger than the view reads 0 or 1. Setting it moves the content and stops that axis's velocity.
//   - onValueChanged(normalizedPosition) is raised in LateUpdate when the content position or either
//     bounds changed since the frame before. It is a plain public member: code may replace it whole.
//   - The drag handlers are public, so that a relay can hand a drag on (ui's drag relay does).
// elasticity, decelerationRate and scrollSensitivity refuse NaN and negative values (logged).
#pragma once

#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/gui/event_system.h"
#include "engine/math/rect.h"

namespace engine {

class ScrollRect : public Behaviour,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
 public:
  enum class MovementType : int32_t { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  ScrollRect() = default;
  ScrollRect(const ScrollRect& other);

  RectTransform* content() const { return content_.Get(); }
  void SetContent(RectTransform* c) { content_ = c; }
  RectTransform* viewport() const { return viewport_.Get(); }
  void SetViewport(RectTransform* v) { viewport_ = v; }
  bool horizontal() const { return horizontal_; }
  void SetHorizontal(bool v) { horizontal_ = v; }
  bool vertical() const { return vertical_; }
  void SetVertical(bool v) { vertical_ = v; }
  MovementType movementType() const { return movement_; }
  void SetMovementType(MovementType m) { movement_ = m; }
  float elasticity() const { return elasticity_; }
  void SetElasticity(float v);
  bool inertia() const { return inertia_; }
  void SetInertia(bool v) { inertia_ = v; }
  float decelerationRate() const { return deceleration_; }
  void SetDecelerationRate(float v);
  float scrollSensitivity() const { return scroll_sensitivity_; }
  void SetScrollSensitivity(float v);
  Vector2 velocity() const { return velocity_; }
  void SetVelocity(Vector2 v);
  bool dragging() const { return dragging_; }

  Vector2 normalizedPosition() const { return Vector2(horizontalNormalizedPosition(), verticalNormalizedPosition()); }
  void SetNormalizedPosition(Vector2 v);
  float horizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
  // In the view's local space.
  Rect viewBounds() const;
  Rect contentBounds() const;
  RectTransform* viewRect() const;

  Event<Vector2> onValueChanged;

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  // Stops any motion.
  void StopMovement() { velocity_ = Vector2(); }

  void LateUpdate() override;
  void OnDisable() override;
  void OnCloned(const CloneMap& map) override { content_ = map.Remap(content_); viewport_ = map.Remap(viewport_); }

 private:
  struct Bounds2 {
    Vector2 min, max;
    Vector2 size() const { return max - min; }
  };
  Bounds2 ViewBounds() const;
  Bounds2 ContentBounds() const;
  Vector2 CalculateOffset(Vector2 delta) const;
  void SetContentAnchoredPosition(Vector2 p);
  void SetNormalizedPosition(float v, int axis);
  static float RubberDelta(float over, float viewSize);

  Ref<RectTransform> content_, viewport_;
  bool horizontal_ = true, vertical_ = true;
  MovementType movement_ = MovementType::Elastic;
  float elasticity_ = 0.1f;
  bool inertia_ = true;
  float deceleration_ = 0.135f;
  float scroll_sensitivity_ = 1.0f;
  Vector2 velocity_;
  bool dragging_ = false;
  bool scrolling_ = false;
  Vector2 pointer_start_, content_start_;
  bool have_prev_ = false;
  Vector2 prev_position_;
  Bounds2 prev_view_, prev_content_;
};

}  // namespace engine
