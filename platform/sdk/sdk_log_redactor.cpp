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

std::string RedactFreeTextWhole(std::string_view text);

bool EqualsLower(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  return true;
}

// A member that says which field its siblings are ({"name": ..., "value": ...}).
bool IsNamingKey(std::string_view key) {
  for (std::string_view k : {"name", "key", "field", "param", "parameter", "k", "n", "label"})
    if (EqualsLower(key, k)) return true;
  return false;
}

// A string shaped like a field name (no blanks, not a sentence) that names a secret.
bool NamesSecret(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  if (s.empty() || s.size() > 64 || !std::all_of(s.begin(), s.end(), IsNameChar)) return false;
  return SDKLogRedactor::IsSensitiveKey(s);
}

// A short word of letters, as a language code, a state or a name of our own is: parts joined by "_"
// or "-", each of letters with at most a few digits after them ("F1", "zh-CN", "not_found"), and humps
// that read as words ("iPhone", "SDKResponse" yes; "AbCdEf" no: that is how random letters look).
bool IsPlainWord(std::string_view s) {
  if (s.size() > SDKLogRedactor::kMaxPlainWord) return false;
  size_t at = 0;
  while (true) {
    const size_t begin = at;
    size_t humps = 1, hump = 0;  // hump: letters of the current one
    while (at < s.size() && std::isalpha(static_cast<unsigned char>(s[at]))) {
      // A capital after a small letter, or the last of a capital run before small ones, starts a hump.
      if (at > begin && IsUpper(s[at]) && (IsLower(s[at - 1]) || (at + 1 < s.size() && IsLower(s[at + 1])))) {
        if (hump < 2 && humps > 1) return false;
        ++humps;
        hump = 0;
      }
      ++hump;
      ++at;
    }
    const size_t letters = at - begin;
    if (letters == 0 || (humps > 1 && (hump < 2 || letters + 1 < 3 * humps))) return false;
    size_t digits = 0;
    while (at < s.size() && IsDigit(s[at])) ++at, ++digits;
    if (digits > 3) return false;
    if (at == s.size()) return true;
    if (s[at] != '_' && s[at] != '-') return false;
    ++at;
  }
}

// A member name that is an identifier and nothing more.
bool IsPlainKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  if (!std::isalpha(static_cast<unsigned char>(key[0])) && key[0] != '_') return false;
  return std::all_of(key.begin(), key.end(), IsNameChar);
}

// What may stand between a name and its value in a list (["token", "=", "..."]).
bool IsSeparatorElement(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  for (std::string_view w : {"is", "was", "are", "were", "equals", "of"})
    if (EqualsLower(s, w)) return true;
  return !s.empty() && s.size() <= 8 && std::none_of(s.begin(), s.end(), IsAlnum);
}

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

// Masked when not plainly harmless: a string that is not a plain word (or hides a pair even so).
bool MaskByDefault(Json& value) {
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty() || (IsPlainWord(text) && RedactFreeTextWhole(text) == text)) return false;
  value = Mark();
  return true;
}

// The name a member is logged under: its own when it is a plain identifier, else a mark that is unique
// in its object ("<redacted>", "<redacted 2>", ...).
std::string ShownKey(const std::string& key, int& masked_keys) {
  if (IsPlainKey(key) && RedactFreeTextWhole(key) == key) return key;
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
    if (member.is_null()) return;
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

bool IsTokenChar(char c) { return IsAlnum(c) || std::string_view("-_./+=~").find(c) != std::string_view::npos; }
bool IsBase64UrlChar(char c) { return IsAlnum(c) || c == '-' || c == '_'; }

// A word that looks like a credential rather than prose: long enough, of token characters only, and
// mixing at least two kinds of them ("9f8e7d6c5b", "AbCdEfGh": yes; "incorrect", "expired": no).
bool LooksLikeCredential(std::string_view word) {
  if (word.size() < SDKLogRedactor::kMinCredentialLength) return false;
  bool lower = false, upper = false, digit = false, symbol = false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (!IsTokenChar(c)) return false;
    if (IsLower(c)) lower = true;
    else if (IsUpper(c)) upper = upper || i > 0;  // a capital that starts a word is prose
    else if (IsDigit(c)) digit = true;
    else symbol = true;
  }
  return int{lower} + int{upper} + int{digit} + int{symbol} >= 2;
}

bool IsLinkingWord(std::string_view word) {
  for (std::string_view w : {"is", "was", "are", "were", "equals", "of"})
    if (EqualsLower(word, w)) return true;
  // A separator standing alone: "token for admin => ..."
  return !word.empty() && word.size() <= 2 && word.find_first_not_of("=->") == std::string_view::npos &&
         word != "-";
}

