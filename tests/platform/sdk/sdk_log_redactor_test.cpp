#include "platform/sdk/sdk_log_redactor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdk/sdk_json.h"
#include "tests/log_shapes.h"
#include "tests/platform/secret_shapes.h"

namespace {

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SDKLogRedactor, TellsSensitiveFieldNames) {
  const char* sensitive[] = {"key",           "AppKey",  "sessionKey", "session_key",   "apikey",     "APIKey",
                             "AppSecret",     "secret",  "token",      "access_token",  "accessToken", "signature",
                             "paySign",       "sign",    "password",   "passwd",        "pwd",        "encryptedData",
                             "iv",            "IV",      "cloudID",    "cloud_id",      "cloudid",
                             // Split words, digits, case, plurals.
                             "passWord",      "PASS_WORD", "accessToken2", "apiKey1",   "token_2",    "refreshTokens",
                             "Keys",
                             // Names of credentials of every kind.
                             "authorization", "Authorization", "cookie",   "Set-Cookie",    "session",    "session_id",
                             "sessionId",     "ticket",  "shareTicket", "credential",   "userCredentials"};
  const char* plain[] = {"hotkey",   "monkey",    "turkey", "jockey", "keyframes", "sdk_name", "func_name", "param",
                         "guid",     "response", "errMsg",   "AppId",   "UserId",
                         "path",     "err",       "design", "signal", "rawValue", "ivory",    "value",   "type",
                         "passage",  "keyboard",  "wordCount", "version2", "sessile", "tokenizer"};
  for (const char* name : sensitive) EXPECT_TRUE(SDKLogRedactor::IsSensitiveKey(name)) << name;
  for (const char* name : plain) EXPECT_FALSE(SDKLogRedactor::IsSensitiveKey(name)) << name;
}

