/*
 * Makes three list components known to the engine by string name. Two of them also get a table of
 * named fields, through which content can set values; the chat pane is registered by type only.
 */
#include "ui/ui_list_registration.h"

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "ui/scroll_grid_layout_group.h"
#include "ui/ui_chat_swipe_view.h"
#include "ui/ui_dynamic_list.h"

void RegisterUiListTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<UIChatSwipeView>("UIChatSwipeView");
  ComponentRegistry::Register<UIDynamicList>("UIDynamicList");
  // Each key is a plain string beside a member pointer, so renaming a member leaves the key as
  // content knows it.
  ComponentFields::Register<UIDynamicList>("UIDynamicList")
      .Field("padding_top", &UIDynamicList::padding_top)
      .Field("padding_left", &UIDynamicList::padding_left)
      .Field("padding_space", &UIDynamicList::padding_space)
      .Field("refresh_anim_rect", &UIDynamicList::refresh_anim_rect)
      .Field("more_item_anim", &UIDynamicList::more_item_anim);
  using SG = ScrollGridLayoutGroup;
  // totalCount is applied by calling SetTotalCount, not by writing a member, so whatever that
  // setter does also happens for a value set from content.
  ComponentRegistry::Register<SG>("ScrollGridLayoutGroup");
  // The grid's own designer values (cell size, spacing, corner, axis, constraint, margins, alignment).
  ComponentFields::Register<SG>("ScrollGridLayoutGroup")
      .Inherit("GridLayoutGroup")
      .Custom("totalCount", engine::field_io::Setter<SG, int, &SG::SetTotalCount>());
}
