// The interface toolkit's classes for the scripts (beside CanvasGroup, Graphic and Image in engine_api.cpp).
#include "lua_api/lua_api.h"

#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/content_size_fitter.h"
#include "engine/gui/dropdown.h"
#include "engine/gui/event_system.h"
#include "engine/gui/event_trigger.h"
#include "engine/gui/input_field.h"
#include "engine/gui/layout.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/mask.h"
#include "engine/gui/raw_image.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "engine/gui/slider.h"
#include "engine/gui/text.h"
#include "engine/gui/vertex_helper.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "lua_api/pointer_record_value.h"

// Ray-cast results cross as values too, like the pointer record (lua_api/pointer_record_value.h).
template <>
struct engine::lua::IsValueType<engine::RaycastResult> : std::true_type {};

namespace lua_api {
namespace {

// A position in the field's text: 0 to its length in UTF-16 units.
int CheckedPosition(const engine::InputField& f, int64_t v, const char* what) {
  // The length is read at the moment of the call, so a script that changes both the text and the
  // caret has to set the text first. Units are not characters: "a" followed by an emoji outside
  // the basic plane has a length of 3, so positions 0 to 3 pass, including 2, which falls inside
  // the emoji's pair.
  const int64_t n = static_cast<int64_t>(f.text().size());
  // v equal to n is accepted because a caret may stand after the last unit. For an empty text n is
  // 0, and 0 is the one position that passes.
  if (v < 0 || v > n) {
    // The throw happens while the setter's argument is still being worked out, so a refused
    // position never reaches the field and its caret and selection stay as they were. The caller
    // supplies what, for example "InputField.caretPosition", so the message names the property the
    // script used.
    throw engine::lua::ScriptError(std::string(what) + ": " + std::to_string(v) + " is outside the text (0 to " +
                                   std::to_string(n) + " UTF-16 units)");
  }
  // v is now between 0 and the text's length, so the cast keeps its value as long as that length
  // fits an int. The parameter is 64 bits wide so that an oversized script number gets to the
  // check whole instead of being cut down first.
  return static_cast<int>(v);
}

// Checks a script's option index against the dropdown's current list and returns it as an int, or
// throws a ScriptError that names the property or method given in what. Both ways of selecting an
// option from a script go through here, so they accept the same indices and fail with the same
// wording.
int CheckedOption(const engine::Dropdown& d, int64_t v, const char* what) {
  const int64_t n = static_cast<int64_t>(d.options().size());
  // Unlike a text position, an index equal to the count is refused: with three options 0, 1 and 2
  // pass and 3 throws. An empty list has no valid index, yet 0 is let through so that a script can
  // reset the value of a dropdown that has not been filled.
  if (v < 0 || (n == 0 ? v != 0 : v >= n)) {
    // The empty list gets its own wording because n - 1 would make the range read "0 to -1". With
    // three options the message ends in "(0 to 2)".
    throw engine::lua::ScriptError(std::string(what) + ": " + std::to_string(v) + " is not an option's index (" +
                                   (n == 0 ? std::string("no options: 0") : "0 to " + std::to_string(n - 1)) + ")");
  }
  // The index is below the option count here, or 0 for an empty list, so narrowing it keeps the
  // value for a list whose size fits an int.
  return static_cast<int>(v);
}

}  // namespace

// Binds the toolkit's classes and enums to the given Lua state, one chained statement per type.
// The second template argument names the base, and a base bound here comes before the classes that
// name it: Selectable before Button, LayoutGroup before the layout groups. Keep that order when
// adding a type. A Property with a single accessor can only be read, and Args describes the
// Method, Static or Constructor directly above it, so the two must stay together.
void RegisterEngineGui(lua_State* L) {
  using namespace engine;
  namespace lua = engine::lua;

  // eventCamera, isRootCanvas and rootCanvas have no setter: a script influences them through
  // other members or the hierarchy. ForceUpdateCanvases takes no canvas and runs
  // CanvasUpdates::PerformUpdate at once, within the script's call.
  lua::Class<Canvas, Behaviour>(L, "Canvas")
      .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
      .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::SetScaleFactor)
      .Property("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit, &Canvas::SetReferencePixelsPerUnit)
      .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
      .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting)
      .Property("pixelPerfect", &Canvas::pixelPerfect, &Canvas::SetPixelPerfect)
      .Property("planeDistance", &Canvas::planeDistance, &Canvas::SetPlaneDistance)
      .Property("worldCamera", &Canvas::worldCamera, &Canvas::SetWorldCamera)
      .Property("eventCamera", &Canvas::eventCamera)
      .Property("isRootCanvas", &Canvas::isRootCanvas)
      .Property("rootCanvas", &Canvas::rootCanvas)
      .Static("ForceUpdateCanvases", [] { CanvasUpdates::PerformUpdate(); });
  lua::Enum<RenderMode>(L, "RenderMode")
      .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
      .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
      .Value("WorldSpace", RenderMode::WorldSpace)
      .Closed();
  lua::Class<GraphicRaycaster, Behaviour>(L, "GraphicRaycaster")
      .Property("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics,
                &GraphicRaycaster::SetIgnoreReversedGraphics);
  // The selected object is readable as a property but is changed through SetSelectedGameObject.
  // IsPointerOverGameObject turns a missing id into -2, the value its help text describes as any
  // pointer, so calling it with no argument and calling it with -2 give the same answer, while an
  // id such as 0 asks about that pointer alone.
  lua::Class<EventSystem, Behaviour>(L, "EventSystem")
      .StaticProperty("current", &EventSystem::current)
      .Property("pixelDragThreshold", &EventSystem::pixelDragThreshold, &EventSystem::SetPixelDragThreshold)
      .Property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
      .Method("SetSelectedGameObject", &EventSystem::SetSelectedGameObject)
      .Args("selected")
      .Method("IsPointerOverGameObject",
              [](const EventSystem& es, std::optional<int> id) { return es.IsPointerOverGameObject(id.value_or(-2)); })
      .Args("pointerId", "whether that pointer (default -2: any) is over an interface object");