TEST(SDKLogRedactor, MasksSensitiveValuesOfValidJsonAndKeepsTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // Nothing to mask: the text stays byte for byte.
      {R"({"a": 1, "b":"x"})", R"({"a": 1, "b":"x"})"},
      {"", ""},
      // Any depth, any value kind, key order kept.
      {R"({"AppKey":"k1","Region":"cn","AppSecret":"s1"})", R"({"AppKey":"<redacted>","Region":"cn","AppSecret":"<redacted>"})"},
      {R"({"user":{"token":12345,"name":"n"},"list":[{"iv":"x"}]})",
       R"({"user":{"token":"<redacted>","name":"n"},"list":[{"iv":"<redacted>"}]})"},
      {R"({"signature":{"a":1},"cloudID":null})", R"({"signature":"<redacted>","cloudID":null})"},
      // A string holding JSON is searched too, at any depth of encoding.
      {R"({"sdk_name":"X","param":"{\"password\":\"p\"}"})", R"({"sdk_name":"X","param":"{\"password\":\"<redacted>\"}"})"},
      {R"(["{\"a\":\"{\\\"ticket\\\":1}\"}"])", R"(["{\"a\":\"{\\\"ticket\\\":\\\"<redacted>\\\"}\"}"])"},
      // Any other string that is not a plain word is masked whole, whatever it holds.
      {R"({"msg":"login with password=hunter2 failed","n":2})", R"({"msg":"<redacted>","n":2})"},
      {R"({"url":"https://h/p?x=1","u":"a%3D1%26b%3D%zz%2"})", R"({"url":"<redacted>","u":"<redacted>"})"},
      // Names of secrets and personal data beyond the first list, whatever their values.
      {R"({"pin":1234,"otp":"123456","cvv":321,"card_number":"4111","passphrase":"banana","pass":"x"})",
       R"({"pin":"<redacted>","otp":"<redacted>","cvv":"<redacted>","card_number":"<redacted>","passphrase":"<redacted>","pass":"<redacted>"})"},
      {R"({"pw":"y","auth":"z","sig":"ab","phone":8613800138000,"email":"a","level":3})",
       R"({"pw":"<redacted>","auth":"<redacted>","sig":"<redacted>","phone":"<redacted>","email":"<redacted>","level":3})"},
      // A string that looks like JSON but is not: described, not quoted.
      {R"({"e":"[oops"})", R"({"e":")" + SDKLogRedactor::Describe("[oops") + R"("})"},
  };
  for (const auto& c : cases) EXPECT_EQ(SDKLogRedactor::RedactText(c.in), c.out) << c.in;
}

// Our own messages may quote a value: pairs inside them are masked by shape, the rest stays.
TEST(SDKLogRedactor, FreeTextMasksPairsAndTheirEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"login with password=hunter2 failed", "login with password=<redacted> failed"},
      {"token: abc, retry", "token: <redacted>, retry"},
      {"https://h/p?token=abc&x=1&sign=zz", "https://h/p?token=<redacted>&x=<redacted>&sign=<redacted>"},
      {"Authorization: Bearer abc", "Authorization: <redacted>"},
      {R"(bad {"secret": "s s", "n": 1} seen)", R"(bad {"secret": <redacted>, "n": 1} seen)"},
      // Percent-encoded pairs (a URL inside a URL, any hex case, encoded twice): decoded to be found,
      // masked where the value stands encoded; the rest keeps its encoding.
      {"https%3A%2F%2Fh%2Fcb%3Ftoken%3DLEAK%26a%3D1", "https%3A%2F%2Fh%2Fcb%3Ftoken%3D<redacted>%26a%3D<redacted>"},
      {"cb%3fsign%3dLEAK%26b%3d2", "cb%3fsign%3d<redacted>%26b%3d2"},
      {"next%3Dcb%253Ftoken%253DLEAK%2526a%253D1", "next%3Dcb%253Ftoken%253D<redacted>%2526a%253D1"},
      {"%74oken=LEAK&a=1", "%74oken=<redacted>&a=1"},
      {"token=LE%20AK&a=1", "token=<redacted>&a=1"},
      {"a%3D1%26b%3D%zz%2", "a%3D1%26b%3D%zz%2"},
  };
  for (const auto& c : cases) EXPECT_EQ(SDKLogRedactor::RedactFreeText(c.in), c.out) << c.in;
}

// Texts as hostile callers send them: the secret never reaches the output.
TEST(SDKLogRedactor, NoSecretSurvivesHostileTexts) {
  const char* texts[] = {
      R"({"password":"S3CR3T)",                       // cut short
      R"({"token": ["S3CR3T", "b"])",                 // malformed, later values valid
      R"({"x":1,"passWord":"S3CR3T"})",
      R"({"accessToken2":"S3CR3T","apiKey1":"S3CR3T"})",
      R"({"authorization":"S3CR3T","cookie":"S3CR3T","session":"S3CR3T","session_id":"S3CR3T"})",
      R"({"ticket":"S3CR3T","credential":{"v":"S3CR3T"}})",
      R"({"msg":"login with password=S3CR3T failed"})",
      R"({"param":"{\"token\":\"S3CR3T\"}"})",
      R"({"param":"{\"token\": [\"S3CR3T\"]"})",       // JSON-looking string that does not parse
      R"({"msg":"x \"password\":\"S3CR3T\" y"})",
      R"({"msg":"x \\\"apiKey\\\":\\\"S3CR3T\\\" y"})",  // escaped JSON inside a string
      R"({"m":"secret: [\"S3CR3T\", 1]"})",
      "token: S3CR3T",
      R"({"redirect":"https%3A%2F%2Fh%2Fcb%3Ftoken%3DS3CR3T%26a%3D1"})",
      R"({"r":"https%3A%2F%2Fh%3Fx%3D%257B%2522password%2522%253A%2522S3CR3T%2522%257D"})",
      "cb%3Fpassword%3AS3CR3T",
      "password=S3CR3T",
      "S3CR3T",
      R"({"kv":[{"name":"token","value":"S3CR3T"}]})",
      R"(["token", "S3CR3T"])",
      R"({"url":"https://u:S3CR3T@h/x"})",
      R"({"m":"token&#61;S3CR3T"})",
      R"({"a":"eyJhbGciOiJub25lIn0.eyJTM0NSM1QiOjF9.S3CR3T"})",
      R"({"m":"my token is S3CR3T-0042"})",
  };
  for (const char* text : texts) {
    const std::string out = SDKLogRedactor::RedactText(text);
    EXPECT_EQ(out.find("S3CR3T"), std::string::npos) << text << " -> " << out;
  }
}

