// What the scripts can call of the self-contained widgets: the cooldown display with its records, and the
// colour picker with its gradient layers (a slider change reaches the queue as 201 once
// GameEventMgr.RegisterCustomEvent connected the picker's object).
#include "lua_api/ui_widgets_api.h"

#include <memory>
#include <vector>

#include "engine/gui/graphic.h"
#include "engine/lua/lua_binding.h"
#include "ui/ui_color_picker.h"
#include "ui/ui_spell_cooldown.h"

void RegisterUiWidgetsApi(lua_State* L) {
  namespace lua = engine::lua;
  lua::Class<SpellCDInfo>(L, "SpellCDInfo")
      .Constructor([] { return std::make_shared<SpellCDInfo>(); })
      .Field("max_count", &SpellCDInfo::max_count)
      .Field("cur_count", &SpellCDInfo::cur_count)
      .Field("cd", &SpellCDInfo::cd)
      .Field("cur_cd", &SpellCDInfo::cur_cd)
      .Field("common_cd", &SpellCDInfo::common_cd)
      .Field("cur_common_cd", &SpellCDInfo::cur_common_cd)
      .Field("combo_cd", &SpellCDInfo::combo_cd)
      .Field("is_main", &SpellCDInfo::is_main)
      .Field("is_update_cd", &SpellCDInfo::is_update_cd)
      .Field("is_update_small_cd", &SpellCDInfo::is_update_small_cd);
  lua::Class<UISpellCooldown, engine::Behaviour>(L, "UISpellCooldown")
      .Method("SetCooldown", &UISpellCooldown::SetCooldown)
      .Method("SetCDInfo", &UISpellCooldown::SetCDInfo);
  lua::Class<UIColorLayer, engine::Graphic>(L, "UIColorLayer")
      .Method("SetColor", &UIColorLayer::SetColor)
      .Method("GetColor", &UIColorLayer::GetColor)
      .Field("is_vertical", &UIColorLayer::is_vertical)
      .Property("slider", [](const UIColorLayer& l) { return l.slider_.Get(); },
                [](UIColorLayer& l, engine::Slider* s) { l.slider_ = s; })
      .Property("colors", [](const UIColorLayer& l) { return l.colors_; });
  lua::Class<UIColorPicker, engine::Behaviour>(L, "UIColorPicker")
      .Method("SetHSVColor", &UIColorPicker::SetHSVColor)
      .Method("SetRGBColor", &UIColorPicker::SetRGBColor)
      .Method("GetHSVColor", &UIColorPicker::GetHSVColor)
      .Method("GetRGBColor", &UIColorPicker::GetRGBColor)
      .Property("hueLayer", &UIColorPicker::hueLayer, &UIColorPicker::SetHueLayer)
      .Property("saturationLayer", &UIColorPicker::saturationLayer, &UIColorPicker::SetSaturationLayer)
      .Property("brighnessLayer", &UIColorPicker::brighnessLayer, &UIColorPicker::SetBrighnessLayer)
      .Property("alphaLayer", &UIColorPicker::alphaLayer, &UIColorPicker::SetAlphaLayer);
}
