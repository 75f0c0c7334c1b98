/*
 * Turns pointer movement into brush stamps on a render texture and measures how much of it is
 * painted. CheckInit prepares the material, the brush quad and the canvas, and the other methods
 * take a non-null canvas as the sign that it is ready. Update interpolates the pointer's path,
 * GetCanvasRectNormalLocalPos maps each point to 0..1 on the rectangle, and UpdateCanvasScrawlTex
 * draws there. The z of last_screen_pos carries the stroke state between frames: -1 means no
 * stroke, 0 a stroke in progress.
 */
#include "ui/ui_image_scrawl.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "assets/shader_mgr.h"
#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/number_format.h"
#include "engine/core/physics.h"
#include "engine/core/raycast_hit.h"
#include "engine/gui/raw_image.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/math/mathf.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"
#include "world/game_scene_mgr.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// Painted: alpha as the float the engine reads (byte / 255) greater than 0.8 in double precision.
const std::array<bool, 256>& PaintedAlpha() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    // The float nearest to 204 / 255 lies slightly above the double 0.8, which is why 204 passes;
    // comparing against 0.8f would shut it out. The table saves this division for each pixel
    // counted.
    for (int a = 0; a < 256; ++a) t[size_t(a)] = double(float(a) / 255.0f) > 0.8;
    return t;
  }();
  return table;
}

// The primary pointer: touch 0 while it is down, else mouse button 0 held or pressed this frame.
bool PrimaryPointer(Vector2* p) {
  if (engine::Input::touchCount() > 0) {
    const engine::Touch& t = engine::Input::touches()[0];
    // A touch that has ended or been cancelled falls through to the mouse test instead of ending
    // the search.
    if (t.phase != engine::TouchPhase::Ended && t.phase != engine::TouchPhase::Canceled) {
      *p = t.position;
      return true;
    }
  }
  if (engine::Input::GetMouseButton(0) || engine::Input::GetMouseButtonDown(0)) {
    const Vector3 m = engine::Input::mousePosition();
    *p = Vector2(m.x, m.y);
    return true;
  }
  return false;
}

std::string CoverageText(float v) { return std::isnan(v) ? std::string("NaN") : engine::FormatFloat(v); }

}  // namespace

void UIImageScrawl::OnEnable() { CheckInit(); }

void UIImageScrawl::OnDisable() { ReleaseCanvas(); }

void UIImageScrawl::ReleaseCanvas() {
  if (!canvas_render_tex) return;
  // The raw image is cleared only while it still shows this canvas, so a texture assigned by
  // someone else stays. This has to come before the reset, which drops the pointer being compared.
  if (auto* raw = gameObject()->GetComponent<engine::RawImage>(); raw && raw->texture() == canvas_render_tex)
    raw->SetTexture(nullptr);
  canvas_render_tex->Release();
  engine::Object::Destroy(canvas_render_tex.get());
  canvas_render_tex.reset();
}

