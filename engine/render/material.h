// Material: a shader reference plus property values, keywords, tags and a render queue, as data.
//
//   auto m = std::make_shared<Material>(Shader::Find("Custom/Unit"));
//   m->SetColor("_Color", Color::red);
//   m->EnableKeyword("_DISSOLVE_ON");
//   m->SetOverrideTag("RenderObjectType", "GameUnit");
//   auto copy = std::make_shared<Material>(*m);       // an independent copy (fresh instance id)
//
// Reading a property the material never set gives the shader's declared default, else a neutral value
// (0, clear colour, zero vector, no texture). HasProperty is true for properties the shader declares
// and for ones set on the material. renderQueue -1 means "the shader's queue" and reads as that.
// GetTag looks at the material's override tags, then (with searchFallbacks) at the shader's tags.
// Properties are kept sorted by name, keywords in the order they were enabled. A float, colour or vector
// neither set nor declared reads the shader global of that name (Shader::SetGlobalFloat...).
// Arrays keep the length of their first set (later sets of another length are refused, logged), as
// the engine sizes an array property once. SetPass(i) makes this material and pass the ones that
// immediate drawing (GL, Graphics::DrawMeshNow) uses next; a pass outside the shader is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace engine {

class Material : public Object {
 public:
  Material() = default;
  explicit Material(std::shared_ptr<Shader> shader);
  Material(const Material& other) = default;

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void SetShader(std::shared_ptr<Shader> shader) {
    shader_ = std::move(shader);
    ++version_;
  }

  // The not-saved mark: a run-time copy made for one object's changes, never written back to an asset.
  // Copies of a material keep its mark.
  bool dontSave() const { return dont_save_; }
  void SetDontSave(bool v) { dont_save_ = v; }

  int renderQueue() const;
  int rawRenderQueue() const { return render_queue_; }
  void SetRenderQueue(int q) {
    render_queue_ = q;
    ++version_;
  }

  bool HasProperty(std::string_view name) const;
  bool HasProperty(int id) const { return HasProperty(Shader::IDToProperty(id)); }

  void SetFloat(std::string_view name, float v) {
    floats_[std::string(name)] = v;
    ++version_;
  }
  float GetFloat(std::string_view name) const;
  void SetInt(std::string_view name, int v) {
    ints_[std::string(name)] = v;
    ++version_;
  }
  // An int set as such, else the float truncated toward zero (NaN 0, past int's range its nearest end).
  int GetInt(std::string_view name) const;
  void SetColor(std::string_view name, const Color& c) {
    colors_[std::string(name)] = c;
    ++version_;
  }
  Color GetColor(std::string_view name) const;
  void SetVector(std::string_view name, const Vector4& v) {
    vectors_[std::string(name)] = v;
    ++version_;
  }
  Vector4 GetVector(std::string_view name) const;
  void SetTexture(std::string_view name, std::shared_ptr<Texture> t) {
    textures_[std::string(name)] = std::move(t);
    ++version_;
  }
  std::shared_ptr<Texture> GetTexture(std::string_view name) const;
  void SetTextureOffset(std::string_view name, Vector2 offset);
  Vector2 GetTextureOffset(std::string_view name) const;
  void SetTextureScale(std::string_view name, Vector2 scale);
  Vector2 GetTextureScale(std::string_view name) const;

  void SetFloat(int id, float v) { SetFloat(Shader::IDToProperty(id), v); }
  float GetFloat(int id) const { return GetFloat(Shader::IDToProperty(id)); }
  void SetColor(int id, const Color& c) { SetColor(Shader::IDToProperty(id), c); }
  Color GetColor(int id) const { return GetColor(Shader::IDToProperty(id)); }
  void SetVector(int id, const Vector4& v) { SetVector(Shader::IDToProperty(id), v); }
  Vector4 GetVector(int id) const { return GetVector(Shader::IDToProperty(id)); }
  void SetTexture(int id, std::shared_ptr<Texture> t) { SetTexture(Shader::IDToProperty(id), std::move(t)); }
  std::shared_ptr<Texture> GetTexture(int id) const { return GetTexture(Shader::IDToProperty(id)); }

