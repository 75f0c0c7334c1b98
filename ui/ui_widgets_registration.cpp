/*
 * Makes the UI widgets known to the engine by name and lists which of their values can be set from
 * serialized data. RegisterUiWidgetTypes is the entry point; it registers some types itself and
 * hands the rest to three helpers, grouped by kind of widget. A type goes to ComponentRegistry
 * first and then, if it has fields to describe, to ComponentFields under the same string. Plain
 * members are given as member pointers, while values that need a setter or a range check go
 * through functions; those defined here return false when a value is refused and leave the
 * component unchanged.
 */
#include "ui/ui_widgets_registration.h"

#include <string>

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "ui/ui_capture_screen.h"
#include "ui/ui_color_picker.h"
#include "ui/ui_follow_target.h"
#include "ui/ui_image_scrawl.h"
#include "ui/ui_layout_extensions.h"
#include "ui/ui_mesh_renderer.h"
#include "ui/ui_object_switch.h"
#include "ui/ui_polygon_graphics.h"
#include "ui/ui_spell_cooldown.h"
#include "ui/ui_wave_controller.h"

namespace {

using engine::FieldContext;
using engine::SerializedValue;

// A value source of LayoutElementByChild (ValueType 0..7, others refused).
auto ValueTypeField(LayoutElementByChild::Slot slot) {
  // The slot is captured by value because the returned function runs after this call has ended;
  // one body thus serves all six m_Type fields. The return type is deduced, so this definition has
  // to stay above RegisterLayoutExtensions, which uses it.
  return [slot](LayoutElementByChild& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    int64_t i = 0;
    // Read is given the caller's why, so the reason for a failed read is left to it, and SetType
    // is not reached.
    if (!engine::field_io::Read(v, ctx, &i, why)) return false;
    // The test is made on the 64-bit number before the cast, so a large value cannot be narrowed
    // into the range first. 7 passes; 8 is refused with "8 is not a value of the enumeration (0 to
    // 7)".
    if (i < 0 || i > 7) {
      *why = std::to_string(i) + " is not a value of the enumeration (0 to 7)";
      return false;
    }
    c.SetType(slot, static_cast<LayoutElementByChild::ValueType>(i));
    return true;
  };
}

// The float counterpart of ValueTypeField: there is no range to keep, so a number that Read
// accepts goes to SetDelta for the captured slot as it is.
auto DeltaField(LayoutElementByChild::Slot slot) {
  return [slot](LayoutElementByChild& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    float d = 0;
    if (!engine::field_io::Read(v, ctx, &d, why)) return false;
    c.SetDelta(slot, d);
    return true;
  };
}

// Values that have a setter are bound with Custom, so loading takes the same path as code that
// calls the setter; a plain Field entry would write the member and skip whatever the setter does
// besides storing.
void RegisterLayoutExtensions() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  using engine::field_io::EnumSetter;
  using engine::field_io::Setter;
  using M = MultiRowLayoutGroup;
  ComponentRegistry::Register<M>("MultiRowLayoutGroup");
  ComponentFields::Register<M>("MultiRowLayoutGroup")
      .Custom("m_StartCorner", EnumSetter<M, M::Corner, &M::SetStartCorner, 0, 3>())
      .Custom("m_RowSpacing", Setter<M, float, &M::SetRowSpacing>())
      .Custom("m_RowAlignment", Setter<M, float, &M::SetRowAlignment>())
      .Custom("m_PreferWidthWeight", Setter<M, float, &M::SetPreferWidthWeight>())
      .Inherit("HorizontalOrVerticalLayoutGroup");
  using W = HorizontalOrVerticalLayoutGroupWithMax;
  ComponentRegistry::Register<W>("HorizontalOrVerticalLayoutGroupWithMax");
  // The two limits are described once here, and the horizontal and vertical types below take them
  // over by name.
  ComponentFields::Register<W>("HorizontalOrVerticalLayoutGroupWithMax")
      .Custom("m_MaxWidth", Setter<W, float, &W::SetMaxWidth>())
      .Custom("m_MaxHeight", Setter<W, float, &W::SetMaxHeight>())
      .Inherit("HorizontalOrVerticalLayoutGroup");
  ComponentRegistry::Register<HorizontalLayoutGroupWithMax>("HorizontalLayoutGroupWithMax");
  // Has no fields of its own: m_MaxWidth and m_MaxHeight come through Inherit, and that entry in
  // turn inherits from HorizontalOrVerticalLayoutGroup. The links are strings, so the compiler
  // does not notice a misspelt base name.
  ComponentFields::Register<HorizontalLayoutGroupWithMax>("HorizontalLayoutGroupWithMax")
      .Inherit("HorizontalOrVerticalLayoutGroupWithMax");
  ComponentRegistry::Register<VerticalLayoutGroupWithMax>("VerticalLayoutGroupWithMax");
  ComponentFields::Register<VerticalLayoutGroupWithMax>("VerticalLayoutGroupWithMax")
      .Inherit("HorizontalOrVerticalLayoutGroupWithMax");
  using E = LayoutElementByChild;
  ComponentRegistry::Register<E>("LayoutElementByChild");
  // Each slot has two entries, a value source and a delta, so a new slot needs both. Key and slot
  // constant are paired by hand: giving "m_DeltaMinWidth" the slot kMinHeight would still compile,
  // but the width's number would land in the height.
  ComponentFields::Register<E>("LayoutElementByChild")
      .Field("m_Child", &E::m_Child)
      .Custom("m_TypeMinWidth", ValueTypeField(E::kMinWidth))
      .Custom("m_TypeMinHeight", ValueTypeField(E::kMinHeight))
      .Custom("m_TypePreferredWidth", ValueTypeField(E::kPreferredWidth))
      .Custom("m_TypePreferredHeight", ValueTypeField(E::kPreferredHeight))
      .Custom("m_TypeFlexibleWidth", ValueTypeField(E::kFlexibleWidth))
      .Custom("m_TypeFlexibleHeight", ValueTypeField(E::kFlexibleHeight))
      .Custom("m_DeltaMinWidth", DeltaField(E::kMinWidth))
      .Custom("m_DeltaMinHeight", DeltaField(E::kMinHeight))
      .Custom("m_DeltaPreferredWidth", DeltaField(E::kPreferredWidth))
      .Custom("m_DeltaPreferredHeight", DeltaField(E::kPreferredHeight))
      .Custom("m_DeltaFlexibleWidth", DeltaField(E::kFlexibleWidth))
      .Custom("m_DeltaFlexibleHeight", DeltaField(E::kFlexibleHeight))
      .Custom("m_LayoutPriority", Setter<E, int32_t, &E::SetLayoutPriority>());
  using S = SliderWithRangeLimit;
  ComponentRegistry::Register<S>("SliderWithRangeLimit");
  ComponentFields::Register<S>("SliderWithRangeLimit")
      .Field("m_UseLimit", &S::m_UseLimit)
      .Field("m_LimitRangeMin", &S::m_LimitRangeMin)
      .Field("m_LimitRangeMax", &S::m_LimitRangeMax)
      .Inherit("Slider");
}

