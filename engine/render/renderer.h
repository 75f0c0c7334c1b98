// Renderers: what draws a mesh (or a line) with materials. Cameras draw the enabled ones their culling
// mask and view keep (draw_list.h) when a picture is read; materials, bounds and settings are data too.
//
//   auto* mf = go->AddComponent<MeshFilter>();  mf->SetSharedMesh(mesh);
//   auto* mr = go->AddComponent<MeshRenderer>(); mr->SetSharedMaterial(mat);
//   Material* own = mr->material();        // first access: a copy that takes the shared slot
//
// Materials: sharedMaterials are the assets as given. materials() / material() give this renderer's own
// copies: on the first access each shared material that is not yet one of its copies is copied (named
// "<name> (Instance)"); the copies take the shared slots (sharedMaterials then answers them) and are
// destroyed with the renderer. Setting sharedMaterials drops the claim on copies no longer used.
// MeshFilter::mesh() does the same for the mesh. A property block is kept by value.
//
// bounds: the world box of the mesh bounds (MeshRenderer: the filter's mesh; SkinnedMeshRenderer: its
// local bounds in the root bone's space, else its own); a renderer without a mesh has an empty box at
// its position.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/animation/gradient.h"
#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/math/bounds.h"
#include "engine/math/vector4.h"
#include "engine/render/material.h"
#include "engine/render/material_property_block.h"
#include "engine/render/mesh.h"

namespace engine {

struct DrawGeometry;

enum class ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };

class Renderer : public Component {
 public:
  Renderer();
  Renderer(const Renderer& other);
  ~Renderer() override;

  // Every live renderer (any object, active or not), in no particular order.
  static std::vector<Renderer*> AllRenderers();
  // The same into `out` (its buffer reused).
  static void AllRenderers(std::vector<Renderer*>& out);
  // Trail renderers sample their positions once a frame (the Render phase calls this).
  static void AdvanceTrails();

  bool enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  bool isVisible() const;
  virtual Bounds bounds() const;
  // The mesh this renderer would draw (null without one).
  virtual std::shared_ptr<Mesh> drawnMesh() const { return nullptr; }
  // How a camera draws it (a virtual answer: the draw list asks every renderer every frame).
  enum class DrawnAs { Mesh, Skinned, Line, Trail };
  virtual DrawnAs drawnAs() const { return DrawnAs::Mesh; }
  // Triangles in world space this renderer draws for a camera at `eye` with these right and up axes
  // (billboards of the layers above); null for a renderer drawn from its mesh or as a strip.
  virtual std::shared_ptr<DrawGeometry> DrawnGeometry(const Vector3& eye, const Vector3& right,
                                                      const Vector3& up) const {
    (void)eye;
    (void)right;
    (void)up;
    return nullptr;
  }

