#include "engine/core/log_text.h"

#include <cstdint>
#include <cstdio>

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
    // A UTF-8 sequence: its length and code point, or an invalid byte.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (c > 0xF4) length = 0;
    uint32_t code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (length == 0 || overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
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
