#pragma once
// UIColorLayer: a graphic that paints a multi-stop gradient behind a slider, and picks the colour under
// the slider's value. UIColorPicker: four such layers (hue, saturation, brightness, alpha) making an HSV
// colour picker that tells the scripts of each change through the CustomEventTrigger on its object.
//
//   picker->SetHSVColor(engine::Color(0, 2, 2, 1));   // scripts' saturation and brightness run 0..2
//   picker->GetRGBColor();                            // (1, 0, 0, 1)
//
// Gradient: n colours cut the rect (centred on the object's origin) into n - 1 equal bands, from the left
// for a horizontal layer, from the top for a vertical one; fewer than two colours draw nothing.
// GetColor: the slider's value clamped to 0..1 picks along the bands the same way on both orientations
// (0 the first colour, 1 exactly the last); one colour gives it, none clear (0, 0, 0, 0), no slider
// counts as 0.
#include <array>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/gui/graphic.h"
#include "engine/gui/slider.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "ui/custom_event_trigger.h"

class UIColorLayer : public engine::Graphic {
 public:
  UIColorLayer() = default;
  UIColorLayer(const UIColorLayer& other) = default;

  engine::Ref<engine::Slider> slider_;
  bool is_vertical = false;
  std::vector<engine::Color> colors_;
  engine::Vector2 rect_size_;

  void SetColor(std::vector<engine::Color> colors);
  engine::Color GetColor() const;
  static engine::UIVertex GetUIVertex(engine::Vector2 point, engine::Color color0);

  void Awake() override;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;

 private:
  void DrawVerticalColor(engine::VertexHelper& vh) const;
  void DrawHorizontalColor(engine::VertexHelper& vh) const;
};

class UIColorPicker : public engine::Behaviour {
 public:
  static const std::array<engine::Color, 7> HUE_COLOR;
  static const std::array<engine::Color, 2> SATURATION_COLOR, BRIGHNESS_COLOR, ALPHA_COLOR;

  UIColorPicker() = default;
  // A copy hooks its own sliders when it wakes; never the original's.
  UIColorPicker(const UIColorPicker& other)
      : engine::Behaviour(other),
        hue_layer_(other.hue_layer_),
        saturation_layer_(other.saturation_layer_),
        brighness_layer_(other.brighness_layer_),
        alpha_layer_(other.alpha_layer_) {}

  engine::Ref<UIColorLayer> hue_layer_, saturation_layer_, brighness_layer_, alpha_layer_;

  // Colours as (r, g, b, a); for HSV r = hue, g = saturation 0..2, b = brightness 0..2, a = alpha.
  void SetHSVColor(engine::Color hsv);
  void SetRGBColor(engine::Color rgb);
  engine::Color GetHSVColor() const;
  engine::Color GetRGBColor() const;

  UIColorLayer* hueLayer() const { return hue_layer_.Get(); }
  UIColorLayer* saturationLayer() const { return saturation_layer_.Get(); }
  UIColorLayer* brighnessLayer() const { return brighness_layer_.Get(); }
  UIColorLayer* alphaLayer() const { return alpha_layer_.Get(); }
  void SetHueLayer(UIColorLayer* layer) { Attach(kHue, layer); }
  void SetSaturationLayer(UIColorLayer* layer) { Attach(kSaturation, layer); }
  void SetBrighnessLayer(UIColorLayer* layer) { Attach(kBrighness, layer); }
  void SetAlphaLayer(UIColorLayer* layer) { Attach(kAlpha, layer); }

  void Awake() override;
  void OnDestroy() override;

 private:
  enum Which { kHue, kSaturation, kBrighness, kAlpha };
  engine::Ref<UIColorLayer>& Layer(Which w);
  void Attach(Which w, UIColorLayer* layer);
  void Detach(Which w);
  void OnValueChange(Which w);
  void UpdateLayerColor();
  void TriggerEvent();
  float Value(Which w) const;
  void SetValue(Which w, float v);

  engine::Ref<CustomEventTrigger> event_trigger_;
  // Listener tokens on the sliders the layers had when hooked.
  std::array<engine::Ref<engine::Slider>, 4> hooked_{};
  std::array<int, 4> tokens_{};
  bool awake_ = false;
};
