// Graphic: the base of every interface component that shows something (Image, RawImage, Text...).
//
//   class Dot : public engine::Graphic {
//    protected:
//     void OnPopulateMesh(engine::VertexHelper& vh) override { ... }   // default: one quad over the rect
//   };
//
// Holds what all graphics share: the tint colour, whether interface ray casts hit it, a material (the
// default interface material when none is set) and the main texture (the white texture unless a subclass
// or SetMainTextureOverride says otherwise).
//
// Rebuild: SetVerticesDirty / SetMaterialDirty / SetLayoutDirty (SetAllDirty: all three) raise the
// matching dirty event and queue the graphic with CanvasUpdates (canvas.h); the Render phase rebuilds it:
//   1. the geometry: a mesh handed in with SetMesh, else OnPopulateMesh(vertex builder);
//   2. every enabled MeshModifier component on the same object, in component order, edits the builder;
//   3. each vertex colour's alpha is multiplied by the CanvasGroup alpha over the graphic (canvas_group.h);
//   4. the result is kept as vertices() / indices() (what a renderer would draw) and meshRebuilt is raised.
// Changing colour, size, material, texture or group alpha marks the graphic dirty by itself. Rebuild()
// runs all of it at once for code that can't wait for the frame.
//
// Drawing skips a graphic a HoldBackFilter above it holds back (heldBack), and so do the event system's
// ray casts. Ray casts: Raycast(screenPoint, camera) is true when the graphic is active, its rect contains the point
// (RectTransformUtility, through the camera; none for an overlay canvas), its own IsRaycastLocationValid
// hook agrees, every RaycastFilter component on it and its parents agrees, and no CanvasGroup above it has
// blocksRaycasts off (up to a group with ignoreParentGroups). Copies start with empty events.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/vertex_helper.h"
#include "engine/math/color.h"

namespace engine {

class Material;
class Mesh;
class Texture;
class Texture2D;

// Edits a graphic's vertices after it populated them (outline, shadow, gradient effects...).
class MeshModifier {
 public:
  virtual ~MeshModifier() = default;
  virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// A component that can veto ray-cast hits on its object and the objects below it.
class RaycastFilter {
 public:
  virtual ~RaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const = 0;
};

class Graphic;

// A component that keeps the graphics on the objects below its own (not on its own object) out of the
// pictures and out of ray casts while HoldsBack says so, leaving their colours, active flags and meshes
// as the game set them: a typewriter holding back the inline pictures it has not reached yet. Asked as
// the canvases draw and as ray casts look, so a change shows in the next picture without any rebuild.
// A Behaviour filter counts only while active and enabled. With no filter alive nothing is walked.
class HoldBackFilter {
 public:
  HoldBackFilter() { ++live_; }
  HoldBackFilter(const HoldBackFilter&) { ++live_; }
  HoldBackFilter& operator=(const HoldBackFilter&) = default;
  virtual ~HoldBackFilter() { --live_; }
  virtual bool HoldsBack(const Graphic& g) const = 0;
  static size_t live() { return live_; }

 private:
  static inline size_t live_ = 0;
};

class Graphic : public Behaviour, public CanvasElement, public TransformCallbacks {
 public:
  ~Graphic() override;

  // Multiplies the graphic's own colours; white on a new graphic. Not clamped (HDR tints are allowed).
  Color color() const { return color_; }
  void SetColor(const Color& c);
  // Whether interface raycasts hit this graphic; true on a new graphic.
  bool raycastTarget() const { return raycast_target_; }
  void SetRaycastTarget(bool v) { raycast_target_ = v; }

  // The shader of the default interface material: the engine's own, found by Shader::Find from the
  // toolkit's registration on, so a material may name it without a bundle declaring it.
  static constexpr const char* kDefaultShaderName = "UI/Default";
  // The material set on the graphic, or the shared default interface material.
  std::shared_ptr<Material> material() const;
  void SetMaterial(std::shared_ptr<Material> m);
  static const std::shared_ptr<Material>& defaultGraphicMaterial();
  // The texture drawn: the override when set, else the subclass's (white by default).
  std::shared_ptr<Texture> mainTexture() const;
  void SetMainTextureOverride(std::shared_ptr<Texture> t);
  const std::shared_ptr<Texture>& mainTextureOverride() const { return texture_override_; }
  // A 4x4 opaque white texture shared by every graphic without one.
  static const std::shared_ptr<Texture2D>& whiteTexture();

