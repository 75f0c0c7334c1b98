#pragma once
// Debugger: formatted logging into the engine log for the scripts (`Debugger.Log(text, ...)`).
//
//   Debugger::Log("loaded {0} of {1}", {"3", "5"});   // "loaded 3 of 5", an information line
//
// With arguments, `str` is a composite format: "{n}" or "{n,width}" (negative width: left-aligned)
// or "{n:fmt}" is replaced by argument n (the text after ':' is ignored; the argument is already
// text), "{{" and "}}" give single braces. Without arguments `str` goes out unchanged. A malformed
// format or an index past the arguments throws std::invalid_argument (the script gets the error)
// and logs nothing. LogError lines are also forwarded to the scripts as "OnLogError" (GameLog).
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector3.h"

class Debugger {
 public:
  Debugger() = delete;

  static void Log(const std::string& str, const std::vector<std::string>& args = {});
  static void LogWarning(const std::string& str, const std::vector<std::string>& args = {});
  static void LogError(const std::string& str, const std::vector<std::string>& args = {});
  // Debug lines are drawn only in the engine's editor views; the headless build has none, so this
  // does nothing (kept so that scripts calling it run unchanged).
  static void DrawLine(const engine::Vector3& start, const engine::Vector3& end, const engine::Color& color,
                       float duration, bool depth_test);

  static std::string Format(const std::string& str, const std::vector<std::string>& args);
};