// "my token is 9f8e7d6c5b", "the password for admin is S3CR3T": a word after a sensitive name. Right
// after the name it is masked when it looks like a credential; after a linking word (past a few plain
// words: "for admin") also when it is no plain word. `pos` is just after the name; the span, or an
// empty one.
std::pair<size_t, size_t> WordAfterName(std::string_view text, size_t pos) {
  constexpr int kWordsBeforeLink = 4;
  auto skip_blanks = [&](size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
  };
  auto word_end = [&](size_t at) {
    while (at < text.size() && IsTokenChar(text[at])) ++at;
    return at;
  };
  bool linked = false;
  for (int hops = 0; hops <= kWordsBeforeLink + 1; ++hops) {
    const size_t begin = skip_blanks(pos);
    if (begin == pos || begin >= text.size()) return {0, 0};
    const size_t end = word_end(begin);
    if (end == begin) return {0, 0};
    if (!linked && IsLinkingWord(text.substr(begin, end - begin))) {
      linked = true;
      pos = end;
      continue;
    }
    size_t trimmed = end;
    while (trimmed > begin && std::string_view(".,").find(text[trimmed - 1]) != std::string_view::npos)
      --trimmed;  // sentence end
    const std::string_view word = text.substr(begin, trimmed - begin);
    if ((hops == 0 || linked) && LooksLikeCredential(word)) return {begin, trimmed};
    if (linked)
      return IsPlainWord(word) ? std::pair<size_t, size_t>{0, 0} : std::pair<size_t, size_t>{begin, trimmed};
    // Plain words may come between the name and its linking word, within one clause.
    if (!IsPlainWord(word) || trimmed != end) return {0, 0};
    pos = end;
  }
  return {0, 0};
}

// "scheme://user:password@host": the user information, whole.
void AddUrlUserinfo(std::string_view text, Ranges& out) {
  for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
    const size_t begin = at + 3;
    size_t end = begin;
    while (end < text.size() && std::string_view("/?#@ \t\r\n\"'<>\\").find(text[end]) == std::string_view::npos) ++end;
    if (end < text.size() && text[end] == '@' && end > begin) out.emplace_back(begin, end);
  }
}

// Signed tokens in their compact form: three base64url parts joined by dots, the first a JSON header
// ("eyJ" is how "{\"" encodes).
void AddCompactTokens(std::string_view text, Ranges& out) {
  for (size_t at = text.find("eyJ"); at != std::string_view::npos; at = text.find("eyJ", at + 1)) {
    if (at > 0 && IsBase64UrlChar(text[at - 1])) continue;
    size_t end = at;
    size_t parts[3] = {0, 0, 0};
    int dots = 0;
    for (int part = 0; part < 3; ++part) {
      const size_t begin = end;
      while (end < text.size() && IsBase64UrlChar(text[end])) ++end;
      parts[part] = end - begin;
      if (part == 2 || end >= text.size() || text[end] != '.') break;
      ++end;
      ++dots;
    }
    // The signature may be empty (an unsigned token ends in its second dot).
    if (dots == 2 && parts[0] >= 10 && parts[1] >= 2) out.emplace_back(at, end);
  }
}

