#pragma once
// GameEvent: one notification for the scripts, as it waits in GameEventMgr's queue.
//
//   GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_UIToggle, go_id, {true});
//
// A value (tag or parameter) is a `GameEventValue`: none, a bool, an int, a 64-bit int, a float, a
// double, a UTF-8 string, an engine vector, quaternion or colour, a list of strings, an engine object
// (held as a weak `Ref`, so a destroyed object reaches the scripts as nil), or anything else wrapped
// in `GameEventUserData` (records such as a tree node's data). The Lua side converts each kind; user
// data whose type has no registered converter reaches the scripts as nil.
//
// Tags are none, an int, a string or a double. Any other tag is logged as
// "GameEvent的event_tag类型必须是int或者字符串" and still stored and delivered.
#include <any>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

// A payload of a type the queue does not know; wrapped so that it is always chosen on purpose.
struct GameEventUserData {
  std::any value;
};

using GameEventValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                                    engine::Vector2, engine::Vector3, engine::Vector4, engine::Quaternion, engine::Color,
                                    std::vector<std::string>, engine::Ref<engine::Object>, GameEventUserData>;

// An engine object as an event value (a GameObject, a component, an asset); null gives none.
inline GameEventValue EventObject(engine::Object* obj) {
  if (!obj) return std::monostate{};
  return engine::Ref<engine::Object>(obj);
}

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