// `text` percent-encoded `layers` times over (each round encodes "%", "=", "&" and ":").
std::string Encoded(std::string text, int layers) {
  for (int i = 0; i < layers; ++i) {
    std::string next;
    for (char c : text) {
      if (c == '%') next += "%25";
      else if (c == '=') next += "%3D";
      else if (c == '&') next += "%26";
      else if (c == ':') next += "%3A";
      else next += c;
    }
    text = std::move(next);
  }
  return text;
}

// Secrets that hide by their shape, not by a sensitive member name: masked where they stand.
TEST(SDKLogRedactor, MasksSecretsThatHideInListsUrlsEscapesAndProse) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.S3CR3TsIgnature_x-y";
  struct Case {
    std::string in;
    std::string out;
  };
  // A name/value list and a pair: the value beside a member that names a secret.
  const Case lists[] = {
      {R"({"kv":[{"name":"token","value":"S3CR3T"},{"name":"level","value":"high"}]})",
       R"({"kv":[{"name":"token","value":"<redacted>"},{"name":"level","value":"high"}]})"},
      {R"({"fields":[{"Key":"password","Data":{"v":"S3CR3T"}}]})", R"({"fields":[{"Key":"<redacted>","Data":"<redacted>"}]})"},
      {R"(["token", "S3CR3T"])", R"(["token","<redacted>"])"},
      {R"({"h":[["accessToken","S3CR3T"],["lang","en"]]})", R"({"h":[["accessToken","<redacted>"],["lang","en"]]})"},
  };
  for (const auto& c : lists) EXPECT_EQ(SDKLogRedactor::RedactText(c.in), c.out) << c.in;
  const Case texts[] = {
      // URL user information.
      {"https://u:S3CR3T@h/x", "https://<redacted>@h/x"},
      {"fetch ftp://S3CR3T@10.0.0.1:21/f failed", "fetch ftp://<redacted>@10.0.0.1:21/f failed"},
      // Percent-encoding five and six layers deep, and HTML character references.
      {Encoded("cb?token=S3CR3T&a=1", 5), Encoded("cb?token=", 5) + "<redacted>" + Encoded("&a=1", 5)},
      {Encoded("cb?token=S3CR3T&a=1", 6), Encoded("cb?token=", 6) + "<redacted>" + Encoded("&a=1", 6)},
      {"token&#61;S3CR3T&amp;a=1", "token&#61;<redacted>&amp;a=1"},
      {"password&#x3A; S3CR3T", "password&#x3A; <redacted>"},
      {"sign%26equals%3BS3CR3T", "sign%26equals%3B<redacted>"},
      // A compact signed token, anywhere in a string.
      {"Bearer " + jwt, "Bearer <redacted>"},
      {"got " + jwt + ", retrying", "got <redacted>, retrying"},
      // Prose without a separator: the credential-like word after a sensitive name.
      {"my token is S3CR3T9f8e7d", "my token is <redacted>"},
      {"new password 9f8e7d6c5b4a. Keep it", "new password <redacted>. Keep it"},
      {"the apiKey was AbCdEfGhIjK", "the apiKey was <redacted>"},
  };
  for (const auto& c : texts) EXPECT_EQ(SDKLogRedactor::RedactFreeText(c.in), c.out) << c.in;
  // Our own messages take the string rules too.
  EXPECT_EQ(SDKLogRedactor::RedactFreeText("login as https://u:S3CR3T@h/ with token S3CR3T9f8e7d"),
            "login as https://<redacted>@h/ with token <redacted>");
  EXPECT_EQ(SDKLogRedactor::RedactFreeText(Encoded("x=1&password=S3CR3T", 12)),
            Encoded("x=1&password=", 12) + "<redacted>");
}

