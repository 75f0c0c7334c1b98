#include "engine/core/log_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/client_log_lines.h"
#include "tests/engine/core/log_masking_check.h"
#include "tests/log_shapes.h"

namespace {

using engine::PrintableLogText;

struct Case {
  std::string in;
  std::string out;
};

// Every rule of the masking, each value written by hand.
TEST(LogText, MasksUrlsNamedValuesAndPersonalDataWhateverTheirShape) {
  const Case urls[] = {
      {"read http://bob:S3CR3T@host/p/x.txt failed", "read http://<redacted>@host/p/x.txt failed"},
      {"http://bob%40corp:pa%40S3CR3T@host:8080/p", "http://<redacted>@host:8080/p"},
      {"http://bob:pa@S3CR3T@host/p", "http://<redacted>@host/p"},
      {"http://host/p/x.txt?token=S3CR3T", "http://host/p/x.txt?token=<redacted>"},
      {"https://h/a?access_token=S3CR3T&lang=en", "https://h/a?access_token=<redacted>&lang=<redacted>"},
      {"https://h/a?sig=S3CR3T", "https://h/a?sig=<redacted>"},
      {"https://h/a?X-Signature=S3CR3T&X-Expires=60", "https://h/a?X-Signature=<redacted>&X-Expires=<redacted>"},
      {"https://h/a?password=S3CR3T", "https://h/a?password=<redacted>"},
      {"https://h/a?api_key=S3CR3T", "https://h/a?api_key=<redacted>"},
      {"https://h/app;jsessionid=S3CR3T?x=1", "https://h/app;jsessionid=<redacted>?x=<redacted>"},
      {"http://host/a;jsessionid=XYZ/b/c.txt", "http://host/a;jsessionid=<redacted>/b/c.txt"},
      {"https://h/app;v=2?x=1", "https://h/app;v=<redacted>?x=<redacted>"},
      {"https://h/p/token=S3CR3T", "https://h/p/token=<redacted>"},
      {"https://h/p?S3CR3T", "https://h/p?<redacted>"},
      {"https://h/cb#access_token=S3CR3T&state=x", "https://h/cb#access_token=<redacted>&state=<redacted>"},
      {"https://h/doc#intro", "https://h/doc#intro"},
      {"get 'https://h/p?a=1' (404)", "get 'https://h/p?a=<redacted>' (404)"},
  };
  const Case names[] = {
      {"pass=S3CR3T pw=S3CR3T", "pass=<redacted> pw=<redacted>"},
      {"auth=S3CR3T&otp=123456", "auth=<redacted>&otp=<redacted>"},
      {"pin: 1234, cvv: 321", "pin: <redacted>, cvv: <redacted>"},
      {R"({"card_number":"4111 1111 1111 1111","passphrase":"a b"})", R"({"card_number":<redacted>,"passphrase":<redacted>})"},
      {"login failed: token is S3CR3T", "login failed: token is <redacted>"},
      {"the token is valid", "the token is <redacted>"},
      {R"(("password", "S3CR3T"))", R"(("password", <redacted>))"},
      {"[token, =, S3CR3T]", "[token, =, <redacted>]"},
      {"password:\nS3CR3T", "password:\n<redacted>"},
      {"Password\nS3CR3T\nnext", "Password\n<redacted>\nnext"},
      {"token =\n  S3CR3T", "token =\n  <redacted>"},
  };
  const Case personal[] = {
      {"phone=8613800138000, mobile: 13800138000", "phone=<redacted>, mobile: <redacted>"},
      {"mail bob.smith+x@mail.example.org now", "mail <redacted> now"},
      {"call +1 555-123-4567.", "call <redacted>."},
      {"tel:+8613800138000", "tel:<redacted>"},
  };
  for (const auto& c : urls) EXPECT_EQ(engine::MaskLogSecrets(c.in), c.out) << c.in;
  for (const auto& c : names) EXPECT_EQ(engine::MaskLogSecrets(c.in), c.out) << c.in;
  for (const auto& c : personal) EXPECT_EQ(engine::MaskLogSecrets(c.in), c.out) << c.in;
}

// Shapes the rules were not written for: none of them shows its secret.
TEST(LogText, NoSecretOfShapesNotDesignedForIsShown) {
  struct Shape {
    const char* text;
    const char* secret;
  };
  const Shape shapes[] = {
      {"Cookie: SESSIONID=S3CR3T; path=/", "S3CR3T"},
      {"Set-Cookie: sid=x; PHPSESSID=S3CR3T", "S3CR3T"},
      {"authorization=Basic S3CR3T", "S3CR3T"},
      {"user_password2 = 'S3CR3T'", "S3CR3T"},
      {"PIN code is 4711", "4711"},
      {"X-Api-Key: S3CR3T", "S3CR3T"},
      {R"(otp_code="S3CR3T")", "S3CR3T"},
      {"smtp://user:S3CR3T@mail.example.org:587/", "S3CR3T"},
      {"redis://:S3CR3T@cache:6379/0", "S3CR3T"},
      {"wss://h/socket?ticket=S3CR3T", "S3CR3T"},
      {"jdbc:mysql://h/db?user=u&password=S3CR3T", "S3CR3T"},
      {"ftp://S3CR3T@10.0.0.1/f", "S3CR3T"},
      {"%68ttps://h/p%3Ftoken%3DS3CR3T", "S3CR3T"},
      {"https%3A%2F%2Fh%2Fp%3Fx%3DS3CR3T", "S3CR3T"},
      {"redirect=https%3A%2F%2Fu%3AS3CR3T%40h%2F", "S3CR3T"},
      {"new pin 12345678S3CR3T", "S3CR3T"},
      {R"({"privateKey": {"d": "S3CR3T"}})", "S3CR3T"},
      {"session_token\t=\tS3CR3T", "S3CR3T"},
      {"ApiKey => S3CR3T", "S3CR3T"},
      {"secret -> S3CR3T", "S3CR3T"},
      {"passwd:=S3CR3T", "S3CR3T"},
      {"('apikey', 'S3CR3T')", "S3CR3T"},
      {"<password>S3CR3T</password>", "S3CR3T"},
      {"pass&#61;S3CR3T", "S3CR3T"},
      {"\\u0074oken=S3CR3T", "S3CR3T"},
      {"t\xEF\xBD\x8F" "ken=S3CR3T", "S3CR3T"},  // a full-width "o"
      {"tok\xE2\x80\x8B" "en=S3CR3T", "S3CR3T"},  // a zero-width space inside the name
      {"someone@S3CR3T.example.com", "S3CR3T"},
      {"+44 (20) 7946-0958", "0958"},
  };
  for (const auto& shape : shapes) {
    const std::string out = PrintableLogText(shape.text);
    EXPECT_EQ(out.find(shape.secret), std::string::npos) << shape.text << " -> " << out;
    EXPECT_NE(out.find(engine::kLogMask), std::string::npos) << shape.text << " -> " << out;
  }
}

// The shapes every channel's test writes: the secret is never shown, in a message or in a stack text,
// and no byte of it either: the line written for one secret is the line written for another of the same
// shape that shares no byte with it.
TEST(LogText, NoByteOfTheChannelsSecretsIsWritten) {
  const std::vector<std::string> texts = log_shapes::SecretTexts();
  const std::vector<std::string> others = log_shapes::SecretTexts(log_shapes::kOtherSecret);
  ASSERT_EQ(texts.size(), others.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    for (auto print : {&PrintableLogText, &engine::PrintableLogStack}) {
      const std::string out = print(texts[i]);
      EXPECT_EQ(out.find(log_shapes::kLogSecret), std::string::npos) << texts[i] << " -> " << out;
      EXPECT_EQ(out, print(others[i])) << texts[i];
      EXPECT_NE(out.find(engine::kLogMask), std::string::npos) << texts[i] << " -> " << out;
    }
  }
  for (const std::string& url : log_shapes::SecretUrls("127.0.0.1:80"))
    EXPECT_EQ(PrintableLogText(url).find(log_shapes::kLogSecret), std::string::npos) << url;
  for (const std::string& text : log_shapes::OrdinaryTexts()) EXPECT_EQ(PrintableLogText(text), text);
}

// Each zero-width or bidirectional character dropped while decoding once moved the mask one byte off
// the value: twenty of them before "=" left the value in clear.
TEST(LogText, TheMaskCoversTheValueWhereItStandsWhateverWasDropped) {
  const std::string zwsp = "\xE2\x80\x8B", rlo = "\xE2\x80\xAE";
  std::string twenty, escaped;
  for (int i = 0; i < 20; ++i) twenty += zwsp, escaped += "\\u200b";
  const Case cases[] = {
      {"tok" + zwsp + "en=S3CR3T", "tok\\u200ben=<redacted>"},
      {"tok" + twenty + "en=SECRETVALUE1234", "tok" + escaped + "en=<redacted>"},
      {"pass" + rlo + "word=" + zwsp + "S3CR3T", "pass\\u202eword=\\u200b<redacted>"},
      {"a=1 tok" + zwsp + "en=S3CR3T b=2", "a=1 tok\\u200ben=<redacted> b=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableLogText(c.in), c.out) << c.in;
}

// A name that is also an ordinary word names a secret only in a pair; in prose, in a path, as an
// operation's name or as a fact about a secret, the text stays as it is.
TEST(LogText, OrdinaryWordsNameASecretOnlyInAPair) {
  const char* prose[] = {
      "first pass: 3 loops done",
      "io.open: /etc/passwd is outside the game's folders",
      "VeritySet: a running pass is replaced",
      "SDKBase CallSDK Error: CommonZelto SecretFunctionName CommonZelto has no operation named "
      "SecretFunctionName",
      "probe4 {\"errMsg\":\"getUserInfo:ok\"}",
      "{\"cloudID\":\"\",\"iv\":\"\"}",
      "the ticket was lost; sign here; key frames",
      "Material.SetPass: pass 2 is not a pass of \"UI/Default\"",
      "InstertRect: contains key 42",
      "tel aviv, session 3 of 5",
      "tokenType: Bearer",
  };
  for (const char* text : prose) EXPECT_EQ(engine::MaskLogSecrets(text), text);
  const Case pairs[] = {
      {"pass=S3CR3T", "pass=<redacted>"},
      {"sign=abc&ticket=def", "sign=<redacted>&ticket=<redacted>"},
      {"{\"iv\":\"Zm9vYmFy\",\"cloudID\":\"\"}", "{\"iv\":<redacted>,\"cloudID\":\"\"}"},
      {"key: 9f8e7d", "key: <redacted>"},
      {"Sign: 9f8e7d\nnext line", "Sign: <redacted>\nnext line"},
      {"(\"ticket\", \"T1\")", "(\"ticket\", <redacted>)"},
      {"{[\"token\"]=\"S3CR3T\"}", "{[\"token\"]=<redacted>}"},
      {"[{\"k\":\"session\",\"v\":\"Jx4Wq8Lm6\"}]", "[{\"k\":\"session\",\"v\":<redacted>}]"},
      {"see //bob:pw@host/p", "see //<redacted>@host/p"},
      {"api_key=SEC\nRET", "api_key=<redacted>"},
      {"Authorization: Bearer\nS", "Authorization: <redacted>"},
      {"retry with Bearer 9f8e7d6c5b4a", "retry with Bearer <redacted>"},
      {"the password is S3CR3T", "the password is <redacted>"},
  };
  for (const auto& c : pairs) EXPECT_EQ(engine::MaskLogSecrets(c.in), c.out) << c.in;
}

// Every line the client writes of its own, and the ordinary texts of a game, pass the masking byte for
// byte; written, only their breaks and tabs are marked.
TEST(LogText, TheClientsOwnLinesAndOrdinaryGameTextsStayAsTheyAre) {
  for (const auto& lines : {client_log_lines::OwnLines(), client_log_lines::GameTexts()}) {
    for (const std::string& line : lines) {
      EXPECT_EQ(engine::MaskLogSecrets(line), line);
      if (line.find_first_of("\n\t\\") == std::string::npos) EXPECT_EQ(PrintableLogText(line), line);
    }
  }
  EXPECT_EQ(engine::PrintableLogStack(
                "game/scenario.lua:3: boom\nstack traceback:\n\tgame/scenario.lua:3: in main chunk"),
            "game/scenario.lua:3: boom\n  | stack traceback:\n\tgame/scenario.lua:3: in main chunk");
}

// A message is masked once, however many sinks write it.
TEST(LogText, EachMessageIsMaskedOnce) {
  const std::string text = "level 7 cleared, token=" + std::to_string(::getpid());
  const size_t before = engine::LogMaskingCount();
  const std::string once = PrintableLogText(text);
  EXPECT_EQ(PrintableLogText(text), once);
  EXPECT_EQ(engine::LogMaskingCount(), before + 1);
  EXPECT_EQ(once, "level 7 cleared, token=<redacted>");
  // A stack text is written with its own marks: masked apart.
  engine::PrintableLogStack(text);
  EXPECT_EQ(engine::LogMaskingCount(), before + 2);
}

// Ordinary texts are written byte for byte.
TEST(LogText, OrdinaryTextsStayAsTheyAre) {
  const char* texts[] = {
      "level 3 cleared in 42 s",
      "hello world",
      "https://cdn.example.org/p/x.txt",
      "http://127.0.0.1:8080/bundles/ui.ab",
      "/home/player/.local/share/game/gamelog.txt",
      "C:\\Games\\data\\ui.ab",
      "loaded 12 bundles in 0.5 s (100%)",
      "version 1.2.3 build 42, score +1200",
      "Press the key Enter to continue",
      "session expired after 30 minutes",
      "password incorrect, 3 tries left",
      "key frames: 24, signal 0.5",
      "the secret ingredient is Expired",
      "keyboard layout, passage 3, spin 2",
      "===================InitGameLog===============",
      "日志文件打开失败:cannot open /data/gamelog.txt",
      "x: 1, y: 2, a=b&c=d",
      "2026-12-19 22:31:10 +0800",
      "[\"open\", \"close\"]",
      "[\"token\", \"password\", \"key\"]",
      "game.scenario:6: attempt to index a nil value (field 'GetToken')",
      "100%25 sure &amp; &lt;b&gt;",
  };
  for (const char* text : texts) EXPECT_EQ(PrintableLogText(text), text);
  // A value masked before it is written stays as it was masked.
  for (const char* text : {R"({"token":"<redacted>"})", "token=<redacted>&x=1", "https://<redacted>@h/x"})
    EXPECT_EQ(PrintableLogText(text), text);
}

TEST(LogText, EscapesControlsBidiAndZeroWidthCharacters) {
  const Case cases[] = {
      {"a\rb\x1b[2K", "a\\rb\\x1b[2K"},
      {"l1\nl2", "l1\n  | l2"},
      {"tab\tkept", "tab\tkept"},
      {"\xC2\x85", "\\u0085"},
      {"\xE2\x80\xA8", "\\u2028"},
      {"x\xE2\x80\xAE" "cod.exe", "x\\u202ecod.exe"},  // right-to-left override
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200e\\u200f\\u061c"},
      {"t\xE2\x80\x8Bo\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF", "t\\u200bo\\u200c\\u200d\\u2060\\ufeff"},
      {"\xFF", "\\xff"},
      // Letters around them stay: an accent, a CJK character, an emoji.
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableLogText(c.in), c.out) << c.in;
  EXPECT_EQ(engine::PrintableLogStack("e\n\tgame.lua:1: in main chunk\nx"), "e\n\tgame.lua:1: in main chunk\n  | x");
}

// The whole message is masked, then cut to the shown length: the cut shows no start of a secret and no
// part of a mark, and the count says how long the whole message was.
TEST(LogText, MasksTheWholeMessageThenCuts) {
  constexpr size_t kMax = engine::kMaxShownLogText;
  EXPECT_EQ(PrintableLogText("token=" + std::string(20000, 'A')), "token=<redacted>");
  // An address whose user information the cut once split ("https://bob:hun... (N characters)").
  const std::string pad(kMax - 12, 'x');
  const std::string url = pad + " https://bob:hunter2@host/p";
  EXPECT_EQ(PrintableLogText(url), pad + " https://... (" + std::to_string(kMax + 15) + " characters)");
  const std::string mail = std::string(kMax - 5, 'x') + " bob.smith@example.org";
  EXPECT_EQ(PrintableLogText(mail),
            std::string(kMax - 5, 'x') + " ... (" + std::to_string(kMax + 17) + " characters)");
  // A pair whose value the cut falls behind.
  const std::string half = std::string(kMax - 8, 'x') + " pin=1234567890";
  EXPECT_EQ(PrintableLogText(half),
            std::string(kMax - 8, 'x') + " pin=... (" + std::to_string(half.size()) + " characters)");
  // Whatever its length, a line shows at most the shown length and a short note.
  std::string pairs;
  while (pairs.size() < 4u << 20) pairs += "a=1&";
  EXPECT_LE(PrintableLogText(pairs).size(), kMax + 32);
  EXPECT_EQ(engine::CutLogText("ab\xC3\xA9" "cd", 3), "ab... (5 characters)");
}

// Texts made of the pieces the rules look for, in any order and number: each is written as a bounded
// line of printable text, whatever it holds.
TEST(LogText, AnyMixOfThePiecesTheRulesSeekGivesABoundedPrintableLine) {
  const std::vector<std::string> pieces = {
      "token", "password", "=", ":", " is ", ",", "(", "[", "{", "\"", "'", "\\", "%", "%25", "%3D", "&", "&#61;",
      "&#", ";", "://", "http", "@", ".", "+", "1", "12345678", "\\u0074", "\n", "\r", "\t", " ", "<", ">", "/",
      "?", "#", "eyJ", "dG9rZW49", "\xE2\x80\x8B", "\xE2\x80\xAE", "\xEF\xBC\x9D", "\xFF", "\xC3", "a", "Bearer "};
  std::mt19937 random(61);
  for (int n = 0; n < 300; ++n) {
    std::string text;
    const size_t count = random() % (n < 250 ? 40 : 6000);
    for (size_t k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    const std::string out = PrintableLogText(text);
    // Escaping writes a byte as at most four, and a break as five.
    EXPECT_LE(out.size(), 5 * engine::kMaxShownLogText + 40) << text.substr(0, 200);
    for (unsigned char c : out) ASSERT_TRUE(c >= 0x20 ? c != 0x7F : c == '\n' || c == '\t') << text.substr(0, 200);
  }
}

// Names of secrets, by their words: the tables and their kin, and words that only contain them.
TEST(LogText, TellsNamesOfSecretsByTheirWords) {
  const char* secret[] = {
      "token",  "access_token", "api_key",    "apikey",     "APIKey",     "X-Signature",  "sig",
      "auth",   "oauth",        "pass",       "pw",         "pin",        "PinCode",      "otp",
      "cvv",    "card_number",  "cardNumber", "passphrase", "jsessionid", "session",      "userPasswords",
      "ticket", "sign",         "iv",         "tel",        "sk",         "config.token", "otp_code"};
  const char* plain[] = {"hotkey", "monkey", "author", "passage", "spin", "design", "signal", "pinyin",
                         "tokenizer", "keyboard", "compass", "value", "side", "hotel", "telemetry",
                         // an operation's name, a fact about a secret
                         "getUserInfo", "SetPass", "Material.SetPass", "onAuth", "tokenType",
                         "password_length", "SecretFunctionName", "keyName"};
  for (const char* name : secret) EXPECT_TRUE(engine::IsSecretName(name)) << name;
  for (const char* name : plain) EXPECT_FALSE(engine::IsSecretName(name)) << name;
}

// A value is masked by where it stands, whatever words it holds: each shape with secrets that hold
// words of secrets' names and with secrets that hold none, fixed and drawn at random, shows no 4 bytes of
// the secret in a row, in a message or a stack text, and masks the same way for each.
TEST(LogText, AValueIsMaskedByWhereItStandsWhateverItSays) {
  std::vector<std::string> secrets = log_shapes::SecretsWithWords();
  for (const auto& more : {log_shapes::SecretsWithoutWords(), log_shapes::RandomSecrets(76, 12, true),
                           log_shapes::RandomSecrets(67, 12, false)})
    secrets.insert(secrets.end(), more.begin(), more.end());
  for (const std::string& shape : log_shapes::PlacedShapes()) {
    const std::string masked = PrintableLogText(log_shapes::Placed(shape, "Qz9Lr4Vt"));
    for (const std::string& secret : secrets) {
      for (auto print : {&PrintableLogText, &engine::PrintableLogStack}) {
        const std::string out = print(log_shapes::Placed(shape, secret));
        EXPECT_EQ(log_shapes::ShownRun(out, shape, secret), "") << shape << " with " << secret << " -> " << out;
        if (print == &PrintableLogText) EXPECT_EQ(out, masked) << shape << " with " << secret;
      }
    }
  }
  // The secrets of every channel's shapes, with words of names in them.
  for (const std::string& secret : log_shapes::SecretsWithWords()) {
    const std::vector<std::string> texts = log_shapes::SecretTexts(secret);
    const std::vector<std::string> others = log_shapes::SecretTexts(log_shapes::kLogSecret);
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(log_shapes::ShownRun(PrintableLogText(texts[i]), others[i], secret), "") << texts[i];
  }
}

// Forms that leaked or lost text, each masked as a reader expects: the value under a secret's name,
// whatever it says; a naming member or attribute told by its place; a mark's value ends at the mark.
TEST(LogText, QuotedValuesNamingMembersAndMarkupAreMaskedByPlace) {
  const Case cases[] = {
      {R"({"password":"MyPass99"})", R"({"password":<redacted>})"},
      {R"({"user":"bob","password":"MyPass99"})", R"({"user":"bob","password":<redacted>})"},
      {R"({"api_key":"sk_live_4eC39HqLyjWDarjtT1zdp7dc"})", R"({"api_key":<redacted>})"},
      {R"(password: "Secret2024")", "password: <redacted>"},
      {R"(("password", "hunter2pin"))", R"(("password", <redacted>))"},
      {R"(["user", "bob", "password", "Token4u"])", R"(["user", "bob", "password", <redacted>])"},
      {R"(<input type="hidden" name="password" value="Jx3Pw8Ty9Kp4Mv2">)",
       R"(<input type="hidden" name="password" value=<redacted>>)"},
      {R"(<input value="Jx3Pw8Ty9Kp4Mv2" name="password">)", R"(<input value=<redacted> name="password">)"},
      {R"({"key": "session", "value": "Token4u"})", R"({"key": "session", "value": <redacted>})"},
      {R"({"key": "MyPass99", "tel": "MyPass99"})", R"({"key": <redacted>, "tel": <redacted>})"},
      {R"({name = "password", value = "MyPass99"})", R"({name = "password", value = <redacted>})"},
      {"http://host/a;jsessionid=XYZ/b/c.txt", "http://host/a;jsessionid=<redacted>/b/c.txt"},
      {"token=abc\nv1.2\nend", "token=<redacted>\nend"},
      {"x <sid=9f8e7d6c5b4a> y", "x <sid=<redacted>> y"},
      {"<token a=\"1\">S3CR3T</token>", "<token <redacted>><redacted></token>"},
      {"mail john_doe@example.org", "mail <redacted>"},
  };
  for (const auto& c : cases) {
    const std::string once = engine::MaskLogSecrets(c.in);
    EXPECT_EQ(once, c.out) << c.in;
    EXPECT_EQ(engine::MaskLogSecrets(once), once) << c.in;
  }
}

// A compound name is a secret's only when its last word is one (or the secret's form: "otp_code",
// "encryptedData"); line-initial labels of game text and Lua's chunk places are no pairs.
TEST(LogText, NamesAreSecretsByTheirLastWordAndLabelsAreNoPairs) {
  for (const char* name : {"api_key", "sessionKey", "access_token", "X-Signature", "user_password2", "otp_code",
                           "encryptedData", "password_hash", "SESSIONID", "api_key_v2"})
    EXPECT_TRUE(engine::IsSecretName(name)) << name;
  for (const char* name : {"keys_in_order", "token_count", "session_length_s", "world_cell_keys_wrap",
                           "secrets_in_other_shapes_masked", "pass_check", "sign_in_button", "key_frames"})
    EXPECT_FALSE(engine::IsSecretName(name)) << name;
  for (const std::string& line : log_shapes::OrdinaryTexts()) EXPECT_EQ(PrintableLogText(line), line);
  // One word, or a quoted word, after a line-initial name is a pair's value; prose after a name
  // that is no ordinary word is one too.
  const Case pairs[] = {
      {"Key: sk_live_4eC39HqLyjWDarjtT1zdp7dc", "Key: <redacted>"},
      {"Session: \"Token4u\"", "Session: <redacted>"},
      {"Password: my secret phrase", "Password: <redacted>"},
      {"quest log, key: press E", "quest log, key: <redacted>"},
  };
  for (const auto& c : pairs) EXPECT_EQ(engine::MaskLogSecrets(c.in), c.out) << c.in;
}

// Masking is idempotent on any text: the fuzz target's check over its seeds, every text of the tests'
// tables, and texts drawn from a fixed seed out of the pieces the rules look for, marks among them.
TEST(LogText, MaskingAMaskedTextChangesNothing) {
  std::vector<std::string> corpus;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(FRAMEWORK_SOURCE_DIR) + "/tests/engine/fuzz/seeds_log_text")) {
    std::ifstream in(entry.path(), std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(corpus.size(), 5u);
  for (const auto& texts : {log_shapes::SecretTexts(), log_shapes::SecretTexts("MyPass99"), log_shapes::OrdinaryTexts(),
                            client_log_lines::OwnLines(), client_log_lines::GameTexts()})
    corpus.insert(corpus.end(), texts.begin(), texts.end());
  for (const std::string& shape : log_shapes::PlacedShapes()) corpus.push_back(log_shapes::Placed(shape, "Token4u"));
  const std::vector<std::string> pieces = {
      "token", "password", "key", "session", "pass", "sid", "name", "value", "Bearer ", "=", ":", " is ", ",", "(",
      ")", "[", "]", "{", "}", "\"", "'", "\\", "%3D", "&", "&#61;", ";", "://", "http", "@", ".", "+", "1",
      "9f8e7d6c5b4a", "\\u0074", "\n", "\r", "\t", " ", "<", ">", "/", "?", "#", "eyJ", "dG9rZW49", "\xE2\x80\x8B",
      "\xEF\xBC\x9D", "<redacted>", "abc", "v1.2", "[string \"", "\"]:1:", "-", "_", "\xFF"};
  std::mt19937 random(76);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (size_t k = random() % 30; k > 0; --k) text += pieces[random() % pieces.size()];
    corpus.push_back(text);
  }
  size_t faults = 0;
  for (const std::string& text : corpus) {
    const std::string fault = log_masking_check::Fault(text);
    if (!fault.empty() && ++faults <= 10) ADD_FAILURE() << text << ": " << fault;
  }
  EXPECT_EQ(faults, 0u);
}

}  // namespace
