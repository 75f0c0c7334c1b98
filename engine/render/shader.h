// Shader: a named shader as data. Nothing is compiled or run (the rasteriser registers behaviours for
// the few shaders whose output matters); a Shader records the name it declares, its properties with
// their default values, its tags and its render queue, and materials read their defaults from it.
//
//   auto s = Shader::Create("Custom/Unit");            // registered, so Shader::Find finds it
//   s->AddProperty({"_Color", ShaderPropertyType::Color, Vector4(1, 1, 1, 1)});
//   std::shared_ptr<Shader> found = Shader::Find("Custom/Unit");
//
// Find answers the most recently registered live shader of that exact name (shaders loaded from
// bundles register themselves); a destroyed or released shader is no longer found. Main thread only.
//
// Passes: a shader has at least one pass; SetPassNames declares more (a pass is only a name here, the
// rasteriser looks behaviours up by shader name and pass index). Global values (floats, colours,
// vectors, matrices, textures) are what a material reads for a property it neither set nor declares.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector4.h"

namespace engine {

class Texture;

enum class ShaderPropertyType { Color = 0, Vector = 1, Float = 2, Range = 3, Texture = 4, Int = 5 };

struct ShaderProperty {
  std::string name;
  ShaderPropertyType type = ShaderPropertyType::Float;
  Vector4 default_value;        // Float/Range/Int use x; Color/Vector all four
  std::string default_texture;  // Texture: "white", "black", "gray", "bump" or empty
  float range_min = 0, range_max = 0;
};

class Shader final : public Object {
 public:
  // Render queues the engine knows by name.
  static constexpr int kQueueBackground = 1000, kQueueGeometry = 2000, kQueueAlphaTest = 2450,
                       kQueueTransparent = 3000, kQueueOverlay = 4000;

  // A new shader with that declared name, registered for Find.
  static std::shared_ptr<Shader> Create(std::string name);
  static std::shared_ptr<Shader> Find(std::string_view name);
  // Makes a shader findable (Create and bundle loads do this).
  static void Register(const std::shared_ptr<Shader>& shader);
  // A stable id per property name, for the property-id overloads of Material.
  static int PropertyToID(std::string_view name);
  static const std::string& IDToProperty(int id);
  // Global shader textures by property name, which materials without that property read; null clears.
  static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> texture);
  static std::shared_ptr<Texture> GetGlobalTexture(std::string_view name);
  static void SetGlobalFloat(std::string_view name, float v);
  static float GetGlobalFloat(std::string_view name);
  static void SetGlobalColor(std::string_view name, const Color& c);
  static Color GetGlobalColor(std::string_view name);
  static void SetGlobalVector(std::string_view name, const Vector4& v);
  static Vector4 GetGlobalVector(std::string_view name);
  static void SetGlobalMatrix(std::string_view name, const Matrix4x4& m);
  static Matrix4x4 GetGlobalMatrix(std::string_view name);
  // True when a global of any kind was set under that name.
  static bool HasGlobal(std::string_view name);
  // Drops every global value (the engine reset does this).
  static void ClearGlobals();

  explicit Shader(std::string name) : Object(std::move(name)) {}

  const std::vector<ShaderProperty>& properties() const { return properties_; }
  void AddProperty(ShaderProperty p);
  const ShaderProperty* FindProperty(std::string_view name) const;
  int FindPropertyIndex(std::string_view name) const;
  int GetPropertyCount() const { return int(properties_.size()); }

  // Tags such as "RenderType" or "Queue"; an absent tag reads as empty.
  const std::map<std::string, std::string>& tags() const { return tags_; }
  void SetTag(std::string key, std::string value) { tags_[std::move(key)] = std::move(value); }
  std::string GetTag(std::string_view key) const;

  // The declared passes, at least 1. A shader that declares none (a bundle's shader records no pass
  // list) accepts any pass below kMaxPasses, as its program is not known here.
  static constexpr int kMaxPasses = 64;
  int passCount() const { return pass_names_.empty() ? 1 : int(pass_names_.size()); }
  bool HasPass(int pass) const {
    return pass >= 0 && pass < (pass_names_.empty() ? kMaxPasses : int(pass_names_.size()));
  }
  void SetPassNames(std::vector<std::string> names) { pass_names_ = std::move(names); }
  const std::vector<std::string>& passNames() const { return pass_names_; }
  // The index of the pass of that name, -1 when none.
  int FindPass(std::string_view name) const;

  int renderQueue() const { return render_queue_; }
  void SetRenderQueue(int q) { render_queue_ = q; }
  int maximumLOD() const { return maximum_lod_; }
  void SetMaximumLOD(int lod) { maximum_lod_ = lod; }
  bool isSupported() const { return true; }
  // Keywords the shader was written with (its variants); informational.
  const std::vector<std::string>& keywordSpace() const { return keywords_; }
  void SetKeywordSpace(std::vector<std::string> k) { keywords_ = std::move(k); }

 private:
  std::vector<ShaderProperty> properties_;
  std::map<std::string, std::string> tags_;
  std::vector<std::string> keywords_;
  std::vector<std::string> pass_names_;
  int render_queue_ = kQueueGeometry;
  int maximum_lod_ = -1;
};

}  // namespace engine
