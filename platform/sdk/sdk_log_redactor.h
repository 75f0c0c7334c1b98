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
// Names. A member name is split into words at separators, case changes and letter/digit boundaries
// ("sessionKey" -> session key, "APIKey1" -> api key 1, "pass_Word" -> pass word) and compared in lower
// case. It is sensitive when a run of its words, joined, is one of kSensitiveWords ("pass"+"word" ->
// password; a plural "s" is ignored), or when one word ends in one of kSensitiveEndings ("apikey",
// "accesstoken"). To mask more names, add lines to those two tables (joined lower-case words). Matching
// errs on the side of hiding (a storage field named "key" is hidden too).
//
// Texts. RedactText takes an outside text meant to be JSON (call parameters, answers, Android calls)
// and keeps its structure readable while masking every value whose shape is not plainly harmless:
// numbers, booleans, null, the empty string and plain words (kMaxPlainWord or fewer letters in parts
// joined by "_" or "-", each with at most three digits after it, humps that read as words: "F1",
// "banana", "zh-CN", "SDKResponse") stay; any other string becomes the mark. A member name that is not
// a plain identifier (a letter or "_", then letters, digits, "_", "-", ".") is masked too, as
// "<redacted>", "<redacted 2>", ... in its object ({"token=LEAK":1} -> {"<redacted>":1}). A string
// that holds JSON is walked the same way (one that looks like JSON but is not is described, see
// below). On top of that, by name: every member with a sensitive name, at any depth, gets the mark
// whatever its value (a number too); in objects, the members beside a naming member ("name", "key",
// "field", "param", "label"...) whose value is a sensitive name are masked ({"name": "token", "value":
// <redacted>}); in lists, the element after one that is a sensitive name, past separators ("=", "is"),
// is masked (["token", "=", <redacted>]), and so is the second of a two-element list whose first is
// one. When nothing is masked the text is returned unchanged; otherwise it is re-written compactly. A
// text that is not valid JSON, or is nested deeper than kMaxDepth, is never quoted: it becomes its
// length and a digest ("<not JSON: 42 bytes, digest 0123456789abcdef>"), which tells two texts apart
// without showing them.
// RedactFreeText is for messages of our own that may quote a value (error texts, service messages): it
// masks by shape. `name=value`, `name: value`, `name => value` and `"name": value` pairs of sensitive
// names are masked, also where escapes hide them (percent-encoding to any depth, "cb%3Ftoken%3DLEAK",
// HTML character references, "token&#61;LEAK", "\u" escapes and full-width forms, "token＝LEAK"): the
// text is decoded round by round until nothing changes, each layer is searched, and each value is
// masked where it stands encoded; a text whose rounds would read more than kMaxDecodeWork times its
// length is described instead. Also masked: the attributes and content of an element with a sensitive
// name ("<token><redacted></token>"), URL user information ("https://<redacted>@host/"), compact
// signed tokens (three base64url parts joined by dots, the first starting "eyJ"), base64 runs that
// decode to text holding any of these, and in prose ("my token is 9f8e7d6c5b") the word after a
// sensitive name when it looks like a credential (kMinCredentialLength or more of letters, digits and
// "-_./+=~", mixing at least two of lower case, upper case past the first letter, digits and those
// symbols), or, past a few plain words and a linking word ("the password for admin is ..."), when it
// is no plain word. Ordinary prose ("the token is valid") stays.
// Pure functions, thread-safe; cost linear in the text.
//
// Length. A log line shows at most kMaxLoggedText of one outside value: Cut keeps the start and says
// how long the whole was ("... (20971520 characters)"). RedactText, RedactFreeText and RedactedDump
// give their texts cut; log lines that print an outside value unredacted (names, addresses, error
// texts) pass it through Cut.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

class SDKLogRedactor {
 public:
  static constexpr const char* kRedactionMark = "<redacted>";
  // Deeper JSON is not walked (log lines never recurse without a limit).
  static constexpr int kMaxDepth = 512;
  // A word after a sensitive name with no separator is masked from this length on (when it mixes kinds
  // of characters, see RedactFreeText).
  static constexpr size_t kMinCredentialLength = 8;
  // Decoding rounds of one text read at most this many times its length in all.
  static constexpr size_t kMaxDecodeWork = 16;
  // Letters of a plain word, the longest string value RedactText shows.
  static constexpr size_t kMaxPlainWord = 24;
  // Bytes of one outside value a log line shows.
  static constexpr size_t kMaxLoggedText = 4096;

  // A run of words of a name that, joined, equals one of these makes the name sensitive.
  static constexpr std::string_view kSensitiveWords[] = {
      "key",      "secret",     "token",      "signature", "sign",   "password", "passwd", "pwd",
      "iv",       "encrypted",  "authorization", "cookie", "session", "sessionid", "ticket", "credential",
      "cloudid",
      // the upload service's secret key; the host adapter's raw and decoded user information
      "sk",       "rawdata",    "userinfo",
  };
  // A single word ending in one of these makes the name sensitive ("apikey", "accesstoken"). A bare
  // "key" ending would take "hotkey" and "monkey" too.
  static constexpr std::string_view kSensitiveEndings[] = {
      "apikey", "appkey",  "accesskey", "secretkey", "privatekey", "sessionkey", "authkey",    "signkey",
      "secret", "token",   "password",  "signature", "cookie",     "ticket",     "credential",
  };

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
