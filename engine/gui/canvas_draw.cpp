// The canvases as the cameras draw them: overlay canvases over the screen once every camera has rendered,
// camera canvases through their camera, world canvases as scene geometry of every camera whose culling
// mask holds their layer. Within a root canvas its graphics draw in hierarchy order (depth first), each
// with its material, its main texture (the font atlas for text) and its vertex colours; the masks above
// a graphic clip its triangles to their rectangle, in the plane of the root canvas. Root canvases draw
// by sortingOrder (then in the order they were met); nested canvases draw in their place in the
// hierarchy. An overlay canvas also draws the mesh renderers on interface objects (a RectTransform) in its
// hierarchy, in their place among its graphics, at their matrix in screen pixels and with their material
// and property blocks: no camera sees an overlay's space, so without this a mesh placed on an overlay (the
// floating texts' batches) would be drawn nowhere. Camera and world canvases leave theirs to the cameras,
// as the scene's renderers.
#include "engine/gui/canvas_draw.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/graphic.h"
#include "engine/gui/gui_parts.h"
#include "engine/gui/mask.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

struct Vert {
  Vector2 p;
  float z;
  Vector2 uv;
  Color c;
};

Vert Between(const Vert& a, const Vert& b, float t) {
  return {a.p + (b.p - a.p) * t, a.z + (b.z - a.z) * t, a.uv + (b.uv - a.uv) * t, Color::Lerp(a.c, b.c, t)};
}

// Cuts a triangle to a rectangle (Sutherland-Hodgman over its four sides); appends the fan.
void ClipToRect(const Vert tri[3], const Rect& r, DrawGeometry& g) {
  Vert poly[16], next[16];
  int n = 3;
  std::copy(tri, tri + 3, poly);
  for (int side = 0; side < 4 && n > 0; ++side) {
    auto dist = [&](const Vert& v) {
      switch (side) {
        case 0: return v.p.x - r.xMin();
        case 1: return r.xMax() - v.p.x;
        case 2: return v.p.y - r.yMin();
        default: return r.yMax() - v.p.y;
      }
    };
    int m = 0;
    for (int i = 0; i < n && m < 15; ++i) {
      const Vert& a = poly[i];
      const Vert& b = poly[(i + 1) % n];
      const float da = dist(a), db = dist(b);
      if (da >= 0) next[m++] = a;
      if ((da >= 0) != (db >= 0)) next[m++] = Between(a, b, da / (da - db));
    }
    n = m;
    std::copy(next, next + m, poly);
  }
  if (n < 3) return;
  const int base = int(g.positions.size());
  for (int i = 0; i < n; ++i) {
    g.positions.emplace_back(poly[i].p.x, poly[i].p.y, poly[i].z);
    g.uvs.push_back(poly[i].uv);
    g.colors.push_back(poly[i].c);
  }
  for (int i = 1; i + 1 < n; ++i) g.indices.insert(g.indices.end(), {base, base + i, base + i + 1});
}

// Geometry handed out earlier and dropped since (a frame's drawing holds it until the next frame's has
// replaced it) is refilled rather than allocated again, so a steady frame takes no fresh memory for it.
// The pool is walked round by one cursor: a held entry is passed over by adding a fresh one, up to a cap
// past which geometry is simply allocated.
constexpr size_t kGeometryPoolCap = 4096;
std::vector<std::shared_ptr<DrawGeometry>>& GeometryPool() {
  static std::vector<std::shared_ptr<DrawGeometry>> pool;
  return pool;
}
size_t g_geometry_cursor = 0;

// The cursor hands an entry to whichever graphic comes, so a large graphic's capacity would spread over the
// pool as the takes per frame vary: once a frame, entries nobody holds give up capacity past this many
// vertices (a large graphic then fills fresh lists each frame, its drawing kept once).
constexpr size_t kKeptGeometryVerts = 16384;
int g_trimmed_frame = -1;

