/*
 * Runs the per-frame rebuild of pending layouts and graphics, and places screen-space canvases.
 * Elements queue in one shared registry, and queuing also hooks FrameUpdate into the frame loop
 * and the camera drawing; whichever asks first in a frame runs PerformUpdate. That calls the
 * will-render callbacks, through which enabled canvases place themselves, then the layout pass,
 * then the graphic pass. The queues hold plain pointers and own nothing, so an element must stay
 * valid while it is queued.
 */
#include "engine/gui/canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/time.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/gui/canvas_draw.h"
#include "engine/gui/graphic.h"
#include "engine/render/camera.h"

namespace engine {
namespace {

// Each vector keeps the order of registration and the set beside it answers whether an element is
// pending; the two must change together.
struct Registry {
  std::vector<CanvasElement*> layout, graphic;
  std::unordered_set<const CanvasElement*> layout_set, graphic_set;
  bool in_layout = false, in_graphic = false;
  std::map<int, std::function<void()>> will_render;
  // Incremented before use, so the first token is 1 and 0 can mean no callback, as in
  // Canvas::will_render_.
  int last_token = 0;
};

Registry& R() {
  static Registry r;
  return r;
}

// Counts the ancestors: 0 for a hierarchy's root, and also for an element without a transform.
int Depth(const CanvasElement* e) {
  int d = 0;
  for (Transform* t = e->ElementTransform(); t && t->parent(); t = t->parent()) ++d;
  return d;
}

void Remove(std::vector<CanvasElement*>& list, std::unordered_set<const CanvasElement*>& set, CanvasElement* e) {
  // The set is asked first, so withdrawing an element that isn't queued costs no scan of the list.
  if (!set.erase(e)) return;
  list.erase(std::remove(list.begin(), list.end(), e), list.end());
}

}  // namespace

bool CanvasUpdates::RegisterForLayoutRebuild(CanvasElement* e) {
  Registry& r = R();
  if (!e || r.layout_set.count(e)) return false;
  EnsureHooked();
  r.layout.push_back(e);
  r.layout_set.insert(e);
  return true;
}

bool CanvasUpdates::RegisterForGraphicRebuild(CanvasElement* e) {
  Registry& r = R();
  if (!e || r.graphic_set.count(e)) return false;
  EnsureHooked();
  r.graphic.push_back(e);
  r.graphic_set.insert(e);
  return true;
}

void CanvasUpdates::UnregisterForRebuild(CanvasElement* e) {
  Registry& r = R();
  Remove(r.layout, r.layout_set, e);
  Remove(r.graphic, r.graphic_set, e);
}

bool CanvasUpdates::IsPendingLayout(const CanvasElement* e) { return R().layout_set.count(e) > 0; }
bool CanvasUpdates::IsPendingGraphic(const CanvasElement* e) { return R().graphic_set.count(e) > 0; }
bool CanvasUpdates::isRebuildingLayout() { return R().in_layout; }
bool CanvasUpdates::isRebuildingGraphics() { return R().in_graphic; }

int CanvasUpdates::AddWillRender(std::function<void()> f) {
  Registry& r = R();
  r.will_render[++r.last_token] = std::move(f);
  return r.last_token;
}

void CanvasUpdates::RemoveWillRender(int token) { R().will_render.erase(token); }

void CanvasUpdates::PerformUpdate() {
  Registry& r = R();
  if (r.in_layout || r.in_graphic) return;  // re-entered from a rebuild
  // Iterates over a copy because a callback may add or remove entries. The lookup skips one that
  // an earlier callback has just removed; one added now is first called on the next update.
  for (const auto& [token, f] : std::map<int, std::function<void()>>(r.will_render)) {
    if (r.will_render.count(token)) f();
  }
  // Layouts: parents before children; elements registered meanwhile wait for the next frame.
  std::vector<CanvasElement*> layout;
  // Emptying both the list and the set before the pass lets an element register again from inside
  // its own Rebuild.
  layout.swap(r.layout);
  r.layout_set.clear();
  // Stable, so elements of equal depth keep their order of registration.
  std::stable_sort(layout.begin(), layout.end(),
                   [](const CanvasElement* a, const CanvasElement* b) { return Depth(a) < Depth(b); });
  std::unordered_set<const CanvasElement*> withdrawn;
  r.in_layout = true;
  // Stages are the outer loop: every layout gets Prelayout before the first one gets Layout.
  for (int stage = 0; stage <= static_cast<int>(CanvasUpdate::PostLayout); ++stage) {
    for (CanvasElement* e : layout) {
      // Asked again before each call, since an earlier Rebuild may have destroyed the element.
      if (!e->ElementDestroyed()) e->Rebuild(static_cast<CanvasUpdate>(stage));
    }
  }
  for (CanvasElement* e : layout) {
    if (!e->ElementDestroyed()) e->LayoutComplete();
  }
  r.in_layout = false;

  std::vector<CanvasElement*> graphic;
  // Taken only after the layout pass, so graphics that layouts dirtied are rebuilt in this same
  // frame.
  graphic.swap(r.graphic);
  r.graphic_set.clear();
  r.in_graphic = true;
  for (int stage = static_cast<int>(CanvasUpdate::PreRender); stage <= static_cast<int>(CanvasUpdate::LatePreRender);
       ++stage) {
    for (CanvasElement* e : graphic) {
      if (!e->ElementDestroyed()) e->Rebuild(static_cast<CanvasUpdate>(stage));
    }
  }
  for (CanvasElement* e : graphic) {
    if (!e->ElementDestroyed()) e->GraphicUpdateComplete();
  }
  r.in_graphic = false;
}

namespace {
// The frame whose rebuild has run: the cameras ask for it before they record (so they draw this frame's
// interface), the frame loop's Render phase otherwise; it runs once a frame either way.
struct FrameRebuild {
  int frame = -1;
};
void ResetFrameRebuild();
// The first call also adds the reset hook. Without the reset, a frame count that came round to the
// stored number would have its rebuild skipped.
FrameRebuild& TheFrameRebuild() {
  static FrameRebuild f;
  static bool hooked = [] {
    detail::AddEngineResetHook(&ResetFrameRebuild);
    return true;
  }();
  (void)hooked;
  return f;
}
void ResetFrameRebuild() { TheFrameRebuild().frame = -1; }
void FrameUpdate() {
  FrameRebuild& f = TheFrameRebuild();
  if (f.frame == Time::frameCount()) return;
  // Recorded before the update runs, so a request made from within it returns at once.
  f.frame = Time::frameCount();
  CanvasUpdates::PerformUpdate();
}
}  // namespace

// Called on each successful registration and each canvas enable, so everything here must tolerate
// repeats; InstallCanvasDrawing does so with a static that acts on the first call alone.
void CanvasUpdates::EnsureHooked() {
  FrameLoop::AddHookOnce(LoopPhase::Render, &FrameUpdate);
  // Overlay canvases reach the screen with the cameras' rendering, or without any camera.
  FrameLoop::AddHookOnce(LoopPhase::Render, &Camera::RenderAll);
  InstallCanvasDrawing(&FrameUpdate);
}

// --- Canvas ---

void Canvas::SetRenderMode(RenderMode m) {
  render_mode_ = m;
  UpdatePlacement();
}

void Canvas::SetScaleFactor(float f) {
  // Negated so that NaN, which fails every comparison, is refused too. UpdatePlacement divides by
  // this value.
  if (!(f > 0.0f) || f == INFINITY) {
    Debug::LogError("Canvas.scaleFactor: " + std::to_string(f) + " refused; it must be a finite number > 0");
    return;
  }
  scale_factor_ = f;
  UpdatePlacement();
}

void Canvas::SetReferencePixelsPerUnit(float v) {
  if (!(v > 0.0f)) {
    Debug::LogError("Canvas.referencePixelsPerUnit: " + std::to_string(v) + " refused; it must be > 0");
    return;
  }
  reference_ppu_ = v;
}

void Canvas::SetAdditionalShaderChannels(int32_t mask) {
  // 31 is 1 + 2 + 4 + 8 + 16, all the ShaderChannel bits together.
  if (mask < 0 || mask > 31) {
    Debug::LogError("Canvas.additionalShaderChannels: " + std::to_string(mask) + " has bits outside 0..31");
    return;
  }
  channels_ = mask;
}

void Canvas::SetPlaneDistance(float v) {
  if (!std::isfinite(v)) {
    Debug::LogError("Canvas.planeDistance: " + std::to_string(v) + " refused; it must be a finite number");
    return;
  }
  plane_distance_ = v;
  UpdatePlacement();
}

void Canvas::OnCloned(const CloneMap& map) { world_camera_ = map.Remap(world_camera_); }

Camera* Canvas::worldCamera() const { return world_camera_.Get(); }

void Canvas::SetWorldCamera(Camera* cam) {
  world_camera_ = cam;
  UpdatePlacement();
}

Camera* Canvas::eventCamera() const {
  const Canvas* root = rootCanvas();
  switch (root->render_mode_) {
    case RenderMode::ScreenSpaceOverlay:
      return nullptr;
    case RenderMode::ScreenSpaceCamera:
      return root->worldCamera();
    case RenderMode::WorldSpace:
      if (Camera* cam = root->worldCamera()) return cam;
      return Camera::main();
  }
  return nullptr;
}

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

bool Canvas::isRootCanvas() const {
  // Disabled or inactive canvases above don't count, so a nested canvas becomes a root when those
  // above it are switched off.
  for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent()) {
    if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return false;
  }
  return true;
}

