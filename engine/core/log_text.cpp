#include "engine/core/log_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/core/utf16.h"

namespace engine {

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }
bool IsTokenChar(char c) { return IsAlnum(c) || std::string_view("-_./+=~").find(c) != std::string_view::npos; }
bool IsBase64UrlChar(char c) { return IsAlnum(c) || c == '-' || c == '_'; }

bool EqualsLower(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  return true;
}

// ---- Escaping -------------------------------------------------------------------------------------------

// Code points that are written escaped: C0 and C1 controls, the line and paragraph separators, the
// bidirectional controls (they reorder what a reader sees) and the zero-width characters (they hide
// text between others).
bool EscapedCodePoint(char32_t code) {
  return code <= 0x9F || code == 0x2028 || code == 0x2029 || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
         (code >= 0x200B && code <= 0x200D) || code == 0x2060 || code == 0xFEFF;
}

std::string Escaped(std::string_view text, bool keep_tabbed_lines) {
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
    if (EscapedCodePoint(code)) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(code));
      out += buf;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// ---- Names ----------------------------------------------------------------------------------------------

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

bool IsSecretRun(std::string_view joined) {
  return WithPlural(joined, [](std::string_view s) {
    for (auto w : kSecretWords)
      if (s == w) return true;
    return false;
  });
}

bool HasSecretEnding(std::string_view word) {
  return WithPlural(word, [](std::string_view s) {
    for (auto e : kSecretEndings)
      if (EndsWith(s, e)) return true;
    return false;
  });
}

// ---- Finding the values to mask -------------------------------------------------------------------------

// A word that looks like a credential rather than prose: long enough, of token characters only, and
// mixing at least two kinds of them ("9f8e7d6c5b", "AbCdEfGh": yes; "incorrect", "expired": no).
bool LooksLikeCredential(std::string_view word) {
  if (word.size() < kMinCredentialLength) return false;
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

// Words that say "the value follows": after a name at once, the next value is masked whatever it is.
// "are" and "were" link only ("the tokens are in bold" is prose).
bool IsStatingWord(std::string_view word) {
  for (std::string_view w : {"is", "was", "equals"})
    if (EqualsLower(word, w)) return true;
  return false;
}

bool IsLinkingWord(std::string_view word) {
  for (std::string_view w : {"are", "were", "of"})
    if (EqualsLower(word, w)) return true;
  if (IsStatingWord(word)) return true;
  // A separator standing alone: "token for admin => ..."
  return !word.empty() && word.size() <= 2 && word.find_first_not_of("=->") == std::string_view::npos &&
         word != "-";
}

// The end of the value that starts at `pos`. A quoted value ends at its closing quote, a bracketed one at
// its matching bracket (or the end of the text); a bare one at a stop.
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
  while (colon_form && end > pos && IsBlank(text[end - 1])) --end;
  return end;
}

// A bare value in prose without its sentence end ("is valid." -> "valid").
size_t ProseValueEnd(std::string_view text, size_t pos) {
  size_t end = ValueEnd(text, pos, false);
  if (end > pos && text[pos] != '"' && text[pos] != '\'' && text[pos] != '[' && text[pos] != '{')
    while (end > pos && std::string_view(".,:!?").find(text[end - 1]) != std::string_view::npos) --end;
  return end;
}

size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// The quoted or bare element of a list at `pos`: its content.
std::string_view ElementAt(std::string_view text, size_t pos, size_t* end) {
  *end = ValueEnd(text, pos, false);
  std::string_view element = text.substr(pos, *end - pos);
  if (element.size() >= 2 && (element[0] == '"' || element[0] == '\'') && element.back() == element[0])
    element = element.substr(1, element.size() - 2);
  return element;
}