  lua::Class<RawImage, Graphic>(L, "RawImage")
      .Property("texture", &RawImage::texture, &RawImage::SetTexture)
      .Property("uvRect", &RawImage::uvRect, &RawImage::SetUVRect);
  lua::Class<Mask, Behaviour>(L, "Mask")
      .Property("showMaskGraphic", &Mask::showMaskGraphic, &Mask::SetShowMaskGraphic);
  lua::Class<RectMask2D, Behaviour>(L, "RectMask2D").Property("padding", &RectMask2D::padding, &RectMask2D::SetPadding);

  // ---- controls ----
  lua::Class<Selectable, Behaviour>(L, "Selectable")
      .Property("interactable", &Selectable::interactable, &Selectable::SetInteractable)
      .Method("IsInteractable", &Selectable::IsInteractable)
      .Property("targetGraphic", &Selectable::targetGraphic, &Selectable::SetTargetGraphic);
  // An Event member is something scripts add handlers to, in the same way as
  // entry.callback:Add(...) in the event trigger example further down. The properties interactable
  // and targetGraphic come from Selectable and are not repeated here.
  lua::Class<Button, Selectable>(L, "Button").Event("onClick", &Button::onClick).Method("Press", &Button::Press);
  // There are two ways to change the state: assigning isOn goes through SetIsOn, while
  // SetIsOnWithoutNotify leaves onValueChanged uncalled. A handler of onValueChanged that has to
  // correct the toggle should use the second, or it may end up calling itself.
  lua::Class<Toggle, Selectable>(L, "Toggle")
      .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
      .Args("value", "sets isOn without calling onValueChanged")
      .Property("group", &Toggle::group, &Toggle::SetGroup)
      .Event("onValueChanged", &Toggle::onValueChanged);
  // SetAllTogglesOff is wrapped in a lambda because a member function pointer carries no default
  // arguments. The optional supplies one: SetAllTogglesOff() and SetAllTogglesOff(true) notify the
  // toggles, SetAllTogglesOff(false) does not.
  lua::Class<ToggleGroup, Behaviour>(L, "ToggleGroup")
      .Property("allowSwitchOff", &ToggleGroup::allowSwitchOff, &ToggleGroup::SetAllowSwitchOff)
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
      .Method("SetAllTogglesOff", [](ToggleGroup& g, std::optional<bool> send) { g.SetAllTogglesOff(send.value_or(true)); })
      .Args("sendCallback", "turns every toggle of the group off, calling their onValueChanged unless sendCallback is false");
  // value and normalizedValue are two views of one setting, in the slider's own units and as a
  // fraction of its range: with minValue 0 and maxValue 10, a value of 5 corresponds to 0.5. The
  // numbers go to the setters without a range check in this binding, unlike the index of a
  // Dropdown.
  lua::Class<Slider, Selectable>(L, "Slider")
      .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
      .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
      .Property("value", &Slider::value, &Slider::SetValue)
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
      .Args("input", "sets value without calling onValueChanged")
      .Property("direction", &Slider::direction, &Slider::SetDirection)
      .Property("fillRect", &Slider::fillRect, &Slider::SetFillRect)
      .Property("handleRect", &Slider::handleRect, &Slider::SetHandleRect)
      .Event("onValueChanged", &Slider::onValueChanged);
  // The dotted name nests the enum under its class, so a script writes
  // Slider.Direction.LeftToRight, much as it does in C++. The strings are the script's interface:
  // renaming one breaks scripts even when the C++ enumerator keeps its name.
  lua::Enum<Slider::Direction>(L, "Slider.Direction")
      .Value("LeftToRight", Slider::Direction::LeftToRight).Value("RightToLeft", Slider::Direction::RightToLeft)
      .Value("BottomToTop", Slider::Direction::BottomToTop).Value("TopToBottom", Slider::Direction::TopToBottom)
      .Closed();
  // normalizedPosition is set through a lambda that fixes the call to a single Vector2, while the
  // horizontal and vertical variants bind their setters directly and take one axis each. Position,
  // velocity and StopMovement act on the running state; the other properties are settings.
  lua::Class<ScrollRect, Behaviour>(L, "ScrollRect")
      .Property("content", &ScrollRect::content, &ScrollRect::SetContent)
      .Property("viewport", &ScrollRect::viewport, &ScrollRect::SetViewport)
      .Property("horizontal", &ScrollRect::horizontal, &ScrollRect::SetHorizontal)
      .Property("vertical", &ScrollRect::vertical, &ScrollRect::SetVertical)
      .Property("movementType", &ScrollRect::movementType, &ScrollRect::SetMovementType)
      .Property("elasticity", &ScrollRect::elasticity, &ScrollRect::SetElasticity)
      .Property("inertia", &ScrollRect::inertia, &ScrollRect::SetInertia)
      .Property("decelerationRate", &ScrollRect::decelerationRate, &ScrollRect::SetDecelerationRate)
      .Property("scrollSensitivity", &ScrollRect::scrollSensitivity, &ScrollRect::SetScrollSensitivity)
      .Property("velocity", &ScrollRect::velocity, &ScrollRect::SetVelocity)
      .Property("normalizedPosition", &ScrollRect::normalizedPosition,
                [](ScrollRect& s, Vector2 v) { s.SetNormalizedPosition(v); })
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::SetHorizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::SetVerticalNormalizedPosition)
      .Method("StopMovement", &ScrollRect::StopMovement)
      .Event("onValueChanged", &ScrollRect::onValueChanged);
  lua::Enum<ScrollRect::MovementType>(L, "ScrollRect.MovementType")
      .Value("Unrestricted", ScrollRect::MovementType::Unrestricted).Value("Elastic", ScrollRect::MovementType::Elastic)
      .Value("Clamped", ScrollRect::MovementType::Clamped)
      .Closed();

  using IF = InputField;
  // Text crosses to Lua as UTF-8, but the caret and selection positions count UTF-16 units, so
  // #field.text is not the upper limit of caretPosition. For the text "é" Lua sees 2 bytes while
  // the field has 1 unit, and the valid positions are 0 and 1. All three position setters go
  // through CheckedPosition; multiLine, isFocused and wasCanceled can only be read.
  lua::Class<IF, Selectable>(L, "InputField")
      .Property("text", &IF::textUtf8, [](IF& f, std::string_view t) { f.SetTextUtf8(t); })
      .Method("SetTextWithoutNotify", [](IF& f, std::string_view t) { f.SetTextWithoutNotify(Utf8ToUtf16(t)); })
      .Args("input", "sets text without calling onValueChanged")
      .Property("textComponent", &IF::textComponent, &IF::SetTextComponent)
      .Property("placeholder", &IF::placeholder, &IF::SetPlaceholder)
      .Property("characterLimit", &IF::characterLimit,
                [](IF& f, int64_t v) {
                  // The limit arrives as 64 bits so that the check sees the script's real number.
                  // If it were cast first, 4294967297 would typically turn into 1 and silently
                  // limit the field to one character. 0 is accepted and means no limit; -1 is
                  // refused.
                  if (v < 0 || v > INT32_MAX) {
                    throw lua::ScriptError("InputField.characterLimit: " + std::to_string(v) +
                                           " is outside 0 (no limit) to 2147483647");
                  }
                  // Reached only with v from 0 to INT32_MAX, so the cast keeps the value.
                  f.SetCharacterLimit(static_cast<int>(v));
                })
      .Property("contentType", &IF::contentType, &IF::SetContentType)
      .Property("lineType", &IF::lineType, &IF::SetLineType)
      .Property("inputType", &IF::inputType, &IF::SetInputType)
      .Property("characterValidation", &IF::characterValidation, &IF::SetCharacterValidation)
      .Property("readOnly", &IF::readOnly, &IF::SetReadOnly)
      .Property("multiLine", &IF::multiLine)
      .Property("asteriskChar", [](const IF& f) { return std::u16string(1, f.asteriskChar()); },
                [](IF& f, std::u16string c) {
                  // The string is already in UTF-16 here, so its size tells whether one unit is
                  // enough. "*" has size 1 and passes; an emoji outside the basic plane takes two
                  // units and is refused, since the field stores a single unit. The empty string
                  // is refused too, which guarantees that c[0] below is a real character.
                  if (c.size() != 1) throw lua::ScriptError("InputField.asteriskChar: one character of the basic plane is expected");
                  f.SetAsteriskChar(c[0]);
                })
      .Property("isFocused", &IF::isFocused)
      .Property("wasCanceled", &IF::wasCanceled)
      .Property("caretPosition", &IF::caretPosition,
                [](IF& f, int64_t v) { f.SetCaretPosition(CheckedPosition(f, v, "InputField.caretPosition")); })
      .Property("selectionAnchorPosition", &IF::selectionAnchorPosition,
                [](IF& f, int64_t v) { f.SetSelectionAnchorPosition(CheckedPosition(f, v, "InputField.selectionAnchorPosition")); })
      .Property("selectionFocusPosition", &IF::selectionFocusPosition,
                [](IF& f, int64_t v) { f.SetSelectionFocusPosition(CheckedPosition(f, v, "InputField.selectionFocusPosition")); })
      .Method("ActivateInputField", &IF::ActivateInputField)
      .Method("DeactivateInputField", &IF::DeactivateInputField)
      .Method("ForceLabelUpdate", &IF::ForceLabelUpdate)
      .Event("onValueChanged", &IF::onValueChanged)
      .Event("onEndEdit", &IF::onEndEdit);
  // Some names recur in the field's other enums: Standard and Password are also in InputType, and
  // Alphanumeric, Name and EmailAddress also in CharacterValidation. They are separate C++ types,
  // so a value must be taken from the enum that belongs to the property being set.
  lua::Enum<IF::ContentType>(L, "InputField.ContentType")
      .Value("Standard", IF::ContentType::Standard).Value("Autocorrected", IF::ContentType::Autocorrected)
      .Value("IntegerNumber", IF::ContentType::IntegerNumber).Value("DecimalNumber", IF::ContentType::DecimalNumber)
      .Value("Alphanumeric", IF::ContentType::Alphanumeric).Value("Name", IF::ContentType::Name)
      .Value("EmailAddress", IF::ContentType::EmailAddress).Value("Password", IF::ContentType::Password)
      .Value("Pin", IF::ContentType::Pin).Value("Custom", IF::ContentType::Custom)
      .Closed();
  lua::Enum<IF::LineType>(L, "InputField.LineType")
      .Value("SingleLine", IF::LineType::SingleLine).Value("MultiLineSubmit", IF::LineType::MultiLineSubmit)
      .Value("MultiLineNewline", IF::LineType::MultiLineNewline)
      .Closed();
  lua::Enum<IF::InputType>(L, "InputField.InputType")
      .Value("Standard", IF::InputType::Standard).Value("AutoCorrect", IF::InputType::AutoCorrect)
      .Value("Password", IF::InputType::Password)
      .Closed();
  // The names differ slightly from the content types: Integer and Decimal here, IntegerNumber and
  // DecimalNumber in InputField.ContentType. Both spellings are part of the script interface and
  // should not be evened out.
  lua::Enum<IF::CharacterValidation>(L, "InputField.CharacterValidation")
      .Value("None", IF::CharacterValidation::None).Value("Integer", IF::CharacterValidation::Integer)
      .Value("Decimal", IF::CharacterValidation::Decimal).Value("Alphanumeric", IF::CharacterValidation::Alphanumeric)
      .Value("Name", IF::CharacterValidation::Name).Value("EmailAddress", IF::CharacterValidation::EmailAddress)
      .Closed();

  using DD = Dropdown;
  using Option = Dropdown::OptionData;
  // value and SetValueWithoutNotify check the index against the options present at that moment, so
  // a script fills the list before it selects: with three options added, 2 is accepted, but before
  // that only 0 is. AddOptions is registered three times under one name, and the element type of
  // the list (texts, OptionData or sprites) tells the overloads apart. expanded is read-only; Show
  // and Hide are the calls for opening and closing.
  lua::Class<DD, Selectable>(L, "Dropdown")
      .Property("value", &DD::value, [](DD& d, int64_t v) { d.SetValue(CheckedOption(d, v, "Dropdown.value")); })
      .Method("SetValueWithoutNotify",
              [](DD& d, int64_t v) { d.SetValueWithoutNotify(CheckedOption(d, v, "Dropdown.SetValueWithoutNotify")); })
      .Args("input", "selects option input (from 0) without calling onValueChanged")
      .Property("template", &DD::templateRect, &DD::SetTemplate)
      .Property("captionText", &DD::captionText, &DD::SetCaptionText)
      .Property("captionImage", &DD::captionImage, &DD::SetCaptionImage)
      .Property("itemText", &DD::itemText, &DD::SetItemText)
      .Property("itemImage", &DD::itemImage, &DD::SetItemImage)
      // Copies: change the list and set it back (or use AddOptions).
      .Property("options", [](const DD& d) { return d.options(); }, [](DD& d, std::vector<Option> o) { d.SetOptions(std::move(o)); })
      .Method("AddOptions", [](DD& d, const std::vector<std::string>& texts) { d.AddOptions(texts); })
      .Args("options", "appends an option of each text")
      .Method("AddOptions", [](DD& d, const std::vector<Option>& options) { d.AddOptions(options); })
      .Args("options", "appends the options")
      .Method("AddOptions", [](DD& d, const std::vector<std::shared_ptr<Sprite>>& images) { d.AddOptions(images); })
      .Args("options", "appends an option of each image")
      .Method("ClearOptions", &DD::ClearOptions)
      .Method("RefreshShownValue", &DD::RefreshShownValue)
      .Property("expanded", &DD::IsExpanded)
      .Method("Show", &DD::Show)
      .Method("Hide", &DD::Hide)
      .Event("onValueChanged", &DD::onValueChanged);
  // The constructors let a script give a text, an image, both or neither. The part left out
  // becomes an empty string or a null image, so OptionData("Red") has the text "Red" and no
  // sprite. Field binds the two members directly, with no setter in between, so changing them on
  // an option notifies no dropdown.
  lua::Class<Option>(L, "Dropdown.OptionData")
      .Constructor([] { return Option{}; })
      .Constructor([](std::string text) { return Option{std::move(text), nullptr}; })
      .Args("text")
      .Constructor([](std::shared_ptr<Sprite> image) { return Option{std::string(), std::move(image)}; })
      .Args("image")
      .Constructor([](std::string text, std::shared_ptr<Sprite> image) { return Option{std::move(text), std::move(image)}; })
      .Args("text, image")
      .Field("text", &Option::text)
      .Field("image", &Option::image);

  // The vertex builder, for scripts that run a mesh modifier's step themselves.
  lua::Class<VertexHelper>(L, "VertexHelper")
      .Constructor([] { return std::make_shared<VertexHelper>(); })
      .Property("currentVertCount", &VertexHelper::currentVertCount)
      .Property("currentIndexCount", &VertexHelper::currentIndexCount)
      .Method("Clear", &VertexHelper::Clear)
      .Method("AddVert", [](VertexHelper& vh, Vector3 p, Color c, Vector2 uv) { vh.AddVert(p, Color32(c), uv); })
      .Args("position, color, uv0")
      .Method("AddTriangle", &VertexHelper::AddTriangle)
      .Args("idx0, idx1, idx2", "a triangle of three vertex indices (from 0)")
      .Method("GetPosition", [](const VertexHelper& vh, int i) {
        // vertices() is indexed with [], which does no checking of its own, and a negative i would
        // become a huge size_t in the cast. With four vertices, indices 0 to 3 pass and 4 throws.
        if (i < 0 || i >= vh.currentVertCount())
          throw lua::ScriptError("VertexHelper.GetPosition: " + std::to_string(i) + " is not a vertex (0 to " +
                                 std::to_string(vh.currentVertCount() - 1) + ")");
        // The lambda returns by value, so the script receives a copy of the position and not a
        // reference into the vertex array, which may move as vertices are added.
        return vh.vertices()[static_cast<size_t>(i)].position;
      })
      .Args("index", "the position of vertex index (from 0)")
      .Method("GetColor", [](const VertexHelper& vh, int i) {
        // The same bounds rule as in GetPosition; it stands separately so that the message names
        // the method the script called.
        if (i < 0 || i >= vh.currentVertCount())
          throw lua::ScriptError("VertexHelper.GetColor: " + std::to_string(i) + " is not a vertex (0 to " +
                                 std::to_string(vh.currentVertCount() - 1) + ")");
        // AddVert converts the script's Color to Color32 for storage and this converts it back, so
        // the result is what Color32 could hold and may differ slightly from the colour passed in.
        // Scripts should not compare the two for exact equality.
        return Color(vh.vertices()[static_cast<size_t>(i)].color);
      })
      .Args("index", "the colour of vertex index (from 0)");

  // ---- text ----
  lua::Class<Font, Object>(L, "Font")
      .Property("fontSize", &Font::fontSize)
      .Method("HasCharacter", [](const Font& f, int64_t c) {
        // c is a number and not a string: 65 asks for "A". 0x10FFFF is the last Unicode code
        // point. The test comes before the cast because char32_t is unsigned, and -1 would
        // otherwise turn into 4294967295.
        if (c < 0 || c > 0x10FFFF) throw lua::ScriptError("Font.HasCharacter: " + std::to_string(c) + " is not a code point");
        return f.HasCharacter(static_cast<char32_t>(c));
      })
      .Args("c", "whether the font has a glyph for the code point c")
      .Method("RequestCharactersInTexture", [](Font& f, std::string_view chars, std::optional<int> size) {
        // A size left out becomes 0, which stands for the font's own size, so leaving it out and
        // passing 0 are the same request.
        const int s = size.value_or(0);
        // Both ends are allowed: 0 and 1000 pass, -1 and 1001 throw before any glyph is requested.
        if (s < 0 || s > 1000) throw lua::ScriptError("Font.RequestCharactersInTexture: size " + std::to_string(s) + " is outside 0..1000");
        // The characters are converted because the font takes UTF-16 while Lua strings hold UTF-8.
        // The result is passed on to the script, which should look at it: false means some of the
        // glyphs did not fit.
        return f.RequestCharactersInTexture(Utf8ToUtf16(chars), s);
      })
      .Args("characters, size", "prepares the glyphs of characters at size (0: the font's own); false when some did not fit");
  // As with InputField, the text property is UTF-8 on the script's side and is converted inside
  // textUtf8 and SetTextUtf8. preferredWidth and preferredHeight are read-only results of the text
  // component; a LayoutElement has settable properties of the same names, so the type of the
  // component decides whether assigning one works.
  lua::Class<Text, Graphic>(L, "Text")
      .Property("text", &Text::textUtf8, [](Text& t, std::string_view s) { t.SetTextUtf8(s); })
      .Property("font", &Text::font, &Text::SetFont)
      .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
      .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
      .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText)
      .Property("alignment", &Text::alignment, &Text::SetAlignment)
      .Property("fontStyle", &Text::fontStyle, &Text::SetFontStyle)
      .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow)
      .Property("verticalOverflow", &Text::verticalOverflow, &Text::SetVerticalOverflow)
      .Property("preferredWidth", [](const Text& t) { return t.preferredWidth(); })
      .Property("preferredHeight", [](const Text& t) { return t.preferredHeight(); });
  lua::Enum<TextAnchor>(L, "TextAnchor")
      .Value("UpperLeft", TextAnchor::UpperLeft).Value("UpperCenter", TextAnchor::UpperCenter)
      .Value("UpperRight", TextAnchor::UpperRight).Value("MiddleLeft", TextAnchor::MiddleLeft)
      .Value("MiddleCenter", TextAnchor::MiddleCenter).Value("MiddleRight", TextAnchor::MiddleRight)
      .Value("LowerLeft", TextAnchor::LowerLeft).Value("LowerCenter", TextAnchor::LowerCenter)
      .Value("LowerRight", TextAnchor::LowerRight)
      .Closed();
  lua::Enum<FontStyle>(L, "FontStyle")
      .Value("Normal", FontStyle::Normal).Value("Bold", FontStyle::Bold).Value("Italic", FontStyle::Italic)
      .Value("BoldAndItalic", FontStyle::BoldAndItalic)
      .Closed();
  // Overflow exists here and in VerticalWrapMode, but as enumerators of two C++ types. The
  // alternative differs as well: a line wraps horizontally, whereas lines are truncated
  // vertically.
  lua::Enum<HorizontalWrapMode>(L, "HorizontalWrapMode")
      .Value("Wrap", HorizontalWrapMode::Wrap).Value("Overflow", HorizontalWrapMode::Overflow)
      .Closed();
  lua::Enum<VerticalWrapMode>(L, "VerticalWrapMode")
      .Value("Truncate", VerticalWrapMode::Truncate).Value("Overflow", VerticalWrapMode::Overflow)
      .Closed();

  // ---- layout ----
  lua::Class<LayoutElement, Behaviour>(L, "LayoutElement")
      .Property("ignoreLayout", &LayoutElement::ignoreLayout, &LayoutElement::SetIgnoreLayout)
      .Property("minWidth", &LayoutElement::minWidth, &LayoutElement::SetMinWidth)
      .Property("preferredWidth", &LayoutElement::preferredWidth, &LayoutElement::SetPreferredWidth)
      .Property("flexibleWidth", &LayoutElement::flexibleWidth, &LayoutElement::SetFlexibleWidth)
      .Property("minHeight", &LayoutElement::minHeight, &LayoutElement::SetMinHeight)
      .Property("preferredHeight", &LayoutElement::preferredHeight, &LayoutElement::SetPreferredHeight)
      .Property("flexibleHeight", &LayoutElement::flexibleHeight, &LayoutElement::SetFlexibleHeight)
      .Property("layoutPriority", &LayoutElement::layoutPriority, &LayoutElement::SetLayoutPriority);
  using HV = HorizontalOrVerticalLayoutGroup;
  // Bound as a type of its own so that childAlignment is written once and inherited by the
  // horizontal, vertical and grid groups below.
  lua::Class<LayoutGroup, Behaviour>(L, "LayoutGroup")
      .Property("childAlignment", &LayoutGroup::childAlignment, &LayoutGroup::SetChildAlignment);
  // The common base of the horizontal and vertical groups. A property added here appears on both;
  // one that suits a single direction belongs on the derived class instead.
  lua::Class<HV, LayoutGroup>(L, "HorizontalOrVerticalLayoutGroup")
      .Property("spacing", &HV::spacing, &HV::SetSpacing)
      .Property("childForceExpandWidth", &HV::childForceExpandWidth, &HV::SetChildForceExpandWidth)
      .Property("childForceExpandHeight", &HV::childForceExpandHeight, &HV::SetChildForceExpandHeight)
      .Property("childControlWidth", &HV::childControlWidth, &HV::SetChildControlWidth)
      .Property("childControlHeight", &HV::childControlHeight, &HV::SetChildControlHeight)
      .Property("childScaleWidth", &HV::childScaleWidth, &HV::SetChildScaleWidth)
      .Property("childScaleHeight", &HV::childScaleHeight, &HV::SetChildScaleHeight)
      .Property("reverseArrangement", &HV::reverseArrangement, &HV::SetReverseArrangement);
  // Adds no members: everything comes from the two bases. The registration is still needed to give
  // scripts the concrete type under its own name, and the vertical group below is bound the same
  // way.
  lua::Class<HorizontalLayoutGroup, HV>(L, "HorizontalLayoutGroup");
  lua::Class<VerticalLayoutGroup, HV>(L, "VerticalLayoutGroup");
  // The grid derives from LayoutGroup directly, so it has none of the childControl, childScale or
  // childForceExpand properties, and its spacing is a separate property from the one on the
  // horizontal and vertical groups.
  lua::Class<GridLayoutGroup, LayoutGroup>(L, "GridLayoutGroup")
      .Property("cellSize", &GridLayoutGroup::cellSize, &GridLayoutGroup::SetCellSize)
      .Property("spacing", &GridLayoutGroup::spacing, &GridLayoutGroup::SetSpacing)
      .Property("constraintCount", &GridLayoutGroup::constraintCount, &GridLayoutGroup::SetConstraintCount)
      .Property("startCorner", &GridLayoutGroup::startCorner, &GridLayoutGroup::SetStartCorner)
      .Property("startAxis", &GridLayoutGroup::startAxis, &GridLayoutGroup::SetStartAxis)
      .Property("constraint", &GridLayoutGroup::constraint, &GridLayoutGroup::SetConstraint);
  using Grid = GridLayoutGroup;
  // Grid is only a C++ shorthand; the script name spells out GridLayoutGroup.Corner in full and
  // does not follow the alias.
  lua::Enum<Grid::Corner>(L, "GridLayoutGroup.Corner")
      .Value("UpperLeft", Grid::Corner::UpperLeft).Value("UpperRight", Grid::Corner::UpperRight)
      .Value("LowerLeft", Grid::Corner::LowerLeft).Value("LowerRight", Grid::Corner::LowerRight)
      .Closed();
  lua::Enum<Grid::Axis>(L, "GridLayoutGroup.Axis")
      .Value("Horizontal", Grid::Axis::Horizontal).Value("Vertical", Grid::Axis::Vertical)
      .Closed();
  lua::Enum<Grid::Constraint>(L, "GridLayoutGroup.Constraint")
      .Value("Flexible", Grid::Constraint::Flexible).Value("FixedColumnCount", Grid::Constraint::FixedColumnCount)
      .Value("FixedRowCount", Grid::Constraint::FixedRowCount)
      .Closed();
  lua::Class<ContentSizeFitter, Behaviour>(L, "ContentSizeFitter")
      .Property("horizontalFit", &ContentSizeFitter::horizontalFit, &ContentSizeFitter::SetHorizontalFit)
      .Property("verticalFit", &ContentSizeFitter::verticalFit, &ContentSizeFitter::SetVerticalFit);
  // One mode type for the fitter, whose two axes are set separately through horizontalFit and
  // verticalFit, so a script can leave the width Unconstrained and give the height PreferredSize.
  lua::Enum<ContentSizeFitter::FitMode>(L, "ContentSizeFitter.FitMode")
      .Value("Unconstrained", ContentSizeFitter::FitMode::Unconstrained)
      .Value("MinSize", ContentSizeFitter::FitMode::MinSize)
      .Value("PreferredSize", ContentSizeFitter::FitMode::PreferredSize)
      .Closed();
  // The two calls differ in time. After MarkLayoutForRebuild the old sizes are still in place
  // until the next frame's layout pass, so a script that reads a rect's size straight after
  // changing its contents needs ForceRebuildLayoutImmediate. For many changes in one frame,
  // marking avoids doing the work after each of them.
  lua::StaticClass(L, "LayoutRebuilder")
      .Static("MarkLayoutForRebuild", &LayoutRebuilder::MarkLayoutForRebuild)
      .Args("rect", "its layout is rebuilt in the next frame's layout pass")
      .Static("ForceRebuildLayoutImmediate", &LayoutRebuilder::ForceRebuildLayoutImmediate)
      .Args("layoutRoot", "rebuilds its layout now");
  // The camera is the canvas's event camera (canvas.eventCamera); nil or left out: an overlay canvas.
  lua::StaticClass(L, "RectTransformUtility")
      .Static("RectangleContainsScreenPoint",
              [](RectTransform* rt, Vector2 p, std::optional<Camera*> cam) {
                // An optional pointer can be empty in two ways, holding nothing or holding null.
                // value_or(nullptr) merges them, so the utility sees a plain null camera in both
                // cases.
                return RectTransformUtility::RectangleContainsScreenPoint(rt, p, cam.value_or(nullptr));
              })
      .Args("rect, screenPoint, cam", "whether the screen point lies in the rect")
      // Returns hit, local point.
      .Static("ScreenPointToLocalPointInRectangle",
              [](RectTransform* rt, Vector2 p, std::optional<Camera*> cam) {
                // The C++ function hands the point back through a pointer, which a script cannot
                // supply, so a local variable receives it and is returned as a second result.
                Vector2 local;
                const bool hit = RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, p, cam.value_or(nullptr), &local);
                // The tuple becomes two Lua results, as in local hit, p =
                // RectTransformUtility.ScreenPointToLocalPointInRectangle(rect, point, cam). The
                // point is returned even when hit is false, so test hit first. A true hit means
                // the point lies on the rect's plane, not that it is within the edges;
                // RectangleContainsScreenPoint answers that.
                return std::make_tuple(hit, local);
              })
      .Args("rect, screenPoint, cam", "whether the point lies on the rect's plane, and the point in the rect's local space")
      // Returns hit, world point.
      .Static("ScreenPointToWorldPointInRectangle",
              [](RectTransform* rt, Vector2 p, std::optional<Camera*> cam) {
                // The same pattern as the local variant, with a Vector3 because the result is a
                // place in the world and not on the rect's own plane.
                Vector3 world;
                const bool hit = RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, p, cam.value_or(nullptr), &world);
                // Here too the point comes back whatever hit is, and is only meaningful when hit
                // is true.
                return std::make_tuple(hit, world);
              })
      .Args("rect, screenPoint, cam", "whether the point lies on the rect's plane, and the world point there")
      .Static("WorldToScreenPoint",
              [](Camera* cam, Vector3 world) { return RectTransformUtility::WorldToScreenPoint(cam, world); })
      .Args("cam, worldPoint", "the screen point of a world point in pixels (no camera: the point's x and y)")
      .Static("PixelAdjustPoint", &RectTransformUtility::PixelAdjustPoint)
      .Args("point, elementTransform, canvas", "the point snapped to whole pixels on a pixel-perfect canvas")
      .Static("PixelAdjustRect", &RectTransformUtility::PixelAdjustRect)
      .Args("rectTransform, canvas", "the rect snapped to whole pixels on a pixel-perfect canvas");

  // ---- event trigger ----
  // Scripts see a copy of the pointer record, taken when the event is raised.
  lua::Class<PointerEventData>(L, "PointerEventData")
      .Property("pointerId", [](const PointerEventData& e) { return e.pointerId; })
      .Property("button", [](const PointerEventData& e) { return e.button; })
      .Property("position", [](const PointerEventData& e) { return e.position; })
      .Property("delta", [](const PointerEventData& e) { return e.delta; })
      .Property("pressPosition", [](const PointerEventData& e) { return e.pressPosition; })
      .Property("scrollDelta", [](const PointerEventData& e) { return e.scrollDelta; })
      .Property("clickTime", [](const PointerEventData& e) { return e.clickTime; })
      .Property("clickCount", [](const PointerEventData& e) { return e.clickCount; })
      .Property("eligibleForClick", [](const PointerEventData& e) { return e.eligibleForClick; })
      .Property("dragging", [](const PointerEventData& e) { return e.dragging; })
      .Property("pointerEnter", [](const PointerEventData& e) { return e.pointerEnter; })
      .Property("pointerPress", [](const PointerEventData& e) { return e.pointerPress; })
      .Property("rawPointerPress", [](const PointerEventData& e) { return e.rawPointerPress; })
      .Property("pointerDrag", [](const PointerEventData& e) { return e.pointerDrag; })
      .Property("pointerCurrentRaycast", [](const PointerEventData& e) { return e.pointerCurrentRaycast; })
      .Property("pointerPressRaycast", [](const PointerEventData& e) { return e.pointerPressRaycast; })
      .Property("enterEventCamera", [](const PointerEventData& e) { return const_cast<Camera*>(e.enterEventCamera()); })
      .Property("pressEventCamera", [](const PointerEventData& e) { return const_cast<Camera*>(e.pressEventCamera()); })
      .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
      .Method("IsScrolling", &PointerEventData::IsScrolling);
  // Scripts get these through pointerCurrentRaycast and pointerPressRaycast of the pointer record.
  // The IsValueType specialisation at the top makes them cross as values, and the properties have
  // no setters, so a script can inspect a result but cannot use it to alter the event system's own
  // record.
  lua::Class<RaycastResult>(L, "RaycastResult")
      .Property("gameObject", [](const RaycastResult& r) { return r.gameObject; })
      .Property("eventCamera", [](const RaycastResult& r) { return r.eventCamera; })
      .Property("distance", [](const RaycastResult& r) { return r.distance; })
      .Property("depth", [](const RaycastResult& r) { return r.depth; })
      .Property("sortingOrder", [](const RaycastResult& r) { return r.sortingOrder; })
      .Property("screenPosition", [](const RaycastResult& r) { return r.screenPosition; })
      .Property("worldPosition", [](const RaycastResult& r) { return r.worldPosition; })
      .Property("isValid", &RaycastResult::isValid);
  // InputButton is a free-standing type in C++ but is nested for scripts, which write data.button
  // == PointerEventData.InputButton.Left.
  lua::Enum<InputButton>(L, "PointerEventData.InputButton")
      .Value("Left", InputButton::Left).Value("Right", InputButton::Right).Value("Middle", InputButton::Middle)
      .Closed();
  // These are the values for an entry's eventID. The enum is registered at the top level, so it is
  // EventTriggerType.PointerClick and not a member of EventTrigger.
  lua::Enum<EventTriggerType>(L, "EventTriggerType")
      .Value("PointerEnter", EventTriggerType::PointerEnter).Value("PointerExit", EventTriggerType::PointerExit)
      .Value("PointerDown", EventTriggerType::PointerDown).Value("PointerUp", EventTriggerType::PointerUp)
      .Value("PointerClick", EventTriggerType::PointerClick).Value("Drag", EventTriggerType::Drag)
      .Value("Drop", EventTriggerType::Drop).Value("Scroll", EventTriggerType::Scroll)
      .Value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
      .Value("BeginDrag", EventTriggerType::BeginDrag).Value("EndDrag", EventTriggerType::EndDrag)
      .Closed();
  //   local entry = EventTrigger.Entry()
  //   entry.eventID = EventTriggerType.PointerClick
  //   entry.callback:Add(function(data) ... data.position ... end)
  //   trigger.triggers:Add(entry)          -- triggers: Add Remove Clear Count Get(i), i from 0
  using Entry = EventTrigger::Entry;
  using EntryList = EventTrigger::EntryList;
  // Entries are created as shared pointers because the list's Add takes one: the script and the
  // list then refer to the same object, not to copies. The constructor takes no event type, so a
  // script sets eventID itself before relying on the entry.
  lua::Class<Entry>(L, "EventTrigger.Entry")
      .Constructor([] { return std::make_shared<Entry>(); })
      .Property("eventID", [](const Entry& e) { return e.eventID; }, [](Entry& e, EventTriggerType t) { e.eventID = t; })
      .Event("callback", &Entry::callback);
  // The list is bound as an object with methods and not as a Lua table, so # and ipairs are not
  // the way through it. Count is a property, read without parentheses, and indices start at 0
  // against Lua's habit: with a Count of 2 the entries are Get(0) and Get(1).
  lua::Class<EntryList>(L, "EventTrigger.EntryList")
      .Method("Add",
              [](EntryList& l, std::shared_ptr<Entry> e) {
                // A nil from the script arrives as an empty pointer. Refusing it here puts the
                // error at the script's own Add call, instead of leaving a null entry to be met
                // later when an event is raised.
                if (!e) throw lua::ScriptError("EventTrigger.triggers:Add: an entry is needed, got nil");
                // Moving hands this lambda's reference over to the list without an extra change of
                // the reference count; e is not used afterwards.
                l.Add(std::move(e));
              })
      .Args("entry")
      .Method("Remove", &EntryList::Remove)
      .Args("entry")
      .Method("Clear", &EntryList::Clear)
      .Property("Count", &EntryList::Count)
      .Method("Get", &EntryList::Get)
      .Args("index", "the entry at index (from 0)");
  // triggers has no setter: scripts do not assign a new list but change the one they get, with
  // Add, Remove and Clear. That requires triggerList to give access to the component's own list;
  // returning a copy would make trigger.triggers:Add(entry) have no effect.
  lua::Class<EventTrigger, Behaviour>(L, "EventTrigger")
      .Property("triggers", [](const EventTrigger& t) { return t.triggerList(); });
}

}  // namespace lua_api
