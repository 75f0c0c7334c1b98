#pragma once
// EffectAlertArea: a warning area on the ground, a ring or ring sector whose texture fill follows a
// progress value. The component builds the mesh "EffectAlertAreaMesh" for the object's mesh filter and
// sets one property of the renderer's property block; the designer's material does the rest.
//
//   area->SetParam(0.25f, 0.5f);       // a quarter turn, inner radius half the outer (1); rebuilt at once
//   area->SetProgress(0.25f, false);   // "_MainTex_ST" = (1, 1, 0, 0.75) at once
//
// Geometry (circle, the only shape): H = round-half-even(angle_ * vertex_count_horizontal_) columns and
// V = ceil((1 - hole_) * vertex_count_vertical_) rows. With A = 2 / (1 - border.x - border.z) and
// R = (1 - hole_) / (1 - border.y - border.w): column i = 0..H at theta = angle_ * pi * (1 + border.x * A)
// - i * angle_ * A * pi / H, direction (sin theta, 0, cos theta); row k = 0..V at radius 1 + border.w * R
// - k * R / V, texture coordinate (i / H, 1 - k / V); vertex i * (V + 1) + k. With zero borders the band
// runs from hole_ to 1 over angle_ * 360 degrees centred on +z; borders widen it so that the texture's
// margins fall outside that band.
// Property: f = clamp01(1 - progress_): (1, 1, 0, f), or (1, -1, 0, f + 1) when progress_inverse_.
//
// Degenerate sizes stay finite: V = 0 (hole_ 1) builds one ring of vertices at the outer radius and no
// triangles; H = 0 (or less) builds nothing. SetParam refuses an angle or hole that is not a finite
// number (logged, nothing changed), and a mesh beyond kMaxVertices vertices is not built (logged).
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/vector4.h"
#include "engine/render/material_property_block.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

class EffectAlertArea : public engine::Behaviour {
 public:
  enum class Shape { circle = 0 };
  static constexpr int kMaxVertices = 65535;

  EffectAlertArea() = default;
  // A copy keeps the designer values and builds its own mesh.
  EffectAlertArea(const EffectAlertArea& other)
      : engine::Behaviour(other),
        shape_(other.shape_),
        vertex_count_horizontal_(other.vertex_count_horizontal_),
        vertex_count_vertical_(other.vertex_count_vertical_),
        angle_(other.angle_),
        hole_(other.hole_),
        progress_(other.progress_),
        progress_inverse_(other.progress_inverse_),
        border_(other.border_) {}

  // Designer values.
  Shape shape_ = Shape::circle;
  int vertex_count_horizontal_ = 50;
  int vertex_count_vertical_ = 3;
  float angle_ = 1.0f;
  float hole_ = 0.0f;
  float progress_ = 1.0f;
  bool progress_inverse_ = false;
  engine::Vector4 border_{0, 0, 0, 0};

  void SetParam(float angle, float hole);
  void SetProgress(float progress, bool progress_inverse);

  const std::shared_ptr<engine::Mesh>& mesh() const { return mesh_; }
  bool needUpdate() const { return need_update_; }

  void Awake() override;
  void Update() override;

 private:
  void UpdateMesh();
  void UpdateProperty();
  void BuildCircle();

  std::shared_ptr<engine::Mesh> mesh_;
  engine::Ref<engine::Renderer> renderer_;
  std::unique_ptr<engine::MaterialPropertyBlock> prop_block_;
  bool need_update_ = true;
};
