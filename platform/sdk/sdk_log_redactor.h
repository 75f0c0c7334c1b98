#pragma once
// SDKLogRedactor: keeps secrets and personal data of SDK calls out of the log.
//
// The SDK bridge and its adapters log call parameters, answers and adapter configurations. Before such
// a text goes to the log, every value that may hold a secret is replaced by kRedactionMark; names and
// structure stay readable. The scripts still receive the full texts (event 750); only log lines
// pass through here.
//
//   Debug::Log("SDKMgr CallSDK: " + name + " " + func + " " + SDKLogRedactor::RedactText(param_json));
//
// Names. IsSensitiveKey is the log's one rule for names of secrets (engine::IsSecretName, the tables
// engine::kSecretWords and engine::kSecretEndings in engine/core/log_text.h).
//
// Texts. RedactText takes an outside text meant to be JSON (call parameters, answers, Android calls)
// and keeps its structure readable while masking every value whose shape is not plainly harmless:
// numbers, booleans, null, the empty string and plain words (engine::kMaxPlainWord or fewer letters in parts
// joined by "_" or "-", each with at most three digits after it, humps that read as words: "F1",
// "banana", "zh-CN", "SDKResponse") stay; any other string becomes the mark. A member name that is not
// a plain identifier (a letter or "_", then letters, digits, "_", "-", ".") is masked too, as
// "<redacted>", "<redacted 2>", ... in its object ({"token=LEAK":1} -> {"<redacted>":1}). A string
// that holds JSON is walked the same way (one that looks like JSON but is not is described, see below).
// On top of that, by name: every member with a sensitive name, at any depth, gets the mark whatever its
// value (a number too; null and "" stay, they hide nothing); in objects, the members beside a naming
// member ("name", "key", "field", "param", "label"...) whose value is a sensitive name are masked
// ({"name": "token", "value": <redacted>}); in lists, the element after one that is a sensitive name,
// past separators ("=", "is"), is masked (["token", "=", <redacted>]), and so is the second of a
// two-element list whose first is one. When nothing is masked the text is returned unchanged; otherwise it is
// re-written compactly. A text that is not valid JSON, or is nested deeper than kMaxDepth, is never quoted:
// it becomes its length and a digest ("<not JSON: 42 bytes, digest 0123456789abcdef>"), which tells two texts
// apart without showing them. RedactFreeText is for messages of our own that may quote a value (error texts,
// service messages): it is the masking every written line gets anyway (engine::MaskLogSecrets: URLs, values
// under names of secrets, also behind escapes, signed tokens, e-mail addresses and phone numbers in the
// international form), over the whole text, then cut to kMaxLoggedText.
//
// Personal data: on SDK lines every string value that is no plain word is masked, so e-mail addresses,
// phone numbers, names and ids do not reach the log; a number stays unless its member's name is one of
// a secret or of personal data ("pin", "phone", "mobile", "email"...). In free text, e-mail addresses
// and "+"-numbers are masked (see engine/core/log_text.h).
//
// Pure functions, thread-safe; cost linear in the text.
//
// Length. A log line shows at most kMaxLoggedText of one outside value: Cut keeps the start and says
// how long the whole was ("... (20971520 characters)"). RedactText, RedactFreeText and RedactedDump
// give their texts cut; log lines that print an outside value unredacted (names, addresses, error
// texts) pass it through Cut.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "engine/core/log_text.h"

class SDKLogRedactor {
 public:
  static constexpr const char* kRedactionMark = engine::kLogMask;
  // Deeper JSON is not walked (log lines never recurse without a limit).
  static constexpr int kMaxDepth = 512;
  // Bytes of one outside value a log line shows.
  static constexpr size_t kMaxLoggedText = 4096;

  static bool IsSensitiveKey(std::string_view name);
  // The text with every value that is not plainly harmless masked, or its description when it is not
  // JSON (see above).
  static std::string RedactText(std::string_view text);
  // Free text with the values of sensitive names masked where they can be told by their shape.
  static std::string RedactFreeText(std::string_view text);
  // The text when it is at most `limit` bytes long; else its first `limit` bytes (a UTF-8 character is
  // not split) and "... (N characters)", N the whole text's count of UTF-8 characters.
  static std::string Cut(std::string_view text, size_t limit = kMaxLoggedText);
  // "<not JSON: N bytes, digest D>": what a log line shows of a text it must not quote.
  static std::string Describe(std::string_view text);
  // A copy of the value masked as RedactText masks a text.
  static nlohmann::ordered_json RedactJson(const nlohmann::ordered_json& value);
  // RedactJson, written compactly (invalid UTF-8 replaced) for a log line.
  static std::string RedactedDump(const nlohmann::ordered_json& value);
};
