/*
 * Registers three floating-text component types by name, each first with ComponentRegistry and
 * then with ComponentFields under the same string. Simple members are bound by member pointer
 * together with a description of their meaning. The hud types take a longer path: a struct reader
 * turns the serialized list into values, and these reach the manager through its setter.
 */
#include "ui/ui_hud_registration.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "ui/hud_mgr.h"
#include "ui/tip_msg_item.h"
#include "ui/ui_hud_text.h"
#include "world/struct_reader.h"

namespace {

using engine::FieldContext;
using engine::SerializedValue;

// The reader is a function-local static, built on the first call and shared by later ones, so the
// returned reference stays valid between reads.
const world_fields::StructReader<HudSetting>& HudSettingReader() {
  using S = HudSetting;
  static const auto r = world_fields::StructReader<S>()
                            .Field("name", &S::name)
                            .Field("hud_type", &S::hud_type)
                            .Field("font", &S::font)
                            .Field("total_time", &S::total_time)
                            .Field("offset", &S::offset)
                            .Field("scale", &S::scale)
                            .Field("offset_x_curve", &S::offset_x_curve)
                            .Field("offset_y_curve", &S::offset_y_curve)
                            .Field("scale_curve", &S::scale_curve)
                            .Field("alpha_curve", &S::alpha_curve);
  return r;
}

// The list as the template holds it, then the dictionary the lookups use (the deserialisation callback).
bool ReadHudSettingList(HudMgr& mgr, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  std::vector<HudSetting> items;
  // Reading goes into a local vector first, so a list that fails to parse returns here with the
  // manager's present list untouched.
  if (!HudSettingReader().ReadList(v, ctx, &items, why)) return false;
  std::vector<std::shared_ptr<HudSetting>> list;
  list.reserve(items.size());
  // Each setting moves into a shared object of its own; the emptied values in items are dropped on
  // return.
  for (HudSetting& s : items) list.push_back(std::make_shared<HudSetting>(std::move(s)));
  // The whole list is handed over in one call, because the setter also has to rebuild the lookup
  // dictionary from it.
  mgr.SetHudSettingList(std::move(list));
  return true;
}

}  // namespace

void RegisterUiHudTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<HudMgr>("HudMgr");
  HudMgr::RegisterShaderBehaviour();
  // hud_setting_list is a Custom field because writing a member directly would bypass
  // SetHudSettingList and leave the dictionary without the new entries.
  ComponentFields::Register<HudMgr>("HudMgr")
      .Field("event_trigger", &HudMgr::event_trigger)
      .Means("the CustomEventTrigger each ended text reports its id through (event 201)")
      .Field("sorting_order", &HudMgr::sorting_order)
      .Means("the sorting order of the texts' meshes")
      .Custom("hud_setting_list", &ReadHudSettingList)
      .Means("the hud types: name, hud_type, font, total_time (s), offset, scale and the four curves");
  ComponentRegistry::Register<UIHudText>("UIHudText");
  ComponentFields::Register<UIHudText>("UIHudText")
      .Field("total_time_", &UIHudText::total_time_)
      .Means("the animation's length", "seconds")
      .Field("offset_", &UIHudText::offset_)
      .Means("the offset from the target's point at curve value 1 (x and y), added to ui_offset",
             "units of the parent rectangle")
      .Field("offset_x_", &UIHudText::offset_x_)
      .Means("x offset over the animation (time 0 to 1), times offset_.x")
      .Field("offset_y_", &UIHudText::offset_y_)
      .Means("y offset over the animation (time 0 to 1), times offset_.y")
      .Field("scale_", &UIHudText::scale_)
      .Means("scale over the animation (time 0 to 1)")
      .Field("alpha_", &UIHudText::alpha_)
      .Means("the CanvasGroup's alpha over the animation (time 0 to 1)");
  ComponentRegistry::Register<TipMsgItem>("TipMsgItem");
  ComponentFields::Register<TipMsgItem>("TipMsgItem")
      .Field("total_time", &TipMsgItem::total_time)
      .Means("the tip's life", "seconds")
      .Field("speed", &TipMsgItem::speed)
      .Means("how far the content rises each physics step, over the life (cur_time / total_time, not clamped)",
             "units a step")
      .Field("scale", &TipMsgItem::scale)
      .Means("the tip's scale over the life (cur_time / total_time)")
      .Field("alpha", &TipMsgItem::alpha)
      .Means("the CanvasGroup's alpha over the life (cur_time / total_time)");
}
