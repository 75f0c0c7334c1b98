#include "engine/core/log_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/utf16.h"

namespace engine {

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

// Whether `c` is one of `set`'s characters (a literal: the loop unrolls).
bool In(char c, const char* set) {
  for (; *set != '\0'; ++set)
    if (*set == c) return true;
  return false;
}

// ASCII only, and without the locale's tables: these run for every byte of every line.
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
  return IsLower(c) || IsUpper(c);
}
bool IsAlnum(char c) {
  return IsAlpha(c) || IsDigit(c);
}
bool IsNameChar(char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }
bool IsTokenChar(char c) {
  return IsAlnum(c) || In(c, "-_./+=~");
}
bool IsBase64UrlChar(char c) { return IsAlnum(c) || c == '-' || c == '_'; }

char Lower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsLower(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != lower[i]) return false;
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

std::string Escaped(std::string&& whole, bool keep_tabbed_lines) {
  // Most lines hold nothing to escape.
  if (std::all_of(whole.begin(), whole.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return (c >= 0x20 && c < 0x7F) || c == '\t';
      }))
    return std::move(whole);
  const std::string_view text = whole;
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

struct Span {
  size_t begin, end;
};

// Calls `each(begin, end)` for each word of a name: split at separators, case changes and letter/digit
// boundaries ("sessionKey" splits before K; "APIKey" before the K that starts "Key").
template <class Each>
void ForEachWord(std::string_view name, Each each) {
  size_t begin = 0;
  bool in_word = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!IsAlnum(c)) {
      if (in_word) each(begin, i);
      in_word = false;
      continue;
    }
    if (!in_word) {
      begin = i;
      in_word = true;
      continue;
    }
    const char prev = name[i - 1];
    const bool next_lower = i + 1 < name.size() && IsLower(name[i + 1]);
    if (IsDigit(c) != IsDigit(prev) || (IsUpper(c) && (!IsUpper(prev) || next_lower))) {
      each(begin, i);
      begin = i;
    }
  }
  if (in_word) each(begin, name.size());
}

// Whether the words spans[from..to] of `name`, joined in lower case, are `entry` (or its plural).
bool JoinedIs(std::string_view name, const Span* spans, size_t from, size_t to, std::string_view entry) {
  size_t length = 0;
  for (size_t k = from; k <= to; ++k) length += spans[k].end - spans[k].begin;
  if (length != entry.size() &&
      !(length == entry.size() + 1 && length > 2 && Lower(name[spans[to].end - 1]) == 's'))
    return false;
  size_t at = 0;
  for (size_t k = from; k <= to && at < entry.size(); ++k)
    for (size_t c = spans[k].begin; c < spans[k].end && at < entry.size(); ++c, ++at)
      if (Lower(name[c]) != entry[at]) return false;
  return true;
}

// Whether the word ends in `ending` (or its plural does).
bool WordEndsIn(std::string_view word, std::string_view ending) {
  for (int plural = 0; plural < 2; ++plural) {
    std::string_view w = word;
    if (plural == 1) {
      if (w.size() <= 2 || Lower(w.back()) != 's') return false;
      w.remove_suffix(1);
    }
    if (w.size() >= ending.size() && EqualsLower(w.substr(w.size() - ending.size()), ending)) return true;
  }
  return false;
}

// A name that starts with one of these and has more words names an operation ("getUserInfo", "onAuth"),
// not a value.
constexpr std::string_view kOperationVerbs[] = {
    "get",      "set",    "on",     "fetch", "request", "load",  "save",   "update", "check",
    "clear",    "remove", "delete", "show",  "has",     "is",    "create", "reset",  "verify",
    "validate", "send",   "read",   "write", "handle",  "query", "open",   "close"};
// A word after a secret's words that names the secret's own form, so the name still names the secret
// ("otp_code", "encryptedData", "password_hash"); any other last word names something else ("token_count",
// "keys_in_order", "session_length_s").
constexpr std::string_view kFormWords[] = {"data", "code", "value", "val", "str", "string", "text",
                                           "hash", "hex", "b64", "base64", "raw", "bytes", "encoded"};

enum class NameKind { kNone, kOrdinaryWord, kSecret };

bool IsWordOrPlural(std::string_view word, std::string_view lower) {
  return EqualsLower(word, lower) || (word.size() == lower.size() + 1 && Lower(word.back()) == 's' &&
                                      EqualsLower(word.substr(0, lower.size()), lower));
}

// The tables' entries by their first letter (kSecretWords) and by their last (kSecretEndings), so that
// a word is compared only with the few entries that can match it.
// The first two letters of each word entry and the last two of each ending, for a quick first look.
struct NameTables {
  std::vector<std::string_view> by_first[26], by_last[26];
  bool starts[26][26] = {}, ends[26][26] = {};
  size_t longest = 0;
  NameTables() {
    for (auto w : kSecretWords) {
      by_first[w[0] - 'a'].push_back(w);
      longest = std::max(longest, w.size() + 1);
      starts[w[0] - 'a'][w[1] - 'a'] = true;
    }
    for (auto e : kSecretEndings) {
      by_last[e.back() - 'a'].push_back(e);
      ends[e[e.size() - 2] - 'a'][e.back() - 'a'] = true;
    }
  }
};

const NameTables& Tables() {
  static const NameTables tables;
  return tables;
}

