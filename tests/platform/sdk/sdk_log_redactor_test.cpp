#include "platform/sdk/sdk_log_redactor.h"

#include <gtest/gtest.h>

namespace {

TEST(SDKLogRedactor, TellsSensitiveFieldNames) {
  const char* sensitive[] = {"key",           "AppKey",  "sessionKey", "session_key", "apikey", "APIKey",
                             "AppSecret",     "secret",  "token",      "access_token", "accessToken",
                             "signature",     "paySign", "sign",       "password",     "passwd", "pwd",
                             "encryptedData", "iv",      "IV",         "cloudID",      "cloud_id", "cloudid"};
  const char* plain[] = {"sdk_name", "func_name", "param", "guid", "response", "errMsg", "AppId", "UserId",
                         "path",     "err",       "design", "signal", "rawValue", "ivory", "value", "type"};
  for (const char* name : sensitive) EXPECT_TRUE(SDKLogRedactor::IsSensitiveKey(name)) << name;
  for (const char* name : plain) EXPECT_FALSE(SDKLogRedactor::IsSensitiveKey(name)) << name;
}

TEST(SDKLogRedactor, MasksSensitiveValuesAndKeepsTheRest) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // Nothing sensitive: the text stays byte for byte.
      {R"({"a": 1, "b":"x"})", R"({"a": 1, "b":"x"})"},
      {"plain text", "plain text"},
      {"", ""},
      // JSON: any depth, any value kind, key order kept.
      {R"({"AppKey":"k1","Region":"cn","AppSecret":"s1"})", R"({"AppKey":"<redacted>","Region":"cn","AppSecret":"<redacted>"})"},
      {R"({"user":{"token":12345,"name":"n"},"list":[{"iv":"x"}]})",
       R"({"user":{"token":"<redacted>","name":"n"},"list":[{"iv":"<redacted>"}]})"},
      {R"({"signature":{"a":1},"cloudID":null})", R"({"signature":"<redacted>","cloudID":null})"},
      // A string member holding JSON is searched too.
      {R"({"sdk_name":"X","param":"{\"password\":\"p\"}"})", R"({"sdk_name":"X","param":"{\"password\":\"<redacted>\"}"})"},
      // Not JSON: quoted-name and query forms.
      {R"({"token":"abc","x":1)", R"({"token":"<redacted>","x":1)"},
      {R"({"encryptedData": "unterminated)", R"({"encryptedData": "<redacted>")"},
      {R"({"pwd": 1234, "n": 2 oops)", R"({"pwd": <redacted>, "n": 2 oops)"},
      {"https://h/p?token=abc&x=1&sign=zz", "https://h/p?token=<redacted>&x=1&sign=<redacted>"},
  };
  for (const auto& c : cases) EXPECT_EQ(SDKLogRedactor::RedactText(c.in), c.out) << c.in;
}

TEST(SDKLogRedactor, RedactJsonLeavesTheOriginalWhole) {
  nlohmann::ordered_json value = {{"secret", "s"}, {"keep", "k"}};
  EXPECT_EQ(SDKLogRedactor::RedactedDump(value), R"({"secret":"<redacted>","keep":"k"})");
  EXPECT_EQ(value["secret"], "s");
}

}  // namespace