// Ordinary texts that look a little like the hiding places above stay as they are, byte for byte, in
// our own messages.
TEST(SDKLogRedactor, KeepsOrdinaryTextsThatResembleHiddenSecrets) {
  const char* texts[] = {
      "password incorrect, 3 tries left",
      "session expired after 30 minutes",
      "token refresh scheduled in 300 seconds",
      "the secret ingredient is Expired",
      "Press the key Enter to continue",
      "key frames: 24, signal 0.5",
      R"({"kv":[{"name":"level","value":"3"},{"name":"keyboard","value":"qwerty"}]})",
      R"({"kv":[{"name":"Enter your password","value":"x"}]})",
      R"(["open", "close"])",
      R"(["token"])",
      R"(["token", "password", "key"])",
      "&amp; &lt;b&gt; 100%25 sure &#169;",
      "eyJust a word, and.dots.here, v2.10.3-beta",
      "the tokens are in <b>bold</b> and <i>key</i>s",
      "keyboard layout, password strength meter",
  };
  for (const char* text : texts) EXPECT_EQ(SDKLogRedactor::RedactFreeText(text), text);
  EXPECT_EQ(SDKLogRedactor::RedactFreeText("the tokens are valid; see https://h:80/x"), "the tokens are valid; see https://h:80/x");
  // What the log's general rules mask although it may be harmless: a value stated after a name, every
  // query value, e-mail addresses.
  struct Case {
    std::string in;
    std::string out;
  };
  const Case masked[] = {
      {"the token is valid", "the token is <redacted>"},
      {"the token is valid; see https://h:80/x", "the token is <redacted>; see https://h:80/x"},
      {"https://example.org:8443/path?a=1&b=2", "https://example.org:8443/path?a=<redacted>&b=<redacted>"},
      {"https://h/x?from=user@example.org", "https://h/x?from=<redacted>"},
      {"mail user@example.org", "mail <redacted>"},
      {"https%3A%2F%2Fh%2Fcb%3Fa%3D1%26b%3D2", "https%3A%2F%2Fh%2Fcb%3Fa%3D<redacted>%26b%3D<redacted>"},
  };
  for (const auto& c : masked) EXPECT_EQ(SDKLogRedactor::RedactFreeText(c.in), c.out) << c.in;
}

// Decoding goes as deep as the escapes go, within a bound of work linear in the text: a chain that
// would take one round per escape is described instead of decoded.
TEST(SDKLogRedactor, DecodingWorkIsBoundedByTheTextsLength) {
  // "%2525...2541": each round turns the leading "%25" into "%", so 2,000 rounds of a 4 kB text.
  std::string chain = "%";
  for (int i = 0; i < 2000; ++i) chain += "25";
  chain += "41";
  ASSERT_LE(chain.size(), SDKLogRedactor::kMaxLoggedText);
  EXPECT_TRUE(SDKLogRedactor::RedactFreeText(chain) == engine::DescribeLogText(chain));
  // As a value it is no plain word: masked at once.
  const std::string json = nlohmann::ordered_json{{"u", chain}}.dump();
  EXPECT_EQ(SDKLogRedactor::RedactText(json), R"({"u":"<redacted>"})");
  // Within the bound a chain is decoded to its end: a separator under 13 layers, one escape each.
  std::string hidden = "token%";
  for (int i = 0; i < 12; ++i) hidden += "25";
  EXPECT_EQ(SDKLogRedactor::RedactFreeText(hidden + "3DS3CR3T"), hidden + "3D<redacted>");
  // Every layer halving the text is cheap however many there are.
  const std::string deep = Encoded("token=S3CR3T", 14);
  EXPECT_EQ(SDKLogRedactor::RedactFreeText(deep), Encoded("token=", 14) + "<redacted>");
}

