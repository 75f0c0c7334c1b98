#include "platform/sdk/sdk_json.h"

#include <stdexcept>

bool SDKJson::DepthWithin(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

SDKJson::Json SDKJson::Parse(std::string_view text, std::string* error) {
  if (!DepthWithin(text, kMaxDepth)) {
    if (error) *error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return Json(Json::value_t::discarded);
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The parser's own message quotes the bytes it stopped at; only the position is kept.
    if (error) *error = text.empty() ? "the text is empty" : "syntax error at byte " + std::to_string(e.byte);
  } catch (const Json::exception&) {
    if (error) *error = "not a JSON value";
  }
  return Json(Json::value_t::discarded);
}

SDKJson::Json SDKJson::ParseOrThrow(std::string_view text, const std::string& what) {
  std::string error;
  Json value = Parse(text, &error);
  if (value.is_discarded()) throw std::runtime_error(what + " is not JSON (" + error + ")");
  return value;
}
