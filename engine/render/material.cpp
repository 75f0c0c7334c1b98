#include "engine/render/material.h"

#include <algorithm>

namespace engine {

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
  if (shader_) SetName(shader_->name());
}

int Material::renderQueue() const {
  if (render_queue_ >= 0) return render_queue_;
  return shader_ ? shader_->renderQueue() : Shader::kQueueGeometry;
}

bool Material::HasProperty(std::string_view name) const {
  std::string n(name);
  if (floats_.count(n) || ints_.count(n) || colors_.count(n) || vectors_.count(n) || textures_.count(n)) return true;
  return shader_ && shader_->FindProperty(name);
}

float Material::GetFloat(std::string_view name) const {
  if (auto it = floats_.find(std::string(name)); it != floats_.end()) return it->second;
  if (auto it = ints_.find(std::string(name)); it != ints_.end()) return float(it->second);
  if (shader_)
    if (const ShaderProperty* p = shader_->FindProperty(name)) return p->default_value.x;
  return 0;
}

int Material::GetInt(std::string_view name) const {
  if (auto it = ints_.find(std::string(name)); it != ints_.end()) return it->second;
  return int(GetFloat(name));
}

Color Material::GetColor(std::string_view name) const {
  if (auto it = colors_.find(std::string(name)); it != colors_.end()) return it->second;
  if (auto it = vectors_.find(std::string(name)); it != vectors_.end()) return Color(it->second);
  if (shader_)
    if (const ShaderProperty* p = shader_->FindProperty(name)) return Color(p->default_value);
  return Color(0, 0, 0, 0);
}

Vector4 Material::GetVector(std::string_view name) const {
  if (auto it = vectors_.find(std::string(name)); it != vectors_.end()) return it->second;
  if (auto it = colors_.find(std::string(name)); it != colors_.end()) return Vector4(it->second);
  if (shader_)
    if (const ShaderProperty* p = shader_->FindProperty(name)) return p->default_value;
  return Vector4();
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
  auto it = textures_.find(std::string(name));
  return it == textures_.end() ? nullptr : it->second;
}

void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
  auto& st = texture_st_.try_emplace(std::string(name), Vector4(1, 1, 0, 0)).first->second;
  st.z = offset.x;
  st.w = offset.y;
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
  auto it = texture_st_.find(std::string(name));
  return it == texture_st_.end() ? Vector2(0, 0) : Vector2(it->second.z, it->second.w);
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) {
  auto& st = texture_st_.try_emplace(std::string(name), Vector4(1, 1, 0, 0)).first->second;
  st.x = scale.x;
  st.y = scale.y;
}

Vector2 Material::GetTextureScale(std::string_view name) const {
  auto it = texture_st_.find(std::string(name));
  return it == texture_st_.end() ? Vector2(1, 1) : Vector2(it->second.x, it->second.y);
}

void Material::EnableKeyword(std::string_view keyword) {
  if (!IsKeywordEnabled(keyword)) keywords_.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
  std::erase_if(keywords_, [&](const std::string& k) { return k == keyword; });
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
  return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

void Material::SetShaderKeywords(std::vector<std::string> keywords) {
  keywords_.clear();
  for (auto& k : keywords) EnableKeyword(k);
}

void Material::SetOverrideTag(std::string_view tag, std::string_view value) {
  if (value.empty()) tags_.erase(std::string(tag));
  else tags_[std::string(tag)] = std::string(value);
}

std::string Material::GetTag(std::string_view tag, bool searchFallbacks, std::string_view defaultValue) const {
  if (auto it = tags_.find(std::string(tag)); it != tags_.end()) return it->second;
  if (searchFallbacks && shader_) {
    std::string s = shader_->GetTag(tag);
    if (!s.empty()) return s;
  }
  return std::string(defaultValue);
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
  floats_ = other.floats_;
  ints_ = other.ints_;
  colors_ = other.colors_;
  vectors_ = other.vectors_;
  textures_ = other.textures_;
  texture_st_ = other.texture_st_;
  keywords_ = other.keywords_;
  tags_ = other.tags_;
  render_queue_ = other.render_queue_;
}

}  // namespace engine