TEST(SDKLogRedactor, CutKeepsShortTextsAndSaysTheLengthOfLongOnes) {
  struct Case {
    std::string in;
    size_t limit;
    std::string out;
  };
  const std::string e_acute = "\xC3\xA9";  // two bytes, one character
  const Case cases[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd... (5 characters)"},
      {"ab" + e_acute + "cd", 3, "ab... (5 characters)"},  // the cut does not split the character
      {"ab" + e_acute + "cd", 4, "ab" + e_acute + "... (5 characters)"},
      {std::string(20971520, 'c'), 3, "ccc... (20971520 characters)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SDKLogRedactor::Cut(c.in, c.limit), c.out) << c.in.substr(0, 10);
  // The log texts of the redactor come cut.
  std::string zeros = "0";
  for (int i = 1; i < 50000; ++i) zeros += ",0";
  const std::string big = R"({"token":"S3CR3T","p":[)" + zeros + "]}";
  const std::string logged = SDKLogRedactor::RedactText(big);
  EXPECT_EQ(logged.rfind(R"({"token":"<redacted>","p":[0,0,)", 0), 0u);
  EXPECT_NE(logged.find("... (100028 characters)"), std::string::npos);  // 27 + 99999 + 2
  EXPECT_LT(logged.size(), SDKLogRedactor::kMaxLoggedText + 40);
}

TEST(SDKLogRedactor, TextsThatAreNotJsonAreDescribedNotQuoted) {
  const std::string text = R"({"token":"abc","x":1)";
  const std::string described = SDKLogRedactor::RedactText(text);
  EXPECT_EQ(described.rfind("<not JSON: 20 bytes, digest ", 0), 0u) << described;
  EXPECT_EQ(described, SDKLogRedactor::Describe(text));
  EXPECT_NE(described, SDKLogRedactor::Describe(R"({"token":"abd","x":1)"));
  EXPECT_EQ(SDKLogRedactor::RedactText("plain text"), SDKLogRedactor::Describe("plain text"));
}

TEST(SDKLogRedactor, DeepTextsAreDescribedWithoutRecursion) {
  // Deep enough to overflow the C++ stack if it were walked.
  const std::string deep = Nested(30000);
  EXPECT_EQ(SDKLogRedactor::RedactText(deep), SDKLogRedactor::Describe(deep));
  const std::string within = Nested(SDKLogRedactor::kMaxDepth);
  EXPECT_EQ(SDKLogRedactor::RedactText(within), within);
  // A deep text inside a string is described as well.
  const std::string inner = nlohmann::ordered_json{{"p", deep}}.dump();
  const std::string expected = nlohmann::ordered_json{{"p", SDKLogRedactor::Describe(deep)}}.dump();
  EXPECT_EQ(SDKLogRedactor::RedactText(inner), expected);
}

TEST(SDKLogRedactor, NoSecretOfTheMissedShapesReachesTheLog) {
  const auto shapes = secret_shapes::WithS3CR3T();
  const auto plain = secret_shapes::WithBanana();
  ASSERT_EQ(shapes.size(), 11u);
  for (size_t i = 0; i < shapes.size(); ++i) {
    ASSERT_FALSE(nlohmann::ordered_json::parse(shapes[i]).is_discarded()) << shapes[i];
    const std::string out = SDKLogRedactor::RedactText(shapes[i]);
    EXPECT_EQ(out.find("S3CR3T"), std::string::npos) << shapes[i] << " -> " << out;
    EXPECT_NE(out.find("<redacted>"), std::string::npos) << shapes[i] << " -> " << out;
    const std::string plain_out = SDKLogRedactor::RedactText(plain[i]);
    EXPECT_EQ(plain_out.find("banana"), std::string::npos) << plain[i] << " -> " << plain_out;
    // Quoted in a message of our own, the shapes but the list are told by their shape alone.
    if (i == 0) continue;
    const std::string free = SDKLogRedactor::RedactFreeText("bad parameter " + shapes[i]);
    EXPECT_EQ(free.find("S3CR3T"), std::string::npos) << shapes[i] << " -> " << free;
  }
  // Structure and harmless parts stay readable.
  EXPECT_EQ(SDKLogRedactor::RedactText(shapes[0]), R"({"triple":["token","<redacted>","<redacted>"]})");
  EXPECT_EQ(SDKLogRedactor::RedactText(plain[0]), R"({"triple":["token","<redacted>","<redacted>"]})");
  // A key that holds a pair is masked itself; its value stays, as under any masked key.
  EXPECT_EQ(SDKLogRedactor::RedactText(shapes[5]), R"({"<redacted>":1})");
  EXPECT_EQ(SDKLogRedactor::RedactFreeText("got token => S3CR3T, retry"), "got token => <redacted>, retry");
  EXPECT_EQ(SDKLogRedactor::RedactFreeText("<token>S3CR3T</token><n>1</n>"), "<token><redacted></token><n>1</n>");
  EXPECT_EQ(SDKLogRedactor::RedactFreeText(R"(<password value="S3CR3T"/>)"), "<password <redacted>/>");
  EXPECT_EQ(SDKLogRedactor::RedactFreeText("a dG9rZW49UzNDUjNU b"), "a <redacted> b");
}

// Texts whose values are all plainly harmless stay as they are, byte for byte.
TEST(SDKLogRedactor, KeepsHarmlessValuesNamesAndStructure) {
  const char* texts[] = {
      R"({"hotkey":"F1","monkey":"banana"})",
      R"({"sdk_name":"NativeInterface","func_name":"GalleryResult","param":{"path":"","err":""}})",
      R"({"guid":7,"response":{"ok":true,"count":3,"ratio":-0.5,"none":null,"big":1e300}})",
      R"({"lang":"zh-CN","state":"not_found","Level":"Level12","userId":42,"device":"iPhone"})",
      R"({"x":[1,2],"items":[{"id":1,"kind":"sword"},{"id":2,"kind":"SDKResponse"}]})",
      R"({"keyboard":"qwerty","tokenizer":"simple","design":"flat","keyframes":"none"})",
      R"({"param":"{\"lang\":\"en\"}"})",
      R"({"kv":[{"name":"level","value":"high"},{"name":"keyboard","value":"qwerty"}]})",
      R"(["open", "close"])",
      R"(["token"])",
      R"(["token", "password", "key"])",
      R"([])",
      R"({})",
      R"(42)",
  };
  for (const char* text : texts) EXPECT_EQ(SDKLogRedactor::RedactText(text), text);
}

// What is not plainly harmless is masked: values by their shape, member names that are no identifiers.
TEST(SDKLogRedactor, MasksValuesAndNamesThatAreNotPlainlyHarmless) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"a":"S3CR3T","b":"9f8e7d6c","c":"123456","d":"AbCdEfGh","e":"x y"})",
       R"({"a":"<redacted>","b":"<redacted>","c":"<redacted>","d":"<redacted>","e":"<redacted>"})"},
      {R"({"w":"abcdefghijklmnopqrstuvwxy","v":"abcdefghijklmnopqrstuvwx"})",  // 25 and 24 letters
       R"({"w":"<redacted>","v":"abcdefghijklmnopqrstuvwx"})"},
      {R"({"u":"u-1","t":"level1234","s":"\u4e2d\u6587"})", R"({"u":"<redacted>","t":"<redacted>","s":"<redacted>"})"},
      // Member names: each masked one is told apart from the others of its object.
      {R"({"9f8e7d6c":1,"a b":2,"ok":3,"x=y":{"in":"deep"}})",
       R"({"<redacted>":1,"<redacted 2>":2,"ok":3,"<redacted 3>":{"in":"deep"}})"},
      {R"({"dG9rZW49UzNDUjNU":1})", R"({"<redacted>":1})"},  // an identifier that is base64 of a pair
  };
  for (const auto& c : cases) EXPECT_EQ(SDKLogRedactor::RedactText(c.in), c.out) << c.in;
}