NameKind ClassifyName(std::string_view name) {
  // A qualified name is named by its last part: "Material.SetPass" is an operation, "config.token" a token.
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot + 1 < name.size())
    name.remove_prefix(dot + 1);
  constexpr size_t kMaxWords = 16, kLongestRun = 4;
  Span spans[kMaxWords];  // the last kMaxWords words
  size_t count = 0, words = 0;
  size_t last_match = 0;  // the number of the last word a match ended at (1 for the first); 0: none
  ForEachWord(name, [&](size_t begin, size_t end) {
    ++words;
    if (count == kMaxWords) {
      std::copy(spans + 1, spans + kMaxWords, spans);
      --count;
    }
    spans[count++] = {begin, end};
    const size_t j = count - 1;
    const std::string_view word = name.substr(begin, end - begin);
    const NameTables& tables = Tables();
    bool match = false;
    for (size_t back = 0; back < 2 && back < word.size() && !match; ++back) {  // "tokens": the "n" too
      const char last = Lower(word[word.size() - 1 - back]);
      if (!IsLower(last) || (back == 1 && Lower(word.back()) != 's')) break;
      for (auto e : tables.by_last[last - 'a']) match = match || WordEndsIn(word, e);
    }
    size_t joined = 0;
    for (size_t from = j + 1; from-- > 0 && j - from < kLongestRun && !match;) {
      joined += spans[from].end - spans[from].begin;
      if (joined > tables.longest) break;
      const char first = Lower(name[spans[from].begin]);
      if (!IsLower(first)) continue;
      for (auto w : tables.by_first[first - 'a'])
        if (w.size() == joined || w.size() + 1 == joined) match = match || JoinedIs(name, spans, from, j, w);
    }
    if (match) last_match = words;
  });
  if (last_match == 0) return NameKind::kNone;
  const auto word = [&](size_t k) { return name.substr(spans[k].begin, spans[k].end - spans[k].begin); };
  // A header's name ("Set-Cookie") is no operation's.
  if (words > 1 && words == count && name.find('-') == std::string_view::npos)
    for (auto v : kOperationVerbs)
      if (EqualsLower(word(0), v)) return NameKind::kNone;
  // A compound name is a secret's only when a match ends at its last word that is no number, or at the
  // word before a form word.
  size_t last = count;  // one past the last word that is no number nor a version ("api_key_v2")
  while (last > 0 && IsDigit(name[spans[last - 1].begin])) --last;
  if (last > 1 && last < count && EqualsLower(word(last - 1), "v")) --last;
  if (last == 0) return NameKind::kNone;
  const size_t last_word = words - count + last;  // its number (1 for the first)
  bool form = false;
  for (auto f : kFormWords) form = form || EqualsLower(word(last - 1), f);
  if (last_match != last_word && !(form && last_match + 1 == last_word)) return NameKind::kNone;
  if (words == 1)
    for (auto o : kOrdinaryWordNames)
      if (IsWordOrPlural(name, o)) return NameKind::kOrdinaryWord;
  return NameKind::kSecret;
}

// Names repeat from line to line: the kinds of the last names classified, a slot by the name's hash, so
// that most words of a line are classified by one look-up. Per thread, so without a lock.
NameKind CachedNameKind(std::string_view name) {
  constexpr size_t kSlots = 256, kLongest = 30;
  if (name.empty() || name.size() > kLongest) return ClassifyName(name);
  struct Slot {
    uint8_t size;  // 0: empty
    NameKind kind;
    char bytes[kLongest];
  };
  thread_local Slot slots[kSlots];
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  Slot& slot = slots[(hash ^ (hash >> 15)) % kSlots];
  if (slot.size == name.size() && std::memcmp(slot.bytes, name.data(), name.size()) == 0) return slot.kind;
  slot.kind = ClassifyName(name);
  slot.size = static_cast<uint8_t>(name.size());
  std::memcpy(slot.bytes, name.data(), name.size());
  return slot.kind;
}