  RectTransform* rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }
  // The nearest enabled canvas above (or on) the graphic; null when none.
  Canvas* canvas() const;

  void SetAllDirty();
  void SetVerticesDirty();
  void SetMaterialDirty();
  void SetLayoutDirty();
  bool verticesDirty() const { return vertices_dirty_; }
  bool materialDirty() const { return material_dirty_; }
  Event<> onDirtyVertices, onDirtyMaterial, onDirtyLayout, meshRebuilt;

  // Hands in the geometry directly (instead of OnPopulateMesh) until SetMesh(nullptr).
  void SetMesh(std::shared_ptr<Mesh> mesh);
  // Rebuilds now whatever is dirty.
  void Rebuild() { Rebuild(CanvasUpdate::PreRender); }
  const std::vector<UIVertex>& vertices() const { return built_verts_; }
  const std::vector<int>& indices() const { return built_indices_; }

  // Alpha of the colour multiplied into a vertex colour (for OnPopulateMesh implementations).
  Color32 vertexColor() const { return Color32(color_); }

  // Whether a HoldBackFilter above the graphic's object keeps it out of pictures and ray casts now.
  bool heldBack() const;

  virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera) const;
  // The graphic's own hit-test hook (a polygon hit area, alpha tests...); true by default.
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const;

  // The shader behaviour (engine/render/rasteriser.h) that draws the graphic in pictures whatever its
  // material: for a graphic whose vertex data is meant for its own shader alone; null: the material's.
  virtual const char* pictureBehaviour() const { return nullptr; }

  // Size preferred by the graphic's content (sprites, text); 0 by default. Used by layouts.
  virtual float preferredWidth() const { return 0.0f; }
  virtual float preferredHeight() const { return 0.0f; }

  // Sets the size to preferredWidth/Height (keeping the anchors).
  void SetNativeSize();

  // CanvasElement
  void Rebuild(CanvasUpdate stage) override;
  Transform* ElementTransform() const override { return transform(); }
  bool ElementDestroyed() const override { return IsDestroyed() || !gameObject(); }

  void OnEnable() override;
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override;
  void OnTransformParentChanged() override;

  // Every enabled graphic, in enabling order (what ray casters look through).
  static const std::vector<Graphic*>& enabledGraphics();
  // The canvas cached at enable and on parent changes (canvas()'s answer then).
  Canvas* cachedCanvas() const { return cached_canvas_.Get(); }
  void RefreshCanvas() { cached_canvas_ = canvas(); }

 protected:
  Graphic() = default;
  Graphic(const Graphic& other);

  // Fills the builder with the graphic's geometry; default: one quad over the rect in the tint colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  virtual std::shared_ptr<Texture> OwnTexture() const;
  // Appends a mesh's positions, colours (white when it has none), first texture coordinates and
  // triangles to the builder: what a graphic shows of a mesh.
  static void FillFromMesh(const Mesh& mesh, VertexHelper& vh);

  Rect GetPixelAdjustedRect() const;

 private:
  void UpdateGeometry();

  Color color_ = Color(1.0f, 1.0f, 1.0f, 1.0f);
  bool raycast_target_ = true;
  std::shared_ptr<Material> material_;
  std::shared_ptr<Texture> texture_override_;
  std::shared_ptr<Mesh> mesh_;
  bool vertices_dirty_ = true;
  bool material_dirty_ = true;
  Ref<Canvas> cached_canvas_;
  int registry_slot_ = -1;
  std::vector<UIVertex> built_verts_;
  std::vector<int> built_indices_;
};

// A graphic that masks (Mask, RectMask2D in mask.h) can clip: it is culled when it lies wholly outside the
// clip rect, and ray casts outside the clip rect miss it.
class MaskableGraphic : public Graphic {
 public:
  bool maskable() const { return maskable_; }
  void SetMaskable(bool v);
  // Set by the masks above: the clip rect in canvas space, or none.
  bool canvasRenderCull() const { return culled_; }
  bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const override;
  Event<bool> onCullStateChanged;

  // Recomputes clipping from the masks above (done in every rebuild).
  void RecalculateClipping();

 protected:
  MaskableGraphic() = default;
  MaskableGraphic(const MaskableGraphic& other);
  void Rebuild(CanvasUpdate stage) override;

 private:
  bool maskable_ = true;
  bool culled_ = false;
};

}  // namespace engine
