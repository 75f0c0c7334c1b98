#pragma once
// How a log line's text is written by a sink that writes lines (a terminal, the log file). A message may
// hold any text a script passed; written as it is, "\nFAKE: gameclient: 0 frames" would pass for a line
// of the client's own and an escape sequence would drive the terminal.
//
//   std::cerr << "Log: " << engine::PrintableLogText(text) << "\n";
//
// Control characters are escaped ("\r" as "\\r", ESC as "\\x1b", the C1 controls and the line and
// paragraph separators as "\\u0085"..., bytes that are not UTF-8 as "\\xff"), tabs are kept, and every
// line break is followed by kLogContinuation, so the entry's further lines show as its continuation.
// Backslashes are not doubled: the text stays readable, and an escape cannot make a line of its own.
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::string_view kLogContinuation = "  | ";

std::string PrintableLogText(std::string_view text);
// The same for a stack text, except that its lines that start with a tab (a traceback's frames) are
// not marked.
std::string PrintableLogStack(std::string_view stack);

}  // namespace engine
