#pragma once
// GameEvent: one notification for the scripts, as it waits in GameEventMgr's queue.
//
//   GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_UIToggle, go_id, {true});
//
// A value (tag or parameter) is a `GameEventValue`: none, a bool, an int, a 64-bit int, a float, a
// double, a UTF-8 string, an engine vector, quaternion or colour, a list of strings, or anything
// else wrapped in `std::any` (engine object handles, records such as a tree node's data, components).
// The Lua side converts each kind; a kind it has no converter for reaches the scripts as nil
// (lua_api registers converters for the `std::any` payloads it knows, see GameEventValueConverters).
//
// Tags are none, an int, a string or a double. Any other tag is logged as
// "GameEvent的event_tag类型必须是int或者字符串" and still stored and delivered.
#include <any>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

using GameEventValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                                    engine::Vector2, engine::Vector3, engine::Vector4, engine::Quaternion,
                                    std::vector<std::string>, std::any>;

class GameEvent {
 public:
  GameEvent() = default;
  // Checks the tag kind (see above); never throws.
  GameEvent(int32_t event_type, GameEventValue event_tag, std::vector<GameEventValue> params);

  int32_t event_type_ = 0;
  GameEventValue event_tag_;
  std::vector<GameEventValue> params_;

  bool HasTag() const { return !std::holds_alternative<std::monostate>(event_tag_); }
  // True for the tag kinds the scripts expect: none, int, string, double.
  static bool IsValidTag(const GameEventValue& tag);
};
