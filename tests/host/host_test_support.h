#pragma once
// Shared by the host tests: a captured engine log and a value printer for event payloads.
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "host/game_event.h"

// Collects every main-thread log line while alive.
class LogCapture {
 public:
  struct Line {
    std::string text;
    engine::LogType type;
  };
  LogCapture();
  ~LogCapture();
  std::vector<Line> lines;
  size_t Count(const std::string& needle) const;

 private:
  int id_ = 0;
};

// A readable, comparable form of an event value ("i:5", "s:text", "v2:(1,2)", "obj:#12", ...).
std::string Describe(const GameEventValue& v);
std::string Describe(const GameEvent& e);
