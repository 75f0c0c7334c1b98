// Designer components of unit and effect objects: per-renderer material overrides through a property
// block (MaterialModifier), a trail whose width follows the object's world scale
// (TrailRendererHierarchyScale) and authored sorting data that no code reads (RendererOrderModifyer).
//
//   {"type": "MaterialModifier", "fields": {"_color": [1, 0.5, 0, 1], "_change_uv": true, "_uv": [0.5, 0, 0.5, 1],
//     "_change_other_float": [{"name": "_Glow", "value": 2}]}}
//
// MaterialModifier, when it wakes: the renderer (the field, else the object's own, kept) gets a property
// block with "_Color" := _color in gamma space (when _change_color), "_MainTex_ST" := (width, height, x,
// y) of _uv (when _change_uv), then each further colour (in gamma space), float and vector in list
// order; then the component drops the block (the renderer keeps the values). Without a renderer nothing
// happens. SetMaterialBlock may be called again. TrailRendererHierarchyScale: from its first frame on,
// each frame, the trail of the same object gets width multiplier := the object's world scale x.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/math/vector4.h"
#include "engine/render/material_property_block.h"
#include "engine/render/renderer.h"

class MaterialModifier : public engine::Behaviour {
 public:
  struct Color4Prop {
    std::string name;
    engine::Color value;
  };
  struct Float4Prop {
    std::string name;
    float value = 0;
  };
  struct Vector4Prop {
    std::string name;
    engine::Vector4 value;
  };

  engine::Ref<engine::Renderer> _renderer;
  std::optional<engine::MaterialPropertyBlock> _props;
  bool _change_color = true;
  engine::Color _color = engine::Color::white;
  bool _change_uv = false;
  engine::Rect _uv{0, 0, 1, 1};
  std::vector<Color4Prop> _change_other_color;
  std::vector<Float4Prop> _change_other_float;
  std::vector<Vector4Prop> _change_other_vector4;

  void SetMaterialBlock();

 protected:
  void Awake() override {
    SetMaterialBlock();
    _props.reset();
  }
};

class TrailRendererHierarchyScale : public engine::Behaviour {
 public:
  engine::Ref<engine::TrailRenderer> tail;
  float last_scale = 0;  // kept for the designers; not used

  void Start() override { tail = GetComponent<engine::TrailRenderer>(); }
  void Update() override;
};

class RendererOrderModifyer : public engine::Behaviour {
 public:
  std::string sortingLayerName;
  int sortingOrder = 0;
};
