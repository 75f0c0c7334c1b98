// MaterialPropertyBlock: per-renderer property values drawn over the renderer's materials without
// copying them.
//
//   MaterialPropertyBlock block;
//   renderer->GetPropertyBlock(block);
//   block.SetColor("_Color", Color::red);
//   renderer->SetPropertyBlock(block);              // the renderer keeps a copy
//
// A block is a plain value (copies are independent). Reading a name the block lacks gives a neutral
// value (0, clear colour, zero vector, identity matrix, no texture); Has* tells whether it was set.
// ApplyTo writes the block's values over a material, as drawing does.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector4.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace engine {

class Material;

class MaterialPropertyBlock {
 public:
  bool isEmpty() const;
  void Clear();

  void SetFloat(std::string_view name, float v) { floats_[std::string(name)] = v; }
  void SetInt(std::string_view name, int v) { floats_[std::string(name)] = float(v); }
  void SetColor(std::string_view name, const Color& c) { vectors_[std::string(name)] = Vector4(c.r, c.g, c.b, c.a); }
  void SetVector(std::string_view name, const Vector4& v) { vectors_[std::string(name)] = v; }
  void SetMatrix(std::string_view name, const Matrix4x4& m) { matrices_[std::string(name)] = m; }
  void SetTexture(std::string_view name, std::shared_ptr<Texture> t) { textures_[std::string(name)] = std::move(t); }
  void SetFloatArray(std::string_view name, std::vector<float> v) { float_arrays_[std::string(name)] = std::move(v); }
  void SetVectorArray(std::string_view name, std::vector<Vector4> v) { vector_arrays_[std::string(name)] = std::move(v); }
  void SetFloat(int id, float v) { SetFloat(Shader::IDToProperty(id), v); }
  void SetColor(int id, const Color& c) { SetColor(Shader::IDToProperty(id), c); }
  void SetVector(int id, const Vector4& v) { SetVector(Shader::IDToProperty(id), v); }
  void SetTexture(int id, std::shared_ptr<Texture> t) { SetTexture(Shader::IDToProperty(id), std::move(t)); }

  float GetFloat(std::string_view name) const;
  int GetInt(std::string_view name) const { return int(GetFloat(name)); }
  Color GetColor(std::string_view name) const { return Color(GetVector(name)); }
  Vector4 GetVector(std::string_view name) const;
  Matrix4x4 GetMatrix(std::string_view name) const;
  std::shared_ptr<Texture> GetTexture(std::string_view name) const;
  std::vector<float> GetFloatArray(std::string_view name) const;
  std::vector<Vector4> GetVectorArray(std::string_view name) const;

  bool HasFloat(std::string_view name) const { return floats_.count(std::string(name)) != 0; }
  bool HasVector(std::string_view name) const { return vectors_.count(std::string(name)) != 0; }
  bool HasColor(std::string_view name) const { return HasVector(name); }
  bool HasMatrix(std::string_view name) const { return matrices_.count(std::string(name)) != 0; }
  bool HasTexture(std::string_view name) const { return textures_.count(std::string(name)) != 0; }
  bool HasProperty(std::string_view name) const;

  // Writes every value of the block over `m` (colours and vectors as colours, as the block keeps one).
  void ApplyTo(Material& m) const;

 private:
  std::map<std::string, float> floats_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, Matrix4x4> matrices_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, std::vector<float>> float_arrays_;
  std::map<std::string, std::vector<Vector4>> vector_arrays_;
};

}  // namespace engine
