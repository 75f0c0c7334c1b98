#include "engine/gui/gui_types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/content/component_fields.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/graphic.h"
#include "engine/gui/image.h"

namespace engine {
namespace {

// A field read through the component's setter (the members are private and some setters clamp).
template <class T, class V, void (T::*Set)(V)>
auto Setter() {
  return [](T& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    std::remove_cvref_t<V> value{};
    if (!field_io::Read(v, ctx, &value, why)) return false;
    (c.*Set)(value);
    return true;
  };
}

// An enumeration field: an integer among the enumeration's values, else refused (the field keeps its value).
template <class T, class E, void (T::*Set)(E), E Last>
auto EnumSetter() {
  return [](T& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    int64_t i = 0;
    if (!field_io::Read(v, ctx, &i, why)) return false;
    if (i < 0 || i > static_cast<int64_t>(Last)) {
      *why = std::to_string(i) + " is not a value of the enumeration (0 to " +
             std::to_string(static_cast<int64_t>(Last)) + ")";
      return false;
    }
    (c.*Set)(static_cast<E>(i));
    return true;
  };
}

void RegisterAll() {
  ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
  ComponentFields::Register<CanvasGroup>("CanvasGroup")
      .Custom("alpha", Setter<CanvasGroup, float, &CanvasGroup::SetAlpha>())
      .Custom("interactable", Setter<CanvasGroup, bool, &CanvasGroup::SetInteractable>())
      .Custom("blocksRaycasts", Setter<CanvasGroup, bool, &CanvasGroup::SetBlocksRaycasts>())
      .Custom("ignoreParentGroups", Setter<CanvasGroup, bool, &CanvasGroup::SetIgnoreParentGroups>());

  ComponentRegistry::Register<Graphic>("Graphic");
  ComponentFields::Register<Graphic>("Graphic")
      .Custom("color", Setter<Graphic, const Color&, &Graphic::SetColor>())
      .Custom("raycastTarget", Setter<Graphic, bool, &Graphic::SetRaycastTarget>());

  ComponentRegistry::Register<Image>("Image");
  ComponentFields::Register<Image>("Image")
      .Custom("type", EnumSetter<Image, Image::Type, &Image::SetType, Image::Type::Filled>())
      .Custom("fillMethod", EnumSetter<Image, Image::FillMethod, &Image::SetFillMethod, Image::FillMethod::Radial360>())
      .Custom("fillOrigin", Setter<Image, int32_t, &Image::SetFillOrigin>())
      .Custom("fillClockwise", Setter<Image, bool, &Image::SetFillClockwise>())
      .Custom("fillAmount", Setter<Image, float, &Image::SetFillAmount>())
      .Inherit("Graphic");
}

}  // namespace

void RegisterGuiComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace engine
