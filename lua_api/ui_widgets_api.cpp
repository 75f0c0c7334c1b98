// What the scripts can call of the self-contained widgets: the cooldown display with its records, the
// colour picker with its gradient layers (a slider change reaches the queue as 201 once
// GameEventMgr.RegisterCustomEvent connected the picker's object), the layout extensions, the radar
// polygon's values, the mesh graphic (a graphic, nothing of its own), the paint canvas and the screen
// capture, and the world-anchored labels.
#include "lua_api/ui_widgets_api.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui/graphic.h"
#include "engine/lua/lua_binding.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/slider.h"
#include "ui/ui_capture_screen.h"
#include "ui/ui_color_picker.h"
#include "ui/ui_follow_target.h"
#include "ui/ui_image_scrawl.h"
#include "ui/ui_layout_extensions.h"
#include "ui/ui_mesh_renderer.h"
#include "ui/ui_polygon_graphics.h"
#include "ui/ui_spell_cooldown.h"

namespace {

namespace lua = engine::lua;

// The paint canvas and the screen capture (a failed screenshot write is a Lua error).
void RegisterPaintCanvasApi(lua_State* L) {
  using P = UIImageScrawl;
  // isUpdate, brushTex and brushScale are written through the canvas's setters and not straight
  // into fields, so code in those setters also runs for a script's assignment. isScrawlSuccess has
  // a getter alone: a script can read it but not set it.
  lua::Class<P, engine::Behaviour>(L, "UIImageScrawl")
      .Method("ClearScrawlCanvas", &P::ClearScrawlCanvas)
      .Method("SetScrawlMaskColliderGo", &P::SetScrawlMaskColliderGo)
      .Args("collider_go")
      .Method("RemoveMaskColliderGo", &P::RemoveMaskColliderGo)
      .Method("SetScrawlTexToGo", &P::SetScrawlTexToGo)
      .Args("render_go, is_copy_scrawl")
      .Method("GetTextureCoverage", &P::GetTextureCoverage)
      .Args("texture")
      .Property("isUpdate", &P::isUpdate, &P::SetIsUpdate)
      .Property("brushTex", &P::brushTex, &P::SetBrushTex)
      .Property("brushScale", &P::brushScale, &P::SetBrushScale)
      .Property("isScrawlSuccess", &P::isScrawlSuccess);
  using C = UICaptureScreen;
  lua::Class<C, engine::Behaviour>(L, "UICaptureScreen")
      .Method("StartScreenShoot", &C::StartScreenShoot)
      .Method("IsShoot", &C::IsShoot)
      .Method("GetTexture", &C::GetTexture)
      .Method("SaveScreenShoot", &C::SaveScreenShoot);
}

void RegisterLayoutExtensionsApi(lua_State* L) {
  using M = MultiRowLayoutGroup;
  lua::Enum<M::Corner>(L, "MultiRowLayoutGroup.Corner")
      .Value("UpperLeft", M::Corner::UpperLeft)
      .Value("UpperRight", M::Corner::UpperRight)
      .Value("LowerLeft", M::Corner::LowerLeft)
      .Value("LowerRight", M::Corner::LowerRight)
      .Closed();
  // rowCount has no setter and is computed at each read from the rows the group holds at that
  // moment: three rows read as 3, none as 0. The cast turns the unsigned container size into a
  // plain int.
  lua::Class<M, engine::HorizontalOrVerticalLayoutGroup>(L, "MultiRowLayoutGroup")
      .Property("startCorner", &M::startCorner, &M::SetStartCorner)
      .Property("rowSpacing", &M::rowSpacing, &M::SetRowSpacing)
      .Property("rowAlignment", &M::rowAlignment, &M::SetRowAlignment)
      .Property("preferWidthWeight", &M::preferWidthWeight, &M::SetPreferWidthWeight)
      .Property("rowCount", [](const M& g) { return static_cast<int>(g.rows().size()); });
  using W = HorizontalOrVerticalLayoutGroupWithMax;
  lua::Class<W, engine::HorizontalOrVerticalLayoutGroup>(L, "HorizontalOrVerticalLayoutGroupWithMax")
      .Property("maxWidth", &W::maxWidth, &W::SetMaxWidth)
      .Property("maxHeight", &W::maxHeight, &W::SetMaxHeight);
  lua::Class<HorizontalLayoutGroupWithMax, W>(L, "HorizontalLayoutGroupWithMax");
  lua::Class<VerticalLayoutGroupWithMax, W>(L, "VerticalLayoutGroupWithMax");
  using E = LayoutElementByChild;
  lua::Enum<E::ValueType>(L, "LayoutElementByChild.ValueType")
      .Value("None", E::ValueType::None)
      .Value("Custom", E::ValueType::Custom)
      .Value("MinWidth", E::ValueType::MinWidth)
      .Value("MinHeight", E::ValueType::MinHeight)
      .Value("PreferredWidth", E::ValueType::PreferredWidth)
      .Value("PreferredHeight", E::ValueType::PreferredHeight)
      .Value("FlexibleWidth", E::ValueType::FlexibleWidth)
      .Value("FlexibleHeight", E::ValueType::FlexibleHeight)
      .Closed();
  // The class object is kept in a variable because its properties come in two batches: the chained
  // ones just below and twelve more that the loop adds under names put together at run time.
  auto element = lua::Class<E, engine::Behaviour>(L, "LayoutElementByChild");
  element.Property("child", &E::child, &E::SetChild)
      .Property("layoutPriority", &E::layoutPriority, &E::SetLayoutPriority)
      .Property("valueMinWidth", &E::minWidth)
      .Property("valueMinHeight", &E::minHeight)
      .Property("valuePreferredWidth", &E::preferredWidth)
      .Property("valuePreferredHeight", &E::preferredHeight)
      .Property("valueFlexibleWidth", &E::flexibleWidth)
      .Property("valueFlexibleHeight", &E::flexibleHeight);
  // Pairs the name suffix the scripts see with the slot that type(), delta() and their setters
  // take. A row with a mismatched name and slot would still compile and bind the property to
  // another dimension, so the two columns must be kept in step.
  const struct {
    const char* name;
    E::Slot slot;
  } slots[] = {{"MinWidth", E::kMinWidth},           {"MinHeight", E::kMinHeight},
               {"PreferredWidth", E::kPreferredWidth}, {"PreferredHeight", E::kPreferredHeight},
               {"FlexibleWidth", E::kFlexibleWidth},   {"FlexibleHeight", E::kFlexibleHeight}};
  for (const auto& s : slots) {
    // The slot is copied so that the lambdas capture it by value. They stay in use after this
    // function returns, when the slots array and the reference s are gone.
    const E::Slot slot = s.slot;
    // For the first row this makes typeMinWidth, whose getter calls e.type(kMinWidth) and whose
    // setter calls e.SetType(kMinWidth, t). The std::string is needed since two C strings cannot
    // be joined with a plus.
    element.Property(std::string("type") + s.name, [slot](const E& e) { return e.type(slot); },
                     [slot](E& e, E::ValueType t) { e.SetType(slot, t); });
    element.Property(std::string("delta") + s.name, [slot](const E& e) { return e.delta(slot); },
                     [slot](E& e, float d) { e.SetDelta(slot, d); });
  }
  using S = SliderWithRangeLimit;
  // The bounds are separate properties, so a script that moves the range sets them one after the
  // other and passes through a step in between: going from 0..1 to 2..3 with the minimum first
  // asks for 2..1 for a moment.
  lua::Class<S, engine::Slider>(L, "SliderWithRangeLimit")
      .Property("useLimit", &S::useLimit, &S::SetUseLimit)
      .Property("limitRangeMin", &S::limitRangeMin, &S::SetLimitRangeMin)
      .Property("limitRangeMax", &S::limitRangeMax, &S::SetLimitRangeMax);
}

// A read-write property over a handle field (reads nil once the object is gone).
template <class C, class T, engine::Ref<T> C::*member>
auto RefGetter() {
  return [](const C& c) { return (c.*member).Get(); };
}
template <class C, class T, engine::Ref<T> C::*member>
auto RefSetter() {
  // Assigning the pointer to the Ref makes the handle follow the new object. This is a bare
  // assignment: no method of the component runs, unlike a property bound to a Set function.
  return [](C& c, T* v) { c.*member = v; };
}

// The world-anchored labels; what the scripts give them is their target (an empty one is ignored).
void RegisterFollowTargetApi(lua_State* L) {
  namespace lua = engine::lua;
  using engine::Canvas;
  using engine::CanvasGroup;
  using engine::RectTransform;
  using engine::Transform;
  using F = UIFollowTarget;
  // canvas, canvas_group, target_point and rect_comp are engine::Ref fields and need RefGetter and
  // RefSetter; offset, center_pos and the others bind directly as fields. Writing target_point or
  // offset this way changes that one member and does not call SetTarget.
  lua::Class<F, engine::Behaviour>(L, "UIFollowTarget")
      .Method("SetTarget", &F::SetTarget)
      .Args("target, offset",
            "follows target in world space (for a world-space canvas), offset in screen pixels times the canvas's "
            "scale")
      .Method("SetAlpha", &F::SetAlpha)
      .Args("alpha", "the label's opacity, 0 to 1")
      .Method("SetAvoidScreenPos", &F::SetAvoidScreenPos)
      .Args("screen_pos", "places the label at that screen point (how an avoider places it)")
      .Method("GetTargetPoint", &F::GetTargetPoint)
      .Method("GetCanvas", &F::GetCanvas)
      .Property("canvas", RefGetter<F, Canvas, &F::canvas>(), RefSetter<F, Canvas, &F::canvas>())
      .Property("canvas_group", RefGetter<F, CanvasGroup, &F::canvas_group>(),
                RefSetter<F, CanvasGroup, &F::canvas_group>())
      .Property("target_point", RefGetter<F, Transform, &F::target_point>(),
                RefSetter<F, Transform, &F::target_point>())
      .Field("offset", &F::offset)
      .Property("rect_comp", RefGetter<F, RectTransform, &F::rect_comp>(),
                RefSetter<F, RectTransform, &F::rect_comp>())
      .Field("is_avoid_overlap", &F::is_avoid_overlap)
      .Field("center_pos", &F::center_pos)
      .Field("center_dist", &F::center_dist);
  lua::Class<UIInfoAvoid, engine::Behaviour>(L, "UIInfoAvoid")
      .Method("AddItem", &UIInfoAvoid::AddItem)
      .Args("item, center_pos", "the avoider places the label from now on, pushed away from center_pos")
      .Method("RemoveItem", &UIInfoAvoid::RemoveItem)
      .Args("item", "gives the label back to its own following");
  // SetTarget exists on three label classes with different offset units: screen pixels on
  // UIFollowTarget, the parent's units here and world units on UIFollowTargetWorld. An offset
  // tuned for one does not carry over to another.
  lua::Class<UIFollowTarget2D, engine::Behaviour>(L, "UIFollowTarget2D")
      .Method("SetTarget", &UIFollowTarget2D::SetTarget)
      .Args("target, offset, camera",
            "follows target as camera sees it (for an overlay canvas, or one drawn by \"/UICamera\"), offset in "
            "the parent's units")
      .Method("SetMainCamera", &UIFollowTarget2D::SetMainCamera)
      .Args("camera", "the camera that sees the target");
  lua::Class<UIFollowTargetWorld, engine::Behaviour>(L, "UIFollowTargetWorld")
      .Method("SetTarget", &UIFollowTargetWorld::SetTarget)
      .Args("target, offset", "stands at target's position plus offset, world units (a world-space canvas)");
  lua::Class<UIInfoSort, engine::Behaviour>(L, "UIInfoSort");
  lua::Class<UIAdaptPos, engine::Behaviour>(L, "UIAdaptPos");
}

// polygon:SetValue(values [, is_anim]): elements 1 .. #values as numbers; is_anim true when left out.
int PolygonSetValue(lua_State* L, UIPolygon& self) {
  // The count includes the polygon itself at index 1, so poly:SetValue(t) gives 2 and
  // poly:SetValue(t, false) gives 3. Other counts throw NoMatch, while a wrong type at a right
  // count throws ArgError with the argument's position.
  const int n = lua_gettop(L);
  if (n != 2 && n != 3) throw lua::NoMatch{};
  UIPolygon* poly = &self;
  if (!lua_istable(L, 2)) throw lua::ArgError{2, "the values must be a table"};
  // The check is strict because lua_toboolean would turn a value of any type into true or false.
  // An explicit nil still counts as a third argument, so SetValue(t, nil) is an error and not the
  // default.
  if (n == 3 && !lua_isboolean(L, 3)) throw lua::ArgError{3, "is_anim must be a boolean"};
  const lua_Unsigned count = lua_rawlen(L, 2);
  // A table's raw length is bounded by what the Lua state could allocate; a chart of more corners than
  // an int holds is refused rather than truncated.
  if (count > static_cast<lua_Unsigned>(INT32_MAX)) throw lua::ArgError{2, "too many values"};
  std::vector<float> values;
  values.reserve(static_cast<size_t>(count));
  for (lua_Unsigned i = 1; i <= count; ++i) {
    lua_rawgeti(L, 2, static_cast<lua_Integer>(i));
    int is_num = 0;
    // lua_tonumberx also converts numeric text, so "0.5" is accepted as 0.5; nil, a boolean or
    // other text leaves is_num at 0. The element can be popped before the check because v is
    // already a C++ number, and this keeps the stack level in each round.
    const lua_Number v = lua_tonumberx(L, -1, &is_num);
    lua_pop(L, 1);
    if (!is_num) throw lua::ArgError{2, "value " + std::to_string(i) + " is not a number"};
    values.push_back(static_cast<float>(v));
  }
  // The vector is handed over whole, and index 3 is read just when it was passed. With {1, 0.5}
  // and no flag, n is 2 and the polygon gets two values and true.
  poly->SetValue(std::move(values), n == 3 ? lua_toboolean(L, 3) != 0 : true);
  lua::PushSuccess(L);
  return 1;
}

}  // namespace

