#include "platform/sdk/sdk_log_redactor.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/core/log_text.h"
#include "platform/sdk/sdk_json.h"

namespace {

using Json = nlohmann::ordered_json;

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.'; }

bool LooksStructured(std::string_view s) {
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{' || c == '[';
  }
  return false;
}

std::string Mark() { return SDKLogRedactor::kRedactionMark; }

bool IsNamingKey(std::string_view key) {
  return engine::IsNamingKey(key);
}

// A string shaped like a field name (no blanks, not a sentence) that names a secret.
bool NamesSecret(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  if (s.empty() || s.size() > 64 || !std::all_of(s.begin(), s.end(), IsNameChar)) return false;
  return SDKLogRedactor::IsSensitiveKey(s);
}

// A member name that is an identifier and nothing more.
bool IsPlainKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  if (!std::isalpha(static_cast<unsigned char>(key[0])) && key[0] != '_') return false;
  return std::all_of(key.begin(), key.end(), IsNameChar);
}

// What may stand between a name and its value in a list (["token", "=", "..."]).
bool IsSeparatorElement(const Json& value) {
  return value.is_string() && engine::IsValueSeparator(value.get_ref<const std::string&>());
}

// Masked when not plainly harmless: a string that is not a plain word (or hides a pair even so).
bool MaskByDefault(Json& value) {
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty() || (engine::IsPlainLogWord(text) && engine::MaskLogSecrets(text) == text)) return false;
  value = Mark();
  return true;
}

// The name a member is logged under: its own when it is a plain identifier, else a mark that is unique
// in its object ("<redacted>", "<redacted 2>", ...).
std::string ShownKey(const std::string& key, int& masked_keys) {
  if (IsPlainKey(key) && engine::MaskLogSecrets(key) == key) return key;
  return ++masked_keys == 1 ? Mark() : "<redacted " + std::to_string(masked_keys) + ">";
}

// Returns true when something was masked. Numbers, booleans, null, plain words and plain member names
// stay; every other string and member name is masked, JSON written inside a string is walked.
bool RedactInPlace(Json& value, int depth) {
  if (depth > SDKLogRedactor::kMaxDepth) {
    value = Mark();
    return true;
  }
  bool changed = false;
  auto mask = [&](Json& member) {
    // Nothing to hide: null and "" are kept, so an answer stays readable ({"iv":""}).
    if (member.is_null() || (member.is_string() && member.get_ref<const std::string&>().empty())) return;
    member = Mark();
    changed = true;
  };
  if (value.is_object()) {
    // {"name": "token", "value": "..."}: the members beside one that names a secret hold its value.
    bool names_secret = false;
    for (auto& [key, member] : value.items()) names_secret = names_secret || (IsNamingKey(key) && NamesSecret(member));
    Json shown = Json::object();
    int masked_keys = 0;
    for (auto& [key, member] : value.items()) {
      if (SDKLogRedactor::IsSensitiveKey(key) || (names_secret && !IsNamingKey(key))) {
        mask(member);
      } else {
        changed |= RedactInPlace(member, depth + 1);
      }
      const std::string name = ShownKey(key, masked_keys);
      changed |= name != key;
      shown[name] = std::move(member);
    }
    value = std::move(shown);
  } else if (value.is_array()) {
    // ["token", "..."], ["token", "=", "..."]: the value after a name of a secret (and separators).
    std::vector<bool> secret(value.size(), false);
    if (value.size() == 2 && NamesSecret(value[0])) secret[1] = true;
    for (size_t i = 0; i < value.size(); ++i) {
      if (!NamesSecret(value[i])) continue;
      size_t j = i + 1;
      while (j < value.size() && IsSeparatorElement(value[j])) ++j;
      if (j < value.size() && !NamesSecret(value[j])) secret[j] = true;
    }
    for (size_t i = 0; i < value.size(); ++i) {
      if (secret[i]) {
        mask(value[i]);
      } else {
        changed |= RedactInPlace(value[i], depth + 1);
      }
    }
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
      changed |= MaskByDefault(value);
    }
  }
  return changed;
}

}  // namespace

bool SDKLogRedactor::IsSensitiveKey(std::string_view name) { return engine::IsSecretName(name); }

std::string SDKLogRedactor::RedactFreeText(std::string_view text) { return engine::MaskLogSecrets(text, kMaxLoggedText); }

std::string SDKLogRedactor::Cut(std::string_view text, size_t limit) { return engine::CutLogText(text, limit); }

std::string SDKLogRedactor::Describe(std::string_view text) {
  return "<not JSON: " + std::to_string(text.size()) + " bytes, digest " + engine::LogTextDigest(text) + ">";
}

std::string SDKLogRedactor::RedactText(std::string_view text) {
  if (text.empty()) return {};
  Json parsed = SDKJson::Parse(text);
  if (parsed.is_discarded()) return Describe(text);
  if (!RedactInPlace(parsed, 0)) return Cut(text);
  return Cut(parsed.dump(-1, ' ', false, Json::error_handler_t::replace));
}

nlohmann::ordered_json SDKLogRedactor::RedactJson(const nlohmann::ordered_json& value) {
  Json copy = value;
  RedactInPlace(copy, 0);
  return copy;
}

std::string SDKLogRedactor::RedactedDump(const nlohmann::ordered_json& value) {
  return Cut(RedactJson(value).dump(-1, ' ', false, Json::error_handler_t::replace));
}
