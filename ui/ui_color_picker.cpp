/*
 * Draws gradients as vertex-coloured quads and ties four sliders into one HSV colour. The picker
 * keeps no colour of its own: its setters write to the sliders and its getters read them back.
 * Awake or a layer setter hooks a slider through Attach; a change then runs OnValueChange, which
 * recolours the saturation and brightness layers unless only alpha moved, and fires the event.
 * Detach undoes the hook on replacement and destruction.
 */
#include "ui/ui_color_picker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"

using engine::Color;
using engine::Vector2;

void UIColorLayer::Awake() {
  Graphic::Awake();
  rect_size_ = GetPixelAdjustedRect().size();
}

void UIColorLayer::SetColor(std::vector<Color> colors) {
  colors_ = std::move(colors);
  SetVerticesDirty();
}

Color UIColorLayer::GetColor() const {
  const size_t n = colors_.size();
  if (n == 0) return Color(0, 0, 0, 0);
  if (n == 1) return colors_[0];
  float v = slider_ ? slider_->value() : 0.0f;
  // NaN is caught first because clamp would pass it on, and the cast to size_t below would then be
  // undefined.
  v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  // Position along the bands in band units; the far end belongs to the last band at t = 1.
  const float x = v * static_cast<float>(n - 1);
  // With seven colours and v = 0.25, x is 1.5, so k = 1 and t = 0.5: halfway between the second
  // and third colours.
  size_t k = static_cast<size_t>(x);
  float t = x - static_cast<float>(k);
  if (k >= n - 1) {
    k = n - 2;
    t = 1.0f;
  }
  return colors_[k] * (1.0f - t) + colors_[k + 1] * t;
}

engine::UIVertex UIColorLayer::GetUIVertex(Vector2 point, Color color0) {
  engine::UIVertex v;
  v.position = engine::Vector3(point.x, point.y, 0);
  v.color = engine::Color32(color0);
  v.normal = engine::Vector3();
  v.tangent = engine::Vector4();
  return v;
}

void UIColorLayer::OnPopulateMesh(engine::VertexHelper& vh) {
  rect_size_ = GetPixelAdjustedRect().size();
  vh.Clear();
  // The mesh is cleared before this test, so a layer left with too few colours goes blank. The
  // test also guards the size() - 1 divisors in the draw methods: one colour would divide by zero,
  // and none would wrap around.
  if (colors_.size() < 2) return;
  if (is_vertical)
    DrawVerticalColor(vh);
  else
    DrawHorizontalColor(vh);
}

void UIColorLayer::DrawHorizontalColor(engine::VertexHelper& vh) const {
  const float w = rect_size_.x, h = rect_size_.y;
  const float step = w / static_cast<float>(colors_.size() - 1);
  for (size_t i = 0; i + 1 < colors_.size(); ++i) {
    // A width of 120 with seven colours gives bands 20 wide, the first from -60 to -40.
    // Neighbouring quads have the same colour on their common edge, so the gradient shows no seam.
    const float x0 = -w / 2 + static_cast<float>(i) * step, x1 = x0 + step;
    const engine::UIVertex quad[4] = {GetUIVertex({x0, h / 2}, colors_[i]), GetUIVertex({x1, h / 2}, colors_[i + 1]),
                                      GetUIVertex({x1, -h / 2}, colors_[i + 1]), GetUIVertex({x0, -h / 2}, colors_[i])};
    vh.AddUIVertexQuad(quad);
  }
}

void UIColorLayer::DrawVerticalColor(engine::VertexHelper& vh) const {
  const float w = rect_size_.x, h = rect_size_.y;
  const float step = h / static_cast<float>(colors_.size() - 1);
  for (size_t i = 0; i + 1 < colors_.size(); ++i) {
    // Local y grows upwards, so the bands count down from h / 2: a height of 60 with three colours
    // gives 30 to 0, then 0 to -30.
    const float y0 = h / 2 - static_cast<float>(i) * step, y1 = y0 - step;
    const engine::UIVertex quad[4] = {GetUIVertex({-w / 2, y0}, colors_[i]), GetUIVertex({w / 2, y0}, colors_[i]),
                                      GetUIVertex({w / 2, y1}, colors_[i + 1]), GetUIVertex({-w / 2, y1}, colors_[i + 1])};
    vh.AddUIVertexQuad(quad);
  }
}

const std::array<Color, 7> UIColorPicker::HUE_COLOR = {
    Color(1, 0, 0, 1), Color(1, 0.92156863f, 0.015686275f, 1), Color(0, 1, 0, 1), Color(0, 1, 1, 1),
    Color(0, 0, 1, 1), Color(1, 0, 1, 1),           Color(1, 0, 0, 1)};
const std::array<Color, 2> UIColorPicker::SATURATION_COLOR = {Color(1, 1, 1, 1), Color(1, 0, 0, 1)};
const std::array<Color, 2> UIColorPicker::BRIGHNESS_COLOR = {Color(0, 0, 0, 1), Color(1, 1, 1, 1)};
const std::array<Color, 2> UIColorPicker::ALPHA_COLOR = {Color(0, 0, 0, 1), Color(1, 1, 1, 1)};