void RegisterUiWidgetsApi(lua_State* L) {
  namespace lua = engine::lua;
  // Constructed as a shared_ptr, so the Lua object holds a share of the record. As an example,
  // max_count 3, cur_count 1, cd 10 and cur_cd 4 describe three charges with one ready and the
  // next due in 4 seconds.
  lua::Class<SpellCDInfo>(L, "SpellCDInfo")
      .Constructor([] { return std::make_shared<SpellCDInfo>(); })
      .Field("max_count", &SpellCDInfo::max_count)
      .Means("charges")
      .Field("cur_count", &SpellCDInfo::cur_count)
      .Means("charges ready")
      .Field("cd", &SpellCDInfo::cd)
      .Means("one charge's cooldown, seconds")
      .Field("cur_cd", &SpellCDInfo::cur_cd)
      .Means("seconds left on the charge being refilled")
      .Field("common_cd", &SpellCDInfo::common_cd)
      .Means("shared cooldown length, seconds")
      .Field("cur_common_cd", &SpellCDInfo::cur_common_cd)
      .Means("seconds left on the shared cooldown")
      .Field("combo_cd", &SpellCDInfo::combo_cd)
      .Means("seconds left of a combo window (keeps the record running, not shown)")
      .Field("is_main", &SpellCDInfo::is_main)
      .Field("is_update_cd", &SpellCDInfo::is_update_cd)
      .Field("is_update_small_cd", &SpellCDInfo::is_update_small_cd);
  // SetCooldown takes its seven numbers in the order of the first seven SpellCDInfo fields, so
  // SetCooldown(3, 1, 10, 4, 0, 0, 0) gives the example record above without an object. The
  // arguments go by position alone.
  lua::Class<UISpellCooldown, engine::Behaviour>(L, "UISpellCooldown")
      .Method("SetCooldown", &UISpellCooldown::SetCooldown)
      .Args("max_count, cur_count, cd, cur_cd, common_cd, cur_common_cd, combo_cd",
            "charges, charges ready, one charge's cooldown (s), left on the refilling charge (s), shared "
            "cooldown (s), left on it (s), combo window left (s); counts down in unscaled time")
      .Method("SetCDInfo", &UISpellCooldown::SetCDInfo)
      .Args("info1, info2, show_index",
            "shows two cooldown records (either may be nil); show_index 0 or 1 picks the one the text shows");
  // colors returns a copy of colors_, so changing what a script has read does not recolour the
  // layer; new colours go in through SetColor. slider_ is a handle, hence the lambdas that unwrap
  // and assign it.
  lua::Class<UIColorLayer, engine::Graphic>(L, "UIColorLayer")
      .Method("SetColor", &UIColorLayer::SetColor)
      .Args("colors", "the band edges' colours, in order")
      .Method("GetColor", &UIColorLayer::GetColor)
      .Field("is_vertical", &UIColorLayer::is_vertical)
      .Property("slider", [](const UIColorLayer& l) { return l.slider_.Get(); },
                [](UIColorLayer& l, engine::Slider* s) { l.slider_ = s; })
      .Property("colors", [](const UIColorLayer& l) { return l.colors_; });
  // Both setters take a colour, and SetHSVColor reads its r as the hue, so the caller has to pick
  // the method that matches what the four numbers mean. The scripts use the spelling
  // brighnessLayer, and changing it would break them.
  lua::Class<UIColorPicker, engine::Behaviour>(L, "UIColorPicker")
      .Method("SetHSVColor", &UIColorPicker::SetHSVColor)
      .Args("color", "picks the colour given as hue, saturation, brightness and alpha in r, g, b, a")
      .Method("SetRGBColor", &UIColorPicker::SetRGBColor)
      .Args("color", "picks the colour given as RGBA")
      .Method("GetHSVColor", &UIColorPicker::GetHSVColor)
      .Method("GetRGBColor", &UIColorPicker::GetRGBColor)
      .Property("hueLayer", &UIColorPicker::hueLayer, &UIColorPicker::SetHueLayer)
      .Property("saturationLayer", &UIColorPicker::saturationLayer, &UIColorPicker::SetSaturationLayer)
      .Property("brighnessLayer", &UIColorPicker::brighnessLayer, &UIColorPicker::SetBrighnessLayer)
      .Property("alphaLayer", &UIColorPicker::alphaLayer, &UIColorPicker::SetAlphaLayer);
  RegisterLayoutExtensionsApi(L);
  RegisterPaintCanvasApi(L);
  RegisterFollowTargetApi(L);
  lua::Class<UIPolygon, engine::Graphic>(L, "UIPolygon")
      .Manual("SetValue", &PolygonSetValue)
      .Args("values, is_anim", "the corners' distances (0 to 1), grown from 0 over 0.2 s unless is_anim is false");
  lua::Class<UIWireFrame, engine::Graphic>(L, "UIWireFrame");
  lua::Class<UIEmpty, engine::Graphic>(L, "UIEmpty");
  lua::Class<UIMeshRenderer, engine::Graphic>(L, "UIMeshRenderer");  // set up by designers; a graphic's members only
  lua::Class<UICamera, engine::Behaviour>(L, "UICamera");
}