// UIAdaptPos's offset directions: -1, 0 or 1, others refused.
template <class E, E UIAdaptPos::*member>
auto DirectionField() {
  // The member is a template argument, so the lambda needs no capture. E is a parameter of its own
  // because x_offset and y_offset have different enum types.
  return [](UIAdaptPos& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    int64_t i = 0;
    if (!engine::field_io::Read(v, ctx, &i, why)) return false;
    // The range is signed, unlike that of ValueTypeField: for y_offset, -1 is Down, 0 None and 1
    // Up. A 2 is refused and the member keeps its value.
    if (i < -1 || i > 1) {
      *why = std::to_string(i) + " is not a value of the enumeration (-1 to 1)";
      return false;
    }
    c.*member = static_cast<E>(i);
    return true;
  };
}

// A Means text belongs to the Field or Custom just before it, so the two have to be moved
// together; its optional second text is the unit. Units differ between similar fields: the offset
// of UIFollowTarget is in canvas units, that of UIFollowTarget2D in local units of the parent
// rectangle and that of UIFollowTargetWorld in world units.
void RegisterFollowTargets() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  using F = UIFollowTarget;
  ComponentRegistry::Register<F>("UIFollowTarget");
  ComponentFields::Register<F>("UIFollowTarget")
      .Field("canvas", &F::canvas)
      .Means("the canvas whose scale factor turns the offset into screen pixels (it must be set)")
      .Field("canvas_group", &F::canvas_group)
      .Means("the group the label fades in with; found or added when empty")
      .Field("target_point", &F::target_point)
      .Means("the followed transform")
      .Field("offset", &F::offset)
      .Means("the offset from the target's screen point", "canvas units")
      .Field("rect_comp", &F::rect_comp)
      .Means("the label's rectangle")
      .Field("is_avoid_overlap", &F::is_avoid_overlap)
      .Means("a UIInfoAvoid places the label")
      .Field("center_pos", &F::center_pos)
      .Means("the centre the avoider pushes the label away from", "world units")
      .Field("center_dist", &F::center_dist)
      .Means("the label's distance from center_pos when the avoider took it; the avoider's order", "world units");
  ComponentRegistry::Register<UIInfoAvoid>("UIInfoAvoid");
  ComponentFields::Register<UIInfoAvoid>("UIInfoAvoid")
      .Field("interval_offset", &UIInfoAvoid::interval_offset)
      .Means("the push step", "screen pixels");
  ComponentRegistry::Register<UIFollowTarget2D>("UIFollowTarget2D");
  ComponentFields::Register<UIFollowTarget2D>("UIFollowTarget2D")
      .Field("offset_", &UIFollowTarget2D::offset_)
      .Means("the offset from the target's point", "local units of the parent rectangle")
      .Field("main_camera", &UIFollowTarget2D::main_camera)
      .Means("the world camera that sees the target");
  ComponentRegistry::Register<UIFollowTargetWorld>("UIFollowTargetWorld");
  ComponentFields::Register<UIFollowTargetWorld>("UIFollowTargetWorld")
      .Field("offset_", &UIFollowTargetWorld::offset_)
      .Means("added to the target's position", "world units");
  ComponentRegistry::Register<UIInfoSort>("UIInfoSort");
  ComponentFields::Register<UIInfoSort>("UIInfoSort")
      .Field("interval_time_", &UIInfoSort::interval_time_)
      .Means("time between two sorts", "seconds");
  using A = UIAdaptPos;
  ComponentRegistry::Register<A>("UIAdaptPos");
  // The two directions are stored as numbers, so they go through DirectionField to be checked; the
  // other values are bound straight to their members.
  ComponentFields::Register<A>("UIAdaptPos")
      .Field("min_rect", &A::min_rect)
      .Means("the smaller of the two reference sizes")
      .Field("max_rect", &A::max_rect)
      .Means("the larger of the two reference sizes")
      .Custom("x_offset", DirectionField<A::XOffset, &A::x_offset>())
      .Means("Left -1, Right 1, None 0")
      .Custom("y_offset", DirectionField<A::YOffset, &A::y_offset>())
      .Means("Up 1, Down -1, None 0")
      .Field("origin_pos", &A::origin_pos)
      .Means("the base anchored position")
      .Field("main_rect", &A::main_rect)
      .Means("the rectangle whose size drives the shift")
      .Field("max_delta", &A::max_delta);
}

