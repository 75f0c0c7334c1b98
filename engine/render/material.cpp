/*
 * Resolves a material's property reads and applies the changes that need more than a plain store.
 * A scalar, colour or vector read tries the material's own maps, then the default its shader
 * declares, then the shader global of that name. Changes made here also raise version_, which
 * frozen() compares with the version of its last snapshot to decide whether that snapshot can be
 * shared again. SetPass connects the material to immediate drawing by handing over a shared
 * pointer to it and the pass number.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/debug.h"
#include "engine/render/graphics.h"

namespace engine {

// The name is read from shader_ because the parameter has already been moved from. It is taken
// once, so a later SetShader leaves the name as it is.
Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
  if (shader_) SetName(shader_->name());
}

// Every negative stored queue, not just -1, defers to the shader; without a shader the geometry
// queue is used.
int Material::renderQueue() const {
  if (render_queue_ >= 0) return render_queue_;
  return shader_ ? shader_->renderQueue() : Shader::kQueueGeometry;
}

// Shader globals are not consulted, so a name can read a global value through GetFloat and still
// give false here.
bool Material::HasProperty(std::string_view name) const {
  std::string n(name);
  if (floats_.count(n) || ints_.count(n) || colors_.count(n) || vectors_.count(n) || textures_.count(n)) return true;
  return shader_ && shader_->FindProperty(name);
}

// A float stored under the name wins over an int stored under it; GetInt prefers the int. After
// SetInt("_Mode", 2) alone, this returns 2.0. A declared scalar keeps its default in the x
// component.
float Material::GetFloat(std::string_view name) const {
  if (auto it = floats_.find(std::string(name)); it != floats_.end()) return it->second;
  if (auto it = ints_.find(std::string(name)); it != ints_.end()) return float(it->second);
  if (shader_)
    if (const ShaderProperty* p = shader_->FindProperty(name)) return p->default_value.x;
  return Shader::GetGlobalFloat(name);
}

// With no int stored, the value takes the whole GetFloat route, so shader defaults and globals are
// converted too: 2.9 gives 2 and -2.9 gives -2.
int Material::GetInt(std::string_view name) const {
  if (auto it = ints_.find(std::string(name)); it != ints_.end()) return it->second;
  // Truncated toward zero; NaN reads 0 and values past int's range its nearest end (no out-of-range cast).
  const float f = GetFloat(name);
  // Only NaN compares unequal to itself.
  if (!(f == f)) return 0;
  // The limit is 2 to the 31st because a float cannot hold INT32_MAX exactly. The next float below
  // it, 2147483520, still fits an int.
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return int(f);
}

// Colours and vectors live in separate maps but read as each other. When a name is in both,
// GetColor takes the colour and GetVector the vector.
Color Material::GetColor(std::string_view name) const {
  if (auto it = colors_.find(std::string(name)); it != colors_.end()) return it->second;
  if (auto it = vectors_.find(std::string(name)); it != vectors_.end()) return Color(it->second);
  if (shader_)
    if (const ShaderProperty* p = shader_->FindProperty(name)) return Color(p->default_value);
  return Shader::GetGlobalColor(name);
}

Vector4 Material::GetVector(std::string_view name) const {
  if (auto it = vectors_.find(std::string(name)); it != vectors_.end()) return it->second;
  if (auto it = colors_.find(std::string(name)); it != colors_.end()) return Vector4(it->second);
  if (shader_)
    if (const ShaderProperty* p = shader_->FindProperty(name)) return p->default_value;
  return Shader::GetGlobalVector(name);
}

// A null texture that was set explicitly is still an entry, so it is returned as null and hides
// the global texture of that name.
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
  auto it = textures_.find(std::string(name));
  if (it != textures_.end()) return it->second;
  // A texture the material neither set nor declares reads the global one (the camera's depth texture...).
  if (shader_ && shader_->FindProperty(name)) return nullptr;
  return Shader::GetGlobalTexture(name);
}

// Scale and offset share one Vector4. try_emplace adds the neutral (1, 1, 0, 0) only for a new
// name, so a scale set earlier survives: offset (0.5, 0.25) on a new name stores (1, 1, 0.5,
// 0.25).
void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
  ++version_;
  auto& st = texture_st_.try_emplace(std::string(name), Vector4(1, 1, 0, 0)).first->second;
  st.z = offset.x;
  st.w = offset.y;
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
  auto it = texture_st_.find(std::string(name));
  return it == texture_st_.end() ? Vector2(0, 0) : Vector2(it->second.z, it->second.w);
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) {
  ++version_;
  auto& st = texture_st_.try_emplace(std::string(name), Vector4(1, 1, 0, 0)).first->second;
  st.x = scale.x;
  st.y = scale.y;
}

Vector2 Material::GetTextureScale(std::string_view name) const {
  auto it = texture_st_.find(std::string(name));
  return it == texture_st_.end() ? Vector2(1, 1) : Vector2(it->second.x, it->second.y);
}

// Unlike the scalar getters this has no shader default step: a stored matrix, then a global if one
// exists, then identity.
Matrix4x4 Material::GetMatrix(std::string_view name) const {
  if (auto it = matrices_.find(std::string(name)); it != matrices_.end()) return it->second;
  if (Shader::HasGlobal(name)) return Shader::GetGlobalMatrix(name);
  return Matrix4x4::identity;
}

namespace {
// Shared by the array setters; op only names the caller in the log. The first accepted set fixes
// the length: after four values, a set of three returns false and the four stay.
template <class T>
bool SetArray(std::map<std::string, std::vector<T>>& arrays, std::string_view name, std::vector<T> values,
              const char* op) {
  if (values.empty()) {
    Debug::LogError(std::string("Material.") + op + ": an empty array for \"" + std::string(name) + "\"");
    return false;
  }
  auto it = arrays.find(std::string(name));
  if (it != arrays.end() && it->second.size() != values.size()) {
    Debug::LogError(std::string("Material.") + op + ": \"" + std::string(name) + "\" was sized " +
                    std::to_string(it->second.size()) + ", not " + std::to_string(values.size()));
    return false;
  }
  arrays[std::string(name)] = std::move(values);
  return true;
}
}  // namespace

// The version rises even when the array is refused, which costs at most one needless snapshot.
bool Material::SetFloatArray(std::string_view name, std::vector<float> values) {
  ++version_;
  return SetArray(float_arrays_, name, std::move(values), "SetFloatArray");
}

std::vector<float> Material::GetFloatArray(std::string_view name) const {
  auto it = float_arrays_.find(std::string(name));
  return it == float_arrays_.end() ? std::vector<float>() : it->second;
}

bool Material::SetVectorArray(std::string_view name, std::vector<Vector4> values) {
  ++version_;
  return SetArray(vector_arrays_, name, std::move(values), "SetVectorArray");
}

std::vector<Vector4> Material::GetVectorArray(std::string_view name) const {
  auto it = vector_arrays_.find(std::string(name));
  return it == vector_arrays_.end() ? std::vector<Vector4>() : it->second;
}

// Colours are stored as vectors in the same map SetVectorArray uses, so the length fixed by one
// setter binds the other.
bool Material::SetColorArray(std::string_view name, const std::vector<Color>& values) {
  std::vector<Vector4> v;
  v.reserve(values.size());
  for (const Color& c : values) v.emplace_back(c.r, c.g, c.b, c.a);
  ++version_;
  return SetArray(vector_arrays_, name, std::move(v), "SetColorArray");
}

std::vector<Color> Material::GetColorArray(std::string_view name) const {
  std::vector<Color> out;
  for (const Vector4& v : GetVectorArray(name)) out.emplace_back(v);
  return out;
}

// Without a shader only pass 0 is accepted, in line with passCount() giving 1. A refused pass
// leaves the current one untouched.
bool Material::SetPass(int pass) {
  if (pass < 0 || (shader_ ? !shader_->HasPass(pass) : pass > 0)) {
    Debug::LogError("Material.SetPass: pass " + std::to_string(pass) + " is not a pass of \"" +
                    (shader_ ? shader_->name() : std::string("(no shader)")) + "\" (" + std::to_string(passCount()) +
                    " passes)");
    return false;
  }
  // A material not held by a shared_ptr is drawn as a snapshot of its current values.
  auto self = std::dynamic_pointer_cast<Material>(weak_from_this().lock());
  if (!self) self = std::make_shared<Material>(*this);
  detail::SetCurrentPass(std::move(self), pass);
  return true;
}

// The set insertion tells whether the keyword is new, so enabling it twice keeps its first place
// in keywords_. Both containers must always hold the same keywords.
void Material::EnableKeyword(std::string_view keyword) {
  if (keyword_set_.emplace(keyword).second) keywords_.emplace_back(keyword);
  ++version_;
}

void Material::DisableKeyword(std::string_view keyword) {
  auto it = keyword_set_.find(keyword);
  if (it != keyword_set_.end()) {
    keyword_set_.erase(it);
    std::erase_if(keywords_, [&](const std::string& k) { return k == keyword; });
  }
  ++version_;
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
  return keyword_set_.find(keyword) != keyword_set_.end();
}

// Going through EnableKeyword drops duplicates: A, B, A becomes A, B.
void Material::SetShaderKeywords(std::vector<std::string> keywords) {
  keywords_.clear();
  keyword_set_.clear();
  for (auto& k : keywords) EnableKeyword(k);
  // Needed for an empty list, where the loop raises nothing although the old keywords are gone.
  ++version_;
}

// An empty value removes the override, so GetTag falls back to the shader or the default again.
void Material::SetOverrideTag(std::string_view tag, std::string_view value) {
  ++version_;
  if (value.empty()) tags_.erase(std::string(tag));
  else tags_[std::string(tag)] = std::string(value);
}

// An empty shader tag counts as absent and gives defaultValue.
std::string Material::GetTag(std::string_view tag, bool searchFallbacks, std::string_view defaultValue) const {
  if (auto it = tags_.find(std::string(tag)); it != tags_.end()) return it->second;
  if (searchFallbacks && shader_) {
    std::string s = shader_->GetTag(tag);
    if (!s.empty()) return s;
  }
  return std::string(defaultValue);
}

// The render queue is taken too, while the name and the not-saved mark stay. Arrays are replaced
// whole, bringing the lengths of `other` with them.
void Material::CopyPropertiesFromMaterial(const Material& other) {
  floats_ = other.floats_;
  ints_ = other.ints_;
  colors_ = other.colors_;
  vectors_ = other.vectors_;
  textures_ = other.textures_;
  texture_st_ = other.texture_st_;
  matrices_ = other.matrices_;
  float_arrays_ = other.float_arrays_;
  vector_arrays_ = other.vector_arrays_;
  keywords_ = other.keywords_;
  keyword_set_ = other.keyword_set_;
  tags_ = other.tags_;
  render_queue_ = other.render_queue_;
  // Raised rather than copied: the version of `other` could equal frozen_version_, and frozen()
  // would then return the old values.
  ++version_;
}

// The null test matters on a new material, where both versions are 0 but no snapshot exists.
// Holders of an earlier snapshot keep it unchanged when a new one is made.
std::shared_ptr<const Material> Material::frozen() const {
  if (frozen_ && frozen_version_ == version_) return frozen_;
  auto copy = std::make_shared<Material>(*this);
  copy->frozen_.reset();  // no chain of earlier copies
  frozen_ = copy;
  frozen_version_ = version_;
  return frozen_;
}

}  // namespace engine