  // "_Color" and "_MainTex", the names the engine uses for these shortcuts.
  Color color() const { return GetColor("_Color"); }
  void SetColor(const Color& c) { SetColor("_Color", c); }
  std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
  void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

  void SetMatrix(std::string_view name, const Matrix4x4& m) {
    matrices_[std::string(name)] = m;
    ++version_;
  }
  Matrix4x4 GetMatrix(std::string_view name) const;
  bool SetFloatArray(std::string_view name, std::vector<float> values);
  std::vector<float> GetFloatArray(std::string_view name) const;
  bool SetVectorArray(std::string_view name, std::vector<Vector4> values);
  std::vector<Vector4> GetVectorArray(std::string_view name) const;
  bool SetColorArray(std::string_view name, const std::vector<Color>& values);
  std::vector<Color> GetColorArray(std::string_view name) const;
  void SetMatrix(int id, const Matrix4x4& m) { SetMatrix(Shader::IDToProperty(id), m); }
  Matrix4x4 GetMatrix(int id) const { return GetMatrix(Shader::IDToProperty(id)); }

  int passCount() const { return shader_ ? shader_->passCount() : 1; }
  // Makes this material's pass current for immediate drawing; false (logged) for a pass it lacks.
  bool SetPass(int pass);

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;
  const std::vector<std::string>& shaderKeywords() const { return keywords_; }
  void SetShaderKeywords(std::vector<std::string> keywords);

  void SetOverrideTag(std::string_view tag, std::string_view value);
  std::string GetTag(std::string_view tag, bool searchFallbacks, std::string_view defaultValue = {}) const;
  const std::map<std::string, std::string>& overrideTags() const { return tags_; }

  // Takes every property value, keyword and tag of `other` (the shader stays).
  void CopyPropertiesFromMaterial(const Material& other);
  // Changes with every change of a value, keyword, tag, queue or shader (drawing keeps one snapshot
  // per version).
  uint64_t version() const { return version_; }
  // A copy of this material as it is now, shared until the material changes (what a recorded draw keeps).
  std::shared_ptr<const Material> frozen() const;
  // Stored values, for tools and tests.
  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, int>& ints() const { return ints_; }
  const std::map<std::string, Color>& colors() const { return colors_; }
  const std::map<std::string, Vector4>& vectors() const { return vectors_; }
  const std::map<std::string, std::shared_ptr<Texture>>& textures() const { return textures_; }
  const std::map<std::string, Matrix4x4>& matrices() const { return matrices_; }
  const std::map<std::string, std::vector<float>>& floatArrays() const { return float_arrays_; }
  const std::map<std::string, std::vector<Vector4>>& vectorArrays() const { return vector_arrays_; }
  // Scale xy, offset zw of every texture property that has them.
  const std::map<std::string, Vector4>& textureScaleOffsets() const { return texture_st_; }

 protected:
  std::shared_ptr<Object> CloneObject() const override { return std::make_shared<Material>(*this); }

 private:
  std::shared_ptr<Shader> shader_;
  int render_queue_ = -1;
  bool dont_save_ = false;
  std::map<std::string, float> floats_;
  std::map<std::string, int> ints_;
  std::map<std::string, Color> colors_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, Vector4> texture_st_;  // scale xy, offset zw
  std::map<std::string, Matrix4x4> matrices_;
  std::map<std::string, std::vector<float>> float_arrays_;
  std::map<std::string, std::vector<Vector4>> vector_arrays_;
  // Keywords in the order enabled (shaderKeywords reads it), and the same set for lookups in constant
  // time, so that enabling many is linear.
  struct KeywordHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>()(k); }
  };
  std::vector<std::string> keywords_;
  std::unordered_set<std::string, KeywordHash, std::equal_to<>> keyword_set_;
  std::map<std::string, std::string> tags_;
  uint64_t version_ = 0;
  mutable std::shared_ptr<const Material> frozen_;
  mutable uint64_t frozen_version_ = 0;
};

}  // namespace engine