  int sortingLayerID() const { return sorting_layer_id_; }
  void SetSortingLayerID(int id) { sorting_layer_id_ = id; }
  const std::string& sortingLayerName() const { return sorting_layer_name_; }
  void SetSortingLayerName(std::string n) { sorting_layer_name_ = std::move(n); }
  int sortingOrder() const { return sorting_order_; }
  // The engine's 16-bit range; SetSortingOrder clamps into it.
  static constexpr int kMinSortingOrder = -32768;
  static constexpr int kMaxSortingOrder = 32767;
  void SetSortingOrder(int v);
  int rendererPriority() const { return priority_; }
  void SetRendererPriority(int v) { priority_ = v; }
  int lightmapIndex() const { return lightmap_index_; }
  void SetLightmapIndex(int v) { lightmap_index_ = v; }
  Vector4 lightmapScaleOffset() const { return lightmap_scale_offset_; }
  void SetLightmapScaleOffset(const Vector4& v) { lightmap_scale_offset_ = v; }
  int realtimeLightmapIndex() const { return realtime_lightmap_index_; }
  ShadowCastingMode shadowCastingMode() const { return shadow_casting_; }
  void SetShadowCastingMode(ShadowCastingMode m) { shadow_casting_ = m; }
  bool receiveShadows() const { return receive_shadows_; }
  void SetReceiveShadows(bool v) { receive_shadows_ = v; }
  bool isPartOfStaticBatch() const { return static_batch_; }
  void MarkStaticBatched() { static_batch_ = true; }

  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return shared_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> mats);
  std::shared_ptr<Material> sharedMaterial() const { return shared_.empty() ? nullptr : shared_[0]; }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  const std::vector<std::shared_ptr<Material>>& materials();
  void SetMaterials(std::vector<std::shared_ptr<Material>> mats) { SetSharedMaterials(std::move(mats)); }
  // The first material, copied on first access as materials() does; null without materials.
  std::shared_ptr<Material> material();
  void SetMaterial(std::shared_ptr<Material> m) { SetSharedMaterial(std::move(m)); }
  // True when the material in that slot is this renderer's own copy.
  bool OwnsMaterial(const Material* m) const;
  // Gives up `m`, one of its own copies, without destroying it: it stays in its slot but no longer dies
  // when it leaves the slot or with the renderer; the caller holds it (a material swap that is undone
  // later). Null when m is not one of its copies.
  std::shared_ptr<Material> ReleaseOwnedMaterial(const Material* m);
  // Makes `m` (in one of its slots) one of its own copies again: destroyed as those are.
  void AdoptMaterial(std::shared_ptr<Material> m);

  void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
  void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
  bool HasPropertyBlock() const { return !block_.isEmpty(); }
  // A block for one material slot only, drawn over that material after the renderer-wide block. Reading a
  // slot without one gives an empty block; an empty block clears the slot's. A negative index is refused
  // (logged); one past the materials is kept for when the slot is filled.
  void SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex);
  void GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const;
  bool HasPropertyBlock(int materialIndex) const;

  void OnCloned(const CloneMap& map) override;

 protected:
  void InternalOnDestroy() override;
  Bounds WorldBounds(const Bounds& local, const Matrix4x4& toWorld) const;

 private:
  bool enabled_ = true;
  int sorting_layer_id_ = 0;
  std::string sorting_layer_name_ = "Default";
  int sorting_order_ = 0, priority_ = 0, lightmap_index_ = -1, realtime_lightmap_index_ = -1;
  Vector4 lightmap_scale_offset_{1, 1, 0, 0};
  ShadowCastingMode shadow_casting_ = ShadowCastingMode::On;
  bool receive_shadows_ = true, static_batch_ = false;
  std::vector<std::shared_ptr<Material>> shared_;
  std::vector<std::shared_ptr<Material>> owned_;  // copies made by materials(); destroyed with the renderer
  int live_slot_ = -1;                             // index in the list of live renderers
  MaterialPropertyBlock block_;
  std::vector<std::pair<int, MaterialPropertyBlock>> slot_blocks_;  // by material index, few
};

class MeshFilter : public Component {
 public:
  MeshFilter() = default;
  MeshFilter(const MeshFilter& other) : Component(other), shared_(other.shared_) {}
  const std::shared_ptr<Mesh>& sharedMesh() const { return shared_; }
  void SetSharedMesh(std::shared_ptr<Mesh> m);
  // This filter's own copy, made on first access (takes the shared slot, dies with the filter).
  std::shared_ptr<Mesh> mesh();
  void SetMesh(std::shared_ptr<Mesh> m) { SetSharedMesh(std::move(m)); }

 protected:
  void InternalOnDestroy() override;

 private:
  std::shared_ptr<Mesh> shared_;
  std::shared_ptr<Mesh> owned_;
};

class MeshRenderer : public Renderer {
 public:
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer&) = default;
  std::shared_ptr<Mesh> drawnMesh() const override;
  // The same without a copy of the handle (null when there is none); valid until the filter changes.
  const std::shared_ptr<Mesh>& drawnMeshRef() const;
  Bounds bounds() const override;
  const std::shared_ptr<Mesh>& additionalVertexStreams() const { return streams_; }
  void SetAdditionalVertexStreams(std::shared_ptr<Mesh> m) { streams_ = std::move(m); }

 private:
  std::shared_ptr<Mesh> streams_;
  // The filter found last (its life watched through `filter_life_`): cameras ask for the mesh every
  // frame. Components are only added after the others, so while it lives it stays the object's first.
  mutable MeshFilter* filter_ = nullptr;
  mutable std::weak_ptr<Object> filter_life_;
  MeshFilter* Filter() const;
};

