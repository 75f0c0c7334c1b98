/*
 * Ties the interface components to the names and fields by which stored data builds them. Every
 * component is entered twice under one name, in ComponentRegistry for creation and in
 * ComponentFields for its values. A stored value is read by field_io, checked where needed, then
 * handed to the component's setter; a refusal returns false with the reason in why. Small
 * factories build the setters for references, enumerations and padding, and lambdas handle the
 * special cases. RegisterGuiComponentTypes runs the component, asset and animation registrations
 * once, with base types entered ahead of the types that inherit their fields.
 */
#include "engine/gui/gui_types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/animation/animation_bindings.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/component_fields.h"
#include "engine/gui/canvas.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/content_size_fitter.h"
#include "engine/gui/dropdown.h"
#include "engine/gui/event_system.h"
#include "engine/gui/event_trigger.h"
#include "engine/gui/font.h"
#include "engine/gui/graphic.h"
#include "engine/gui/image.h"
#include "engine/gui/immediate_gui.h"
#include "engine/gui/input_field.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/mask.h"
#include "engine/gui/raw_image.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "engine/gui/slider.h"
#include "engine/gui/text.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace engine {
namespace {

using field_io::Setter;

// An object reference read through a setter taking a pointer; copies remap it in the component's OnCloned.
template <class T, class R, void (T::*Set)(R*)>
auto RefSetter() {
  // The setter is a template argument, so the lambda captures nothing and one factory serves every
  // pairing of component and referenced type, such as a Canvas with its Camera or a Toggle with
  // its ToggleGroup.
  return [](T& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    Ref<R> value;
    // After a failed read the setter isn't called, so the component keeps the reference it had.
    if (!field_io::Read(v, ctx, &value, why)) return false;
    (c.*Set)(value.Get());
    return true;
  };
}

// An enumeration field: an integer from 0 to the enumeration's last value, else refused (the field keeps its value).
template <class T, class E, void (T::*Set)(E), E Last>
auto EnumSetter() {
  // Last has to name the highest enumerator. TextAnchor::LowerRight is 8, so 0 to 8 pass and 9 is
  // refused; an enumerator added after Last stays refused until the registration names it instead.
  return field_io::EnumSetter<T, E, Set, 0, static_cast<int64_t>(Last)>();
}

// Padding as [left, right, top, bottom].
template <class T>
auto PaddingSetter() {
  // Takes a LayoutGroup rather than a T, so the same body serves the horizontal and vertical
  // groups and the grid, which all get their padding from that base.
  return [](LayoutGroup& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    std::vector<int32_t> p;
    if (!field_io::Read(v, ctx, &p, why)) return false;
    // A vector can come back with any length, so the count is checked before p[3] is touched. [8,
    // 8, 4] is refused and the old padding stays; [10, 12, 5, 6] gives left 10, right 12, top 5
    // and bottom 6.
    if (p.size() != 4) {
      *why = "padding takes four integers [left, right, top, bottom]";
      return false;
    }
    c.SetPadding(RectOffset{p[0], p[1], p[2], p[3]});
    return true;
  };
}

// The fields every horizontal or vertical group shares (the groups of higher layers inherit them too).
void RegisterHorizontalOrVerticalBase() {
  using G = HorizontalOrVerticalLayoutGroup;
  // The base gets a name of its own because Inherit refers to types by name.
  ComponentRegistry::Register<G>("HorizontalOrVerticalLayoutGroup");
  // childAlignment names LayoutGroup, not G, because the setter is a member of that base and a
  // member pointer used as a template argument isn't converted to the derived class.
  ComponentFields::Register<G>("HorizontalOrVerticalLayoutGroup")
      .Custom("padding", PaddingSetter<G>())
      .Custom("childAlignment", EnumSetter<LayoutGroup, TextAnchor, &LayoutGroup::SetChildAlignment, TextAnchor::LowerRight>())
      .Custom("spacing", Setter<G, float, &G::SetSpacing>())
      .Custom("childForceExpandWidth", Setter<G, bool, &G::SetChildForceExpandWidth>())
      .Custom("childForceExpandHeight", Setter<G, bool, &G::SetChildForceExpandHeight>())
      .Custom("childControlWidth", Setter<G, bool, &G::SetChildControlWidth>())
      .Custom("childControlHeight", Setter<G, bool, &G::SetChildControlHeight>())
      .Custom("childScaleWidth", Setter<G, bool, &G::SetChildScaleWidth>())
      .Custom("childScaleHeight", Setter<G, bool, &G::SetChildScaleHeight>())
      .Custom("reverseArrangement", Setter<G, bool, &G::SetReverseArrangement>());
}

// Adds no fields of its own: T's values come from the shared base, so
// RegisterHorizontalOrVerticalBase has to run as well. The one name goes to both registries, which
// keeps creation and field lookup under the same key.
template <class T>
void RegisterHorizontalOrVertical(const char* name) {
  ComponentRegistry::Register<T>(name);
  ComponentFields::Register<T>(name).Inherit("HorizontalOrVerticalLayoutGroup");
}

// Options as a list of texts, or of {"text": ..., "image": {"$asset": ..., "type": "Sprite"}}.
bool ReadOptions(Dropdown& d, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  using K = SerializedValue::Kind;
  if (v.kind() != K::List) return field_io::WrongKind(v, "list", why);
  // Options gather here and reach the dropdown only once the whole list has been read, so a bad
  // entry leaves the dropdown's present options untouched.
  std::vector<Dropdown::OptionData> options;
  for (size_t i = 0; i < v.AsList().size(); ++i) {
    const SerializedValue& e = v.AsList()[i];
    Dropdown::OptionData o;
    bool ok = true;
    // The short form sets the text and leaves the image at its default.
    if (e.kind() == K::String) {
      o.text = e.AsString();
    } else if (e.kind() == K::Map) {
      // Both keys are optional: a missing one leaves that part at its default, so an empty map is
      // accepted as a blank option.
      if (const SerializedValue* t = e.Find("text")) ok = field_io::Read(*t, ctx, &o.text, why);
      // The image is read only if the text went well; otherwise a later read could replace the
      // reason already in why.
      if (const SerializedValue* im = e.Find("image"); ok && im) ok = field_io::Read(*im, ctx, &o.image, why);
    } else {
      ok = false;
      *why = "a string or {\"text\": ..., \"image\": ...}";
    }
    // Puts the entry's index, counted from 0, ahead of the reason. For [\"Low\", 5] the second
    // entry fails and the message starts with \"option 1: \".
    if (!ok) {
      *why = "option " + std::to_string(i) + ": " + *why;
      return false;
    }
    options.push_back(std::move(o));
  }
  // An empty list gets here too and hands over an empty set of options.
  d.SetOptions(std::move(options));
  return true;
}

// Runs after RegisterAll has entered Selectable, from which both types here inherit. The lambdas
// add what the plain Setter entries lack: a change of text encoding, or a refusal of negative
// numbers with a reason.
void RegisterInputFieldAndDropdown() {
  using IF = InputField;
  ComponentRegistry::Register<IF>("InputField");
  ComponentFields::Register<IF>("InputField")
      .Custom("textComponent", RefSetter<IF, Text, &IF::SetTextComponent>())
      .Custom("placeholder", RefSetter<IF, Graphic, &IF::SetPlaceholder>())
      .Custom("text", [](IF& f, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        // Stored text is UTF-8 while the field takes UTF-16, hence the conversion. The
        // WithoutNotify setter is used because this loads a value and isn't an edit by the user.
        std::string s;
        if (!field_io::Read(v, ctx, &s, why)) return false;
        f.SetTextWithoutNotify(Utf8ToUtf16(s));
        return true;
      })
      .Custom("characterLimit", [](IF& f, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        int32_t n = 0;
        if (!field_io::Read(v, ctx, &n, why)) return false;
        // Checked before the setter, so -1 leaves the old limit in place, while 0 passes and means
        // no limit.
        if (n < 0) {
          *why = std::to_string(n) + " refused; the limit is >= 0 (0: none)";
          return false;
        }
        f.SetCharacterLimit(n);
        return true;
      })
      .Custom("contentType", EnumSetter<IF, IF::ContentType, &IF::SetContentType, IF::ContentType::Custom>())
      .Custom("lineType", EnumSetter<IF, IF::LineType, &IF::SetLineType, IF::LineType::MultiLineNewline>())
      .Custom("inputType", EnumSetter<IF, IF::InputType, &IF::SetInputType, IF::InputType::Password>())
      .Custom("characterValidation", EnumSetter<IF, IF::CharacterValidation, &IF::SetCharacterValidation,
                                                IF::CharacterValidation::EmailAddress>())
      .Custom("readOnly", Setter<IF, bool, &IF::SetReadOnly>())
      .Inherit("Selectable");
  ComponentRegistry::Register<Dropdown>("Dropdown");
  // The template, caption and item parts are references to other objects and go through RefSetter;
  // options and value are the dropdown's own data.
  ComponentFields::Register<Dropdown>("Dropdown")
      .Custom("template", RefSetter<Dropdown, RectTransform, &Dropdown::SetTemplate>())
      .Custom("captionText", RefSetter<Dropdown, Text, &Dropdown::SetCaptionText>())
      .Custom("captionImage", RefSetter<Dropdown, Image, &Dropdown::SetCaptionImage>())
      .Custom("itemText", RefSetter<Dropdown, Text, &Dropdown::SetItemText>())
      .Custom("itemImage", RefSetter<Dropdown, Image, &Dropdown::SetItemImage>())
      .Custom("options", ReadOptions)
      .Custom("value", [](Dropdown& d, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        int32_t n = 0;
        if (!field_io::Read(v, ctx, &n, why)) return false;
        // Only the sign is checked here. The number of options isn't consulted, so 7 on a dropdown
        // with three options goes on to SetStoredValue.
        if (n < 0) {
          *why = std::to_string(n) + " refused; an index is >= 0";
          return false;
        }
        d.SetStoredValue(n);
        return true;
      })
      .Inherit("Selectable");
}

// Keeps bases ahead of their heirs: Graphic, MaskableGraphic, then Image, RawImage and Text;
// Selectable, then the controls. A new type that calls Inherit belongs below the type it names.
void RegisterAll() {
  ComponentRegistry::Register<Canvas>("Canvas");
  // A Means text describes the field just before it in the chain, so the two must move together.
  // When RenderMode gains a value, both the last enumerator given to EnumSetter and this text need
  // the change.
  ComponentFields::Register<Canvas>("Canvas")
      .Custom("renderMode", EnumSetter<Canvas, RenderMode, &Canvas::SetRenderMode, RenderMode::WorldSpace>())
      .Means("0 screen overlay, 1 screen space through worldCamera, 2 world space")
      .Custom("scaleFactor", Setter<Canvas, float, &Canvas::SetScaleFactor>())
      .Custom("referencePixelsPerUnit", Setter<Canvas, float, &Canvas::SetReferencePixelsPerUnit>())
      .Custom("sortingOrder", Setter<Canvas, int, &Canvas::SetSortingOrder>())
      .Custom("overrideSorting", Setter<Canvas, bool, &Canvas::SetOverrideSorting>())
      .Custom("pixelPerfect", Setter<Canvas, bool, &Canvas::SetPixelPerfect>())
      .Custom("planeDistance", Setter<Canvas, float, &Canvas::SetPlaneDistance>())
      .Custom("worldCamera", RefSetter<Canvas, Camera, &Canvas::SetWorldCamera>())
      .Custom("additionalShaderChannels", Setter<Canvas, int32_t, &Canvas::SetAdditionalShaderChannels>());
  ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
  ComponentFields::Register<GraphicRaycaster>("GraphicRaycaster")
      .Custom("ignoreReversedGraphics", Setter<GraphicRaycaster, bool, &GraphicRaycaster::SetIgnoreReversedGraphics>());
  ComponentRegistry::Register<EventSystem>("EventSystem");
  ComponentFields::Register<EventSystem>("EventSystem")
      .Custom("pixelDragThreshold", Setter<EventSystem, int, &EventSystem::SetPixelDragThreshold>());

  ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
  // alpha can also be animated, see RegisterAnimatedFields. Both routes end in SetAlpha, so
  // templates and clips are held to the same range.
  ComponentFields::Register<CanvasGroup>("CanvasGroup")
      .Custom("alpha", Setter<CanvasGroup, float, &CanvasGroup::SetAlpha>())
      .Custom("interactable", Setter<CanvasGroup, bool, &CanvasGroup::SetInteractable>())
      .Custom("blocksRaycasts", Setter<CanvasGroup, bool, &CanvasGroup::SetBlocksRaycasts>())
      .Custom("ignoreParentGroups", Setter<CanvasGroup, bool, &CanvasGroup::SetIgnoreParentGroups>());

  ComponentRegistry::Register<Graphic>("Graphic");
  // Shared assets such as the material here, or a sprite, texture or font below, are read as
  // shared_ptr through Setter. References to components and transforms use RefSetter, which passes
  // a raw pointer.
  ComponentFields::Register<Graphic>("Graphic")
      .Custom("color", Setter<Graphic, const Color&, &Graphic::SetColor>())
      .Custom("raycastTarget", Setter<Graphic, bool, &Graphic::SetRaycastTarget>())
      .Custom("material", Setter<Graphic, std::shared_ptr<Material>, &Graphic::SetMaterial>());
  ComponentRegistry::Register<MaskableGraphic>("MaskableGraphic");
  // The middle step of the chain: a type that inherits from MaskableGraphic gets maskable together
  // with color, raycastTarget and material.
  ComponentFields::Register<MaskableGraphic>("MaskableGraphic")
      .Custom("maskable", Setter<MaskableGraphic, bool, &MaskableGraphic::SetMaskable>())
      .Inherit("Graphic");

  ComponentRegistry::Register<Image>("Image");
  // Limits beyond the enumerations sit in the setters. A fillAmount of 1.5 is stored as 1, and a
  // pixelsPerUnitMultiplier below 0.01 is logged and ignored there. fillOrigin is a plain integer
  // rather than an enumeration because its meaning changes with fillMethod.
  ComponentFields::Register<Image>("Image")
      .Custom("type", EnumSetter<Image, Image::Type, &Image::SetType, Image::Type::Filled>())
      .Means("0 simple, 1 sliced, 2 tiled, 3 filled")
      .Custom("fillMethod", EnumSetter<Image, Image::FillMethod, &Image::SetFillMethod, Image::FillMethod::Radial360>())
      .Means("0 horizontal, 1 vertical, 2 radial 90, 3 radial 180, 4 radial 360 (a filled image)")
      .Custom("fillOrigin", Setter<Image, int32_t, &Image::SetFillOrigin>())
      .Custom("fillClockwise", Setter<Image, bool, &Image::SetFillClockwise>())
      .Custom("fillAmount", Setter<Image, float, &Image::SetFillAmount>())
      .Means("the part of a filled image shown, 0 to 1")
      .Custom("sprite", Setter<Image, std::shared_ptr<Sprite>, &Image::SetSprite>())
      .Custom("preserveAspect", Setter<Image, bool, &Image::SetPreserveAspect>())
      .Custom("fillCenter", Setter<Image, bool, &Image::SetFillCenter>())
      .Custom("pixelsPerUnitMultiplier", Setter<Image, float, &Image::SetPixelsPerUnitMultiplier>())
      .Inherit("MaskableGraphic");
  ComponentRegistry::Register<RawImage>("RawImage");
  // Takes a texture and a rectangle of it directly, where Image goes through a Sprite.
  ComponentFields::Register<RawImage>("RawImage")
      .Custom("texture", Setter<RawImage, std::shared_ptr<Texture>, &RawImage::SetTexture>())
      .Custom("uvRect", Setter<RawImage, const Rect&, &RawImage::SetUVRect>())
      .Inherit("MaskableGraphic");

  ComponentRegistry::Register<Mask>("Mask");
  // No Inherit here: color and the other graphic fields belong to the graphic component, not to
  // the mask.
  ComponentFields::Register<Mask>("Mask").Custom("showMaskGraphic", Setter<Mask, bool, &Mask::SetShowMaskGraphic>());
  ComponentRegistry::Register<RectMask2D>("RectMask2D");
  // This padding is a Vector4 of floats, unlike the four-integer list that the layout groups read
  // under the same field name.
  ComponentFields::Register<RectMask2D>("RectMask2D").Custom("padding", Setter<RectMask2D, Vector4, &RectMask2D::SetPadding>());

  ComponentRegistry::Register<Selectable>("Selectable");
  // The fields shared by buttons, toggles, sliders, input fields and dropdowns, which all inherit
  // them by this name.
  ComponentFields::Register<Selectable>("Selectable")
      .Custom("interactable", Setter<Selectable, bool, &Selectable::SetInteractable>())
      .Custom("targetGraphic", RefSetter<Selectable, Graphic, &Selectable::SetTargetGraphic>());
  ComponentRegistry::Register<Button>("Button");
  // A button has no stored values beyond those of Selectable, but still needs its own entry so
  // that its name leads to them.
  ComponentFields::Register<Button>("Button").Inherit("Selectable");
  ComponentRegistry::Register<Toggle>("Toggle");
  // isOn uses the WithoutNotify setter, as the slider's value does, because loading a stored state
  // isn't a click.
  ComponentFields::Register<Toggle>("Toggle")
      .Custom("isOn", Setter<Toggle, bool, &Toggle::SetIsOnWithoutNotify>())
      .Custom("group", RefSetter<Toggle, ToggleGroup, &Toggle::SetGroup>())
      .Inherit("Selectable");
  ComponentRegistry::Register<ToggleGroup>("ToggleGroup");
  ComponentFields::Register<ToggleGroup>("ToggleGroup")
      .Custom("allowSwitchOff", Setter<ToggleGroup, bool, &ToggleGroup::SetAllowSwitchOff>());
  ComponentRegistry::Register<Slider>("Slider");
  // minValue and maxValue are plain floats set one at a time; this registration doesn't compare
  // them with each other or with value.
  ComponentFields::Register<Slider>("Slider")
      .Custom("minValue", Setter<Slider, float, &Slider::SetMinValue>())
      .Custom("maxValue", Setter<Slider, float, &Slider::SetMaxValue>())
      .Custom("wholeNumbers", Setter<Slider, bool, &Slider::SetWholeNumbers>())
      .Custom("value", Setter<Slider, float, &Slider::SetValueWithoutNotify>())
      .Custom("direction", EnumSetter<Slider, Slider::Direction, &Slider::SetDirection, Slider::Direction::TopToBottom>())
      .Custom("fillRect", RefSetter<Slider, RectTransform, &Slider::SetFillRect>())
      .Custom("handleRect", RefSetter<Slider, RectTransform, &Slider::SetHandleRect>())
      .Inherit("Selectable");
  ComponentRegistry::Register<ScrollRect>("ScrollRect");
  // A scroll view isn't a Selectable here, so it has no interactable or targetGraphic field.
  ComponentFields::Register<ScrollRect>("ScrollRect")
      .Custom("content", RefSetter<ScrollRect, RectTransform, &ScrollRect::SetContent>())
      .Custom("viewport", RefSetter<ScrollRect, RectTransform, &ScrollRect::SetViewport>())
      .Custom("horizontal", Setter<ScrollRect, bool, &ScrollRect::SetHorizontal>())
      .Custom("vertical", Setter<ScrollRect, bool, &ScrollRect::SetVertical>())
      .Custom("movementType", EnumSetter<ScrollRect, ScrollRect::MovementType, &ScrollRect::SetMovementType,
                                         ScrollRect::MovementType::Clamped>())
      .Custom("elasticity", Setter<ScrollRect, float, &ScrollRect::SetElasticity>())
      .Custom("inertia", Setter<ScrollRect, bool, &ScrollRect::SetInertia>())
      .Custom("decelerationRate", Setter<ScrollRect, float, &ScrollRect::SetDecelerationRate>())
      .Custom("scrollSensitivity", Setter<ScrollRect, float, &ScrollRect::SetScrollSensitivity>());
  RegisterInputFieldAndDropdown();
  ComponentRegistry::Register<EventTrigger>("EventTrigger");
  // Entered without fields: the component can be created by name, but has no values to store.
  ComponentFields::Register<EventTrigger>("EventTrigger");

  ComponentRegistry::Register<LayoutElement>("LayoutElement");
  ComponentFields::Register<LayoutElement>("LayoutElement")
      .Custom("ignoreLayout", Setter<LayoutElement, bool, &LayoutElement::SetIgnoreLayout>())
      .Custom("minWidth", Setter<LayoutElement, float, &LayoutElement::SetMinWidth>())
      .Custom("preferredWidth", Setter<LayoutElement, float, &LayoutElement::SetPreferredWidth>())
      .Custom("flexibleWidth", Setter<LayoutElement, float, &LayoutElement::SetFlexibleWidth>())
      .Custom("minHeight", Setter<LayoutElement, float, &LayoutElement::SetMinHeight>())
      .Custom("preferredHeight", Setter<LayoutElement, float, &LayoutElement::SetPreferredHeight>())
      .Custom("flexibleHeight", Setter<LayoutElement, float, &LayoutElement::SetFlexibleHeight>())
      .Custom("layoutPriority", Setter<LayoutElement, int, &LayoutElement::SetLayoutPriority>());
  // Has to come along with the next two calls, whose types take all their fields from this base.
  RegisterHorizontalOrVerticalBase();
  RegisterHorizontalOrVertical<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  RegisterHorizontalOrVertical<VerticalLayoutGroup>("VerticalLayoutGroup");
  using GL = GridLayoutGroup;
  ComponentRegistry::Register<GL>("GridLayoutGroup");
  // The grid repeats padding and childAlignment instead of inheriting the horizontal and vertical
  // base, whose spacing is a single float. Here spacing is a Vector2 with one gap for each axis,
  // and the child control and expand fields don't apply.
  ComponentFields::Register<GL>("GridLayoutGroup")
      .Custom("padding", PaddingSetter<GL>())
      .Custom("childAlignment", EnumSetter<LayoutGroup, TextAnchor, &LayoutGroup::SetChildAlignment, TextAnchor::LowerRight>())
      .Custom("cellSize", Setter<GL, Vector2, &GL::SetCellSize>())
      .Custom("spacing", Setter<GL, Vector2, &GL::SetSpacing>())
      .Custom("startCorner", EnumSetter<GL, GL::Corner, &GL::SetStartCorner, GL::Corner::LowerRight>())
      .Custom("startAxis", EnumSetter<GL, GL::Axis, &GL::SetStartAxis, GL::Axis::Vertical>())
      .Custom("constraint", EnumSetter<GL, GL::Constraint, &GL::SetConstraint, GL::Constraint::FixedRowCount>())
      .Custom("constraintCount", Setter<GL, int, &GL::SetConstraintCount>());
  ComponentRegistry::Register<Text>("Text");
  // Alignment counts along the rows, three to a row: 5 is 1 * 3 + 2, the middle row's right end.
  // The ranges stated in the Means texts are for readers; the enumeration checks come from
  // EnumSetter and the size limit is left to SetFontSize.
  ComponentFields::Register<Text>("Text")
      .Custom("font", Setter<Text, std::shared_ptr<Font>, &Text::SetFont>())
      .Custom("text", [](Text& t, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        // Passes the UTF-8 on as it is, since SetTextUtf8 takes that form; the input field above
        // has to convert first.
        std::string s;
        if (!field_io::Read(v, ctx, &s, why)) return false;
        t.SetTextUtf8(s);
        return true;
      })
      .Custom("fontSize", Setter<Text, int, &Text::SetFontSize>())
      .Means("the glyphs' size (0 to 300; 0 shows nothing)", "pixels")
      .Custom("fontStyle", EnumSetter<Text, FontStyle, &Text::SetFontStyle, FontStyle::BoldAndItalic>())
      .Means("0 normal, 1 bold, 2 italic, 3 bold and italic")
      .Custom("lineSpacing", Setter<Text, float, &Text::SetLineSpacing>())
      .Custom("supportRichText", Setter<Text, bool, &Text::SetSupportRichText>())
      .Custom("alignment", EnumSetter<Text, TextAnchor, &Text::SetAlignment, TextAnchor::LowerRight>())
      .Means("0 upper left, 1 upper centre, 2 upper right, 3 to 5 the middle row, 6 to 8 the lower row")
      .Custom("horizontalOverflow", EnumSetter<Text, HorizontalWrapMode, &Text::SetHorizontalOverflow, HorizontalWrapMode::Overflow>())
      .Means("0 wraps at the rectangle's width, 1 runs past it")
      .Custom("verticalOverflow", EnumSetter<Text, VerticalWrapMode, &Text::SetVerticalOverflow, VerticalWrapMode::Overflow>())
      .Means("0 cuts the lines below the rectangle, 1 lets them run past it")
      .Inherit("MaskableGraphic");
  using CSF = ContentSizeFitter;
  ComponentRegistry::Register<CSF>("ContentSizeFitter");
  // The two axes are set apart, so a box can fit its height to the content and leave its width
  // alone.
  ComponentFields::Register<CSF>("ContentSizeFitter")
      .Custom("horizontalFit", EnumSetter<CSF, CSF::FitMode, &CSF::SetHorizontalFit, CSF::FitMode::PreferredSize>())
      .Custom("verticalFit", EnumSetter<CSF, CSF::FitMode, &CSF::SetVerticalFit, CSF::FitMode::PreferredSize>());
}

void RegisterAssetTypes() {
  // Fonts ship as their font files; FreeType reads them when the bundle loads the asset.
  AssetTypeRegistry::Register<Font>(
      "Font",
      [](AssetLoadContext& ctx) -> std::shared_ptr<Object> {
        // The font is given its own copy of the bytes, so it doesn't depend on how long
        // ctx.payload lasts.
        auto font = Font::FromMemory(std::vector<uint8_t>(ctx.payload.begin(), ctx.payload.end()), ctx.name);
        // A failed load is told by both the error text and the null font returned below.
        if (!font) ctx.error = "not a scalable font file FreeType can read";
        return font;
      },
      [](AssetBuildContext& ctx) {
        if (ctx.source_file.empty()) return ctx.Fail("a Font needs a file");
        // The file goes into the payload unchanged, so the loader above gets the very bytes that
        // are checked next.
        if (!ctx.ReadFile(ctx.source_file, &ctx.payload)) return false;
        // The loader's check, at build time: a font the game can't open fails the build instead.
        if (!Font::FromMemory(ctx.payload, ctx.asset_name)) {
          return ctx.Fail("not a scalable font file FreeType can read");
        }
        return true;
      });
}

// What clips animate on interface components.
void RegisterAnimatedFields() {
  // The getter and setter form a pair: a clip can read the present alpha as well as write it, and
  // writes go through SetAlpha like any other change.
  AnimatedFields::Register<CanvasGroup>("CanvasGroup")
      .Float("alpha", [](CanvasGroup& g) { return g.alpha(); }, [](CanvasGroup& g, float v) { g.SetAlpha(v); });
}

}  // namespace

// May be called repeatedly and from several places; the registrations happen on the first call
// only.
void RegisterGuiComponentTypes() {
  static std::once_flag once;
  // call_once makes other threads wait until the first run is done, so none returns to find half
  // the types entered. Should the run throw, the next call tries again.
  std::call_once(once, [] {
    RegisterAll();
    RegisterAssetTypes();
    RegisterAnimatedFields();
    AssetTypeRegistry::AddProvidedName("Shader", Graphic::kDefaultShaderName);
    Graphic::defaultGraphicMaterial();  // registers that shader
  });
  // Stands outside call_once and so runs on every call, which means Install has to put up with
  // being repeated.
  ImmediateGui::Install();
}

}  // namespace engine
