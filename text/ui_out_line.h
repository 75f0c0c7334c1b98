#pragma once
// UIOutLine: an outline for any graphic (text or image) on its object, made of offset, recoloured copies
// of the whole mesh drawn under it.
//
//   auto* o = label->gameObject()->AddComponent<UIOutLine>();
//   o->quality = SampleQuality::High_X18;  o->offset = {-2, -2};   // designer values; read on enable
//   o->SetColor(engine::Color(1, 0, 0, 1));                         // marks the graphic dirty
//
// Samples (rebuilt in OnEnable from quality and offset): ring j of R rings has n = first + 2 (j - 1)
// samples at radius offset / R x j per axis, at angles (2 pi / n) (j mod 2) / 2 + q 2 pi / n; the first
// counts are 8 (Low_X8, High_X18) or 12 (Normal_X12, VeryHigh_X26), R = 1 for the first two, 2 for the
// others. Any other quality has no samples (the mesh is left alone).
// Mesh step (S samples, n vertices): S shifted copies of the vertices, coloured `color` with alpha
// int(color.a x the vertex's alpha byte), then the incoming vertices; the index list repeats S + 1
// times, block i shifted by n i, so the graphic itself draws last, on top. The builder's own lists grow
// in place. Nothing happens on an empty mesh or when not active and enabled.
#include <cstdint>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "text/mesh_effect.h"

enum class SampleQuality : int32_t { Low_X8 = 0, Normal_X12 = 1, High_X18 = 2, VeryHigh_X26 = 3 };

class UIOutLine : public MeshEffect {
 public:
  engine::Color color = engine::Color(0, 0, 0, 1);
  engine::Vector2 offset = engine::Vector2(-2, -2);
  std::vector<engine::Vector2> offset_pos_list;
  SampleQuality quality = SampleQuality::Low_X8;

  UIOutLine() = default;
  UIOutLine(const UIOutLine& other) = default;

  // Sets `color` and marks the graphic's vertices dirty (the next build uses it).
  void SetColor(const engine::Color& c);
  void ModifyMesh(engine::VertexHelper& vh) override;
  void OnEnable() override;

  // The sample offsets of a quality and offset (the rule above).
  static std::vector<engine::Vector2> SampleOffsets(SampleQuality q, engine::Vector2 offset);
};
