#pragma once
// Shapes of secrets in SDK texts that masking by name and shape alone once missed, for the tests of the
// SDK log lines.
#include <cctype>
#include <string>
#include <vector>

namespace secret_shapes {

// The shapes with `secret` for S; the base64 forms are given, encoded from it by hand.
inline std::vector<std::string> Shapes(const std::string& secret, const std::string& b64_pair,
                                       const std::string& b64_form, const std::string& b64url_json) {
  std::vector<std::string> shapes = {
      R"({"triple":["token","=","S"]})",
      R"({"msg":"token => S"})",
      R"({"msg":"the password for admin is S"})",
      R"({"xml":"<token>S</token>"})",
      R"({"xml":"<password value=\"S\"/>"})",
      R"({"token=S":1})",
      R"({"m":"\\u0074oken=S"})",
      "{\"m\":\"token\xEF\xBC\x9DS\"}",  // U+FF1D, the full-width equals sign
  };
  for (auto& shape : shapes) {
    size_t at = 0;
    while ((at = shape.find('S', at)) != std::string::npos) {
      if (at > 0 && std::isalpha(static_cast<unsigned char>(shape[at - 1]))) {  // only the stand-alone S
        ++at;
        continue;
      }
      shape.replace(at, 1, secret);
      at += secret.size();
    }
  }
  for (const std::string* encoded : {&b64_pair, &b64_form, &b64url_json})
    shapes.push_back(R"({"m":")" + *encoded + R"("})");
  return shapes;
}

// With "S3CR3T": base64 of "token=S3CR3T", of "password=S3CR3T&u=1" and base64url of {"token":"S3CR3T"}.
inline std::vector<std::string> WithS3CR3T() {
  return Shapes("S3CR3T", "dG9rZW49UzNDUjNU", "cGFzc3dvcmQ9UzNDUjNUJnU9MQ==", "eyJ0b2tlbiI6IlMzQ1IzVCJ9");
}

// With "banana", a plain word that only the shape of its place gives away.
inline std::vector<std::string> WithBanana() {
  return Shapes("banana", "dG9rZW49YmFuYW5h", "cGFzc3dvcmQ9YmFuYW5hJnU9MQ==", "eyJ0b2tlbiI6ImJhbmFuYSJ9");
}

}  // namespace secret_shapes
