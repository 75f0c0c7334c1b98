// The self-contained widgets' component types, registered from RegisterUiTypes (ui_registration.cpp):
// UISpellCooldown, UIColorLayer (slider_, is_vertical, colors_ and the graphic's own fields) and
// UIColorPicker (hue_layer_, saturation_layer_, brighness_layer_, alpha_layer_).
#pragma once

void RegisterUiWidgetTypes();
