// Light: a light source as data (nothing is lit headless); the framework reads and writes its colour,
// intensity and the rest. LensFlare: a flare drawn around a light or a sky object, as data: its
// brightness, colour and the enabled flag that environment skyboxes switch.
#pragma once

#include "engine/core/behaviour.h"
#include "engine/math/color.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };
enum class LightRenderMode { Auto = 0, ForcePixel = 1, ForceVertex = 2 };

class Light : public Behaviour {
 public:
  Light() = default;
  Light(const Light&) = default;

  LightType type() const { return type_; }
  void SetType(LightType t) { type_ = t; }
  Color color() const { return color_; }
  void SetColor(const Color& c) { color_ = c; }
  float intensity() const { return intensity_; }
  void SetIntensity(float v) { intensity_ = v < 0 ? 0 : v; }
  float bounceIntensity() const { return bounce_; }
  void SetBounceIntensity(float v) { bounce_ = v < 0 ? 0 : v; }
  float range() const { return range_; }
  void SetRange(float v) { range_ = v < 0 ? 0 : v; }
  float spotAngle() const { return spot_angle_; }
  void SetSpotAngle(float v) { spot_angle_ = v < 1 ? 1 : (v > 179 ? 179 : v); }
  LightShadows shadows() const { return shadows_; }
  void SetShadows(LightShadows s) { shadows_ = s; }
  float shadowStrength() const { return shadow_strength_; }
  void SetShadowStrength(float v) { shadow_strength_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
  int cullingMask() const { return culling_mask_; }
  void SetCullingMask(int m) { culling_mask_ = m; }
  LightRenderMode renderMode() const { return render_mode_; }
  void SetRenderMode(LightRenderMode m) { render_mode_ = m; }

 private:
  LightType type_ = LightType::Point;
  Color color_ = Color(1, 1, 1, 1);
  float intensity_ = 1, bounce_ = 1, range_ = 10, spot_angle_ = 30, shadow_strength_ = 1;
  LightShadows shadows_ = LightShadows::None;
  int culling_mask_ = -1;
  LightRenderMode render_mode_ = LightRenderMode::Auto;
};

class LensFlare : public Behaviour {
 public:
  LensFlare() = default;
  LensFlare(const LensFlare&) = default;

  float brightness() const { return brightness_; }
  void SetBrightness(float v) { brightness_ = v; }
  Color color() const { return color_; }
  void SetColor(const Color& c) { color_ = c; }

 private:
  float brightness_ = 1;
  Color color_ = Color(1, 1, 1, 1);
};

}  // namespace engine
