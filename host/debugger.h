#pragma once
// Debugger: formatted logging into the engine log for the scripts (`Debugger.Log(text, ...)`).
//
//   Debugger::Log("loaded {0} of {1}", {int64_t(3), 5.0});   // "loaded 3 of 5", an information line
//   Debugger::Log("{0:F2} s", {2.5});                        // "2.50 s"
//
// With arguments, `str` is a composite format: "{n}", "{n,width}" (negative width: left-aligned,
// |width| at most 1000) and "{n:fmt}" / "{n,width:fmt}" are replaced by argument n; "{{" and "}}" give
// single braces. Without arguments `str` goes out unchanged. Texts print as they are (a format string
// does not shape them); numbers print in their shortest form ("4", "0.1"), or shaped by a format string:
//   standard  F/f fixed, N/n fixed with "," groups, E/e scientific ("1.50E+003"), G/g general,
//             P/p percent ("12.50 %"), D/d and X/x integers only (zero-padded, hexadecimal), R/r
//             shortest; an optional precision follows the letter ("F3", "X8"; at most 99). Defaults:
//             F, N, P 2 digits; E 6; G shortest.
//   custom    "0" a digit or zero, "#" a digit if any, "." the decimal point, "," groups (inside the
//             integer digits), "%" multiplies by 100; other characters are copied ("0.00 m").
// Rounding is half away from zero on the number's shortest decimal digits (2.345 -> "2.35" with F2).
// A malformed format, an unknown format string, D/X of a fraction, a width past 1000 or an index past
// the arguments throws std::invalid_argument (the script gets the error) and logs nothing. LogError
// lines are also forwarded to the scripts as "OnLogError" (GameLog).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector3.h"

class Debugger {
 public:
  Debugger() = delete;

  // A format argument: text (any non-number, already converted) or a number.
  using Arg = std::variant<std::string, int64_t, double>;
  static constexpr long kMaxWidth = 1000;

  static void Log(const std::string& str, const std::vector<Arg>& args = {});
  static void LogWarning(const std::string& str, const std::vector<Arg>& args = {});
  static void LogError(const std::string& str, const std::vector<Arg>& args = {});
  // Debug lines are drawn only in the engine's editor views; the headless build has none, so this
  // does nothing (kept so that scripts calling it run unchanged).
  static void DrawLine(const engine::Vector3& start, const engine::Vector3& end, const engine::Color& color,
                       float duration, bool depth_test);

  static std::string Format(const std::string& str, const std::vector<Arg>& args);
};
