#include "platform/sdk/sdk_log_redactor.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/sdk/sdk_json.h"

namespace {

using Json = nlohmann::ordered_json;

bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.'; }

// Lower-case words of a name: split at separators, case changes and letter/digit boundaries.
std::vector<std::string> Words(std::string_view name) {
  std::vector<std::string> words;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) words.push_back(std::move(cur));
    cur.clear();
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!IsAlnum(c)) {
      flush();
      continue;
    }
    if (!cur.empty()) {
      const char prev = name[i - 1];
      const bool next_lower = i + 1 < name.size() && IsLower(name[i + 1]);
      if (IsDigit(c) != IsDigit(prev)) {
        flush();
      } else if (IsUpper(c) && (!IsUpper(prev) || next_lower)) {
        // "sessionKey" splits before K; "APIKey" splits before the K that starts "Key".
        flush();
      }
    }
    cur.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  flush();
  return words;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// `s` or, without a plural "s", its singular.
template <class Pred>
bool WithPlural(std::string_view s, Pred pred) {
  if (pred(s)) return true;
  return s.size() > 2 && s.back() == 's' && pred(s.substr(0, s.size() - 1));
}

bool IsSensitiveRun(std::string_view joined) {
  return WithPlural(joined, [](std::string_view s) {
    for (auto w : SDKLogRedactor::kSensitiveWords) {
      if (s == w) return true;
    }
    return false;
  });
}

bool HasSensitiveEnding(std::string_view word) {
  return WithPlural(word, [](std::string_view s) {
    for (auto e : SDKLogRedactor::kSensitiveEndings) {
      if (EndsWith(s, e)) return true;
    }
    return false;
  });
}

