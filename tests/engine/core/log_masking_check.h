#pragma once
// What the masking holds for any text, checked by the masking's fuzz target and, over a fixed corpus, by
// the ordinary tests: masked again, a masked text stays as it is (a line logged twice, or masked for two
// sinks, loses nothing more), and its written line is printable.
#include <string>
#include <string_view>

#include "engine/core/log_text.h"

namespace log_masking_check {

// "" when the text holds; otherwise what went wrong.
inline std::string Fault(std::string_view text) {
  const std::string once = engine::MaskLogSecrets(text, std::string::npos);
  const std::string twice = engine::MaskLogSecrets(once, std::string::npos);
  if (twice != once) return "masked again, a masked text changed: \"" + once + "\" -> \"" + twice + "\"";
  for (unsigned char c : engine::PrintableLogText(text))
    if (c < 0x20 ? c != '\n' && c != '\t' : c == 0x7F) return "a control character is written";
  return "";
}

}  // namespace log_masking_check
