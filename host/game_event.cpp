/*
 * Moves an event's tag and parameters into its fields, then tests the stored tag's kind; a float
 * tag, for example, is reported although a double passes.
 */
#include "host/game_event.h"

#include "host/host_log.h"

GameEvent::GameEvent(int32_t event_type, GameEventValue event_tag, std::vector<GameEventValue> params)
    : event_type_(event_type), event_tag_(std::move(event_tag)), params_(std::move(params)) {
  if (!IsValidTag(event_tag_)) HostLogError("GameEvent的event_tag类型必须是int或者字符串");
}

bool GameEvent::IsValidTag(const GameEventValue& tag) {
  return std::holds_alternative<std::monostate>(tag) || std::holds_alternative<int32_t>(tag) ||
         std::holds_alternative<std::string>(tag) || std::holds_alternative<double>(tag);
}