TEST(SDKLogRedactor, RedactJsonLeavesTheOriginalWhole) {
  nlohmann::ordered_json value = {{"secret", "s"}, {"keep", "k"}};
  EXPECT_EQ(SDKLogRedactor::RedactedDump(value), R"({"secret":"<redacted>","keep":"k"})");
  EXPECT_EQ(value["secret"], "s");
}

// The SDK lines show no byte of a secret: a text with one secret and with another of its shape that
// shares no byte with it give the same line, as free text and as a value of an answer; an answer's
// empty values stay readable.
TEST(SDKLogRedactor, TheSDKLinesShowNoByteOfASecret) {
  const std::vector<std::string> texts = log_shapes::SecretTexts();
  const std::vector<std::string> others = log_shapes::SecretTexts(log_shapes::kOtherSecret);
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string free_text = SDKLogRedactor::RedactFreeText(texts[i]);
    EXPECT_EQ(free_text, SDKLogRedactor::RedactFreeText(others[i])) << texts[i];
    EXPECT_EQ(free_text.find(log_shapes::kLogSecret), std::string::npos) << free_text;
    const auto answer = [](const std::string& text) {
      return SDKLogRedactor::RedactedDump(
          nlohmann::ordered_json{{"errMsg", "getUserInfo:ok"}, {"detail", text}});
    };
    // A text that looks like JSON but is none is described by its digest, which tells texts apart.
    const std::string shown = answer(texts[i]);
    EXPECT_EQ(shown.find(log_shapes::kLogSecret), std::string::npos) << shown;
    if (shown.find("<not JSON: ") == std::string::npos) EXPECT_EQ(shown, answer(others[i])) << texts[i];
  }
  EXPECT_EQ(SDKLogRedactor::RedactText(R"({"cloudID":"","iv":"","encryptedData":null})"),
            R"({"cloudID":"","iv":"","encryptedData":null})");
  EXPECT_EQ(SDKLogRedactor::RedactFreeText("first pass: 3 loops done"), "first pass: 3 loops done");
}

TEST(SDKJson, ParsesWithADepthLimitAndErrorsThatDoNotQuoteTheInput) {
  struct Case {
    std::string text;
    const char* error;  // nullptr: parses
  };
  const Case cases[] = {
      {R"({"a":[1,{"b":null}]})", nullptr},
      {Nested(SDKJson::kMaxDepth), nullptr},
      {Nested(SDKJson::kMaxDepth + 1), "nested deeper than 512 levels"},
      {Nested(40000), "nested deeper than 512 levels"},
      {R"(["[[[[", "]]]]"])", nullptr},  // brackets inside strings do not count
      {"", "the text is empty"},
      {R"({"password":"hunter2)", "syntax error at byte 21"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto value = SDKJson::Parse(c.text, &error);
    if (!c.error) {
      EXPECT_FALSE(value.is_discarded()) << c.text.substr(0, 40);
      continue;
    }
    EXPECT_TRUE(value.is_discarded()) << c.text.substr(0, 40);
    EXPECT_EQ(error, c.error);
  }
  try {
    SDKJson::ParseOrThrow(R"({"password":"hunter2)", "the parameter");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the parameter is not JSON (syntax error at byte 21)");
  }
}

}  // namespace
