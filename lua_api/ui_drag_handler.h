#pragma once
// Script-facing pointer handlers of ui/'s widgets: a pointer record, or nil for an empty one.
#include <optional>

#include "engine/gui/event_system.h"
#include "lua_api/pointer_record_value.h"

namespace lua_api {

template <class C, void (C::*Handler)(engine::PointerEventData&)>
auto PointerHandler() {
  return [](C& c, std::optional<engine::PointerEventData> e) {
    engine::PointerEventData record = e.value_or(engine::PointerEventData{});
    (c.*Handler)(record);
  };
}

template <class C, void (C::*Handler)(engine::PointerEventData&)>
auto DragHandler() {
  return PointerHandler<C, Handler>();
}

}  // namespace lua_api
