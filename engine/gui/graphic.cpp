/*
 * Builds and keeps the triangles an interface element draws, and answers whether a ray cast hits
 * it. Setters only mark state dirty and queue the element with CanvasUpdates; the PreRender stage
 * then turns that state into vertex and index lists. Those lists pass through a builder shared by
 * all graphics, modifiers edit them there, and group and mask alpha are applied last. Enabling
 * puts the element into a global registry, where each element remembers its own slot, and
 * disabling or destruction takes it out. The maskable variant adds a cull test against the clip
 * rect after each PreRender rebuild.
 */
#include "engine/gui/graphic.h"

#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/gui_parts.h"
#include "engine/gui/layout.h"
#include "engine/gui/mask.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"

namespace engine {
namespace {
// Invariant: for each registered graphic g, Enabled()[g->registry_slot_] == g, and a slot of -1
// means not registered. The slot is what lets removal skip a search.
std::vector<Graphic*>& Enabled() {
  static std::vector<Graphic*> v;
  return v;
}
}  // namespace

// Copies settings only. The registry slot, cached canvas, built lists and dirty flags take their
// defaults, so a copy starts unregistered and dirty and builds its own geometry.
Graphic::Graphic(const Graphic& other)
    : Behaviour(other),
      CanvasElement(other),
      TransformCallbacks(other),
      color_(other.color_),
      raycast_target_(other.raycast_target_),
      material_(other.material_),
      texture_override_(other.texture_override_),
      mesh_(other.mesh_) {}

Graphic::~Graphic() {
  CanvasUpdates::UnregisterForRebuild(this);
  // Covers destruction while still registered; after OnDisable the slot is already -1 and nothing
  // is left to remove.
  if (registry_slot_ >= 0) {
    auto& v = Enabled();
    Graphic* last = v.back();
    v[static_cast<size_t>(registry_slot_)] = last;
    last->registry_slot_ = registry_slot_;
    v.pop_back();
  }
}

void Graphic::SetColor(const Color& c) {
  // An equal colour costs no rebuild. A new one dirties the vertices, not the material, because
  // the tint is baked into the vertex colours.
  if (c.Equals(color_)) return;
  color_ = c;
  SetVerticesDirty();
}

std::shared_ptr<Material> Graphic::material() const { return material_ ? material_ : defaultGraphicMaterial(); }

void Graphic::SetMaterial(std::shared_ptr<Material> m) {
  if (m == material_) return;
  material_ = std::move(m);
  SetMaterialDirty();
}

const std::shared_ptr<Material>& Graphic::defaultGraphicMaterial() {
  static const std::shared_ptr<Material> m = [] {
    auto shader = Shader::Find(kDefaultShaderName);
    if (!shader) shader = Shader::Create(kDefaultShaderName);
    auto mat = std::make_shared<Material>(shader);
    mat->SetName("Default UI Material");
    return mat;
  }();
  return m;
}

std::shared_ptr<Texture> Graphic::mainTexture() const { return texture_override_ ? texture_override_ : OwnTexture(); }

std::shared_ptr<Texture> Graphic::OwnTexture() const { return whiteTexture(); }

void Graphic::SetMainTextureOverride(std::shared_ptr<Texture> t) {
  if (t == texture_override_) return;
  texture_override_ = std::move(t);
  SetMaterialDirty();
}

const std::shared_ptr<Texture2D>& Graphic::whiteTexture() {
  static const std::shared_ptr<Texture2D> t = [] {
    auto tex = std::make_shared<Texture2D>(4, 4);
    tex->SetPixels(std::vector<Color>(16, Color::white));
    tex->Apply();
    tex->SetName("WhiteTexture");
    return tex;
  }();
  return t;
}

// Starts at the graphic's own object and passes over canvases that are inactive or disabled, so an
// outer active canvas can be the answer.
Canvas* Graphic::canvas() const {
  for (Transform* t = transform(); t; t = t->parent()) {
    auto* c = static_cast<Canvas*>(gui_parts::First(t->gameObject(), gui_parts::Kind::Canvas));
    if (c && c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
  SetMaterialDirty();
}

void Graphic::SetVerticesDirty() {
  // While inactive only the flag is kept: nothing is queued and no event is raised. OnEnable
  // dirties everything again, which queues the graphic then.
  if (!isActiveAndEnabled()) {
    vertices_dirty_ = true;
    return;
  }
  vertices_dirty_ = true;
  CanvasUpdates::RegisterForGraphicRebuild(this);
  onDirtyVertices.Invoke();
}

void Graphic::SetMaterialDirty() {
  material_dirty_ = true;
  if (!isActiveAndEnabled()) return;
  CanvasUpdates::RegisterForGraphicRebuild(this);
  onDirtyMaterial.Invoke();
}

void Graphic::SetLayoutDirty() {
  // No flag remembers a layout change made while inactive; the SetAllDirty in OnEnable makes up
  // for it.
  if (!isActiveAndEnabled()) return;
  if (RectTransform* rt = rectTransform()) LayoutRebuilder::MarkLayoutForRebuild(rt);
  onDirtyLayout.Invoke();
}

void Graphic::SetMesh(std::shared_ptr<Mesh> mesh) {
  // No equality test, so handing in the same mesh again after editing it still causes a rebuild.
  mesh_ = std::move(mesh);
  SetVerticesDirty();
}

void Graphic::Rebuild(CanvasUpdate stage) {
  if (stage != CanvasUpdate::PreRender || ElementDestroyed()) return;
  if (vertices_dirty_) UpdateGeometry();
  material_dirty_ = false;
}

namespace {

// The builders graphics rebuild into, one per nesting level of rebuilds (a graphic's populate may rebuild
// another one). A rebuild lends the graphic's own lists to the builder and takes them back filled, so a
// steady rebuild grows no list and no graphic's mesh is kept a second time in a builder.
std::vector<std::unique_ptr<VertexHelper>>& RebuildBuilders() {
  static std::vector<std::unique_ptr<VertexHelper>> builders;
  return builders;
}
size_t g_rebuild_depth = 0;

Mask* FirstMask(const GameObject* go) {
  Mask* found = nullptr;
  // ForEach visits every clipper, so the `found` test is what keeps the first Mask; other clipper
  // kinds fail the cast.
  gui_parts::ForEach(go, gui_parts::Kind::Clipper, [&](Component* c) {
    if (!found) found = dynamic_cast<Mask*>(c);
  });
  return found;
}

}  // namespace

void Graphic::UpdateGeometry() {
  // Cleared before populating, so a SetVerticesDirty made during the rebuild leaves the flag set
  // for another one.
  vertices_dirty_ = false;
  auto& builders = RebuildBuilders();
  if (builders.size() <= g_rebuild_depth) builders.push_back(std::make_unique<VertexHelper>());
  // This reference survives a nested rebuild growing the vector, because the builders are held by
  // pointer.
  VertexHelper& vh = *builders[g_rebuild_depth];
  vh.editVertices().swap(built_verts_);
  vh.editIndices().swap(built_indices_);
  // The swapped-in lists still hold the previous geometry and must be emptied before filling.
  vh.Clear();
  // Held until the function returns, so a meshRebuilt listener that rebuilds another graphic also
  // gets the next builder instead of this one.
  struct Depth {
    Depth() { ++g_rebuild_depth; }
    ~Depth() { --g_rebuild_depth; }
  } depth;
  if (mesh_) {
    FillFromMesh(*mesh_, vh);
  } else {
    OnPopulateMesh(vh);
  }
  gui_parts::ForEach(gameObject(), gui_parts::Kind::MeshModifier, [&](Component* c) {
    // Only the modifier's own enabled flag counts here; a modifier that isn't a Behaviour can't be
    // switched off.
    if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->enabled()) return;
    dynamic_cast<MeshModifier*>(c)->ModifyMesh(vh);
  });
  built_verts_.swap(vh.editVertices());
  built_indices_.swap(vh.editIndices());
  const float group = CanvasGroup::CombinedAlpha(gameObject());
  if (group != 1.0f) {
    // Runs after the modifiers, so vertices they added fade too. Alpha 200 under a group alpha of
    // 0.5 becomes about 100.
    for (UIVertex& v : built_verts_) v.color.a = Color32::ToByte(v.color.a / 255.0f * group);
  }
  if (auto* mask = FirstMask(gameObject()); mask && mask->isActiveAndEnabled() && !mask->showMaskGraphic()) {
    // A hidden mask graphic keeps its vertices and triangles and only turns transparent.
    for (UIVertex& v : built_verts_) v.color.a = 0;
  }
  meshRebuilt.Invoke();
}

void Graphic::FillFromMesh(const Mesh& mesh, VertexHelper& vh) {
  const auto& pos = mesh.vertices();
  const auto& col = mesh.colors();
  const auto& uv = mesh.uv();
  for (size_t i = 0; i < pos.size(); ++i) {
    UIVertex v;
    v.position = pos[i];
    if (i < col.size()) v.color = Color32(col[i]);
    if (i < uv.size()) v.uv0 = Vector4(uv[i].x, uv[i].y, 0, 0);
    vh.AddVert(v);
  }
  const auto tris = mesh.triangles();
  // Indices go in unshifted, so the builder must be empty on entry, as UpdateGeometry leaves it.
  // An incomplete last triangle is dropped: 7 indices give 2 triangles.
  for (size_t i = 0; i + 2 < tris.size(); i += 3) vh.AddTriangle(tris[i], tris[i + 1], tris[i + 2]);
}

Rect Graphic::GetPixelAdjustedRect() const {
  RectTransform* rt = rectTransform();
  if (!rt) return Rect();
  return RectTransformUtility::PixelAdjustRect(rt, canvas());
}

// Corners run bottom-left, top-left, top-right, bottom-right; the two triangles share the diagonal
// 0-2 and wind the same way.
void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  const Rect r = GetPixelAdjustedRect();
  const Color32 c = vertexColor();
  vh.AddVert(Vector3(r.xMin(), r.yMin(), 0), c, Vector2(0, 0));
  vh.AddVert(Vector3(r.xMin(), r.yMax(), 0), c, Vector2(0, 1));
  vh.AddVert(Vector3(r.xMax(), r.yMax(), 0), c, Vector2(1, 1));
  vh.AddVert(Vector3(r.xMax(), r.yMin(), 0), c, Vector2(1, 0));
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
}

bool Graphic::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const {
  (void)screenPoint;
  (void)eventCamera;
  return true;
}

bool Graphic::heldBack() const {
  if (HoldBackFilter::live() == 0) return false;
  bool held = false;
  // Starts at the parent, since a filter doesn't apply to its own object.
  for (Transform* t = transform() ? transform()->parent() : nullptr; t && !held; t = t->parent()) {
    gui_parts::ForEach(t->gameObject(), gui_parts::Kind::HoldBackFilter, [&](Component* c) {
      if (auto* b = dynamic_cast<Behaviour*>(c); held || (b && !b->isActiveAndEnabled())) return;
      held = dynamic_cast<HoldBackFilter*>(c)->HoldsBack(*this);
    });
  }
  return held;
}

bool Graphic::Raycast(Vector2 screenPoint, const Camera* eventCamera) const {
  if (!isActiveAndEnabled()) return false;
  if (!IsRaycastLocationValid(screenPoint, eventCamera)) return false;
  // Filters on this object and above; groups until one ignores its parents.
  bool groups = true, hit = true;
  for (Transform* t = transform(); t && hit; t = t->parent()) {
    bool stop_groups = false;
    if (groups) {
      gui_parts::ForEach(t->gameObject(), gui_parts::Kind::CanvasGroup, [&](Component* c) {
        auto* g = static_cast<CanvasGroup*>(c);
        if (!g->isActiveAndEnabled()) return;
        if (!g->blocksRaycasts()) hit = false;
        if (g->ignoreParentGroups()) stop_groups = true;
      });
    }
    gui_parts::ForEach(t->gameObject(), gui_parts::Kind::RaycastFilter, [&](Component* c) {
      if (auto* b = dynamic_cast<Behaviour*>(c); !hit || (b && !b->isActiveAndEnabled())) return;
      if (!dynamic_cast<RaycastFilter*>(c)->IsRaycastLocationValid(screenPoint, eventCamera)) hit = false;
    });
    // Applied only after this object is finished, so every active group on it still counts.
    // Filters further up are asked even once groups are ignored.
    if (stop_groups) groups = false;
  }
  return hit;
}

void Graphic::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, preferredWidth());
  // The height is read after the width is set, so a preferred height that depends on width sees
  // the new one.
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, preferredHeight());
}