// "my token is 9f8e7d6c5b", "the password for admin is S3CR3T": a word after a secret's name. Right after
// the name, a stating word ("is") masks the next value whatever it is, and a credential-like word is
// masked; past a few plain words and a linking word, any word that is no plain word. `pos` is just after
// the name; the span, or an empty one.
std::pair<size_t, size_t> WordAfterName(std::string_view text, size_t pos) {
  constexpr int kWordsBeforeLink = 4;
  auto skip_blanks = [&](size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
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
      if (hops == 0 && IsStatingWord(text.substr(begin, end - begin))) {
        const size_t value = skip_blanks(end);
        if (value == end) return {0, 0};
        return {value, ProseValueEnd(text, value)};
      }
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
      return IsPlainLogWord(word) ? std::pair<size_t, size_t>{0, 0} : std::pair<size_t, size_t>{begin, trimmed};
    // Plain words may come between the name and its linking word, within one clause.
    if (!IsPlainLogWord(word) || trimmed != end) return {0, 0};
    pos = end;
  }
  return {0, 0};
}

// A name that ends its line ("Password\nhunter2"): the first value of the next line.
std::pair<size_t, size_t> NextLineValue(std::string_view text, size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos >= text.size() || text[pos] != '\n') return {0, 0};
  size_t value = pos + 1;
  while (value < text.size() && IsBlank(text[value])) ++value;
  const size_t end = ProseValueEnd(text, value);
  if (end == value) return {0, 0};
  return {value, end};
}

// An element that is itself the name of a secret (["token", "password"] lists names): short and of
// name characters only, so that no long element is read twice.
bool IsNameOfSecret(std::string_view element) {
  constexpr size_t kLongestName = 64;
  return !element.empty() && element.size() <= kLongestName &&
         std::all_of(element.begin(), element.end(), IsNameChar) && IsSecretName(element);
}

// The span of a secret's `name=value`, `name: value`, `name => value`, `"name": value` pair's value, or
// with `tuple` (the name opens a list) of the element after `name,`. `end` is just after the name; {0, 0}
// when no separator follows.
std::pair<size_t, size_t> PairValue(std::string_view text, size_t end, bool tuple) {
  // After the name: an optional closing quote (plain or escaped), blanks, then the separator.
  size_t sep = end;
  while (sep < text.size() && (text[sep] == '"' || text[sep] == '\'' || text[sep] == '\\') && sep < end + 2) ++sep;
  sep = SkipSpaces(text, sep);
  if (sep >= text.size()) return {0, 0};
  const char next = sep + 1 < text.size() ? text[sep + 1] : '\0';
  size_t length = 0;
  if (text[sep] == '=' || text[sep] == ':') {
    length = next == '>' || next == '=' ? 2 : 1;  // "=>", "==", ":="
  } else if (text[sep] == '-' && next == '>') {
    length = 2;
  } else if (text[sep] == ',' && tuple) {
    length = 1;
  }
  if (length == 0) return {0, 0};
  const bool colon_form = text[sep] == ':' && length == 1;
  size_t value = SkipSpaces(text, sep + length);
  if (text[sep] == ',') {
    // ("token", "=", "S"): past separator elements; ("token", "password"): a list of names, nothing.
    for (int skipped = 0; skipped < 2 && value < text.size(); ++skipped) {
      size_t element_end = 0;
      const std::string_view element = ElementAt(text, value, &element_end);
      const size_t after = SkipSpaces(text, element_end);
      if (!IsValueSeparator(element) || after >= text.size() || text[after] != ',') break;
      value = SkipSpaces(text, after + 1);
    }
    size_t element_end = 0;
    const std::string_view element = ElementAt(text, value, &element_end);
    if (IsNameOfSecret(element)) return {0, 0};
    return {value, element_end};
  }
  size_t value_end = colon_form ? ValueEnd(text, value, true) : ProseValueEnd(text, value);
  // "authorization=Basic dXNlcjpwYXNz": a scheme word, then the credential.
  const std::string_view word = text.substr(value, value_end - value);
  if (EqualsLower(word, "basic") || EqualsLower(word, "bearer") || EqualsLower(word, "digest")) {
    size_t next_word = value_end;
    while (next_word < text.size() && IsBlank(text[next_word])) ++next_word;
    if (next_word > value_end) value_end = std::max(value_end, ValueEnd(text, next_word, false));
  }
  return {value, value_end};
}

// Whether the name starting at `begin` opens a tuple or list: "(", "[" or "{", then blanks and a quote.
bool OpensList(std::string_view text, size_t begin) {
  size_t at = begin;
  if (at > 0 && (text[at - 1] == '"' || text[at - 1] == '\'')) --at;
  if (at > 0 && text[at - 1] == '\\') --at;
  while (at > 0 && IsBlank(text[at - 1])) --at;
  return at > 0 && (text[at - 1] == '(' || text[at - 1] == '[' || text[at - 1] == '{');
}

