#pragma once
// Script-facing drag handlers of ui/'s widgets: a pointer record, or nil for an empty one. The record
// crosses as a value, as engine_gui_api.cpp declares it (the same declaration).
#include <optional>

#include "engine/gui/event_system.h"
#include "engine/lua/lua_binding.h"

template <>
struct engine::lua::IsValueType<engine::PointerEventData> : std::true_type {};

namespace lua_api {

template <class C, void (C::*Handler)(engine::PointerEventData&)>
auto DragHandler() {
  return [](C& c, std::optional<engine::PointerEventData> e) {
    engine::PointerEventData record = e.value_or(engine::PointerEventData{});
    (c.*Handler)(record);
  };
}

}  // namespace lua_api
