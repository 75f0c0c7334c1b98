#pragma once
// SDKLogRedactor: keeps secrets and personal data of SDK calls out of the log.
//
// The SDK bridge and its adapters log call parameters, answers and adapter configurations. Before such
// a text goes to the log, the values of its sensitive fields are replaced by kRedactionMark; the rest
// of the text stays as it was. The scripts still receive the full texts (event 750); only log lines
// pass through here.
//
//   Debug::Log("SDKMgr CallSDK: " + name + " " + func + " " + SDKLogRedactor::RedactText(param_json));
//
// Sensitive field names: keys, secrets, tokens, signatures, passwords, encrypted data and its iv,
// cloud ids. A name is split into words at separators and case changes ("sessionKey" -> session, key;
// "cloudID" -> cloud, id), and is sensitive when a word is "key", "secret", "token", "signature",
// "sign", "password", "passwd", "pwd", "iv" or "encrypted", when a word ends in "key", "secret",
// "token", "password" or "signature" ("apikey", "accesstoken"), or when it holds "cloud" followed by
// "id". Matching errs on the side of hiding (a storage field named "key" is hidden too).
//
// RedactText on JSON text: every member with a sensitive name, at any depth, gets the mark as its value
// (whatever the value was); a string member that itself holds JSON is searched the same way. When
// nothing is sensitive the text is returned unchanged; otherwise it is re-written compactly. On text
// that is not JSON (broken parameters, free text) it masks `"name": value` and `name=value` forms of
// sensitive names, up to the end of the value. Pure functions, thread-safe; cost linear in the text.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

class SDKLogRedactor {
 public:
  static constexpr const char* kRedactionMark = "<redacted>";

  static bool IsSensitiveKey(std::string_view name);
  // The text with its sensitive values masked (see above).
  static std::string RedactText(std::string_view text);
  // A copy of the value with every sensitive member masked.
  static nlohmann::ordered_json RedactJson(const nlohmann::ordered_json& value);
  // RedactJson, written compactly (invalid UTF-8 replaced) for a log line.
  static std::string RedactedDump(const nlohmann::ordered_json& value);
};