void TrimGeometryPool() {
  if (g_trimmed_frame == Time::frameCount()) return;
  g_trimmed_frame = Time::frameCount();
  for (std::shared_ptr<DrawGeometry>& g : GeometryPool())
    if (g.use_count() == 1 && g->positions.capacity() > kKeptGeometryVerts) *g = DrawGeometry();
}

std::shared_ptr<DrawGeometry> TakeGeometry() {
  TrimGeometryPool();
  auto& pool = GeometryPool();
  if (g_geometry_cursor >= pool.size()) g_geometry_cursor = 0;
  if (g_geometry_cursor < pool.size() && pool[g_geometry_cursor].use_count() == 1) {
    std::shared_ptr<DrawGeometry>& g = pool[g_geometry_cursor++];
    g->positions.clear();
    g->uvs.clear();
    g->colors.clear();
    g->indices.clear();
    return g;
  }
  auto g = std::make_shared<DrawGeometry>();
  if (pool.size() < kGeometryPoolCap) pool.push_back(g);
  return g;
}

// One graphic's triangles in its root canvas's space, clipped by the masks above it.
std::shared_ptr<DrawGeometry> GraphicGeometry(const Graphic& g, const Matrix4x4& to_canvas) {
  std::shared_ptr<DrawGeometry> geo = TakeGeometry();
  const auto& verts = g.vertices();
  const auto& idx = g.indices();
  Rect clip;
  const bool clipped = EnabledMaskCount() != 0 && ClipRectAbove(&g, &clip);
  auto vert = [&](int i) {
    const UIVertex& v = verts[size_t(i)];
    const Vector3 p = to_canvas.MultiplyPoint3x4(v.position);
    return Vert{Vector2(p.x, p.y), p.z, Vector2(v.uv0.x, v.uv0.y), Color(v.color)};
  };
  const int n = int(verts.size());
  auto in_range = [n](int i) { return i >= 0 && i < n; };
  if (clipped) {
    for (size_t k = 0; k + 2 < idx.size(); k += 3) {
      if (!in_range(idx[k]) || !in_range(idx[k + 1]) || !in_range(idx[k + 2])) continue;
      const Vert tri[3] = {vert(idx[k]), vert(idx[k + 1]), vert(idx[k + 2])};
      ClipToRect(tri, clip, *geo);
    }
    return geo;
  }
  // Unclipped: the graphic's vertices, each converted once however many triangles share it (a quad's corners
  // serve two), and its triangles by index; one whose index is not a vertex is left out.
  geo->positions.resize(verts.size());
  geo->uvs.resize(verts.size());
  geo->colors.resize(verts.size());
  Vector3* pos = geo->positions.data();
  Vector2* uv = geo->uvs.data();
  Color* col = geo->colors.data();
  for (int i = 0; i < n; ++i) {
    const UIVertex& v = verts[size_t(i)];
    pos[i] = to_canvas.MultiplyPoint3x4(v.position);
    uv[i] = Vector2(v.uv0.x, v.uv0.y);
    col[i] = Color(v.color);
  }
  size_t tris = 0;
  for (size_t k = 0; k + 2 < idx.size(); k += 3)
    if (in_range(idx[k]) && in_range(idx[k + 1]) && in_range(idx[k + 2])) ++tris;
  if (tris * 3 == idx.size()) {
    geo->indices.assign(idx.begin(), idx.end());
    return geo;
  }
  geo->indices.resize(tris * 3);
  int* out = geo->indices.data();
  for (size_t k = 0; k + 2 < idx.size(); k += 3) {
    if (!in_range(idx[k]) || !in_range(idx[k + 1]) || !in_range(idx[k + 2])) continue;
    *out++ = idx[k];
    *out++ = idx[k + 1];
    *out++ = idx[k + 2];
  }
  return geo;
}

// The enabled graphics by their object, sorted by object for lookups.
using GraphicsByObject = std::vector<std::pair<const GameObject*, Graphic*>>;
GraphicsByObject EnabledByObject() {
  GraphicsByObject v;
  for (Graphic* g : Graphic::enabledGraphics())
    if (g->gameObject() && g->isActiveAndEnabled()) v.emplace_back(g->gameObject(), g);
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return v;
}