// Does nothing while a canvas exists, so a rectangle resized later keeps its old canvas size until
// the component is disabled and enabled again. After a failure the canvas stays null and the next
// call tries again, reusing the material and mesh already made.
void UIImageScrawl::CheckInit() {
  if (canvas_render_tex) return;
  if (!cur_mat) {
    auto shader = ShaderMgr::FindShader(kShaderName);
    if (!shader) engine::Debug::LogError(std::string("UIImageScrawl.CheckInit: no shader \"") + kShaderName + "\"; strokes are not drawn");
    // The material is made even when the shader is missing, so later calls skip this block and the
    // error is logged once.
    cur_mat = std::make_shared<engine::Material>(std::move(shader));
  }
  if (!brush_mesh) {
    brush_mesh = std::make_shared<engine::Mesh>();
    // The corners are all zero for now and get real positions at each stamp. The UVs and indices
    // are never set again, so UpdateCanvasScrawlTex must keep this order: lower left, upper left,
    // upper right, lower right.
    brush_mesh->SetVertices(brush_vertex_list);
    brush_mesh->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    brush_mesh->SetTriangles({0, 1, 2, 2, 3, 0});
  }
  canvas_rect_cmp = gameObject()->GetComponent<engine::RectTransform>();
  canvas_cmp = gameObject()->GetComponentInParent<engine::Canvas>();
  const engine::RectTransform* rect = canvas_rect_cmp.Get();
  if (!rect) {
    engine::Debug::LogError("UIImageScrawl.CheckInit: " + gameObject()->name() + " has no rectangle; no canvas");
    return;
  }
  const engine::Rect r = rect->rect();
  // Checked before the conversion: a NaN or a huge side has no int.
  const float fw = std::floor(r.width), fh = std::floor(r.height);
  // The conditions sit inside one negation because comparisons with a NaN are false, which sends
  // it to the refusal. A side of 256.7 gives 256 pixels; one of 0.9 floors to 0 and is refused.
  if (!(fw >= 1 && fh >= 1 && fw <= float(engine::RenderTexture::kMaxSize) && fh <= float(engine::RenderTexture::kMaxSize))) {
    engine::Debug::LogError("UIImageScrawl.CheckInit: a rectangle of " + engine::FormatFloat(r.width) + " x " +
                            engine::FormatFloat(r.height) + " makes no canvas");
    return;
  }
  auto tex = std::make_shared<engine::RenderTexture>(int(fw), int(fh), 0, engine::RenderTextureFormat::ARGB32,
                                                     engine::RenderTextureReadWrite::sRGB);
  tex->SetFilterMode(engine::FilterMode::Bilinear);
  tex->SetUseMipMap(false);
  tex->SetAutoGenerateMips(false);
  if (!tex->Create()) return;  // logged by the texture
  // The member is set only after Create succeeds, so no other method meets a half-made canvas.
  canvas_render_tex = std::move(tex);
  if (auto* raw = gameObject()->GetComponent<engine::RawImage>()) raw->SetTexture(canvas_render_tex);
  // A new render texture has undefined contents, so it is cleared before anything is stamped or
  // counted.
  ClearScrawlCanvas();
}

// Clears colour only and puts the caller's render target back. The success flag is reset even
// without a canvas, while last_screen_pos is left alone, so a stroke still being held carries on
// over the cleared canvas.
void UIImageScrawl::ClearScrawlCanvas() {
  if (canvas_render_tex) {
    const auto previous = engine::RenderTexture::active();
    engine::RenderTexture::SetActive(canvas_render_tex);
    engine::GL::Clear(false, true, engine::Color(0, 0, 0, 0));
    engine::RenderTexture::SetActive(previous);
  }
  is_scrawl_success = false;
}

void UIImageScrawl::SetIsUpdate(bool v) {
  is_update = v;
  // Forgetting the last point keeps the next stroke from being joined to this one by a line of
  // stamps.
  if (!v) last_screen_pos.z = -1;
}

void UIImageScrawl::SetBrushTex(std::shared_ptr<engine::Texture> t) {
  brush_tex = std::move(t);
  told_no_brush_ = false;
}

void UIImageScrawl::SetScrawlMaskColliderGo(engine::GameObject* collider_go) {
  // A null object leaves the present gate in place; an object without a collider removes it.
  if (!collider_go) {
    engine::Debug::LogError("UIImageScrawl.SetScrawlMaskColliderGo: no object");
    return;
  }
  engine::Collider* c = collider_go->GetComponent<engine::Collider>();
  if (!c) engine::Debug::LogWarning("UIImageScrawl.SetScrawlMaskColliderGo: " + collider_go->name() + " has no collider; painting is not gated");
  m_mask_collider = c;
}

void UIImageScrawl::Update() {
  if (!is_update || !canvas_render_tex) return;
  Vector2 p;
  // Leaving the rectangle does not end the stroke, unlike releasing the pointer or leaving the
  // gate. Points outside are skipped below but still recorded as the last position, so the path
  // continues correctly on re-entry.
  if (!PrimaryPointer(&p) || !IsScrawlWithInMaskGo(p)) {
    last_screen_pos.z = -1;
    return;
  }
  Vector2 last(last_screen_pos.x, last_screen_pos.y);
  double d = double(Vector2::Distance(last, p));
  if (last_screen_pos.z != -1) {
    if (d <= 0.0001) {
      // The stored x and y stay as they were, so very small movements add up until they pass the
      // threshold.
      last_screen_pos.z = 0;
      return;
    }
  } else {
    last = p;
    // A distance of 1 with both ends equal makes the loop below run once, stamping at the pointer.
    d = 1;
  }
  const Vector2 step = p - last;
  // For a distance of 3.5 the stamps fall at 0, 1, 2 and 3 pixels, that is at fractions 0, 0.29,
  // 0.57 and 0.86 of the step. The end point is left to the next moving frame, whose first stamp
  // lands on it.
  for (int c = 0; double(c) < d; ++c) {
    const Vector2 q = last + step * float(double(c) / d);
    Vector2 n;
    if (GetCanvasRectNormalLocalPos(q, &n)) UpdateCanvasScrawlTex(n);
  }
  last_screen_pos = Vector3(p.x, p.y, 0);
}

