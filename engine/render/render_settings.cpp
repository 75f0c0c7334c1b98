/*
 * Keeps fog, ambient, quality and lightmap options in one Settings object that the static getters
 * and setters reach through S(). Setters store values and do no rendering; those with limits
 * either refuse a bad value with a logged error and keep the old one, or clamp it silently. An
 * engine reset puts back the defaults through a hook. Static batching shares none of this state:
 * it marks the mesh renderers of game objects and counts them.
 */
#include "engine/render/render_settings.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

// The initialisers here are the defaults, which ResetSettings and QualitySettings::Reset read from
// a fresh Settings. LightmapSettings::Reset writes out its own lightmaps_mode default, so a change
// to that one has to be made in both places.
struct Settings {
  bool fog = false;
  FogMode fog_mode = FogMode::ExponentialSquared;
  Color fog_color = Color(0.5f, 0.5f, 0.5f, 1);
  float fog_density = 0.01f, fog_start = 0, fog_end = 300;
  AmbientMode ambient_mode = AmbientMode::Skybox;
  Color ambient = Color(0.212f, 0.227f, 0.259f, 1), equator = Color(0.114f, 0.125f, 0.133f, 1),
        ground = Color(0.047f, 0.043f, 0.035f, 1);
  float ambient_intensity = 1, reflection_intensity = 1;
  std::shared_ptr<Material> skybox;
  Ref<Light> sun;
  int quality = 3;
  float lod_bias = 1;
  int max_lod = 0, texture_limit = 0, pixel_lights = 2, anti_aliasing = 0, vsync = 1;
  float shadow_distance = 40;
  bool soft_particles = false;
  ColorSpace color_space = ColorSpace::Gamma;
  std::vector<LightmapData> lightmaps;
  LightmapsMode lightmaps_mode = LightmapsMode::NonDirectional;
};

void ResetSettings();

// Both statics are set up on the first call, so the reset hook is registered once however often
// S() runs.
Settings& S() {
  static Settings s;
  static bool hooked = [] {
    detail::AddEngineResetHook(&ResetSettings);
    return true;
  }();
  (void)hooked;
  return s;
}

// Assigns over the whole struct, which also lets go of the held skybox and lightmap textures;
// references to S() stay valid because the object itself is reused.
void ResetSettings() { S() = Settings(); }

// Guards float setters: NaN and infinity are logged and the stored value stays. Sign and range are
// not looked at, so a fog density of -1 passes.
bool Finite(float v, const char* what) {
  if (std::isfinite(v)) return true;
  Debug::LogError(std::string(what) + ": not a finite number");
  return false;
}

}  // namespace

bool RenderSettings::fog() { return S().fog; }
void RenderSettings::SetFog(bool v) { S().fog = v; }
FogMode RenderSettings::fogMode() { return S().fog_mode; }
void RenderSettings::SetFogMode(FogMode m) { S().fog_mode = m; }
Color RenderSettings::fogColor() { return S().fog_color; }
void RenderSettings::SetFogColor(const Color& c) { S().fog_color = c; }
float RenderSettings::fogDensity() { return S().fog_density; }
void RenderSettings::SetFogDensity(float v) {
  if (Finite(v, "RenderSettings.fogDensity")) S().fog_density = v;
}
float RenderSettings::fogStartDistance() { return S().fog_start; }
void RenderSettings::SetFogStartDistance(float v) {
  if (Finite(v, "RenderSettings.fogStartDistance")) S().fog_start = v;
}
float RenderSettings::fogEndDistance() { return S().fog_end; }
void RenderSettings::SetFogEndDistance(float v) {
  if (Finite(v, "RenderSettings.fogEndDistance")) S().fog_end = v;
}
AmbientMode RenderSettings::ambientMode() { return S().ambient_mode; }
void RenderSettings::SetAmbientMode(AmbientMode m) { S().ambient_mode = m; }
Color RenderSettings::ambientLight() { return S().ambient; }
void RenderSettings::SetAmbientLight(const Color& c) { S().ambient = c; }
Color RenderSettings::ambientEquatorColor() { return S().equator; }
void RenderSettings::SetAmbientEquatorColor(const Color& c) { S().equator = c; }
Color RenderSettings::ambientGroundColor() { return S().ground; }
void RenderSettings::SetAmbientGroundColor(const Color& c) { S().ground = c; }
float RenderSettings::ambientIntensity() { return S().ambient_intensity; }
void RenderSettings::SetAmbientIntensity(float v) {
  if (Finite(v, "RenderSettings.ambientIntensity")) S().ambient_intensity = v;
}
float RenderSettings::reflectionIntensity() { return S().reflection_intensity; }
void RenderSettings::SetReflectionIntensity(float v) {
  if (Finite(v, "RenderSettings.reflectionIntensity")) S().reflection_intensity = v;
}
std::shared_ptr<Material> RenderSettings::skybox() { return S().skybox; }
void RenderSettings::SetSkybox(std::shared_ptr<Material> m) { S().skybox = std::move(m); }
Light* RenderSettings::sun() { return S().sun.Get(); }
void RenderSettings::SetSun(Light* l) { S().sun = l; }
void RenderSettings::Reset() { ResetSettings(); }

ColorSpace QualitySettings::activeColorSpace() { return S().color_space; }
void QualitySettings::SetActiveColorSpace(ColorSpace c) { S().color_space = c; }