// False when no word of the name can be part of a table's entry: no word starts with an entry's first
// two letters, and none ends with an ending's last two. Most words of a line are told apart here.
bool MayNameSecret(std::string_view name) {
  const NameTables& tables = Tables();
  bool may = false;
  ForEachWord(name, [&](size_t begin, size_t end) {
    if (may) return;
    size_t second = begin + 1;
    while (second < name.size() && !IsAlnum(name[second])) ++second;
    const char a = Lower(name[begin]), b = second < name.size() ? Lower(name[second]) : '\0';
    if (IsLower(a) && IsLower(b) && tables.starts[a - 'a'][b - 'a']) may = true;
    for (size_t last = end; !may && last >= begin + 2; last -= 1) {
      const char y = Lower(name[last - 2]), z = Lower(name[last - 1]);
      if (IsLower(y) && IsLower(z) && tables.ends[y - 'a'][z - 'a']) may = true;
      if (last != end || z != 's') break;  // and before a plural "s"
    }
  });
  return may;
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

constexpr std::string_view kMark = kLogMask;

bool IsMarkAt(std::string_view text, size_t pos) { return text.compare(pos, kMark.size(), kMark) == 0; }

// The end of the value that starts at `pos`. A mark ends at itself (so a masked line masked again stays
// as it is); a quoted value ends at its closing quote, a bracketed one at its matching bracket (or the end
// of the text); a bare one at a stop, in an address also at "/", "?", "#" and "@".
size_t ValueEnd(std::string_view text, size_t pos, bool colon_form, bool in_url = false) {
  if (pos >= text.size()) return pos;
  if (IsMarkAt(text, pos)) return pos + kMark.size();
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
  const char* stops = colon_form ? "\r\n,;&\"'\\)]}" : " \t\r\n,;&\"'\\)]}";
  size_t end = pos;
  while (end < text.size() && !In(text[end], stops) && !(in_url && In(text[end], "/?#@"))) ++end;
  while (colon_form && end > pos && IsBlank(text[end - 1])) --end;
  return end;
}

// A bare value in prose without its sentence end ("is valid." -> "valid").
size_t ProseValueEnd(std::string_view text, size_t pos, bool in_url = false) {
  if (IsMarkAt(text, pos)) return pos + kMark.size();
  size_t end = ValueEnd(text, pos, false, in_url);
  if (end > pos && text[pos] != '"' && text[pos] != '\'' && text[pos] != '[' && text[pos] != '{')
    while (end > pos && In(text[end - 1], ".,:!?")) --end;
  return end;
}

size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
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
    while (trimmed > begin && In(text[trimmed - 1], ".,")) --trimmed;  // sentence end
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

bool IsSchemeWord(std::string_view word) {
  return EqualsLower(word, "basic") || EqualsLower(word, "bearer") || EqualsLower(word, "digest");
}

// A bare value that a line break cut in two ("api_key=SEC\nRET"): the next line's first word belongs to
// it when that line starts with it and it ends the line or looks like a credential. A quoted or
// bracketed value has its own end, and so has a mark: no next line is taken for it.
size_t ContinuedValueEnd(std::string_view text, size_t value, size_t value_end) {
  if (value_end == value || value_end >= text.size() || In(text[value], "\"'[{") || IsMarkAt(text, value))
    return value_end;
  size_t next = value_end;
  if (text[next] == '\r') ++next;
  if (next >= text.size() || text[next] != '\n') return value_end;
  ++next;
  size_t end = next;
  while (end < text.size() && IsTokenChar(text[end])) ++end;
  if (end == next) return value_end;
  const bool ends_line = end == text.size() || text[end] == '\n' || text[end] == '\r';
  return ends_line || LooksLikeCredential(text.substr(next, end - next)) ? end : value_end;
}

// The span of a secret's `name=value`, `name: value`, `name => value`, `"name": value` pair's value. `end`
// is just after the name; {0, 0} when no separator follows. In an address a bare value ends at "/".
std::pair<size_t, size_t> PairValue(std::string_view text, size_t end, bool colon_too, bool in_url) {
  // After the name: an optional closing quote (plain or escaped) and a Lua key's "]", blanks, then the
  // separator.
  size_t sep = end;
  while (sep < text.size() && In(text[sep], "\"'\\]") && sep < end + 3) ++sep;
  sep = SkipSpaces(text, sep);
  if (sep >= text.size()) return {0, 0};
  const char next = sep + 1 < text.size() ? text[sep + 1] : '\0';
  size_t length = 0;
  if (text[sep] == '=' || (text[sep] == ':' && (colon_too || next == '='))) {
    length = next == '>' || next == '=' ? 2 : 1;  // "=>", "==", ":="
  } else if (text[sep] == '-' && next == '>') {
    length = 2;
  }
  if (length == 0) return {0, 0};
  const bool colon_form = text[sep] == ':' && length == 1;
  const size_t value = SkipSpaces(text, sep + length);
  size_t value_end = colon_form ? ValueEnd(text, value, true, in_url) : ProseValueEnd(text, value, in_url);
  // "authorization=Basic dXNlcjpwYXNz": a scheme word, then the credential (on the next line too).
  const std::string_view word = text.substr(value, value_end - value);
  if (IsSchemeWord(word)) {
    const size_t next_word = SkipSpaces(text, value_end);
    if (next_word > value_end) value_end = std::max(value_end, ValueEnd(text, next_word, false));
  }
  return {value, ContinuedValueEnd(text, value, value_end)};
}

// Whether the name at `begin` stands where a key does: quoted, or first in its line, or after "{", ",",
// ";", ":", "&", "?", "(" or "[" ("login failed: key: ...").
bool AtKeyPlace(std::string_view text, size_t begin) {
  if (begin > 0 && (text[begin - 1] == '"' || text[begin - 1] == '\'')) return true;
  size_t at = begin;
  while (at > 0 && IsBlank(text[at - 1])) --at;
  return at == 0 || In(text[at - 1], "\n{,;:&?([");
}

bool IsLineStart(std::string_view text, size_t begin) {
  size_t at = begin;
  while (at > 0 && IsBlank(text[at - 1])) --at;
  return at == 0 || text[at - 1] == '\n';
}

// "Key: press E to interact", "Sign: 'Beware of the dog'": after the name that starts a line, ":" and
// prose (more than one word, or a quoted text of words): a label, not a pair.
bool IsLabel(std::string_view text, size_t end) {
  if (end >= text.size() || text[end] != ':' || (end + 1 < text.size() && text[end + 1] == '=')) return false;
  size_t value = end + 1;
  while (value < text.size() && IsBlank(text[value])) ++value;
  if (value >= text.size()) return false;
  const bool quoted = text[value] == '"' || text[value] == '\'';
  const size_t value_end = ValueEnd(text, value, true);
  const std::string_view words =
      quoted ? text.substr(value + 1, value_end > value + 1 ? value_end - value - 2 : 0)
             : text.substr(value, value_end - value);
  const size_t blank = words.find(' ');
  return blank != std::string_view::npos && blank > 0 && words.find_first_not_of(' ', blank) != std::string_view::npos;
}

// Naming members and attributes, which say which field their sibling holds ({"k": "session", "v": "S"},
// {name = "password", value = "S"}, <input name="password" value="S">).
// A naming key that names a secret itself ("key") names only before a member of the value.
bool IsValueKey(std::string_view key) {
  for (std::string_view k : {"value", "v", "val"})
    if (EqualsLower(key, k)) return true;
  return false;
}

// The key of the member or attribute whose quoted value starts at `begin`, quoted or bare, before ":" or
// "=", or an empty view.
std::string_view KeyBefore(std::string_view text, size_t begin) {
  constexpr size_t kLongestKey = 16;
  if (begin < 3 || (text[begin - 1] != '"' && text[begin - 1] != '\'')) return {};
  size_t at = begin - 1;
  while (at > 0 && IsBlank(text[at - 1])) --at;
  if (at == 0 || (text[at - 1] != ':' && text[at - 1] != '=')) return {};
  --at;
  while (at > 0 && IsBlank(text[at - 1])) --at;
  const bool quoted = at > 0 && (text[at - 1] == '"' || text[at - 1] == '\'');
  const size_t key_end = quoted ? at - 1 : at;
  size_t key = key_end;
  while (key > 0 && IsNameChar(text[key - 1]) && key_end - key < kLongestKey) --key;
  if (key == key_end) return {};
  if (quoted ? key == 0 || text[key - 1] != text[key_end] : key > 0 && IsNameChar(text[key - 1])) return {};
  return text.substr(key, key_end - key);
}

// The sibling after the member or attribute whose value ends at `end` (the closing quote): its key and
// its value's span. Members follow a ",", attributes a blank.
struct Sibling {
  std::string_view key;
  size_t value = 0, value_end = 0;
};
Sibling NextSibling(std::string_view text, size_t end) {
  size_t at = end;
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) ++at;
  const size_t after = at;
  at = SkipSpaces(text, at);
  if (at < text.size() && text[at] == ',') at = SkipSpaces(text, at + 1);
  else if (at == after) return {};
  const bool quoted = at < text.size() && (text[at] == '"' || text[at] == '\'');
  const size_t key = quoted ? at + 1 : at;
  size_t key_end = key;
  while (key_end < text.size() && IsNameChar(text[key_end]) && key_end - key < 64) ++key_end;
  if (key_end == key) return {};
  at = key_end;
  if (quoted) {
    if (at >= text.size() || text[at] != text[key - 1]) return {};
    ++at;
  }
  at = SkipSpaces(text, at);
  if (at >= text.size() || (text[at] != ':' && text[at] != '=')) return {};
  const size_t value = SkipSpaces(text, at + 1);
  return {text.substr(key, key_end - key), value, ValueEnd(text, value, false)};
}