bool IsUrlStop(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || std::string_view("\"'<>\\`").find(c) != std::string_view::npos;
}

// Items of a query, path parameter or fragment between `begin` and `end`, split at "&" and ";": each
// value after "=" is masked; an item without "=" is masked whole when `bare_too`.
void AddItemValues(std::string_view text, size_t begin, size_t end, bool bare_too, Ranges& out) {
  size_t item = begin;
  while (item < end) {
    size_t item_end = item;
    while (item_end < end && text[item_end] != '&' && text[item_end] != ';') ++item_end;
    size_t eq = item;
    while (eq < item_end && text[eq] != '=') ++eq;
    if (eq < item_end) {
      if (item_end > eq + 1) out.emplace_back(eq + 1, item_end);
    } else if (bare_too && item_end > item) {
      out.emplace_back(item, item_end);
    }
    item = item_end + 1;
  }
}

// "scheme://user:password@host:port/path;param=v?query#fragment": the user information, the values of
// the path parameters, the query and the fragment's pairs. The authorities go to `authorities` (in order),
// where an "@" is no e-mail address.
void AddUrls(std::string_view text, Ranges& out, Ranges& authorities) {
  size_t from = 0;
  for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", from)) {
    const size_t begin = at + 3;
    size_t end = begin;
    while (end < text.size() && !IsUrlStop(text[end])) ++end;
    // "failed for http://h/p?a=1: 404": the sentence's punctuation is no part of the address.
    while (end > begin && std::string_view(".,:;!?").find(text[end - 1]) != std::string_view::npos) --end;
    size_t authority_end = begin;
    while (authority_end < end && std::string_view("/?#").find(text[authority_end]) == std::string_view::npos)
      ++authority_end;
    authorities.emplace_back(begin, authority_end);
    size_t at_sign = authority_end;
    while (at_sign > begin && text[at_sign - 1] != '@') --at_sign;
    if (at_sign > begin + 1) out.emplace_back(begin, at_sign - 1);
    size_t k = authority_end;
    while (k < end && text[k] != '?' && text[k] != '#') {
      if (text[k] != ';') {
        ++k;
        continue;
      }
      size_t param_end = k + 1;
      while (param_end < end && std::string_view(";/?#").find(text[param_end]) == std::string_view::npos) ++param_end;
      AddItemValues(text, k + 1, param_end, false, out);
      k = param_end;
    }
    if (k < end && text[k] == '?') {
      size_t query_end = k + 1;
      while (query_end < end && text[query_end] != '#') ++query_end;
      AddItemValues(text, k + 1, query_end, true, out);
      k = query_end;
    }
    if (k < end && text[k] == '#') AddItemValues(text, k + 1, end, false, out);
    from = std::max(end, begin);
  }
}

bool IsEmailLocalChar(char c) { return IsAlnum(c) || std::string_view("._%+-").find(c) != std::string_view::npos; }
bool IsDomainChar(char c) { return IsAlnum(c) || c == '-' || c == '.'; }

// "name@example.org": the address whole, unless its "@" belongs to a URL's authority.
void AddEmails(std::string_view text, const Ranges& authorities, Ranges& out) {
  size_t authority = 0;
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    while (authority < authorities.size() && authorities[authority].second <= at) ++authority;
    if (authority < authorities.size() && authorities[authority].first <= at) continue;
    size_t begin = at;
    while (begin > 0 && IsEmailLocalChar(text[begin - 1])) --begin;
    size_t end = at + 1;
    while (end < text.size() && IsDomainChar(text[end])) ++end;
    while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
    if (begin == at || end == at + 1) continue;
    const std::string_view domain = text.substr(at + 1, end - at - 1);
    const size_t dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || domain.size() - dot - 1 < 2) continue;
    if (!std::all_of(domain.begin() + static_cast<std::ptrdiff_t>(dot) + 1, domain.end(), IsAlpha)) continue;
    out.emplace_back(begin, end);
  }
}