// What a canvas draws, in hierarchy order: a graphic or (overlays only) a mesh renderer.
struct CanvasPart {
  Graphic* graphic = nullptr;
  MeshRenderer* renderer = nullptr;
};
using RenderersByObject = std::vector<std::pair<const GameObject*, MeshRenderer*>>;

void GraphicsBelow(Transform* t, const GraphicsByObject& graphics, const RenderersByObject& renderers,
                   std::vector<CanvasPart>& out) {
  // Depth first without recursion: a hierarchy may be deep.
  std::vector<Transform*> stack{t};
  while (!stack.empty()) {
    Transform* cur = stack.back();
    stack.pop_back();
    GameObject* go = cur->gameObject();
    if (!go || !go->activeInHierarchy()) continue;
    auto it = std::lower_bound(graphics.begin(), graphics.end(), go,
                               [](const auto& e, const GameObject* o) { return e.first < o; });
    // Several graphics on one object draw in component order.
    std::vector<Graphic*> here;
    for (; it != graphics.end() && it->first == go; ++it) here.push_back(it->second);
    if (here.size() > 1) {
      // The object's graphics in component order, kept where `here` has them (by address: a lookup each).
      std::sort(here.begin(), here.end());
      std::vector<Graphic*> ordered;
      ordered.reserve(here.size());
      gui_parts::ForEach(go, gui_parts::Kind::Graphic, [&](Component* c) {
        auto* g = static_cast<Graphic*>(c);
        if (std::binary_search(here.begin(), here.end(), g)) ordered.push_back(g);
      });
      if (ordered.size() < here.size()) {  // one no longer among the live components draws last
        std::vector<Graphic*> seen = ordered;
        std::sort(seen.begin(), seen.end());
        for (Graphic* g : here)
          if (!std::binary_search(seen.begin(), seen.end(), g)) ordered.push_back(g);
      }
      here.swap(ordered);
    }
    for (Graphic* g : here) out.push_back({g, nullptr});
    if (!renderers.empty()) {
      auto r = std::lower_bound(renderers.begin(), renderers.end(), go,
                                [](const auto& e, const GameObject* o) { return e.first < o; });
      for (; r != renderers.end() && r->first == go; ++r) out.push_back({nullptr, r->second});
    }
    for (int i = cur->childCount() - 1; i >= 0; --i) stack.push_back(cur->GetChild(i));
  }
}

