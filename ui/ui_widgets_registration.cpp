#include "ui/ui_widgets_registration.h"

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "ui/ui_color_picker.h"
#include "ui/ui_spell_cooldown.h"

void RegisterUiWidgetTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<UISpellCooldown>("UISpellCooldown");
  ComponentRegistry::Register<UIColorLayer>("UIColorLayer");
  ComponentFields::Register<UIColorLayer>("UIColorLayer")
      .Field("slider_", &UIColorLayer::slider_)
      .Field("is_vertical", &UIColorLayer::is_vertical)
      .Field("colors_", &UIColorLayer::colors_)
      .Inherit("Graphic");
  ComponentRegistry::Register<UIColorPicker>("UIColorPicker");
  ComponentFields::Register<UIColorPicker>("UIColorPicker")
      .Field("hue_layer_", &UIColorPicker::hue_layer_)
      .Field("saturation_layer_", &UIColorPicker::saturation_layer_)
      .Field("brighness_layer_", &UIColorPicker::brighness_layer_)
      .Field("alpha_layer_", &UIColorPicker::alpha_layer_);
}
