// Canvas: the root of an interface tree, and the per-frame rebuild of layouts and graphics below it.
//
//   auto* canvas = root->AddComponent<engine::Canvas>();   // root gets a RectTransform
//   canvas->SetRenderMode(engine::RenderMode::ScreenSpaceOverlay);
//   canvas->SetScaleFactor(2);     // the root rect is the screen size / 2, scaled by 2: world = screen pixels
//
// Modes: ScreenSpaceOverlay (no camera: a world point's x, y are screen pixels), ScreenSpaceCamera (the
// interface faces the canvas's worldCamera at planeDistance) and WorldSpace (the rect is placed by its
// transform; screen points go through the event camera). Each frame before the rebuild a root canvas in
// a screen mode is placed (pivot and anchors centred):
//   - overlay, or camera mode without a world camera: sized to the screen divided by scaleFactor, scaled
//     by scaleFactor, centred on the screen at z 0 (so world units are screen pixels);
//   - camera mode with a world camera: sized to the camera's pixel rect divided by scaleFactor, turned as
//     the camera, centred on the camera's view at planeDistance in front of it, and scaled so that one
//     canvas unit covers scaleFactor screen pixels there (a screen pixel and the canvas point under it
//     match). A camera whose projection gives no finite placement leaves the canvas where it was.
// eventCamera (what screen points go through, RectTransformUtility): null for overlay; the world camera
// in camera mode (null, so overlay behaviour, without one); in world mode the world camera when set,
// else Camera::main. A nested canvas answers its root's. scaleFactor must be > 0, planeDistance finite
// (others refused, logged).
// Sorting: a root canvas sorts by sortingOrder (higher draws later, so on top); a nested canvas uses its
// own order only with overrideSorting, else its root's. additionalShaderChannels is a mask of the
// ShaderChannel bits that the graphics' vertices fill besides position, colour and uv0.
//
// CanvasUpdates (the rebuild registry): graphics and layouts mark themselves dirty through it; in the
// frame's Render phase it rebuilds every pending layout (parents before children, see layout.h) and then
// every pending graphic. isRebuildingLayout()/isRebuildingGraphics() say whether a pass runs; an element
// registered during its own pass waits for the next frame; Unregister withdraws a pending element (a
// disabled or destroyed one is withdrawn by itself).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"

namespace engine {

enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

enum class ShaderChannel : int32_t {
  None = 0, TexCoord1 = 1, TexCoord2 = 2, TexCoord3 = 4, Normal = 8, Tangent = 16
};

enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

// What CanvasUpdates rebuilds.
class CanvasElement {
 public:
  virtual ~CanvasElement() = default;
  virtual void Rebuild(CanvasUpdate stage) = 0;
  virtual void LayoutComplete() {}
  virtual void GraphicUpdateComplete() {}
  // The transform the element sorts by (its depth in the hierarchy) and whether it still lives.
  virtual Transform* ElementTransform() const = 0;
  virtual bool ElementDestroyed() const = 0;
};

class CanvasUpdates {
 public:
  // False when already pending; an element whose pass runs now waits for the next frame's pass.
  static bool RegisterForLayoutRebuild(CanvasElement* e);
  static bool RegisterForGraphicRebuild(CanvasElement* e);
  static void UnregisterForRebuild(CanvasElement* e);
  static bool IsPendingLayout(const CanvasElement* e);
  static bool IsPendingGraphic(const CanvasElement* e);
  static bool isRebuildingLayout();
  static bool isRebuildingGraphics();
  // Runs both passes now (the Render phase calls this each frame).
  static void PerformUpdate();
  // Called once per frame before the passes (canvas placement); returns a token for RemoveWillRender.
  static int AddWillRender(std::function<void()> f);
  static void RemoveWillRender(int token);
  // Puts PerformUpdate into the running frame loop's Render phase (once per loop).
  static void EnsureHooked();
};

class Camera;

class Canvas : public Behaviour {
 public:
  Canvas() = default;
  Canvas(const Canvas& other) = default;

  RenderMode renderMode() const { return render_mode_; }
  void SetRenderMode(RenderMode m);
  float scaleFactor() const { return scale_factor_; }
  void SetScaleFactor(float f);
  float referencePixelsPerUnit() const { return reference_ppu_; }
  void SetReferencePixelsPerUnit(float v);
  int sortingOrder() const { return sorting_order_; }
  void SetSortingOrder(int v) { sorting_order_ = v; }
  bool overrideSorting() const { return override_sorting_; }
  void SetOverrideSorting(bool v) { override_sorting_ = v; }
  bool pixelPerfect() const { return pixel_perfect_; }
  void SetPixelPerfect(bool v) { pixel_perfect_ = v; }
  float planeDistance() const { return plane_distance_; }
  void SetPlaneDistance(float v);
  // The camera of a camera-mode canvas, and the event camera of a world-mode one; null when none.
  Camera* worldCamera() const;
  void SetWorldCamera(Camera* cam);
  int32_t additionalShaderChannels() const { return channels_; }
  // Bits outside the ShaderChannel values are refused (logged).
  void SetAdditionalShaderChannels(int32_t mask);

  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // The order this canvas sorts by (its own or its root's, see the file comment).
  int effectiveSortingOrder() const;
  // The camera screen points go through (see the file comment); null for overlay.
  Camera* eventCamera() const;
  RectTransform* rectTransform() const;

  // Places a root screen-space canvas on the screen (done each frame; call after changing the screen).
  void UpdatePlacement();

  void OnEnable() override;
  void OnDisable() override;
  void OnCloned(const CloneMap& map) override;

 private:
  void RefreshGraphicsBelow();
  bool PlaceOnCamera(RectTransform* rt, const Camera& cam);
  RenderMode render_mode_ = RenderMode::ScreenSpaceOverlay;
  float scale_factor_ = 1.0f;
  float reference_ppu_ = 100.0f;
  int sorting_order_ = 0;
  bool override_sorting_ = false;
  bool pixel_perfect_ = false;
  float plane_distance_ = 100.0f;
  Ref<Camera> world_camera_;
  int32_t channels_ = 0;
  int will_render_ = 0;
};

}  // namespace engine