engine::Ref<UIColorLayer>& UIColorPicker::Layer(Which w) {
  switch (w) {
    case kHue: return hue_layer_;
    case kSaturation: return saturation_layer_;
    case kBrighness: return brighness_layer_;
    default: return alpha_layer_;
  }
}

void UIColorPicker::Awake() {
  awake_ = true;
  event_trigger_ = gameObject()->GetComponent<CustomEventTrigger>();
  for (Which w : {kHue, kSaturation, kBrighness, kAlpha}) Attach(w, Layer(w).Get());
}

void UIColorPicker::OnDestroy() {
  for (Which w : {kHue, kSaturation, kBrighness, kAlpha}) Detach(w);
}

void UIColorPicker::Detach(Which w) {
  // Uses the slider remembered when hooking, since the layer's slider_ is public and may have been
  // reassigned. Token 0 means no listener.
  if (hooked_[w] && tokens_[w]) hooked_[w]->onValueChanged.Remove(tokens_[w]);
  hooked_[w] = engine::Ref<engine::Slider>();
  tokens_[w] = 0;
}

// A layer gets its default gradient and its slider this picker's listener (before waking only stored).
void UIColorPicker::Attach(Which w, UIColorLayer* layer) {
  // Without this a replaced slider would go on calling the picker, and attaching the same layer
  // twice would hook its slider twice.
  Detach(w);
  Layer(w) = engine::Ref<UIColorLayer>(layer);
  if (!awake_ || !layer) return;
  switch (w) {
    case kHue: layer->SetColor({HUE_COLOR.begin(), HUE_COLOR.end()}); break;
    case kSaturation: layer->SetColor({SATURATION_COLOR.begin(), SATURATION_COLOR.end()}); break;
    case kBrighness: layer->SetColor({BRIGHNESS_COLOR.begin(), BRIGHNESS_COLOR.end()}); break;
    case kAlpha: layer->SetColor({ALPHA_COLOR.begin(), ALPHA_COLOR.end()}); break;
  }
  if (engine::Slider* s = layer->slider_.Get()) {
    // The listener holds a Ref and checks it on each call, as the slider may outlive the picker.
    engine::Ref<UIColorPicker> self(this);
    hooked_[w] = engine::Ref<engine::Slider>(s);
    tokens_[w] = s->onValueChanged.Add([self, w](float) {
      if (UIColorPicker* p = self.Get()) p->OnValueChange(w);
    });
  }
}

void UIColorPicker::OnValueChange(Which w) {
  if (w != kAlpha) UpdateLayerColor();
  TriggerEvent();
}

float UIColorPicker::Value(Which w) const {
  // The cast only lets this const method share the Layer lookup; nothing is modified through it.
  const engine::Ref<UIColorLayer>& l = const_cast<UIColorPicker*>(this)->Layer(w);
  return l && l->slider_ ? l->slider_->value() : 0.0f;
}

void UIColorPicker::SetValue(Which w, float v) {
  engine::Ref<UIColorLayer>& l = Layer(w);
  if (l && l->slider_) l->slider_->SetValue(v);
}

void UIColorPicker::UpdateLayerColor() {
  // Each gradient previews its own slider with the other two held: at h = 0, s = 1, v = 1
  // saturation runs from white to red and brightness from black to red.
  const float h = Value(kHue), s = Value(kSaturation), v = Value(kBrighness);
  if (saturation_layer_)
    saturation_layer_->SetColor({Color::HSVToRGB(h, 0, v), Color::HSVToRGB(h, 1, v)});
  if (brighness_layer_)
    brighness_layer_->SetColor({Color::HSVToRGB(h, s, 0), Color::HSVToRGB(h, s, 1)});
}

void UIColorPicker::TriggerEvent() {
  if (event_trigger_) event_trigger_->TriggerEvent("");
}

void UIColorPicker::SetHSVColor(Color hsv) {
  SetValue(kHue, hsv.r);
  // The scripts' 0..2 range is halved to fit the 0..1 that HSVToRGB works with; 1.5 is stored as
  // 0.75, and GetHSVColor doubles it back.
  SetValue(kSaturation, hsv.g * 0.5f);
  SetValue(kBrighness, hsv.b * 0.5f);
  SetValue(kAlpha, hsv.a);
}

void UIColorPicker::SetRGBColor(Color rgb) {
  float h = 0, s = 0, v = 0;
  Color::RGBToHSV(rgb, h, s, v);
  SetValue(kHue, h);
  SetValue(kSaturation, s);
  SetValue(kBrighness, v);
  SetValue(kAlpha, rgb.a);
}

Color UIColorPicker::GetHSVColor() const {
  return Color(Value(kHue), Value(kSaturation) * 2, Value(kBrighness) * 2, Value(kAlpha));
}

Color UIColorPicker::GetRGBColor() const {
  Color c = Color::HSVToRGB(Value(kHue), Value(kSaturation), Value(kBrighness));
  // The conversion takes only hue, saturation and brightness, so alpha is filled in from its own
  // slider.
  c.a = Value(kAlpha);
  return c;
}