class SkinnedMeshRenderer : public Renderer {
 public:
  SkinnedMeshRenderer() = default;
  SkinnedMeshRenderer(const SkinnedMeshRenderer&) = default;

  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
  void SetSharedMesh(std::shared_ptr<Mesh> m);
  std::shared_ptr<Mesh> drawnMesh() const override { return mesh_; }
  DrawnAs drawnAs() const override { return DrawnAs::Skinned; }
  const std::vector<Ref<Transform>>& bones() const { return bones_; }
  void SetBones(std::vector<Ref<Transform>> b) { bones_ = std::move(b); }
  Transform* rootBone() const { return root_bone_.Get(); }
  void SetRootBone(Transform* t) { root_bone_ = t; }
  const Bounds& localBounds() const { return local_bounds_; }
  void SetLocalBounds(const Bounds& b) { local_bounds_ = b; }
  bool updateWhenOffscreen() const { return update_offscreen_; }
  void SetUpdateWhenOffscreen(bool v) { update_offscreen_ = v; }
  int quality() const { return quality_; }
  void SetQuality(int q) { quality_ = q; }
  Bounds bounds() const override;

  // The mesh in its current pose, in this renderer's local space: each vertex is moved by its bones
  // (bone world matrix x bind pose, by weight); a vertex with no weights, or weights on missing bones,
  // keeps its bind-pose position. Normals follow. Without a mesh, `out` is cleared.
  void BakeMesh(Mesh& out) const;

  void OnCloned(const CloneMap& map) override;

 private:
  std::shared_ptr<Mesh> mesh_;
  std::vector<Ref<Transform>> bones_;
  Ref<Transform> root_bone_;
  Bounds local_bounds_;
  bool update_offscreen_ = false;
  int quality_ = 0;
};

enum class LineAlignment { View = 0, TransformZ = 1 };
enum class LineTextureMode { Stretch = 0, Tile = 1, DistributePerSegment = 2, RepeatPerSegment = 3 };

class LineRenderer : public Renderer {
 public:
  static constexpr int kMaxPositions = 1 << 20;

  LineRenderer();
  LineRenderer(const LineRenderer&) = default;
  DrawnAs drawnAs() const override { return DrawnAs::Line; }

  int positionCount() const { return int(positions_.size()); }
  // Grows with zero points or shrinks; negative or above kMaxPositions is refused (logged).
  void SetPositionCount(int n);
  Vector3 GetPosition(int i) const;
  void SetPosition(int i, const Vector3& p);  // outside the count: refused (logged)
  const std::vector<Vector3>& positions() const { return positions_; }
  void SetPositions(std::vector<Vector3> p);
  bool useWorldSpace() const { return world_space_; }
  void SetUseWorldSpace(bool v) { world_space_ = v; }
  bool loop() const { return loop_; }
  void SetLoop(bool v) { loop_ = v; }
  float startWidth() const { return start_width_; }
  void SetStartWidth(float v) { start_width_ = v; }
  float endWidth() const { return end_width_; }
  void SetEndWidth(float v) { end_width_ = v; }
  float widthMultiplier() const { return width_multiplier_; }
  void SetWidthMultiplier(float v) { width_multiplier_ = v; }
  Color startColor() const { return start_color_; }
  void SetStartColor(const Color& c) { start_color_ = c; }
  Color endColor() const { return end_color_; }
  void SetEndColor(const Color& c) { end_color_ = c; }
  int numCornerVertices() const { return corner_vertices_; }
  void SetNumCornerVertices(int v) { corner_vertices_ = v < 0 ? 0 : v; }
  int numCapVertices() const { return cap_vertices_; }
  void SetNumCapVertices(int v) { cap_vertices_ = v < 0 ? 0 : v; }
  LineAlignment alignment() const { return alignment_; }
  void SetAlignment(LineAlignment a) { alignment_ = a; }
  LineTextureMode textureMode() const { return texture_mode_; }
  void SetTextureMode(LineTextureMode m) { texture_mode_ = m; }
  const AnimationCurve& widthCurve() const { return width_curve_; }
  void SetWidthCurve(AnimationCurve c) { width_curve_ = std::move(c); }
  const Gradient& colorGradient() const { return color_gradient_; }
  void SetColorGradient(Gradient g) { color_gradient_ = std::move(g); }
  Bounds bounds() const override;