// A tag's "value" attribute, where the attribute at `at` names the field (<input value="S"
// name="password">): within the tag around `at`, a short way back and forth.
std::pair<size_t, size_t> TagValueAttribute(std::string_view text, size_t at) {
  constexpr size_t kReach = 1024;
  size_t open = at;
  while (open > 0 && at - open < kReach && text[open - 1] != '<' && text[open - 1] != '>') --open;
  if (open == 0 || text[open - 1] != '<') return {0, 0};
  for (size_t k = open; k < text.size() && k < at + kReach && text[k] != '>';) {
    if (k > open && IsBlank(text[k - 1]) && text.compare(k, 5, "value") == 0) {
      size_t sep = SkipSpaces(text, k + 5);
      if (sep < text.size() && text[sep] == '=') {
        const size_t value = SkipSpaces(text, sep + 1);
        return {value, ValueEnd(text, value, false)};
      }
    }
    k = text[k] == '"' || text[k] == '\'' ? ValueEnd(text, k, false) : k + 1;
  }
  return {0, 0};
}

bool IsEmptyQuoted(std::string_view value) {
  return value == "\"\"" || value == "''" || value == "\\\"\\\"";
}

// The quoted name at `begin`, the value of a naming member or attribute: the value of its sibling (of
// the tag's "value" attribute in markup), or {0, 0}. A naming key that names a secret itself ("key")
// names only before a member of the value ({"key": "session", "value": "S"}).
std::pair<size_t, size_t> NamedValue(std::string_view text, size_t begin, size_t end) {
  const std::string_view key = KeyBefore(text, begin);
  if (key.empty() || !IsNamingKey(key)) return {0, 0};
  const bool strict = IsSecretName(key);
  // In markup the field's value is the tag's "value" attribute, wherever it stands.
  const size_t sep = text.find_last_of(":=", begin);
  if (!strict && sep != std::string_view::npos && text[sep] == '=')
    if (const auto attribute = TagValueAttribute(text, begin); attribute.second > attribute.first) return attribute;
  const Sibling sibling = NextSibling(text, end);
  if (!sibling.key.empty() && (!strict || IsValueKey(sibling.key))) return {sibling.value, sibling.value_end};
  return {0, 0};
}

// Where the naming member whose key is the name at [begin, end) ({"key": "session", "value": "S"}) has
// its quoted value's first byte, or 0 when the name is no naming member's key.
size_t NamedByMember(std::string_view text, size_t begin, size_t end) {
  size_t at = end;
  if (at < text.size() && begin > 0 && (text[at] == '"' || text[at] == '\'') && text[begin - 1] == text[at]) ++at;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at >= text.size() || (text[at] != ':' && text[at] != '=')) return 0;
  at = SkipSpaces(text, at + 1);
  if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return 0;
  const size_t value_end = ValueEnd(text, at, false);
  if (value_end < at + 2 || text[value_end - 1] != text[at]) return 0;
  const Sibling sibling = NextSibling(text, value_end - 1);
  const bool strict = IsSecretName(text.substr(begin, end - begin));
  return !sibling.key.empty() && (!strict || IsValueKey(sibling.key)) ? at + 1 : 0;
}

