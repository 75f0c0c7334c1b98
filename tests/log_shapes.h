#pragma once
// Texts for the tests of what the log writes, through each channel that writes lines: texts that carry
// the secret kLogSecret in the shapes a line may carry it (URLs, values under names of secrets, escapes,
// personal data), which no written line may show, and ordinary texts, which are written byte for byte.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace log_shapes {

inline constexpr const char* kLogSecret = "S3CR3T";

// Addresses holding the secret, on `host` ("127.0.0.1:8080"): user information, a "%40"-escaped
// password, a path parameter, the query under names of secrets and under any name, a path segment, the
// fragment.
inline std::vector<std::string> SecretUrls(const std::string& host) {
  return {
      "http://bob:S3CR3T@" + host + "/p/x.txt",
      "http://bob%40corp:pa%40S3CR3T@" + host + "/p/x.txt",
      "http://" + host + "/p/x.txt;jsessionid=S3CR3T",
      "http://" + host + "/p/x.txt?token=S3CR3T",
      "http://" + host + "/p/x.txt?access_token=S3CR3T",
      "http://" + host + "/p/x.txt?sig=S3CR3T",
      "http://" + host + "/p/x.txt?X-Signature=S3CR3T",
      "http://" + host + "/p/x.txt?password=S3CR3T",
      "http://" + host + "/p/x.txt?api_key=S3CR3T",
      "http://" + host + "/p/token=S3CR3T/x.txt",
      "http://" + host + "/p/x.txt?lang=en&v=S3CR3T",
      "http://" + host + "/p/x.txt#access_token=S3CR3T",
  };
}

// A second secret of the same shape (capital, digit, capitals, digit, capital) that shares no byte with
// kLogSecret: a text written for the one and for the other gives the same line exactly when no byte of
// the secret shows.
inline constexpr const char* kOtherSecret = "Q7XZ9W";

inline std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Free texts holding the secret `s`, as an error text or a message may quote it.
inline std::vector<std::string> SecretTexts(const std::string& s = kLogSecret) {
  const std::string zero_width = "\xE2\x80\x8B";
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += zero_width;
  std::vector<std::string> texts = {
      "login failed: token=" + s,
      "login failed: {\"token\": \"" + s + "\", \"uid\": 7}",
      "pass=" + s + " pw=" + s,
      "auth=" + s + "&otp=" + s,
      "pin: " + s,
      "cvv=" + s,
      "card_number=" + s,
      "passphrase is " + s,
      "the answer's token is " + s,
      "Authorization: Bearer " + s,
      "(\"password\", \"" + s + "\")",
      "password:\n" + s,
      "session_key\n  " + s,
      "cb%3Ftoken%3D" + s,
      "token&#61;" + s,
      Base64("token=" + s),
      "eyJhbGciOiJub25lIn0.eyJTM0NSM1QiOjF9." + s,
      "tok" + zero_width + "en=" + s,       // a zero-width space inside the name
      "tok" + twenty + "en=" + s + "1234",  // twenty of them
      "mail " + s + ".smith@example.org",
      // Lua's own table syntax, a name/value list, a scheme-relative address
      "{[\"token\"]=\"" + s + "\"}",
      "[{\"k\":\"session\",\"v\":\"" + s + "\"}]",
      "{\"name\": \"password\", \"value\": \"" + s + "\"}",
      "see //bob:" + s + "@cdn.example.org/p",
      // split by a line break
      "api_key=" + s.substr(0, 3) + "\n" + s.substr(3),
      "Authorization: Bearer\n" + s,
      // names that are also ordinary words, in pairs
      "ticket=" + s + " sign=" + s + " sk=" + s,
      "{\"iv\":\"" + s + "\",\"encryptedData\":\"" + s + "\"}",
      "{\"key\": \"" + s + "\", \"tel\": \"" + s + "\"}",
      "tel=" + s,
      // the credential after an authorization scheme, without the header's name
      "retry with Bearer " + s + s,
      // a Lua error and a traceback that quote it
      "game/login.lua:12: login failed: password=" + s + "\nstack traceback:\n\t[C]: in function 'error'",
  };
  for (const std::string& url : SecretUrls("example.org:8443")) {
    std::string shaped = url;
    for (size_t at = shaped.find(kLogSecret); at != std::string::npos; at = shaped.find(kLogSecret, at + 1))
      shaped.replace(at, std::string(kLogSecret).size(), s);
    texts.push_back("fetch " + shaped + " failed");
  }
  return texts;
}