const std::vector<Graphic*>& Graphic::enabledGraphics() { return Enabled(); }

void Graphic::OnEnable() {
  RefreshCanvas();
  // The slot test prevents a second entry if the graphic is already registered.
  if (registry_slot_ < 0) {
    registry_slot_ = static_cast<int>(Enabled().size());
    Enabled().push_back(this);
  }
  SetAllDirty();
}

void Graphic::OnDisable() {
  if (registry_slot_ >= 0) {
    // Swap-remove: the registry's order is not the drawing order (ray casts sort their hits).
    auto& v = Enabled();
    // The last entry fills the gap: disabling A in [A, B, C] leaves [C, B] with C in slot 0.
    Graphic* last = v.back();
    v[static_cast<size_t>(registry_slot_)] = last;
    last->registry_slot_ = registry_slot_;
    v.pop_back();
    // Must follow the slot write above: when this graphic is itself the last entry, that write
    // sets its own slot.
    registry_slot_ = -1;
  }
  CanvasUpdates::UnregisterForRebuild(this);
  built_verts_.clear();
  built_indices_.clear();
  vertices_dirty_ = true;
  SetLayoutDirty();
}

void Graphic::OnRectTransformDimensionsChange() {
  if (!isActiveAndEnabled()) return;
  SetVerticesDirty();
  // A size set by a layout pass must not queue that layout again.
  if (!LayoutRebuilder::isRebuilding()) SetLayoutDirty();
}

