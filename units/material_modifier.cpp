/*
 * Pushes authored overrides to a renderer through a property block, and keeps a trail's width
 * multiplier in step with world scale.
 */
#include "units/material_modifier.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

void MaterialModifier::SetMaterialBlock() {
  if (!_renderer) _renderer = GetComponent<engine::Renderer>();
  engine::Renderer* r = _renderer.Get();
  if (!r) return;
  // Emptied before reuse, or overrides switched off since would linger.
  if (_props) {
    _props->Clear();
  } else {
    _props.emplace();
  }
  if (_change_color) _props->SetColor("_Color", _color.gamma());
  // An _uv of x 0.5, y 0, width 0.5, height 1 becomes (0.5, 1, 0.5, 0): tiling first, then offset.
  if (_change_uv) _props->SetVector("_MainTex_ST", engine::Vector4(_uv.width, _uv.height, _uv.x, _uv.y));
  for (const auto& p : _change_other_color) _props->SetColor(p.name, p.value.gamma());
  for (const auto& p : _change_other_float) _props->SetFloat(p.name, p.value);
  for (const auto& p : _change_other_vector4) _props->SetVector(p.name, p.value);
  r->SetPropertyBlock(*_props);
}

void TrailRendererHierarchyScale::Update() {
  engine::TrailRenderer* t = tail.Get();
  if (t && transform()) t->SetWidthMultiplier(transform()->lossyScale().x);
}