 private:
  std::vector<Vector3> positions_;
  bool world_space_ = true, loop_ = false;
  float start_width_ = 1, end_width_ = 1, width_multiplier_ = 1;
  Color start_color_ = Color::white, end_color_ = Color::white;
  int corner_vertices_ = 0, cap_vertices_ = 0;
  LineAlignment alignment_ = LineAlignment::View;
  LineTextureMode texture_mode_ = LineTextureMode::Stretch;
  AnimationCurve width_curve_;
  Gradient color_gradient_;
};

class TrailRenderer : public Renderer {
 public:
  TrailRenderer();
  TrailRenderer(const TrailRenderer& other);
  ~TrailRenderer() override;
  DrawnAs drawnAs() const override { return DrawnAs::Trail; }

  float time() const { return time_; }
  void SetTime(float t) { time_ = t < 0 ? 0 : t; }
  float startWidth() const { return start_width_; }
  void SetStartWidth(float v) { start_width_ = v; }
  float endWidth() const { return end_width_; }
  void SetEndWidth(float v) { end_width_ = v; }
  float widthMultiplier() const { return width_multiplier_; }
  void SetWidthMultiplier(float v) { width_multiplier_ = v; }
  Color startColor() const { return start_color_; }
  void SetStartColor(const Color& c) { start_color_ = c; }
  Color endColor() const { return end_color_; }
  void SetEndColor(const Color& c) { end_color_ = c; }
  float minVertexDistance() const { return min_distance_; }
  void SetMinVertexDistance(float v) { min_distance_ = v < 0 ? 0 : v; }
  bool emitting() const { return emitting_; }
  void SetEmitting(bool v) { emitting_ = v; }
  bool autodestruct() const { return autodestruct_; }
  void SetAutodestruct(bool v) { autodestruct_ = v; }
  int numCapVertices() const { return cap_vertices_; }
  void SetNumCapVertices(int v) { cap_vertices_ = v < 0 ? 0 : v; }
  const AnimationCurve& widthCurve() const { return width_curve_; }
  void SetWidthCurve(AnimationCurve c) { width_curve_ = std::move(c); }
  const Gradient& colorGradient() const { return color_gradient_; }
  void SetColorGradient(Gradient g) { color_gradient_ = std::move(g); }

  // The points kept; past this many, each new point drops the oldest.
  static constexpr size_t kMaxPoints = 65536;
  int positionCount() const { return int(points_.size()); }
  Vector3 GetPosition(int i) const;  // 0 = the oldest kept
  void AddPosition(const Vector3& p);
  void Clear() { points_.clear(); }
  // Adds the object's position when it moved at least minVertexDistance, drops points older than
  // `time` (the Render phase calls this once a frame).
  void Advance();
  Bounds bounds() const override;

 private:
  struct Point {
    Vector3 position;
    double time;
  };
  std::deque<Point> points_;  // oldest first
  float time_ = 5, start_width_ = 1, end_width_ = 1, width_multiplier_ = 1, min_distance_ = 0.1f;
  Color start_color_ = Color::white, end_color_ = Color::white;
  bool emitting_ = true, autodestruct_ = false;
  int cap_vertices_ = 0;
  AnimationCurve width_curve_;
  Gradient color_gradient_;
};

}  // namespace engine