Ranges SensitiveValues(std::string_view text, int depth = 0);

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Runs of base64 (either alphabet) that decode to text holding something to mask ("dG9rZW49...": token=
// ...), whole. Each run is decoded once, and what it holds is searched again only a few levels deep.
void AddEncodedPairs(std::string_view text, Ranges& out, int depth) {
  constexpr int kMaxEncodedDepth = 3;
  constexpr size_t kMinRun = 8;
  if (depth >= kMaxEncodedDepth) return;
  std::string decoded;
  for (size_t i = 0; i < text.size();) {
    if (Base64Digit(text[i]) < 0 || (i > 0 && Base64Digit(text[i - 1]) >= 0)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && Base64Digit(text[end]) >= 0) ++end;
    const size_t digits = end - i;
    size_t padded = end;
    while (padded < text.size() && padded < end + 2 && text[padded] == '=') ++padded;
    if (digits >= kMinRun && digits % 4 != 1) {
      decoded.clear();
      uint32_t bits = 0;
      int count = 0;
      bool printable = true;
      for (size_t k = i; k < end && printable; ++k) {
        bits = (bits << 6) | static_cast<uint32_t>(Base64Digit(text[k]));
        count += 6;
        if (count >= 8) {
          count -= 8;
          const unsigned char c = static_cast<unsigned char>((bits >> count) & 0xFF);
          printable = (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
          decoded.push_back(static_cast<char>(c));
        }
      }
      if (printable && !SensitiveValues(decoded, depth + 1).empty()) out.emplace_back(i, padded);
    }
    i = padded;
  }
}

// The span of a sensitive `name=value`, `name: value`, `name => value` or `"name": value` pair's value.
// `end` is just after the name; an empty span when no separator follows.
std::pair<size_t, size_t> PairValue(std::string_view text, size_t end) {
  // After the name: an optional closing quote (plain or escaped), blanks, then the separator.
  size_t sep = end;
  while (sep < text.size() && (text[sep] == '"' || text[sep] == '\'' || text[sep] == '\\') && sep < end + 2)
    ++sep;
  while (sep < text.size() && (text[sep] == ' ' || text[sep] == '\t')) ++sep;
  if (sep >= text.size()) return {0, 0};
  const char next = sep + 1 < text.size() ? text[sep + 1] : '\0';
  size_t length = 0;
  if (text[sep] == '=' || text[sep] == ':') {
    length = next == '>' || next == '=' ? 2 : 1;  // "=>", "==", ":="
  } else if (text[sep] == '-' && next == '>') {
    length = 2;
  }
  if (length == 0) return {0, 0};
  const bool colon_form = text[sep] == ':' && length == 1;
  size_t value = sep + length;
  while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
  return {value, ValueEnd(text, value, colon_form)};
}

// The [begin, end) spans to mask: values of sensitive pairs (PairValue), the attributes and content of
// an element named by a sensitive name ("<token>...</token>", "<password value=.../>"), a word after a
// sensitive name (WordAfterName), URL user information, compact tokens and base64 that hides any of
// these.
Ranges SensitiveValues(std::string_view text, int depth) {
  Ranges out;
  size_t next_close = 0, next_open = 0;  // the next '>' and '<' from where they were last looked for
  auto find_from = [&](size_t& cached, char c, size_t from) {
    if (cached < from || cached == 0) cached = std::min(text.find(c, from), text.size());
    return cached;
  };
  size_t i = 0;
  while (i < text.size()) {
    if (!IsNameChar(text[i]) || (i > 0 && IsNameChar(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end > i + 1 && text[end - 1] == '-' && end < text.size() && text[end] == '>') --end;  // "token->..."
    if (!SDKLogRedactor::IsSensitiveKey(text.substr(i, end - i))) {
      i = end;
      continue;
    }
    if (i > 0 && text[i - 1] == '<') {
      const size_t close = find_from(next_close, '>', end);
      if (close < text.size()) {
        const bool self_closing = close > end && text[close - 1] == '/';
        size_t attributes = end;
        while (attributes < close && (text[attributes] == ' ' || text[attributes] == '\t')) ++attributes;
        if (close - self_closing > attributes) out.emplace_back(attributes, close - self_closing);
        if (!self_closing) {
          const size_t content_end = find_from(next_open, '<', close + 1);
          if (content_end > close + 1) out.emplace_back(close + 1, content_end);
        }
        i = close + 1;
        continue;
      }
    }
    const auto [value, value_end] = PairValue(text, end);
    if (value_end > value) {
      out.emplace_back(value, value_end);
      i = std::max(value_end, end);
      continue;
    }
    if (value == 0 && value_end == 0) {
      const auto [b, e] = WordAfterName(text, end);
      if (e > b) out.emplace_back(b, e);
      i = std::max(end, e);
      continue;
    }
    i = end;
  }
  AddUrlUserinfo(text, out);
  AddCompactTokens(text, out);
  AddEncodedPairs(text, out, depth);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The ASCII character of the HTML character reference at `at` ("&#61;", "&#x3D;", "&amp;") and its
// length, or {0, 0}. Other characters are left as they are: they hide no separator.
std::pair<char, size_t> CharacterReference(std::string_view text, size_t at) {
  const size_t semi = text.find(';', at);
  if (semi == std::string_view::npos || semi - at > 10) return {0, 0};
  std::string_view body = text.substr(at + 1, semi - at - 1);
  if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return {0, 0};
    int code = 0;
    for (char c : digits) {
      const int d = hex ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
      if (d < 0) return {0, 0};
      code = code * (hex ? 16 : 10) + d;
      if (code > 127) return {0, 0};
    }
    return {static_cast<char>(code), semi - at + 1};
  }
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'},   {"quot", '"'},  {"apos", '\''}, {"lt", '<'},    {"gt", '>'},     {"equals", '='},
      {"colon", ':'}, {"sol", '/'},   {"quest", '?'}, {"num", '#'},   {"percnt", '%'}, {"commat", '@'},
      {"semi", ';'},  {"comma", ','}, {"lpar", '('},  {"rpar", ')'},  {"lbrace", '{'}, {"rbrace", '}'}};
  for (const auto& [name, c] : kNamed)
    if (body == name) return {c, semi - at + 1};
  return {0, 0};
}

// The ASCII character that a code point stands for: itself, or the full-width form of one ("＝" for
// "="), or the ideographic space; 0 for any other.
char AsciiOf(uint32_t code) {
  if (code < 0x80) return static_cast<char>(code);
  if (code >= 0xFF01 && code <= 0xFF5E) return static_cast<char>(code - 0xFEE0);
  if (code == 0x3000) return ' ';
  return 0;
}

// The ASCII character of a "\u0074" escape or of a full-width character in UTF-8 at `at`, and its
// length, or {0, 0}.
std::pair<char, size_t> WideCharacter(std::string_view text, size_t at) {
  if (text[at] == '\\' && at + 5 < text.size() && text[at + 1] == 'u') {
    uint32_t code = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
      const int d = HexDigit(text[k]);
      if (d < 0) return {0, 0};
      code = code * 16 + static_cast<uint32_t>(d);
    }
    const char c = AsciiOf(code);
    return c != 0 ? std::pair<char, size_t>{c, 6} : std::pair<char, size_t>{0, 0};
  }
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  if ((byte(at) == 0xEF || byte(at) == 0xE3) && at + 2 < text.size() && (byte(at + 1) & 0xC0) == 0x80 &&
      (byte(at + 2) & 0xC0) == 0x80) {
    const uint32_t code = ((byte(at) & 0x0Fu) << 12) | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu);
    const char c = AsciiOf(code);
    if (c != 0) return {c, 3};
  }
  return {0, 0};
}

// One round of decoding: percent escapes, HTML character references, "\u" escapes and full-width forms.
// origin[k] is the offset in `text` where decoded byte k begins; one more entry holds text.size(). False when
// nothing decoded (a round that decodes makes the text shorter).
bool DecodeOnce(std::string_view text, std::string& decoded, std::vector<size_t>& origin) {
  decoded.clear();
  origin.clear();
  bool any = false;
  for (size_t i = 0; i < text.size();) {
    origin.push_back(i);
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 3;
      any = true;
      continue;
    }
    if (text[i] == '&' || text[i] == '\\' || text[i] == '\xEF' || text[i] == '\xE3') {
      const auto [c, length] = text[i] == '&' ? CharacterReference(text, i) : WideCharacter(text, i);
      if (length > 0) {
        decoded.push_back(c);
        i += length;
        any = true;
        continue;
      }
    }
    decoded.push_back(text[i++]);
  }
  origin.push_back(text.size());
  return any;
}

