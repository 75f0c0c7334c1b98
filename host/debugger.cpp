#include "host/debugger.h"

#include <stdexcept>

#include "engine/core/debug.h"

namespace {

[[noreturn]] void Bad(const std::string& str) {
  throw std::invalid_argument("Debugger: malformed format \"" + str + "\"");
}

}  // namespace

std::string Debugger::Format(const std::string& str, const std::vector<std::string>& args) {
  if (args.empty()) return str;
  std::string out;
  out.reserve(str.size() + 16);
  for (size_t i = 0; i < str.size(); ++i) {
    char c = str[i];
    if (c == '}') {
      if (i + 1 < str.size() && str[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      Bad(str);
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < str.size() && str[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    size_t close = str.find('}', i);
    if (close == std::string::npos) Bad(str);
    std::string spec = str.substr(i + 1, close - i - 1);
    // The argument is text already, so a format string after ':' has nothing to shape.
    if (size_t colon = spec.find(':'); colon != std::string::npos) spec.resize(colon);
    long width = 0;
    if (size_t comma = spec.find(','); comma != std::string::npos) {
      try {
        size_t used = 0;
        width = std::stol(spec.substr(comma + 1), &used);
        if (used != spec.size() - comma - 1) Bad(str);
      } catch (const std::logic_error&) {
        Bad(str);
      }
      spec.resize(comma);
    }
    if (spec.empty() || spec.find_first_not_of("0123456789 ") != std::string::npos) Bad(str);
    size_t index = std::stoul(spec);
    if (index >= args.size())
      throw std::invalid_argument("Debugger: format index " + std::to_string(index) + " past the " +
                                  std::to_string(args.size()) + " arguments");
    const std::string& v = args[index];
    size_t w = static_cast<size_t>(width < 0 ? -width : width);
    if (width > 0 && v.size() < w) out.append(w - v.size(), ' ');
    out += v;
    if (width < 0 && v.size() < w) out.append(w - v.size(), ' ');
    i = close;
  }
  return out;
}

void Debugger::Log(const std::string& str, const std::vector<std::string>& args) {
  engine::Debug::Log(Format(str, args));
}

void Debugger::LogWarning(const std::string& str, const std::vector<std::string>& args) {
  engine::Debug::LogWarning(Format(str, args));
}

void Debugger::LogError(const std::string& str, const std::vector<std::string>& args) {
  engine::Debug::LogError(Format(str, args));
}

void Debugger::DrawLine(const engine::Vector3&, const engine::Vector3&, const engine::Color&, float, bool) {}
