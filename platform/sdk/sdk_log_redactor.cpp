#include "platform/sdk/sdk_log_redactor.h"

#include <array>
#include <cctype>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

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
    if (IsUpper(c) && !cur.empty()) {
      const char prev = name[i - 1];
      const bool next_lower = i + 1 < name.size() && IsLower(name[i + 1]);
      // "sessionKey" splits before K; "APIKey" splits before the K that starts "Key".
      if (!IsUpper(prev) || next_lower) flush();
    }
    cur.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  flush();
  return words;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsStructuredText(const std::string& s) {
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{' || c == '[';
  }
  return false;
}

// Returns true when something was masked.
bool RedactInPlace(Json& value) {
  bool changed = false;
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (SDKLogRedactor::IsSensitiveKey(key)) {
        if (!member.is_null()) {
          member = SDKLogRedactor::kRedactionMark;
          changed = true;
        }
      } else {
        changed |= RedactInPlace(member);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) changed |= RedactInPlace(element);
  } else if (value.is_string() && IsStructuredText(value.get_ref<const std::string&>())) {
    Json inner = Json::parse(value.get_ref<const std::string&>(), nullptr, false);
    if (!inner.is_discarded() && RedactInPlace(inner)) {
      value = inner.dump(-1, ' ', false, Json::error_handler_t::replace);
      changed = true;
    }
  }
  return changed;
}

// Masks the value that starts at `pos` (after the separator); returns the position after the mark.
size_t MaskValue(std::string& out, size_t pos, bool query_form) {
  while (pos < out.size() && (out[pos] == ' ' || out[pos] == '\t')) ++pos;
  size_t end = pos;
  if (!query_form && pos < out.size() && out[pos] == '"') {
    end = pos + 1;
    while (end < out.size() && out[end] != '"') end += out[end] == '\\' ? 2 : 1;
    end = std::min(end, out.size());
    const std::string mark = std::string("\"") + SDKLogRedactor::kRedactionMark + "\"";
    out.replace(pos, (end < out.size() ? end + 1 : end) - pos, mark);
    return pos + mark.size();
  }
  const std::string_view stops = query_form ? "& \t\r\n\"" : ",}] \t\r\n";
  while (end < out.size() && stops.find(out[end]) == std::string_view::npos) ++end;
  if (end == pos) return pos;
  out.replace(pos, end - pos, SDKLogRedactor::kRedactionMark);
  return pos + std::char_traits<char>::length(SDKLogRedactor::kRedactionMark);
}

std::string RedactFreeText(std::string_view text) {
  std::string out(text);
  size_t i = 0;
  while (i < out.size()) {
    if (out[i] == '"') {
      // A quoted name followed by a colon.
      size_t close = i + 1;
      while (close < out.size() && out[close] != '"') close += out[close] == '\\' ? 2 : 1;
      if (close >= out.size()) break;
      size_t colon = close + 1;
      while (colon < out.size() && (out[colon] == ' ' || out[colon] == '\t')) ++colon;
      if (colon < out.size() && out[colon] == ':' &&
          SDKLogRedactor::IsSensitiveKey(std::string_view(out).substr(i + 1, close - i - 1))) {
        i = MaskValue(out, colon + 1, false);
        continue;
      }
      i = close + 1;
      continue;
    }
    if (IsAlnum(out[i]) && (i == 0 || !(IsAlnum(out[i - 1]) || out[i - 1] == '_' || out[i - 1] == '-'))) {
      size_t end = i;
      while (end < out.size() && (IsAlnum(out[end]) || out[end] == '_' || out[end] == '-')) ++end;
      if (end < out.size() && out[end] == '=' && SDKLogRedactor::IsSensitiveKey(std::string_view(out).substr(i, end - i))) {
        i = MaskValue(out, end + 1, true);
        continue;
      }
      i = end;
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace

bool SDKLogRedactor::IsSensitiveKey(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kWords = {"key",    "secret", "token", "signature", "sign",
                                                              "password", "passwd", "pwd", "iv",        "encrypted"};
  static constexpr std::array<std::string_view, 5> kSuffixes = {"key", "secret", "token", "password", "signature"};
  const std::vector<std::string> words = Words(name);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    for (auto k : kWords) {
      if (w == k) return true;
    }
    for (auto s : kSuffixes) {
      if (EndsWith(w, s)) return true;
    }
    if (w == "cloudid" || (w == "cloud" && i + 1 < words.size() && words[i + 1] == "id")) return true;
  }
  return false;
}

std::string SDKLogRedactor::RedactText(std::string_view text) {
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return RedactFreeText(text);
  if (!RedactInPlace(parsed)) return std::string(text);
  return parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
}

nlohmann::ordered_json SDKLogRedactor::RedactJson(const nlohmann::ordered_json& value) {
  Json copy = value;
  RedactInPlace(copy);
  return copy;
}

std::string SDKLogRedactor::RedactedDump(const nlohmann::ordered_json& value) {
  return RedactJson(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}