bool UIImageScrawl::IsScrawlWithInMaskGo(Vector2 screen_pos) const {
  const engine::Collider* mask = m_mask_collider.Get();
  // No gate means painting is allowed, but with a gate and no main camera it is refused, since no
  // ray can be cast.
  if (!mask) return true;
  const engine::Camera* cam = GameSceneMgr::mainCamera();
  if (!cam) return false;
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(cam->ScreenPointToRay(Vector3(screen_pos.x, screen_pos.y, 0)), &hit, kMaskRayLength))
    return false;
  // Only the nearest hit counts, so another collider in front of the gate blocks painting.
  return hit.collider() == mask;
}

// The result is written even when the point is outside: it is then clamped to the edge and the
// return value is false, so callers must check that first. With width 200 and pivot 0.5, a local x
// of -50 gives 0.25; a local x of 150 gives 1.25, clamped to 1.
bool UIImageScrawl::GetCanvasRectNormalLocalPos(Vector2 screen_pos, Vector2* ret_pos) const {
  *ret_pos = Vector2(0, 0);
  const engine::RectTransform* rect = canvas_rect_cmp.Get();
  if (!rect) return false;
  const engine::Canvas* canvas = canvas_cmp.Get();
  const engine::Camera* cam =
      canvas && canvas->renderMode() == engine::RenderMode::ScreenSpaceCamera ? canvas->worldCamera() : nullptr;
  Vector2 l;
  if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, screen_pos, cam, &l)) return false;
  const engine::Rect r = rect->rect();
  const Vector2 pivot = rect->pivot();
  *ret_pos = Vector2(engine::Mathf::Clamp01(l.x / r.width + pivot.x), engine::Mathf::Clamp01(l.y / r.height + pivot.y));
  return r.Contains(l);
}

void UIImageScrawl::UpdateCanvasScrawlTex(Vector2 n) {
  if (!canvas_render_tex || !cur_mat || !brush_mesh) return;
  const engine::RectTransform* rect = canvas_rect_cmp.Get();
  if (!rect) return;
  if (!brush_tex || brush_tex->IsDestroyed()) {
    if (!told_no_brush_)
      engine::Debug::LogError("UIImageScrawl.UpdateCanvasScrawlTex: no brush texture on " + gameObject()->name() +
                              "; nothing is painted");
    told_no_brush_ = true;
    return;
  }
  const engine::Rect r = rect->rect();
  // The brush size becomes a share of the rectangle: a 32-pixel brush at scale 1 on a width of 256
  // takes 0.125. Centred on 0.5, it spans 0.4375 to 0.5625.
  const Vector2 s = Vector2(float(brush_tex->width()) / r.width, float(brush_tex->height()) / r.height) * brush_scale;
  const Vector2 o = n - s / 2;
  brush_vertex_list[0] = Vector3(o.x, o.y, 0);
  brush_vertex_list[1] = Vector3(o.x, o.y + s.y, 0);
  brush_vertex_list[2] = Vector3(o.x + s.x, o.y + s.y, 0);
  brush_vertex_list[3] = Vector3(o.x + s.x, o.y, 0);
  brush_mesh->SetVertices(brush_vertex_list);
  // Both settings are global to rendering, so they are saved here and restored after the draw to
  // keep other drawing unaffected.
  const auto previous = engine::RenderTexture::active();
  const bool previous_srgb = engine::GL::sRGBWrite();
  engine::GL::SetSRGBWrite(true);
  engine::RenderTexture::SetActive(canvas_render_tex);
  // Set only when it changes: an unchanged material keeps its draw snapshot.
  if (cur_mat->GetTexture("_MainTex") != brush_tex) cur_mat->SetTexture("_MainTex", brush_tex);
  if (cur_mat->SetPass(0)) engine::Graphics::DrawMeshNow(brush_mesh, engine::Matrix4x4::identity);
  engine::RenderTexture::SetActive(previous);
  engine::GL::SetSRGBWrite(previous_srgb);
  is_scrawl_success = true;
  if (record_stamps_) stamps_.push_back(n);
}

