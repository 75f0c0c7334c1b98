// Scene-wide render settings as data: fog and ambient light and the skybox (RenderSettings), the
// quality level and its options (QualitySettings), the lightmaps (LightmapSettings) and static
// batching (StaticBatchingUtility). All static, main thread only, reset with the engine.
//
// QualitySettings: levels are the names of `names()` (index 0 the lowest); SetQualityLevel outside
// them is refused (logged). lodBias and masterTextureLimit are range-checked the same way.
// StaticBatchingUtility::Combine marks the renderers under a root as statically batched (headless,
// nothing is merged) and answers how many it marked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/texture_2d.h"

namespace engine {

class GameObject;

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };
enum class AmbientMode { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 };

class RenderSettings {
 public:
  static bool fog();
  static void SetFog(bool v);
  static FogMode fogMode();
  static void SetFogMode(FogMode m);
  static Color fogColor();
  static void SetFogColor(const Color& c);
  static float fogDensity();
  static void SetFogDensity(float v);
  static float fogStartDistance();
  static void SetFogStartDistance(float v);
  static float fogEndDistance();
  static void SetFogEndDistance(float v);
  static AmbientMode ambientMode();
  static void SetAmbientMode(AmbientMode m);
  static Color ambientLight();
  static void SetAmbientLight(const Color& c);
  static Color ambientSkyColor() { return ambientLight(); }
  static void SetAmbientSkyColor(const Color& c) { SetAmbientLight(c); }
  static Color ambientEquatorColor();
  static void SetAmbientEquatorColor(const Color& c);
  static Color ambientGroundColor();
  static void SetAmbientGroundColor(const Color& c);
  static float ambientIntensity();
  static void SetAmbientIntensity(float v);
  static float reflectionIntensity();
  static void SetReflectionIntensity(float v);
  static std::shared_ptr<Material> skybox();
  static void SetSkybox(std::shared_ptr<Material> m);
  static Light* sun();
  static void SetSun(Light* l);
  static void Reset();
};

// The project's colour space: Gamma (the default) or Linear rendering.
enum class ColorSpace { Gamma = 0, Linear = 1 };

class QualitySettings {
 public:
  static ColorSpace activeColorSpace();
  static void SetActiveColorSpace(ColorSpace c);
  static const std::vector<std::string>& names();
  static int GetQualityLevel();
  static bool SetQualityLevel(int level, bool applyExpensiveChanges = true);
  static float lodBias();
  static bool SetLodBias(float v);  // > 0
  static int maximumLODLevel();
  static void SetMaximumLODLevel(int v);
  static int masterTextureLimit();
  static bool SetMasterTextureLimit(int v);  // 0 (full size) to 3
  static int pixelLightCount();
  static void SetPixelLightCount(int v);
  static float shadowDistance();
  static void SetShadowDistance(float v);
  static int antiAliasing();
  static bool SetAntiAliasing(int v);  // 0, 2, 4 or 8
  static int vSyncCount();
  static void SetVSyncCount(int v);
  static bool softParticles();
  static void SetSoftParticles(bool v);
  static void Reset();
};

struct LightmapData {
  std::shared_ptr<Texture2D> lightmapColor, lightmapDir, shadowMask;
};

enum class LightmapsMode { NonDirectional = 0, CombinedDirectional = 1 };

class LightmapSettings {
 public:
  static const std::vector<LightmapData>& lightmaps();
  static void SetLightmaps(std::vector<LightmapData> maps);
  static LightmapsMode lightmapsMode();
  static void SetLightmapsMode(LightmapsMode m);
  static void Reset();
};

class StaticBatchingUtility {
 public:
  static int Combine(GameObject* root);
  static int Combine(const std::vector<GameObject*>& objects, GameObject* root);
};

}  // namespace engine