// "+1 555-123-4567", "+8613800138000": "+" and 8 to 15 digits, at most two of blanks, dashes, dots or
// parentheses between two of them.
void AddPhoneNumbers(std::string_view text, Ranges& out) {
  constexpr int kMinDigits = 8, kMaxDigits = 15;
  for (size_t at = text.find('+'); at != std::string_view::npos; at = text.find('+', at + 1)) {
    if (at > 0 && IsAlnum(text[at - 1])) continue;
    if (at + 1 >= text.size() || !(IsDigit(text[at + 1]) || text[at + 1] == '(')) continue;
    int digits = 0, separators = 0;
    size_t last_digit = at, k = at + 1;
    for (; k < text.size(); ++k) {
      if (IsDigit(text[k])) {
        ++digits;
        last_digit = k;
        separators = 0;
      } else if (std::string_view(" -.()").find(text[k]) == std::string_view::npos || ++separators > 2) {
        break;
      }
    }
    if (digits == 0) continue;
    const bool word_goes_on = last_digit + 1 < text.size() && IsAlpha(text[last_digit + 1]);
    if (digits >= kMinDigits && digits <= kMaxDigits && !word_goes_on) out.emplace_back(at, last_digit + 1);
    at = last_digit;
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

// The [begin, end) spans to mask in one layer of the text (see the header).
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
    if (!IsSecretName(text.substr(i, end - i))) {
      i = end;
      continue;
    }
    if (i > 0 && text[i - 1] == '<') {
      const size_t close = find_from(next_close, '>', end);
      if (close < text.size()) {
        const bool self_closing = close > end && text[close - 1] == '/';
        size_t attributes = end;
        while (attributes < close && IsBlank(text[attributes])) ++attributes;
        if (close - self_closing > attributes) out.emplace_back(attributes, close - self_closing);
        if (!self_closing) {
          const size_t content_end = find_from(next_open, '<', close + 1);
          if (content_end > close + 1) out.emplace_back(close + 1, content_end);
        }
        i = close + 1;
        continue;
      }
    }
    // {0, 0}: no separator, so the next way a value can follow is tried.
    constexpr std::pair<size_t, size_t> kNone{0, 0};
    std::pair<size_t, size_t> span = PairValue(text, end, OpensList(text, i));
    if (span == kNone) span = NextLineValue(text, end);
    if (span == kNone) span = WordAfterName(text, end);
    if (span.second > span.first) out.push_back(span);
    i = std::max(end, span.second);
  }
  Ranges authorities;
  AddUrls(text, out, authorities);
  AddEmails(text, authorities, out);
  AddPhoneNumbers(text, out);
  AddCompactTokens(text, out);
  AddEncodedPairs(text, out, depth);
  return out;
}

// ---- Escaped layers -------------------------------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The ASCII character of the HTML character reference at `at` ("&#61;", "&#x3D;", "&amp;") and its
// length, or {0, 0}. Other characters are left as they are: they hide no separator.
std::pair<char, size_t> CharacterReference(std::string_view text, size_t at) {
  constexpr size_t kLongestReference = 10;
  // Only as far as a reference can reach: a search to the end at every "&" would make "a=1&a=1&..." quadratic.
  const size_t semi = text.substr(0, std::min(text.size(), at + kLongestReference + 1)).find(';', at);
  if (semi == std::string_view::npos) return {0, 0};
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

// The length of the zero-width or bidirectional control character at `at` in UTF-8, or 0.
size_t InvisibleLength(std::string_view text, size_t at) {
  char32_t code = 0;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c != 0xE2 && c != 0xEF && c != 0xD8) return 0;
  const size_t length = DecodeUtf8(text, at, &code);
  return length > 0 && code > 0x9F && EscapedCodePoint(code) && code != 0x2028 && code != 0x2029 ? length : 0;
}