// RedactFreeText without the cut.
std::string RedactFreeTextWhole(std::string_view text) {
  Ranges masked = SensitiveValues(text);
  // A URL, form, markup or script text hides its pairs behind escapes ("token%3DLEAK", "token%253DLEAK",
  // "token&#61;LEAK", "\\u0074oken=LEAK", full-width "token＝LEAK"): pairs are looked for in each decoded
  // layer down to the last, and their values masked where they stand encoded. Each round shrinks the
  // text, but one escape a round would make the rounds quadratic: past kMaxDecodeWork times the text's
  // length in all, the text is described.
  if (text.find_first_of("%&\\\xEF\xE3") != std::string_view::npos) {
    const size_t budget = SDKLogRedactor::kMaxDecodeWork * text.size();
    size_t work = 0;
    std::vector<size_t> to_text(text.size() + 1);  // offset in the current layer -> offset in `text`
    for (size_t k = 0; k <= text.size(); ++k) to_text[k] = k;
    std::string layer(text), decoded;
    std::vector<size_t> origin;
    while (DecodeOnce(layer, decoded, origin)) {
      work += layer.size();
      if (work > budget) return SDKLogRedactor::Describe(text);
      std::vector<size_t> next(origin.size());
      for (size_t k = 0; k < origin.size(); ++k) next[k] = to_text[origin[k]];
      for (auto [b, e] : SensitiveValues(decoded)) masked.emplace_back(next[b], next[e]);
      layer.swap(decoded);
      to_text.swap(next);
    }
  }
  std::sort(masked.begin(), masked.end());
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

}  // namespace

std::string SDKLogRedactor::RedactFreeText(std::string_view text) { return Cut(RedactFreeTextWhole(text)); }

std::string SDKLogRedactor::Cut(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  return std::string(text.substr(0, end)) + "... (" + std::to_string(characters) + " characters)";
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