Canvas* Canvas::rootCanvas() const {
  const Canvas* root = this;
  for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent()) {
    // No early exit: the last match on the way up is the outermost canvas, not the nearest.
    if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) root = c;
  }
  return const_cast<Canvas*>(root);
}

int Canvas::effectiveSortingOrder() const {
  if (isRootCanvas() || override_sorting_) return sorting_order_;
  return rootCanvas()->sorting_order_;
}

void Canvas::UpdatePlacement() {
  // A nested canvas is left to its own transform, as is a world-space one.
  if (render_mode_ == RenderMode::WorldSpace || !gameObject() || !isRootCanvas()) return;
  RectTransform* rt = rectTransform();
  if (!rt) return;
  if (render_mode_ == RenderMode::ScreenSpaceCamera) {
    if (const Camera* cam = worldCamera()) {
      PlaceOnCamera(rt, *cam);
      // Returns whatever PlaceOnCamera answers: a camera without a usable view leaves the canvas
      // as it was, with no fall back to overlay placement.
      return;
    }
  }
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // On a 1920 x 1080 screen with factor 2 the rect is 960 x 540, scaled by 2 and centred at (960,
  // 540), so it spans the screen in world units.
  const Vector2 size(w / scale_factor_, h / scale_factor_);
  // Here and below, values are written only when they differ, so a frame in which nothing moved
  // calls no setter.
  if (rt->anchorMin().x != 0.5f || rt->anchorMin().y != 0.5f) rt->SetAnchorMin(Vector2(0.5f, 0.5f));
  if (rt->anchorMax().x != 0.5f || rt->anchorMax().y != 0.5f) rt->SetAnchorMax(Vector2(0.5f, 0.5f));
  if (rt->pivot().x != 0.5f || rt->pivot().y != 0.5f) rt->SetPivot(Vector2(0.5f, 0.5f));
  if (rt->sizeDelta().x != size.x || rt->sizeDelta().y != size.y) rt->SetSizeDelta(size);
  const Vector3 scale(scale_factor_, scale_factor_, scale_factor_);
  const Vector3 s = rt->localScale();
  if (s.x != scale.x || s.y != scale.y || s.z != scale.z) rt->SetLocalScale(scale);
  // Overlay: world space is screen pixels.
  if (rt->rotation() != Quaternion::identity) rt->SetRotation(Quaternion::identity);
  const Vector3 pos(w * 0.5f, h * 0.5f, 0.0f);
  const Vector3 p = rt->position();
  if (p.x != pos.x || p.y != pos.y || p.z != pos.z) rt->SetPosition(pos);
}