void UIImageScrawl::SetScrawlTexToGo(engine::GameObject* render_go, bool is_copy_scrawl) {
  if (!render_go) {
    engine::Debug::LogError("UIImageScrawl.SetScrawlTexToGo: no object");
    return;
  }
  // Makes the canvas if need be, so this also works on a component that has not been enabled yet.
  CheckInit();
  if (!canvas_render_tex) {
    engine::Debug::LogError("UIImageScrawl.SetScrawlTexToGo: " + gameObject()->name() + " has no canvas");
    return;
  }
  // The live case shares the canvas itself, so later strokes appear on the target; the copy keeps
  // the pixels of this moment.
  std::shared_ptr<engine::Texture> tex = canvas_render_tex;
  if (is_copy_scrawl) {
    auto snapshot = std::make_shared<engine::Texture2D>(canvas_render_tex->width(), canvas_render_tex->height(),
                                                        engine::TextureFormat::RGBA32, false);
    std::vector<uint8_t> rgba;
    if (ReadCanvas(&rgba)) snapshot->mutableRawData() = std::move(rgba);
    tex = std::move(snapshot);
  }
  // A raw image takes precedence, and the renderer is not looked at when one is present.
  if (auto* raw = render_go->GetComponent<engine::RawImage>()) {
    raw->SetTexture(std::move(tex));
    return;
  }
  engine::Renderer* renderer = render_go->GetComponent<engine::Renderer>();
  const std::shared_ptr<engine::Material> mat = renderer ? renderer->material() : nullptr;
  if (!mat) {
    engine::Debug::LogError("UIImageScrawl.SetScrawlTexToGo: " + render_go->name() +
                            " has neither a raw image nor a renderer with a material");
    return;
  }
  mat->SetTexture("_MainTex", std::move(tex));
  mat->SetFloat("_ZOffset", 0.01f);
}

bool UIImageScrawl::ReadCanvas(std::vector<uint8_t>* rgba) const {
  const uint8_t* px = canvas_render_tex ? canvas_render_tex->pixelData() : nullptr;
  if (!px) return false;
  // Four bytes a pixel in tightly packed rows, the layout the RGBA32 snapshot takes over as it is.
  rgba->assign(px, px + size_t(canvas_render_tex->width()) * size_t(canvas_render_tex->height()) * 4);
  return true;
}

// Without a usable shape the share is taken over the whole canvas: 5000 painted pixels of 200 x
// 100 give 0.25. With a shape, only the canvas pixels under its painted pixels are considered.
float UIImageScrawl::GetTextureCoverage(const engine::Texture* texture) {
  const uint8_t* canvas = canvas_render_tex ? canvas_render_tex->pixelData() : nullptr;
  if (!canvas) {
    engine::Debug::LogError("UIImageScrawl.GetTextureCoverage: " + gameObject()->name() + " has no canvas");
    return 0;
  }
  const auto& painted = PaintedAlpha();
  const int W = canvas_render_tex->width(), H = canvas_render_tex->height();
  if (!texture || texture->IsDestroyed()) {
    size_t count = 0;
    for (size_t i = 0, n = size_t(W) * size_t(H); i < n; ++i) count += painted[canvas[i * 4 + 3]];
    return float(count) / float(size_t(W) * size_t(H));
  }
  const int w = texture->width(), h = texture->height();
  const uint8_t* shape = texture->pixelData();
  // The block's corner on the canvas; a shape larger than the canvas hangs over its edges, and only the
  // part inside counts.
  const int cx = int(std::trunc(double(W - w) * 0.5)), cy = int(std::trunc(double(H - h) * 0.5));
  size_t in_shape = 0, m = 0;
  if (shape) {
    // These bounds are in shape coordinates and keep both lookups in range. In the example of 131
    // on 100, x runs from 15 up to but not including 115, exactly the canvas's 100 columns.
    const int x0 = std::max(0, -cx), x1 = std::min(w, W - cx), y0 = std::max(0, -cy), y1 = std::min(h, H - cy);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        if (!painted[shape[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]]) continue;
        ++in_shape;
        m += painted[canvas[(size_t(cy + y) * size_t(W) + size_t(cx + x)) * 4 + 3]];
      }
  }
  // A shape without pixel data also ends here with a count of 0 and yields NaN. Any ordered
  // comparison with that is false, so a caller testing for enough coverage sees it as not reached.
  const float ratio = in_shape ? float(m) / float(in_shape) : std::numeric_limits<float>::quiet_NaN();
  engine::Debug::Log("GetTextureCoverage " + CoverageText(ratio) + ", " + std::to_string(m) + ", " + std::to_string(in_shape));
  return ratio;
}