bool IsUrlStop(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || In(c, "\"'<>\\`");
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
void AddUrls(std::string_view text, Ranges& out, Ranges& authorities, Ranges& urls) {
  size_t from = 0;
  for (size_t at = text.find("//"); at != std::string_view::npos; at = text.find("//", from)) {
    const size_t begin = at + 2;
    from = begin;
    // "scheme://...", or a scheme-relative "//user:pw@host/p" where an address may start.
    const bool relative = at == 0 || In(text[at - 1], " \t\n\"'(=[,<");
    if (!relative && (at == 0 || text[at - 1] != ':')) continue;
    size_t end = begin;
    while (end < text.size() && !IsUrlStop(text[end]) && !In(text[end], "/?#")) ++end;
    if (relative && text.substr(begin, end - begin).find('@') == std::string_view::npos) {
      from = std::max(begin, end);
      continue;
    }
    while (end < text.size() && !IsUrlStop(text[end])) ++end;
    // "failed for http://h/p?a=1: 404": the sentence's punctuation is no part of the address.
    while (end > begin && In(text[end - 1], ".,:;!?")) --end;
    size_t authority_end = begin;
    while (authority_end < end && !In(text[authority_end], "/?#")) ++authority_end;
    authorities.emplace_back(begin, authority_end);
    urls.emplace_back(begin, end);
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
      while (param_end < end && !In(text[param_end], ";/?#")) ++param_end;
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

bool IsEmailLocalChar(char c) {
  return IsAlnum(c) || In(c, "._%+-_");
}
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
      } else if (!In(text[k], " -.()") || ++separators > 2) {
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

// Lists of quoted or bare elements opened by "(", "[" or "{": a pair (("password", "S"), ("token", "=",
// "S")) masks its value whatever it says, and so does a name/value list (["user", "bob", "password",
// "S"]: names at the even places); in any other list (["token", "password", "key"] lists names) the
// element after a secret's name (and its separators) is masked unless it is a name too. A list that does
// not close within a short reach is read as far as it goes: the element after the name that opens it is
// its value.
void AddListValues(std::string_view text, Ranges& out) {
  constexpr size_t kMaxElements = 64, kReach = 4096, kLongestElement = 512;
  struct Element {
    size_t begin, end;
    std::string_view content;
  };
  Element elements[kMaxElements];
  size_t from = 0;
  for (size_t open = text.find_first_of("([{"); open < text.size(); open = text.find_first_of("([{", from)) {
    from = open + 1;
    const char closer = text[open] == '(' ? ')' : text[open] == '[' ? ']' : '}';
    size_t n = 0, at = SkipSpaces(text, open + 1);
    bool closed = false;
    while (n < kMaxElements && at < text.size() && at < open + kReach) {
      const char c = text[at];
      if (In(c, ",([{)]}") || IsSpace(c)) break;
      size_t end = at;
      const bool escaped = c == '\\' && at + 1 < text.size() && text[at + 1] == '"';
      if (c == '"' || c == '\'' || escaped) {
        end = ValueEnd(text, at, false);
      } else {
        while (end < text.size() && end - at < kLongestElement && !In(text[end], " \t\r\n,;&\"'\\([{)]}")) ++end;
      }
      if (end - at > kLongestElement) break;
      std::string_view content = text.substr(at, end - at);
      const size_t quote = escaped ? 2 : (c == '"' || c == '\'') ? 1 : 0;
      if (quote > 0) {
        if (content.size() < 2 * quote || content.substr(content.size() - quote) != content.substr(0, quote)) break;
        content = content.substr(quote, content.size() - 2 * quote);
      }
      elements[n++] = {at, end, content};
      at = SkipSpaces(text, end);
      if (at < text.size() && text[at] == ',') {
        at = SkipSpaces(text, at + 1);
        continue;
      }
      closed = at < text.size() && text[at] == closer;
      break;
    }
    if (n == 0) continue;
    if (closed) from = at + 1;
    const auto names_secret = [&](size_t k) { return IsNameOfSecret(elements[k].content); };
    const auto mask = [&](size_t k) {
      if (!IsEmptyQuoted(text.substr(elements[k].begin, elements[k].end - elements[k].begin)))
        out.emplace_back(elements[k].begin, elements[k].end);
    };
    bool name_value = closed && n >= 4 && n % 2 == 0;
    for (size_t k = 0; name_value && k < n; k += 2) {
      const std::string_view name = elements[k].content;
      name_value = !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), IsNameChar);
    }
    for (size_t k = 0; k < n; k += name_value ? 2 : 1) {
      if (!names_secret(k)) continue;
      size_t value = k + 1;
      while (!name_value && value + 1 < n && value < k + 3 && IsValueSeparator(elements[value].content)) ++value;
      if (value >= n) continue;
      const bool pair = name_value || (k == 0 && (!closed || value + 1 == n));
      if (pair || !names_secret(value)) mask(value);
    }
  }
}

// The [begin, end) spans to mask in one layer of the text (see the header).
Ranges SensitiveValues(std::string_view text, int depth) {
  Ranges out;
  size_t next_close = 0, next_open = 0;  // the next '>' and '<' from where they were last looked for
  // The next "<" or ">" that is no mark's: a masked element masked again stays as it is.
  auto find_from = [&](size_t& cached, char c, size_t from) {
    if (cached < from || cached == 0) {
      cached = std::min(text.find(c, from), text.size());
      while (cached < text.size() && (c == '<' ? IsMarkAt(text, cached)
                                               : cached + 1 >= kMark.size() &&
                                                     IsMarkAt(text, cached + 1 - kMark.size())))
        cached = std::min(text.find(c, cached + 1), text.size());
    }
    return cached;
  };
  Ranges authorities, urls;
  AddUrls(text, out, authorities, urls);
  size_t url = 0;  // the first address that does not end before i
  AddListValues(text, out);
  size_t i = 0;
  while (i < text.size()) {
    if (!IsNameChar(text[i]) || (i > 0 && IsNameChar(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end > i + 1 && text[end - 1] == '-' && end < text.size() && text[end] == '>') --end;  // "token->..."
    const std::string_view name = text.substr(i, end - i);
    const NameKind kind = MayNameSecret(name) ? CachedNameKind(name) : NameKind::kNone;
    if (kind == NameKind::kNone) {
      // "Bearer 9f8e7d6c5b4a": the credential after an authorization scheme, without a header's name.
      if (name == "Bearer" || name == "Basic" || name == "Digest") {
        const size_t word = SkipSpaces(text, end);
        size_t word_end = word;
        while (word_end < text.size() && IsTokenChar(text[word_end])) ++word_end;
        if (word > end && LooksLikeCredential(text.substr(word, word_end - word))) {
          out.emplace_back(word, ContinuedValueEnd(text, word, word_end));
          i = word_end;
          continue;
        }
      }
      i = end;
      continue;
    }
    // Lua's own form of a chunk's place ('[string "pass_check"]:1:') holds a name, not a pair.
    if (text.compare(end, 3, "\"]:") == 0 && end + 3 < text.size() && IsDigit(text[end + 3])) {
      i = end;
      continue;
    }
    while (url < urls.size() && urls[url].second <= i) ++url;
    const bool in_url = url < urls.size() && urls[url].first <= i;
    // An element named like a secret (<token>...</token>, <password value="S"/>); "<sid=S>" is a pair.
    if (i > 0 && text[i - 1] == '<' && (end == text.size() || IsBlank(text[end]) || In(text[end], ">/"))) {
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
    // A name that is also an ordinary word ("pass", "key") names a secret only in a pair, and "name:"
    // only where a key stands; a path's part ("/etc/passwd") is no name in prose.
    const bool ordinary = kind == NameKind::kOrdinaryWord;
    const bool in_path = i > 0 && (text[i - 1] == '/' || text[i - 1] == '\\');
    // {"key": "session", "value": "S"}: the member names the field its sibling holds; its value is
    // looked at as a name next.
    if (IsNamingKey(name)) {
      if (const size_t named = NamedByMember(text, i, end); named != 0) {
        i = named;
        continue;
      }
    }
    if (ordinary && IsLineStart(text, i) && IsLabel(text, end)) {
      i = end;
      continue;
    }
    std::pair<size_t, size_t> span = PairValue(text, end, !ordinary || AtKeyPlace(text, i), in_url);
    // A trailing ">" closes the markup the pair stands in ("<sid=S>").
    if (span != kNone && i > 0 && text[i - 1] == '<' && span.second > span.first && text[span.second - 1] == '>' &&
        !IsMarkAt(text, span.first))
      --span.second;
    if (span == kNone) span = NamedValue(text, i, end);
    if (span == kNone && !ordinary && !in_path) span = NextLineValue(text, end);
    if (span == kNone && !ordinary && !in_path) span = WordAfterName(text, end);
    const std::string_view value = text.substr(span.first, span.second - span.first);
    if (span.second > span.first && !IsEmptyQuoted(value)) out.push_back(span);
    i = std::max(end, span.second);
  }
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
struct Escape {
  char c = 0;         // what it stands for
  size_t length = 0;  // 0: no escape starts here
  bool dropped = false;
};

// The escape that starts at `i`, if any.
Escape EscapeAt(std::string_view text, size_t i) {
  const char first = text[i];
  if (first == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0)
    return {static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])), 3, false};
  if (first == '\xE2' || first == '\xEF' || first == '\xD8')
    if (const size_t hidden = InvisibleLength(text, i); hidden > 0) return {0, hidden, true};
  if (first == '&' || first == '\\' || first == '\xEF' || first == '\xE3') {
    const auto [c, length] = first == '&' ? CharacterReference(text, i) : WideCharacter(text, i);
    if (length > 0) return {c, length, false};
  }
  return {};
}

bool HasEscape(std::string_view text) {
  for (size_t i = text.find_first_of("%&\\\xEF\xE3\xE2\xD8"); i < text.size();
       i = text.find_first_of("%&\\\xEF\xE3\xE2\xD8", i + 1))
    if (EscapeAt(text, i).length > 0) return true;
  return false;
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
    const Escape escape = EscapeAt(text, i);
    if (escape.length == 0) {
      origin.push_back(i);
      decoded.push_back(text[i++]);
      continue;
    }
    // A dropped character ("tok\u200Ben" reads "token") starts no byte of the layer.
    if (!escape.dropped) {
      origin.push_back(i);
      decoded.push_back(escape.c);
    }
    i += escape.length;
    any = true;
  }
  origin.push_back(text.size());
  return any;
}

// Whether a base64 run's bytes are all text (what AddEncodedPairs decodes and searches), stopping at
// the first that is not.
bool DecodesToText(std::string_view run) {
  uint32_t bits = 0;
  int count = 0;
  for (char ch : run) {
    bits = (bits << 6) | static_cast<uint32_t>(Base64Digit(ch));
    count += 6;
    if (count >= 8) {
      count -= 8;
      const unsigned char c = static_cast<unsigned char>((bits >> count) & 0xFF);
      if (!((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r')) return false;
    }
  }
  return true;
}

// Classes of bytes for the first look: one table lookup a byte.
enum : uint8_t {
  kLowerByte = 1,
  kUpperByte = 2,
  kDigitByte = 4,
  kNamePunct = 8,
  kBase64Punct = 16,
  kLookByte = 32
};

struct ByteClasses {
  uint8_t of[256] = {};
  ByteClasses() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] |= kLowerByte;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] |= kUpperByte;
    for (int c = '0'; c <= '9'; ++c) of[c] |= kDigitByte;
    for (unsigned char c : std::string_view("_-.")) of[c] |= kNamePunct;
    for (unsigned char c : std::string_view("+/-_")) of[c] |= kBase64Punct;
    // What starts an address, an escape, personal data, markup or a signed token.
    for (unsigned char c : std::string_view("@%&\\+/e\xE2\xEF\xE3\xD8")) of[c] |= kLookByte;
  }
};

// Whether the byte at `i`, one of kLookByte, starts something to look at closely: an escape that
// decodes, an "@", a "+" before a digit, "//", "eyJ".
bool StartsSomething(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  const char next = i + 1 < text.size() ? text[i + 1] : '\0';
  if (c == '@') return true;
  if (c == '+') return IsDigit(next) || next == '(';
  if (c == '/') return next == '/';
  if (c == 'e') return next == 'y' && i + 2 < text.size() && text[i + 2] == 'J';
  return EscapeAt(text, i).length > 0;
}

// False when no rule can find anything in the text: no byte that starts an address, an escape,
// personal data, markup or a signed token, no word that may name a secret (MayNameSecret's test, made
// here as the words go by) or an authorization scheme, no base64 run that decodes to text. Most lines
// end here, after one look at each byte.
bool MayHoldSecrets(std::string_view text) {
  static const ByteClasses classes;
  const NameTables& tables = Tables();
  constexpr uint8_t kAlnum = kLowerByte | kUpperByte | kDigitByte;
  constexpr size_t kMinRun = 8;
  const size_t n = text.size();
  size_t name_begin = 0, run_begin = 0;  // the current name and base64 run
  bool in_name = false, in_run = false, name_may = false;
  char first = 0;             // a word's first letter, while its second is awaited
  char last = 0, before = 0;  // the last two letters of the current word
  uint8_t prev = 0;
  auto end_word = [&] {
    if (last != 0 && before != 0 && tables.ends[before - 'a'][last - 'a']) name_may = true;
    last = before = 0;
  };
  auto end_name = [&](size_t end) -> bool {
    end_word();
    first = 0;
    in_name = false;
    const std::string_view name = text.substr(name_begin, end - name_begin);
    if ((name[0] == 'B' || name[0] == 'D') && (name == "Bearer" || name == "Basic" || name == "Digest"))
      return true;
    if (!name_may) return false;
    const NameKind kind = CachedNameKind(name);
    if (kind != NameKind::kOrdinaryWord) return kind == NameKind::kSecret;
    // An ordinary word names a secret only in a pair (quoted, or before a separator) or an element, not
    // in a label ("Key: press E") nor as a word of prose before a comma ("PASS, next").
    if (name_begin > 0 && In(text[name_begin - 1], "\"'<")) return true;
    size_t at = end;
    while (at < n && at < end + 3 && In(text[at], "\"'\\]")) ++at;
    at = SkipSpaces(text, at);
    if (at >= n || !In(text[at], "=:-,")) return false;
    if (text[at] == ':' && at == end && IsLineStart(text, name_begin) && IsLabel(text, end)) return false;
    if (text[at] == ',') {
      size_t before = name_begin;
      while (before > 0 && IsBlank(text[before - 1])) --before;
      return before > 0 && In(text[before - 1], "([{,");
    }
    return true;
  };
  for (size_t i = 0; i <= n; ++i) {
    const unsigned char c = i < n ? static_cast<unsigned char>(text[i]) : 0;
    const uint8_t cls = i < n ? classes.of[c] : 0;
    if ((cls & kLookByte) && StartsSomething(text, i)) return true;
    // Base64 runs.
    const bool base64 = (cls & (kAlnum | kBase64Punct)) != 0;
    if (base64 && !in_run) run_begin = i, in_run = true;
    if (!base64 && in_run) {
      in_run = false;
      const size_t length = i - run_begin;
      if (length >= kMinRun && length % 4 != 1 && DecodesToText(text.substr(run_begin, length))) return true;
    }
    // Names and their words.
    if (!(cls & (kAlnum | kNamePunct))) {
      if (in_name && end_name(i)) return true;
      prev = 0;
      continue;
    }
    if (!in_name) name_begin = i, in_name = true, name_may = false;
    if (!(cls & kAlnum)) {  // "_", "-", ".": between words
      end_word();
      prev = 0;
      continue;
    }
    const uint8_t next = i + 1 < n ? classes.of[static_cast<unsigned char>(text[i + 1])] : 0;
    const bool starts = !(prev & kAlnum) || ((cls & kDigitByte) != (prev & kDigitByte)) ||
                        ((cls & kUpperByte) && (!(prev & kUpperByte) || (next & kLowerByte)));
    if (starts) end_word();
    const char letter = (cls & kDigitByte) ? 0 : Lower(static_cast<char>(c));
    if (first != 0) {
      if (letter != 0 && tables.starts[first - 'a'][letter - 'a']) name_may = true;
      first = 0;
    }
    if (starts) first = letter;
    if (letter != 0) {
      // Before a final plural "s", the two letters before it count too.
      if (letter == 's' && last != 0 && before != 0 && tables.ends[before - 'a'][last - 'a']) name_may = true;
      before = last;
      last = letter;
    } else {
      last = before = 0;
    }
    prev = cls;
    // Small letters inside a word start nothing: all but the last two of a run are passed over at once
    // ("eyJ" may end one).
    if (first == 0 && letter != 0) {
      size_t j = i + 1;
      while (j < n && (classes.of[static_cast<unsigned char>(text[j])] & kLowerByte)) ++j;
      if (j >= i + 4) {
        i = j - 3;
        last = text[i];
        prev = kLowerByte;
      }
    }
  }
  return false;
}

// A span that holds the mark already (quoted or not): a line masked before it is written stays as it is.
bool IsMarked(std::string_view span) {
  if (span.size() >= 2 && (span[0] == '"' || span[0] == '\'') && span.back() == span[0])
    span = span.substr(1, span.size() - 2);
  if (span.size() >= 4 && span.substr(0, 2) == "\\\"" && span.substr(span.size() - 2) == "\\\"")
    span = span.substr(2, span.size() - 4);
  return span == kLogMask;
}

// One round of the masking of a whole text, without the cut.
std::string MaskOnce(std::string_view text) {
  if (!MayHoldSecrets(text)) return std::string(text);
  Ranges masked = SensitiveValues(text);
  // A URL, form, markup or script text hides its pairs behind escapes ("token%3DLEAK", "token%253DLEAK",
  // "token&#61;LEAK", "\\u0074oken=LEAK", full-width "token＝LEAK"): pairs are looked for in each decoded
  // layer down to the last, and their values masked where they stand encoded. Each round shrinks the
  // text, but one escape a round would make the rounds quadratic: past kMaxLogDecodeWork times the text's
  // length in all, the text is described.
  if (HasEscape(text)) {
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

// The masking of a whole text, without the cut: rounds until a round changes nothing, so that a masked
// line masked again stays as it is (a mark can give a rule a new place to start: "pass://x<redacted>").
// A text that still changes after a few rounds is described instead.
std::string MaskWhole(std::string_view text) {
  constexpr int kMaxRounds = 4;
  std::string masked = MaskOnce(text);
  if (masked == text) return masked;
  for (int round = 1; round < kMaxRounds; ++round) {
    std::string again = MaskOnce(masked);
    if (again == masked) return masked;
    masked.swap(again);
  }
  return DescribeLogText(text);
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
  return CachedNameKind(name) != NameKind::kNone;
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
  // The whole message is masked before the cut: a cut secret would show its start ("https://bob:hun").
  std::string out = MaskWhole(text);
  if (out.size() <= limit) return out;
  size_t end = CutEnd(out, limit);
  // Nor does the cut split a mark.
  const std::string_view mark = kLogMask;
  for (size_t k = end > mark.size() ? end - mark.size() + 1 : 0; k < end; ++k)
    if (out.compare(k, mark.size(), mark) == 0) {
      end = k;
      break;
    }
  out.resize(end);
  out += CutNote(text);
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

namespace {

std::atomic<size_t> g_maskings{0};

// The written forms of recent messages, one a slot by the text's hash: stderr and the log file write each
// message, and it is masked once. Short messages only, so that what is kept stays small.
class RecentLines {
 public:
  static constexpr size_t kSlots = 64, kLongest = 4096;

  std::string Printable(std::string_view text, bool stack) {
    if (text.size() > kLongest) return Compute(text, stack);
    const size_t hash = std::hash<std::string_view>{}(text) ^ static_cast<size_t>(stack);
    Slot& slot = slots_[hash % kSlots];
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (slot.hash == hash && slot.stack == stack && slot.text == text) return slot.shown;
    }
    std::string shown = Compute(text, stack);
    std::lock_guard<std::mutex> hold(lock_);
    slot.hash = hash;
    slot.stack = stack;
    slot.text.assign(text);
    slot.shown = shown;
    return shown;
  }

 private:
  struct Slot {
    size_t hash = 0;
    bool stack = false;
    std::string text, shown;
  };
  static std::string Compute(std::string_view text, bool stack) {
    g_maskings.fetch_add(1, std::memory_order_relaxed);
    return Escaped(MaskLogSecrets(text), stack);
  }
  std::mutex lock_;
  Slot slots_[kSlots];
};

RecentLines& Recent() {
  static RecentLines* recent = new RecentLines;  // never freed: lines are written until the very end
  return *recent;
}

}  // namespace

std::string PrintableLogText(std::string_view text) {
  return Recent().Printable(text, false);
}

std::string PrintableLogStack(std::string_view stack) {
  return Recent().Printable(stack, true);
}

size_t LogMaskingCount() {
  return g_maskings.load(std::memory_order_relaxed);
}

bool IsNamingKey(std::string_view key) {
  for (std::string_view k : {"name", "key", "field", "param", "parameter", "k", "n", "label"})
    if (EqualsLower(key, k)) return true;
  return false;
}

}  // namespace engine
