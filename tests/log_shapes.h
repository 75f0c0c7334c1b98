#pragma once
// Texts for the tests of what the log writes, through each channel that writes lines: texts that carry
// the secret kLogSecret in the shapes a line may carry it (URLs, values under names of secrets, escapes,
// personal data), which no written line may show, and ordinary texts, which are written byte for byte.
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

// Free texts holding the secret, as an error text or a message may quote it.
inline std::vector<std::string> SecretTexts() {
  std::vector<std::string> texts = {
      "login failed: token=S3CR3T",
      "login failed: {\"token\": \"S3CR3T\", \"uid\": 7}",
      "pass=S3CR3T pw=S3CR3T",
      "auth=S3CR3T&otp=S3CR3T",
      "pin: S3CR3T",
      "cvv=S3CR3T",
      "card_number=S3CR3T",
      "passphrase is S3CR3T",
      "the answer's token is S3CR3T",
      "Authorization: Bearer S3CR3T",
      "(\"password\", \"S3CR3T\")",
      "password:\nS3CR3T",
      "session_key\n  S3CR3T",
      "cb%3Ftoken%3DS3CR3T",
      "token&#61;S3CR3T",
      "dG9rZW49UzNDUjNU",  // base64 of token=S3CR3T
      "eyJhbGciOiJub25lIn0.eyJTM0NSM1QiOjF9.S3CR3T",
      "tok\xE2\x80\x8B" "en=S3CR3T",  // a zero-width space inside the name
      "mail S3CR3T.smith@example.org",
  };
  for (const std::string& url : SecretUrls("example.org:8443")) texts.push_back("fetch " + url + " failed");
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
  };
}

}  // namespace log_shapes