inline std::vector<std::string> OrdinaryTexts() {
  return {
      "level 3 cleared in 42 s",
      "hello world",
      "https://cdn.example.org/p/x.txt",
      "/home/player/.local/share/game/gamelog.txt",
      "loaded 12 bundles in 0.5 s (100%)",
      "session expired after 30 minutes",
      "Press the key Enter to continue",
      // Lua's own error forms, names whose last word is no secret's, labels of game text
      "[string \"pass_check\"]:1: unexpected symbol near '='",
      "[string \"token\"]:4: attempt to call a nil value (global 'Login')",
      "{\"session_length_s\":1834,\"deaths\":2}",
      "keys_in_order: PASS",
      "world_cell_keys_wrap: PASS",
      "secrets_in_other_shapes_masked: PASS",
      "token_count: 12",
      "Session: 3 of 5 complete",
      "Key: press E to interact",
      "Sign: 'Beware of the dog'",
  };
}

// Secrets that hold words of secrets' names ("pass", "sk", "pin", "token", "pw", "session", "sig"), and
// secrets that hold none: a value is masked by where it stands, whatever words it holds.
inline std::vector<std::string> SecretsWithWords() {
  return {"MyPass99", "sk_live_4eC39HqLyjWDarjtT1zdp7dc", "hunter2pin", "Token4u", "Secret2024", "Jx3Pw8Ty9Kp4Mv2",
          "SessionKey77", "sig9Sign"};
}
inline std::vector<std::string> SecretsWithoutWords() {
  return {"Jq7Wm2Xz", "banana42", "Qz9Lr4Vt", "x7Ky2Mn8Bv", "S3CR3T", "Hw4Bq8Rl2Nc6"};
}

// `count` secrets drawn at random (from a fixed seed): letters and digits around a word of a secret's
// name when `with_word`, letters and digits only (no word of a secret's name can be read in them: no
// vowel but "u", no "s" or "k") when not.
inline std::vector<std::string> RandomSecrets(unsigned seed, int count, bool with_word) {
  static const char* kWords[] = {"pass", "Pass", "key", "Key", "pin", "sk", "sig", "token", "Token", "session", "pw"};
  static constexpr char kPlain[] = "bcdfghjmnqrtvwxzBCDFGHJMNQRTVWXZ0123456789";
  std::mt19937 random(seed);
  std::vector<std::string> secrets;
  for (int n = 0; n < count; ++n) {
    std::string s;
    const auto plain = [&](int length) {
      for (int k = 0; k < length; ++k) s += kPlain[random() % (sizeof kPlain - 1)];
    };
    plain(2 + static_cast<int>(random() % 5));
    if (with_word) {
      s += kWords[random() % (sizeof kWords / sizeof *kWords)];
      plain(2 + static_cast<int>(random() % 4));
    } else {
      plain(4);
    }
    secrets.push_back(s);
  }
  return secrets;
}

// Shapes that place a secret, {S}, where a value stands: under a secret's name in each pair form (JSON,
// Lua, YAML, markup attributes, tuples, name/value lists), after a naming member, in an address's path
// parameter, before a line break, inside markup.
inline std::vector<std::string> PlacedShapes() {
  return {
      "{\"user\":\"bob\",\"password\":\"{S}\"}",
      "{\"api_key\":\"{S}\"}",
      "{\"session\": \"{S}\", \"sign\": \"{S}\"}",
      "password: \"{S}\"",
      "access_token: {S}",
      "sessionKey: '{S}'",
      "X-Signature: {S}",
      "password = \"{S}\"",
      "{password = \"{S}\", pin = '{S}'}",
      "{['secret_key'] = \"{S}\"}",
      "(\"password\", \"{S}\")",
      "('token', '=', '{S}')",
      "[\"user\", \"bob\", \"password\", \"{S}\"]",
      "{\"name\":\"password\",\"value\":\"{S}\"}",
      "{\"key\": \"session\", \"value\": \"{S}\"}",
      "{name = \"password\", value = \"{S}\"}",
      "<input type=\"hidden\" name=\"password\" value=\"{S}\">",
      "<input value=\"{S}\" name=\"password\" type=\"password\">",
      "<password>{S}</password>",
      "http://host/a;jsessionid={S}/b/c.txt",
      "token={S}\nv1.2\nend",
      "x <sid={S}> y",
      "login failed: {\"user\":\"bob\",\"password\":\"{S}\"}\nstack traceback:\n\t[C]: in function 'error'",
  };
}

inline std::string Placed(std::string shape, const std::string& secret) {
  for (size_t at = shape.find("{S}"); at != std::string::npos; at = shape.find("{S}", at + secret.size()))
    shape.replace(at, 3, secret);
  return shape;
}

// The first run of `run` bytes of `secret` that `written` shows and the shape's own text does not hold,
// or "".
inline std::string ShownRun(const std::string& written, const std::string& shape, const std::string& secret,
                            size_t run = 4) {
  const std::string own = Placed(shape, "");
  for (size_t at = 0; at + run <= secret.size(); ++at) {
    const std::string part = secret.substr(at, run);
    if (own.find(part) == std::string::npos && written.find(part) != std::string::npos) return part;
  }
  return "";
}

}  // namespace log_shapes
