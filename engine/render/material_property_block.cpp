/*
 * Reads a block's stored values, with a neutral fallback for missing names, and writes them over a
 * material. Ints are kept among the floats and colours among the vectors, so six maps cover every
 * kind of value. ApplyTo uses the material's own setters, so its version changes and its array
 * rules hold.
 */
#include "engine/render/material_property_block.h"

#include "engine/render/material.h"

namespace engine {

namespace {
// Uses find, so reading a missing name never adds it and isEmpty() stays true.
template <class M, class T>
T Lookup(const M& map, std::string_view name, T fallback) {
  auto it = map.find(std::string(name));
  return it == map.end() ? fallback : it->second;
}
}  // namespace

bool MaterialPropertyBlock::isEmpty() const {
  return floats_.empty() && vectors_.empty() && matrices_.empty() && textures_.empty() && float_arrays_.empty() &&
         vector_arrays_.empty();
}

void MaterialPropertyBlock::Clear() { *this = MaterialPropertyBlock(); }

float MaterialPropertyBlock::GetFloat(std::string_view name) const { return Lookup(floats_, name, 0.0f); }
Vector4 MaterialPropertyBlock::GetVector(std::string_view name) const { return Lookup(vectors_, name, Vector4()); }
Matrix4x4 MaterialPropertyBlock::GetMatrix(std::string_view name) const {
  return Lookup(matrices_, name, Matrix4x4::identity);
}
// Null means either unset or set to null; HasTexture tells them apart.
std::shared_ptr<Texture> MaterialPropertyBlock::GetTexture(std::string_view name) const {
  return Lookup(textures_, name, std::shared_ptr<Texture>());
}
std::vector<float> MaterialPropertyBlock::GetFloatArray(std::string_view name) const {
  return Lookup(float_arrays_, name, std::vector<float>());
}
std::vector<Vector4> MaterialPropertyBlock::GetVectorArray(std::string_view name) const {
  return Lookup(vector_arrays_, name, std::vector<Vector4>());
}

bool MaterialPropertyBlock::HasProperty(std::string_view name) const {
  std::string n(name);
  return floats_.count(n) || vectors_.count(n) || matrices_.count(n) || textures_.count(n) || float_arrays_.count(n) ||
         vector_arrays_.count(n);
}

// Names the block lacks keep the material's values. An array whose length differs from the
// material's is refused there.
void MaterialPropertyBlock::ApplyTo(Material& m) const {
  for (const auto& [k, v] : floats_) m.SetFloat(k, v);
  for (const auto& [k, v] : vectors_) {
    m.SetVector(k, v);
    // GetColor prefers a stored colour, so without this the material's old colour would hide the
    // block's.
    m.SetColor(k, Color(v));
  }
  for (const auto& [k, v] : matrices_) m.SetMatrix(k, v);
  for (const auto& [k, v] : textures_) m.SetTexture(k, v);
  for (const auto& [k, v] : float_arrays_) m.SetFloatArray(k, v);
  for (const auto& [k, v] : vector_arrays_) m.SetVectorArray(k, v);
}

}  // namespace engine