bool LooksStructured(std::string_view s) {
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{' || c == '[';
  }
  return false;
}

std::string Mark() { return SDKLogRedactor::kRedactionMark; }

// The end of the value that starts at `pos` (after the separator and blanks). A quoted value ends at its
// closing quote, a bracketed one at its matching bracket (or the end of the text); a bare one at a stop.
size_t ValueEnd(std::string_view text, size_t pos, bool colon_form) {
  if (pos >= text.size()) return pos;
  const bool escaped_quote = text[pos] == '\\' && pos + 1 < text.size() && text[pos + 1] == '"';
  if (text[pos] == '"' || text[pos] == '\'' || escaped_quote) {
    const char quote = escaped_quote ? '"' : text[pos];
    size_t end = pos + (escaped_quote ? 2 : 1);
    while (end < text.size()) {
      if (escaped_quote && text[end] == '\\' && end + 1 < text.size() && text[end + 1] == '"') return end + 2;
      if (!escaped_quote && text[end] == '\\') {
        end += 2;
        continue;
      }
      if (!escaped_quote && text[end] == quote) return end + 1;
      ++end;
    }
    return text.size();
  }
  if (text[pos] == '[' || text[pos] == '{') {
    int depth = 0;
    bool in_string = false;
    for (size_t end = pos; end < text.size(); ++end) {
      const char c = text[end];
      if (in_string) {
        if (c == '\\') ++end;
        else if (c == '"') in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        return end + 1;
      }
    }
    return text.size();
  }
  // "name=value" ends at a blank; "name: value" may hold blanks and ends with its clause.
  const std::string_view stops = colon_form ? "\r\n,;&\"'\\)]}" : " \t\r\n,;&\"'\\)]}";
  size_t end = pos;
  while (end < text.size() && stops.find(text[end]) == std::string_view::npos) ++end;
  while (colon_form && end > pos && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return end;
}

// Returns true when something was masked.
bool RedactInPlace(Json& value, int depth) {
  if (depth > SDKLogRedactor::kMaxDepth) {
    value = Mark();
    return true;
  }
  bool changed = false;
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (SDKLogRedactor::IsSensitiveKey(key)) {
        if (!member.is_null()) {
          member = Mark();
          changed = true;
        }
      } else {
        changed |= RedactInPlace(member, depth + 1);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) changed |= RedactInPlace(element, depth + 1);
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (LooksStructured(text)) {
      // JSON written inside a string: searched the same way; one that does not parse is not quoted.
      Json inner = SDKJson::Parse(text);
      if (inner.is_discarded()) {
        value = SDKLogRedactor::Describe(text);
        changed = true;
      } else if (RedactInPlace(inner, depth + 1)) {
        value = inner.dump(-1, ' ', false, Json::error_handler_t::replace);
        changed = true;
      }
    } else {
      std::string masked = SDKLogRedactor::RedactFreeText(text);
      if (masked != text) {
        value = std::move(masked);
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace

bool SDKLogRedactor::IsSensitiveKey(std::string_view name) {
  const std::vector<std::string> words = Words(name);
  constexpr size_t kLongestRun = 4;
  for (size_t i = 0; i < words.size(); ++i) {
    if (HasSensitiveEnding(words[i])) return true;
    std::string joined;
    for (size_t j = i; j < words.size() && j < i + kLongestRun; ++j) {
      joined += words[j];
      if (IsSensitiveRun(joined)) return true;
    }
  }
  return false;
}

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

// The [begin, end) spans of the values of sensitive `name=value`, `name: value` and `"name": value` pairs.
Ranges SensitiveValues(std::string_view text) {
  Ranges out;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsNameChar(text[i]) || (i > 0 && IsNameChar(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    // After the name: an optional closing quote (plain or escaped), blanks, then "=" or ":".
    size_t sep = end;
    while (sep < text.size() && (text[sep] == '"' || text[sep] == '\'' || text[sep] == '\\') && sep < end + 2) ++sep;
    while (sep < text.size() && (text[sep] == ' ' || text[sep] == '\t')) ++sep;
    if (sep >= text.size() || (text[sep] != '=' && text[sep] != ':') || !SDKLogRedactor::IsSensitiveKey(text.substr(i, end - i))) {
      i = end;
      continue;
    }
    const bool colon_form = text[sep] == ':';
    size_t value = sep + 1;
    while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
    const size_t value_end = ValueEnd(text, value, colon_form);
    if (value_end > value) out.emplace_back(value, value_end);
    i = std::max(value_end, end);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One round of percent-decoding. origin[k] is the offset in `text` where decoded byte k begins; one
// more entry holds text.size(). False when the text holds no valid escape.
bool PercentDecode(std::string_view text, std::string& decoded, std::vector<size_t>& origin) {
  decoded.clear();
  origin.clear();
  bool any = false;
  for (size_t i = 0; i < text.size();) {
    origin.push_back(i);
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 3;
      any = true;
    } else {
      decoded.push_back(text[i++]);
    }
  }
  origin.push_back(text.size());
  return any;
}

}  // namespace

std::string SDKLogRedactor::RedactFreeText(std::string_view text) {
  Ranges masked = SensitiveValues(text);
  // A URL or form text hides its pairs behind percent-encoding ("token%3DLEAK", even "token%253DLEAK"):
  // pairs are looked for in each decoded layer too, and their values masked where they stand encoded.
  if (text.find('%') != std::string_view::npos) {
    constexpr int kMaxLayers = 4;
    std::vector<size_t> to_text(text.size() + 1);  // offset in the current layer -> offset in `text`
    for (size_t k = 0; k <= text.size(); ++k) to_text[k] = k;
    std::string layer(text), decoded;
    std::vector<size_t> origin;
    for (int round = 0; round < kMaxLayers && PercentDecode(layer, decoded, origin); ++round) {
      std::vector<size_t> next(origin.size());
      for (size_t k = 0; k < origin.size(); ++k) next[k] = to_text[origin[k]];
      for (auto [b, e] : SensitiveValues(decoded)) masked.emplace_back(next[b], next[e]);
      layer.swap(decoded);
      to_text.swap(next);
    }
    std::sort(masked.begin(), masked.end());
  }
  if (masked.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t r = 0; r < masked.size();) {
    const size_t begin = masked[r].first;
    size_t end = masked[r].second;
    for (++r; r < masked.size() && masked[r].first <= end; ++r) end = std::max(end, masked[r].second);
    if (begin < at) continue;  // inside a span already masked
    out.append(text.substr(at, begin - at));
    out += Mark();
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

std::string SDKLogRedactor::Describe(std::string_view text) {
  // 64-bit FNV-1a: enough to tell two texts apart in a log.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
  return "<not JSON: " + std::to_string(text.size()) + " bytes, digest " + digest + ">";
}

std::string SDKLogRedactor::RedactText(std::string_view text) {
  if (text.empty()) return {};
  Json parsed = SDKJson::Parse(text);
  if (parsed.is_discarded()) return Describe(text);
  if (!RedactInPlace(parsed, 0)) return std::string(text);
  return parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
}

nlohmann::ordered_json SDKLogRedactor::RedactJson(const nlohmann::ordered_json& value) {
  Json copy = value;
  RedactInPlace(copy, 0);
  return copy;
}

std::string SDKLogRedactor::RedactedDump(const nlohmann::ordered_json& value) {
  return RedactJson(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}
