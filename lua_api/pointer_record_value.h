#pragma once
// Scripts get a copy of the pointer record (a value), so one kept past its event stays valid. Every file
// that binds a call taking or giving the record includes this, so all see the same declaration.
#include <type_traits>

#include "engine/gui/event_system.h"
#include "engine/lua/lua_binding.h"

template <>
struct engine::lua::IsValueType<engine::PointerEventData> : std::true_type {};