// The aliases M, W and S are local to the function and stand for other types here than in
// RegisterLayoutExtensions, so entries cannot be moved between the two unchanged.
void RegisterMeshGraphics() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  using M = UIMeshRenderer;
  ComponentRegistry::Register<M>("UIMeshRenderer");
  ComponentFields::Register<M>("UIMeshRenderer")
      .Field("m_Mesh", &M::m_Mesh)
      .Field("m_Texture", &M::m_Texture)
      .Field("m_UVRect", &M::m_UVRect)
      .Inherit("MaskableGraphic");
  using W = UIWaveController;
  ComponentRegistry::Register<W>("UIWaveController");
  // These entries write the members directly, so loading m_process does not run SetProcessValue.
  // Values loaded before enabling reach the material when OnEnable calls UpdateWaveMaterial. The
  // image and the material are left out because OnEnable finds or makes them.
  ComponentFields::Register<W>("UIWaveController")
      .Field("m_process", &W::m_process)
      .Field("m_process_offset", &W::m_process_offset)
      .Field("m_wave_tex_offset", &W::m_wave_tex_offset)
      .Field("m_wave_tex", &W::m_wave_tex)
      .Field("m_wave_tex1", &W::m_wave_tex1)
      .Field("m_wave_speed", &W::m_wave_speed)
      .Field("m_wave_speed1", &W::m_wave_speed1);
  using S = UIObjectSwitch;
  ComponentRegistry::Register<S>("UIObjectSwitch");
  // Both times go through their setters, unlike the plain members of the two types above.
  ComponentFields::Register<S>("UIObjectSwitch")
      .Custom("continue_time", engine::field_io::Setter<S, float, &S::SetContinueTime>())
      .Custom("alpha_time", engine::field_io::Setter<S, float, &S::SetAlphaTime>());
}

}  // namespace

void RegisterUiWidgetTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // Registered by name only, with no field entries, as are UICaptureScreen and UICamera below.
  ComponentRegistry::Register<UISpellCooldown>("UISpellCooldown");
  ComponentRegistry::Register<UIColorLayer>("UIColorLayer");
  ComponentFields::Register<UIColorLayer>("UIColorLayer")
      .Field("slider_", &UIColorLayer::slider_)
      .Means("the slider whose value picks a colour from this layer")
      .Field("is_vertical", &UIColorLayer::is_vertical)
      .Means("bands run top to bottom instead of left to right")
      .Field("colors_", &UIColorLayer::colors_)
      .Means("the colours of the band's edges, in order; fewer than two draw nothing")
      .Inherit("Graphic");
  ComponentRegistry::Register<UIColorPicker>("UIColorPicker");
  // The strings are the keys under which values are looked up and match the member names letter
  // for letter, brighness_layer_ included; changing a key alone would cut it off from data stored
  // under the old one.
  ComponentFields::Register<UIColorPicker>("UIColorPicker")
      .Field("hue_layer_", &UIColorPicker::hue_layer_)
      .Field("saturation_layer_", &UIColorPicker::saturation_layer_)
      .Field("brighness_layer_", &UIColorPicker::brighness_layer_)
      .Field("alpha_layer_", &UIColorPicker::alpha_layer_);
  ComponentRegistry::Register<UIImageScrawl>("UIImageScrawl");
  ComponentFields::Register<UIImageScrawl>("UIImageScrawl")
      .Field("brush_tex", &UIImageScrawl::brush_tex)
      .Field("brush_scale", &UIImageScrawl::brush_scale)
      .Field("is_update", &UIImageScrawl::is_update);
  ComponentRegistry::Register<UICaptureScreen>("UICaptureScreen");
  RegisterLayoutExtensions();
  RegisterFollowTargets();
  ComponentRegistry::Register<UIPolygon>("UIPolygon");
  ComponentFields::Register<UIPolygon>("UIPolygon").Field("rot_", &UIPolygon::rot_).Inherit("Graphic");
  ComponentRegistry::Register<UIWireFrame>("UIWireFrame");
  ComponentFields::Register<UIWireFrame>("UIWireFrame")
      .Field("m_Texture", &UIWireFrame::m_Texture)
      .Field("width", &UIWireFrame::width)
      .Field("angle_interp_count", &UIWireFrame::angle_interp_count)
      .Field("vertex_list", &UIWireFrame::vertex_list)
      .Field("index_list", &UIWireFrame::index_list)
      .Inherit("MaskableGraphic");
  ComponentRegistry::Register<UIEmpty>("UIEmpty");
  // Adds no fields, yet needs this entry: it is what gives the type the fields described for
  // Graphic.
  ComponentFields::Register<UIEmpty>("UIEmpty").Inherit("Graphic");
  ComponentRegistry::Register<UICamera>("UICamera");
  RegisterMeshGraphics();
}
