#pragma once
// UIPolygonImage: an Image whose pointer hit area is the PolygonCollider2D on its object. A screen point
// hits when, taken through the event camera onto the plane of the image's rect, its world (x, y) lies in
// the collider (OverlapPoint: inside or on an edge). Without a collider the rect alone decides, as for a
// plain image. The collider and the rect are taken when the image wakes (or at the first hit test, for a
// collider added later).
#include "engine/core/rect_transform.h"
#include "engine/gui/image.h"
#include "engine/physics/polygon_collider_2d.h"

class UIPolygonImage : public engine::Image {
 public:
  UIPolygonImage() = default;
  UIPolygonImage(const UIPolygonImage& other) = default;

  engine::Ref<engine::PolygonCollider2D> collider_comp_;
  engine::Ref<engine::RectTransform> rect_comp_;

  void Awake() override;
  bool IsRaycastLocationValid(engine::Vector2 screen_point, const engine::Camera* event_camera) const override;
};
