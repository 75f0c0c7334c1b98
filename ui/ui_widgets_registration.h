// The self-contained widgets' component types, registered from RegisterUiTypes (ui_registration.cpp):
// UISpellCooldown, UIColorLayer (slider_, is_vertical, colors_ and the graphic's own fields), UIColorPicker
// (hue_layer_, saturation_layer_, brighness_layer_, alpha_layer_), and the layout extensions:
// MultiRowLayoutGroup (m_StartCorner, m_RowSpacing, m_RowAlignment, m_PreferWidthWeight),
// HorizontalLayoutGroupWithMax and VerticalLayoutGroupWithMax (m_MaxWidth, m_MaxHeight) over their base
// HorizontalOrVerticalLayoutGroupWithMax, all with the toolkit group's fields; LayoutElementByChild
// (m_Child, m_Type*, m_Delta*, m_LayoutPriority); SliderWithRangeLimit (m_UseLimit, m_LimitRangeMin,
// m_LimitRangeMax and the slider's fields); the paint canvas UIImageScrawl (brush_tex, brush_scale, is_update)
// and the screen capture UICaptureScreen.
#pragma once

void RegisterUiWidgetTypes();