void Graphic::OnTransformParentChanged() {
  // Done before the active test, so the cached canvas follows a reparent even while the graphic is
  // inactive.
  RefreshCanvas();
  if (!isActiveAndEnabled()) return;
  SetAllDirty();
}

// --- MaskableGraphic ---

MaskableGraphic::MaskableGraphic(const MaskableGraphic& other) : Graphic(other), maskable_(other.maskable_) {}

void MaskableGraphic::SetMaskable(bool v) {
  if (v == maskable_) return;
  maskable_ = v;
  SetMaterialDirty();
  SetVerticesDirty();
}

bool MaskableGraphic::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const {
  return Graphic::IsRaycastLocationValid(screenPoint, eventCamera);
}

void MaskableGraphic::RecalculateClipping() {
  bool cull = false;
  if (maskable_ && rectTransform()) {
    Rect clip;
    // Culled only when a clip rect exists and the graphic's canvas-space rect misses it entirely;
    // partial overlap is not culled. An unmaskable graphic is never culled.
    if (ClipRectAbove(this, &clip)) cull = !clip.Overlaps(CanvasRect(rectTransform()));
  }
  // The event is raised on a change of state, not on each rebuild.
  if (cull != culled_) {
    culled_ = cull;
    onCullStateChanged.Invoke(cull);
  }
}

void MaskableGraphic::Rebuild(CanvasUpdate stage) {
  Graphic::Rebuild(stage);
  // Runs even when the vertices were clean, because the clip rect can change without this
  // graphic's geometry changing.
  if (stage == CanvasUpdate::PreRender) RecalculateClipping();
}

}  // namespace engine