// Root canvases met through the enabled graphics, by sorting order.
std::vector<Canvas*> RootCanvases() {
  std::vector<Canvas*> roots, seen;
  Canvas* last = nullptr;
  for (Graphic* g : Graphic::enabledGraphics()) {
    Canvas* c = g->cachedCanvas();
    // Most graphics share a few canvases (runs of the same one): each canvas's root is looked up once.
    if (!c || c == last) continue;
    last = c;
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    seen.push_back(c);
    Canvas* root = c->rootCanvas();
    if (!root || !root->isActiveAndEnabled()) continue;
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  return roots;
}

void CanvasItems(Canvas& root, const GraphicsByObject& enabled, const RenderersByObject& renderers, bool overlay,
                 int queue, float depth, std::vector<DrawItem>& out) {
  std::vector<CanvasPart> parts;
  GraphicsBelow(root.transform(), enabled, renderers, parts);
  const Matrix4x4 to_world = root.transform()->localToWorldMatrix();
  const Matrix4x4 from_world = root.transform()->worldToLocalMatrix();
  for (const CanvasPart& part : parts) {
    if (MeshRenderer* r = part.renderer) {
      DrawItem base;
      base.overlay = overlay;
      base.queue = queue;
      base.sortingOrder = root.sortingOrder();
      base.depth = depth;
      DrawList::MeshRendererItems(*r, base, out);
      continue;
    }
    Graphic* g = part.graphic;
    if (g->vertices().empty() || g->indices().empty()) continue;
    if (auto* m = dynamic_cast<MaskableGraphic*>(g); m && m->canvasRenderCull()) continue;
    if (g->heldBack()) continue;
    DrawItem item;
    item.geometry = GraphicGeometry(*g, from_world * g->transform()->localToWorldMatrix());
    if (item.geometry->indices.empty()) continue;
    item.model = to_world;
    if (std::shared_ptr<Material> m = g->material()) item.material = m->frozen();
    item.texture = g->mainTexture();
    item.textureSet = true;
    if (const char* b = g->pictureBehaviour()) {
      item.behaviour = b;
      item.alpha = CanvasGroup::CombinedAlpha(g->gameObject());
    }
    item.overlay = overlay;
    item.queue = queue;
    item.sortingOrder = root.sortingOrder();
    item.depth = depth;
    out.push_back(std::move(item));
  }
}

bool DrawsOverlay(const Canvas& c) {
  return c.renderMode() == RenderMode::ScreenSpaceOverlay ||
         (c.renderMode() == RenderMode::ScreenSpaceCamera && !c.worldCamera());
}

void CameraCanvases(const Camera& camera, const DrawView& view, std::vector<DrawItem>& out) {
  std::vector<Canvas*> drawn;
  for (Canvas* c : RootCanvases()) {
    if (DrawsOverlay(*c)) continue;
    if (c->renderMode() == RenderMode::ScreenSpaceCamera && c->worldCamera() != &camera) continue;
    if (c->renderMode() == RenderMode::WorldSpace && (camera.cullingMask() & (1 << (c->gameObject()->layer() & 31))) == 0)
      continue;
    drawn.push_back(c);
  }
  if (drawn.empty()) return;
  const GraphicsByObject enabled = EnabledByObject();
  for (Canvas* c : drawn) {
    const float depth = c->renderMode() == RenderMode::ScreenSpaceCamera
                            ? c->planeDistance()
                            : -view.view.MultiplyPoint3x4(c->transform()->position()).z;
    CanvasItems(*c, enabled, {}, false, 3000, depth, out);
  }
}

// The enabled mesh renderers on active interface objects whose root canvas draws as an overlay, sorted
// by object. A scene's renderers (a plain Transform) are passed over with one cast each.
// Their root canvases are added to `roots` (a canvas with no graphic of its own still draws them).
RenderersByObject OverlayRenderers(std::vector<Canvas*>& roots) {
  RenderersByObject v;
  static std::vector<Renderer*> all;  // reused frame after frame (main thread only)
  Renderer::AllRenderers(all);
  for (Renderer* r : all) {
    auto* mr = dynamic_cast<MeshRenderer*>(r);
    if (!mr || !mr->enabled() || mr->IsDestroyed() || !dynamic_cast<RectTransform*>(mr->transform())) continue;
    GameObject* go = mr->gameObject();
    if (!go || !go->activeInHierarchy()) continue;
    Canvas* canvas = go->GetComponentInParent<Canvas>();
    Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
    if (!root || !root->isActiveAndEnabled() || !DrawsOverlay(*root)) continue;
    v.emplace_back(go, mr);
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return v;
}

void OverlayCanvases(std::vector<DrawItem>& out) {
  std::vector<Canvas*> roots = RootCanvases();
  const size_t with_graphics = roots.size();
  const RenderersByObject renderers = OverlayRenderers(roots);
  if (roots.empty()) return;
  if (roots.size() > with_graphics)
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  const GraphicsByObject enabled = EnabledByObject();
  for (Canvas* c : roots)
    if (DrawsOverlay(*c)) CanvasItems(*c, enabled, renderers, true, 3000, 0, out);
}

}  // namespace

void InstallCanvasDrawing(void (*rebuild)()) {
  static bool installed = [rebuild] {
    DrawList::SetCameraHook(&CameraCanvases);
    DrawList::SetScreenHook(&OverlayCanvases);
    DrawList::SetPrepareHook(rebuild);
    return true;
  }();
  (void)installed;
}

}  // namespace engine
