#pragma once
// SDKJson: how JSON texts from outside (SDK parameters, the SDK description, the server configuration,
// texts inside them) are parsed. The nesting is checked before the parser runs, so a hostile depth is
// a clear error instead of a walk off the C++ stack later (copies, dumps, the log redactor), and error
// texts never quote the input, which may hold secrets.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

struct SDKJson {
  using Json = nlohmann::ordered_json;
  static constexpr int kMaxDepth = 512;

  // The parsed value; a discarded value when the text is not valid JSON or nests deeper than
  // kMaxDepth, with the reason (without the input) in `error` when given.
  static Json Parse(std::string_view text, std::string* error = nullptr);
  // Parse, throwing std::runtime_error(what + " is not JSON (" + reason + ")") on failure.
  static Json ParseOrThrow(std::string_view text, const std::string& what);
  // Whether no array or object of the text (strings skipped) opens deeper than `max_depth`.
  static bool DepthWithin(std::string_view text, int max_depth);
};
