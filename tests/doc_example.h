// The first Lua (or JSON) block under a heading of a docs/ page, so that a test runs or builds a page's
// example as it stands there: "" when the page, the heading or the block is missing.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// The first block of that language ("lua", "json") under a heading.
inline std::string DocExample(const std::string& page, const std::string& heading,
                              const std::string& language) {
  std::ifstream in(std::string(FRAMEWORK_SOURCE_DIR) + "/docs/" + page, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t section = text.find("\n" + heading + "\n");
  if (section == std::string::npos) return "";
  const std::string open = "```" + language + "\n";
  const size_t begin = text.find(open, section);
  const size_t end = begin == std::string::npos ? begin : text.find("\n```", begin + open.size());
  if (end == std::string::npos) return "";
  return text.substr(begin + open.size(), end - begin - open.size());
}

inline std::string DocLuaExample(const std::string& page, const std::string& heading) {
  return DocExample(page, heading, "lua");
}

}  // namespace test_support
