// Masks: clip what lies below an interface object to its rectangle.
//
//   Mask        needs a graphic on its object (the mask's shape; headless: its rectangle). showMaskGraphic
//               false hides that graphic's own vertices while it keeps masking.
//   RectMask2D  clips to its rectangle, shrunk by padding (left, bottom, right, top); needs no graphic.
// Both, while enabled: ray casts at points outside the (padded) rectangle miss every graphic below; a
// maskable graphic below that lies wholly outside the intersection of the masks above it is culled
// (canvasRenderCull, onCullStateChanged). Masks nest by intersection. Rectangles compare in the plane
// of their root canvas (so camera and world canvases turned any way clip alike; a mask rotated within
// its canvas clips to its bounding box there). Ray casts test the point in the mask's own rectangle,
// through the event camera.
#pragma once

#include "engine/core/behaviour.h"
#include "engine/gui/graphic.h"
#include "engine/math/vector4.h"

namespace engine {

// The bounding rect of a RectTransform in the space of its root canvas (world space without a canvas).
Rect CanvasRect(const RectTransform* rt);
// The intersection of the enabled masks above `g` (not on its own object for a Mask's own graphic);
// false when no mask is above.
bool ClipRectAbove(const Graphic* g, Rect* clip);
// How many masks (Mask, RectMask2D) are enabled now: with none, no graphic is clipped.
int EnabledMaskCount();

class Mask : public Behaviour, public RaycastFilter {
 public:
  Mask() = default;
  Mask(const Mask& other) = default;
  bool showMaskGraphic() const { return show_mask_graphic_; }
  void SetShowMaskGraphic(bool v);
  Graphic* graphic() const { return GetComponent<Graphic>(); }
  // Masking needs an enabled graphic on the object.
  bool MaskEnabled() const;
  Rect ClipRect() const;
  bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void MarkBelow();
  bool show_mask_graphic_ = true;
};

class RectMask2D : public Behaviour, public RaycastFilter {
 public:
  RectMask2D() = default;
  RectMask2D(const RectMask2D& other) = default;
  // left, bottom, right, top insets in local units.
  Vector4 padding() const { return padding_; }
  void SetPadding(Vector4 p);
  Rect ClipRect() const;
  bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void MarkBelow();
  Vector4 padding_;
};

}  // namespace engine