bool Canvas::PlaceOnCamera(RectTransform* rt, const Camera& cam) {
  const Rect pr = cam.pixelRect();
  const Vector3 centre = cam.ViewportToWorldPoint(Vector3(0.5f, 0.5f, plane_distance_));
  const Vector3 top = cam.ViewportToWorldPoint(Vector3(0.5f, 1.0f, plane_distance_));
  // World units per screen pixel on the plane, times the pixels one canvas unit covers.
  const float scale = (top - centre).magnitude() / (pr.height * 0.5f) * scale_factor_;
  const Vector2 size(pr.width / scale_factor_, pr.height / scale_factor_);
  const Quaternion rot = cam.transform()->rotation();
  const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z) &&
                      std::isfinite(scale) && std::isfinite(size.x) && std::isfinite(size.y) &&
                      std::isfinite(rot.x) && std::isfinite(rot.y) && std::isfinite(rot.z) && std::isfinite(rot.w);
  // All checks come before the first write, so a refused placement never leaves the canvas half
  // moved. An empty pixel rect, which makes the division above yield infinity or NaN, ends here as
  // well.
  if (!finite || !(scale > 0.0f) || !(pr.width > 0.0f) || !(pr.height > 0.0f)) return false;
  if (rt->anchorMin().x != 0.5f || rt->anchorMin().y != 0.5f) rt->SetAnchorMin(Vector2(0.5f, 0.5f));
  if (rt->anchorMax().x != 0.5f || rt->anchorMax().y != 0.5f) rt->SetAnchorMax(Vector2(0.5f, 0.5f));
  if (rt->pivot().x != 0.5f || rt->pivot().y != 0.5f) rt->SetPivot(Vector2(0.5f, 0.5f));
  if (rt->sizeDelta().x != size.x || rt->sizeDelta().y != size.y) rt->SetSizeDelta(size);
  const Vector3 s = rt->localScale();
  if (s.x != scale || s.y != scale || s.z != scale) rt->SetLocalScale(Vector3(scale, scale, scale));
  if (rt->rotation() != rot) rt->SetRotation(rot);
  const Vector3 p = rt->position();
  if (p.x != centre.x || p.y != centre.y || p.z != centre.z) rt->SetPosition(centre);
  return true;
}

void Canvas::OnEnable() {
  // Must precede UpdatePlacement, which does nothing without a RectTransform.
  if (!GetComponent<RectTransform>() && gameObject()) gameObject()->AddComponent<RectTransform>();
  UpdatePlacement();
  // The callback captures this, so the token has to be kept for OnDisable to remove it.
  will_render_ = CanvasUpdates::AddWillRender([this] { UpdatePlacement(); });
  CanvasUpdates::EnsureHooked();
  RefreshGraphicsBelow();
}

// Graphics cache their canvas, and switching this one on or off can change which canvas that is,
// so both OnEnable and OnDisable call this.
void Canvas::RefreshGraphicsBelow() {
  if (!gameObject()) return;
  for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>()) g->RefreshCanvas();
}

void Canvas::OnDisable() {
  RefreshGraphicsBelow();
  CanvasUpdates::RemoveWillRender(will_render_);
  will_render_ = 0;
}

}  // namespace engine