const std::vector<std::string>& QualitySettings::names() {
  // The list length is also the upper bound in SetQualityLevel, so 5 is the highest level accepted
  // and adding a name adds a level. The default of 3 is "High".
  static const std::vector<std::string> n = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
  return n;
}
int QualitySettings::GetQualityLevel() { return S().quality; }
bool QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
  (void)applyExpensiveChanges;
  if (level < 0 || level >= int(names().size())) {
    Debug::LogError("QualitySettings.SetQualityLevel: " + std::to_string(level) + " is not a level (0 to " +
                    std::to_string(names().size() - 1) + ")");
    return false;
  }
  S().quality = level;
  return true;
}
float QualitySettings::lodBias() { return S().lod_bias; }
bool QualitySettings::SetLodBias(float v) {
  // !(v > 0) is true for zero, negatives and NaN, because comparisons with NaN are false; isfinite
  // is there to stop positive infinity.
  if (!(v > 0) || !std::isfinite(v)) {
    Debug::LogError("QualitySettings.lodBias: " + std::to_string(v) + " is not a positive bias");
    return false;
  }
  S().lod_bias = v;
  return true;
}
int QualitySettings::maximumLODLevel() { return S().max_lod; }
void QualitySettings::SetMaximumLODLevel(int v) { S().max_lod = v < 0 ? 0 : v; }
int QualitySettings::masterTextureLimit() { return S().texture_limit; }
bool QualitySettings::SetMasterTextureLimit(int v) {
  if (v < 0 || v > 3) {
    Debug::LogError("QualitySettings.masterTextureLimit: " + std::to_string(v) + " is not 0 to 3");
    return false;
  }
  S().texture_limit = v;
  return true;
}
int QualitySettings::pixelLightCount() { return S().pixel_lights; }
void QualitySettings::SetPixelLightCount(int v) { S().pixel_lights = v < 0 ? 0 : v; }
float QualitySettings::shadowDistance() { return S().shadow_distance; }
void QualitySettings::SetShadowDistance(float v) {
  // The finite check has to come first: NaN < 0 is false, so the clamp alone would store NaN. A
  // finite -5 becomes 0.
  if (Finite(v, "QualitySettings.shadowDistance")) S().shadow_distance = v < 0 ? 0 : v;
}
int QualitySettings::antiAliasing() { return S().anti_aliasing; }
bool QualitySettings::SetAntiAliasing(int v) {
  if (v != 0 && v != 2 && v != 4 && v != 8) {
    Debug::LogError("QualitySettings.antiAliasing: " + std::to_string(v) + " is not 0, 2, 4 or 8");
    return false;
  }
  S().anti_aliasing = v;
  return true;
}
int QualitySettings::vSyncCount() { return S().vsync; }
// Held to 0 to 4 without a log: -1 is stored as 0 and 7 as 4.
void QualitySettings::SetVSyncCount(int v) { S().vsync = v < 0 ? 0 : (v > 4 ? 4 : v); }
bool QualitySettings::softParticles() { return S().soft_particles; }
void QualitySettings::SetSoftParticles(bool v) { S().soft_particles = v; }
// Copies the quality fields one by one so that fog, ambient light, skybox, sun and lightmaps keep
// their values. A new quality field in Settings must be added here too, or this reset will leave
// it as it was.
void QualitySettings::Reset() {
  Settings fresh;
  auto& s = S();
  s.quality = fresh.quality;
  s.lod_bias = fresh.lod_bias;
  s.max_lod = fresh.max_lod;
  s.texture_limit = fresh.texture_limit;
  s.pixel_lights = fresh.pixel_lights;
  s.shadow_distance = fresh.shadow_distance;
  s.anti_aliasing = fresh.anti_aliasing;
  s.vsync = fresh.vsync;
  s.color_space = fresh.color_space;
  s.soft_particles = fresh.soft_particles;
}

// Hands out the stored vector itself, so a later SetLightmaps or reset changes what the caller's
// reference shows.
const std::vector<LightmapData>& LightmapSettings::lightmaps() { return S().lightmaps; }
void LightmapSettings::SetLightmaps(std::vector<LightmapData> maps) { S().lightmaps = std::move(maps); }
LightmapsMode LightmapSettings::lightmapsMode() { return S().lightmaps_mode; }
void LightmapSettings::SetLightmapsMode(LightmapsMode m) { S().lightmaps_mode = m; }
void LightmapSettings::Reset() {
  S().lightmaps.clear();
  S().lightmaps_mode = LightmapsMode::NonDirectional;
}

// Leaves renderers other than mesh renderers unmarked. The result counts the marks made in this
// call, so a second call on the same tree counts the same renderers again; null gives 0.
int StaticBatchingUtility::Combine(GameObject* root) {
  if (!root) return 0;
  int n = 0;
  for (Renderer* r : root->GetComponentsInChildren<Renderer>(true))
    if (dynamic_cast<MeshRenderer*>(r)) {
      r->MarkStaticBatched();
      ++n;
    }
  return n;
}

// Looks at the listed objects themselves and not at their children, unlike the overload above.
// Null entries are skipped, and an object listed twice has its renderers counted twice: one mesh
// renderer on it gives 2.
int StaticBatchingUtility::Combine(const std::vector<GameObject*>& objects, GameObject* root) {
  (void)root;
  int n = 0;
  for (GameObject* go : objects) {
    if (!go) continue;
    for (Renderer* r : go->GetComponents<Renderer>())
      if (dynamic_cast<MeshRenderer*>(r)) {
        r->MarkStaticBatched();
        ++n;
      }
  }
  return n;
}

}  // namespace engine
