#include "engine/core/log_text.h"

#include <cstdio>

#include "engine/core/utf16.h"

namespace engine {

namespace {

std::string Printable(std::string_view text, bool keep_tabbed_lines) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  char buf[8];
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    if (c == '\n') {
      out += '\n';
      if (!keep_tabbed_lines || i + 1 >= text.size() || text[i + 1] != '\t') out += kLogContinuation;
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (c == '\r') out += "\\r";
      else if ((c < 0x20 && c != '\t') || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    char32_t code = 0;
    const size_t length = DecodeUtf8(text, i, &code);
    if (length == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
      continue;
    }
    if (code <= 0x9F || code == 0x2028 || code == 0x2029) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(code));
      out += buf;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string PrintableLogText(std::string_view text) { return Printable(text, false); }

std::string PrintableLogStack(std::string_view stack) { return Printable(stack, true); }

}  // namespace engine