// One round of decoding: percent escapes, HTML character references, "\u" escapes and full-width forms;
// zero-width and bidirectional controls are dropped.
// origin[k] is the offset in `text` where decoded byte k begins; one more entry holds text.size(). False
// when nothing decoded (a round that decodes makes the text shorter).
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
    if (const size_t hidden = InvisibleLength(text, i); hidden > 0) {
      i += hidden;  // dropped from the layer: "tok\u200Ben" reads "token"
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

// A span that holds the mark already (quoted or not): a line masked before it is written stays as it is.
bool IsMarked(std::string_view span) {
  if (span.size() >= 2 && (span[0] == '"' || span[0] == '\'') && span.back() == span[0])
    span = span.substr(1, span.size() - 2);
  if (span.size() >= 4 && span.substr(0, 2) == "\\\"" && span.substr(span.size() - 2) == "\\\"")
    span = span.substr(2, span.size() - 4);
  return span == kLogMask;
}

// The masking of a whole text, without the cut.
std::string MaskWhole(std::string_view text) {
  Ranges masked = SensitiveValues(text);
  // A URL, form, markup or script text hides its pairs behind escapes ("token%3DLEAK", "token%253DLEAK",
  // "token&#61;LEAK", "\\u0074oken=LEAK", full-width "token＝LEAK"): pairs are looked for in each decoded
  // layer down to the last, and their values masked where they stand encoded. Each round shrinks the
  // text, but one escape a round would make the rounds quadratic: past kMaxLogDecodeWork times the text's
  // length in all, the text is described.
  if (text.find_first_of("%&\\\xEF\xE3\xE2\xD8") != std::string_view::npos) {
    const size_t budget = kMaxLogDecodeWork * text.size();
    size_t work = 0;
    std::vector<size_t> to_text(text.size() + 1);  // offset in the current layer -> offset in `text`
    for (size_t k = 0; k <= text.size(); ++k) to_text[k] = k;
    std::string layer(text), decoded;
    std::vector<size_t> origin;
    while (DecodeOnce(layer, decoded, origin)) {
      work += layer.size();
      if (work > budget) return DescribeLogText(text);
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
    if (IsMarked(text.substr(begin, end - begin))) out.append(text.substr(begin, end - begin));
    else out += kLogMask;
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

// Where a cut to `limit` bytes ends: not inside a UTF-8 character.
size_t CutEnd(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

std::string CutNote(std::string_view text) {
  size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  return "... (" + std::to_string(characters) + " characters)";
}

}  // namespace

bool IsSecretName(std::string_view name) {
  if (name.empty()) return false;
  const std::vector<std::string> words = Words(name);
  constexpr size_t kLongestRun = 4;
  for (size_t i = 0; i < words.size(); ++i) {
    if (HasSecretEnding(words[i])) return true;
    std::string joined;
    for (size_t j = i; j < words.size() && j < i + kLongestRun; ++j) {
      joined += words[j];
      if (IsSecretRun(joined)) return true;
    }
  }
  return false;
}

bool IsPlainLogWord(std::string_view s) {
  if (s.size() > kMaxPlainWord) return false;
  size_t at = 0;
  while (true) {
    const size_t begin = at;
    size_t humps = 1, hump = 0;  // hump: letters of the current one
    while (at < s.size() && IsAlpha(s[at])) {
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

bool IsValueSeparator(std::string_view element) {
  for (std::string_view w : {"is", "was", "are", "were", "equals", "of"})
    if (EqualsLower(element, w)) return true;
  return !element.empty() && element.size() <= 8 && std::none_of(element.begin(), element.end(), IsAlnum);
}

std::string CutLogText(std::string_view text, size_t limit) {
  const size_t end = CutEnd(text, limit);
  if (end == text.size()) return std::string(text);
  return std::string(text.substr(0, end)) + CutNote(text);
}

std::string MaskLogSecrets(std::string_view text, size_t limit) {
  const size_t end = CutEnd(text, limit);
  std::string out = MaskWhole(text.substr(0, end));
  if (end < text.size()) out += CutNote(text);
  return out;
}

std::string LogTextDigest(std::string_view text) {
  // 64-bit FNV-1a.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
  return digest;
}

std::string DescribeLogText(std::string_view text) {
  return "<" + std::to_string(text.size()) + " bytes, digest " + LogTextDigest(text) + ">";
}

std::string PrintableLogText(std::string_view text) { return Escaped(MaskLogSecrets(text), false); }

std::string PrintableLogStack(std::string_view stack) { return Escaped(MaskLogSecrets(stack), true); }

}  // namespace engine
