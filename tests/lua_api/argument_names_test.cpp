// The functions of the generated Lua reference (docs/reference/lua-api.md, checked current by its own
// test) whose arguments carry no names, against the list of those still waiting for theirs
// (tests/lua_api/data/unnamed_functions.txt). The list may only shrink: a function bound without names
// that is not on it fails, and so does a listed one that has its names now (or is gone), so that the
// list says exactly what is left.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The arguments between the parentheses that open at `open`, split at the commas outside nested ones;
// npos in `end` when they do not close.
std::vector<std::string> Arguments(const std::string& code, size_t open, size_t* end) {
  std::vector<std::string> args;
  std::string cur;
  int depth = 0;
  for (size_t i = open + 1; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '[') ++depth;
    if (depth == 0 && c == ')') {
      if (!cur.empty() || !args.empty()) args.push_back(cur);
      *end = i;
      return args;
    }
    if (c == ')' || c == ']') --depth;
    if (depth == 0 && c == ',') {
      args.push_back(cur);
      cur.clear();
      if (i + 1 < code.size() && code[i + 1] == ' ') ++i;
      continue;
    }
    cur += c;
  }
  *end = std::string::npos;
  return {};
}

// "Class:Method(types)", "Class.Static(types)" or "Class(types)" for each function of the reference that
// takes arguments and leaves one of them unnamed (a hand-written one shows "(...)": unnamed).
std::set<std::string> UnnamedFunctions(const std::string& reference) {
  std::set<std::string> out;
  std::istringstream lines(reference);
  std::string line, cls;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) {
      cls = line.substr(3);
      continue;
    }
    if (cls.empty() || line.rfind("- `", 0) != 0) continue;
    const size_t close = line.find('`', 3);
    if (close == std::string::npos) continue;
    const std::string code = line.substr(3, close - 3);
    const size_t open = code.find('(');
    if (open == std::string::npos) continue;
    const std::string head = code.substr(0, open);
    if (head.find(' ') != std::string::npos) continue;  // a property whose type is a function
    size_t end = 0;
    const std::vector<std::string> args = Arguments(code, open, &end);
    if (end == std::string::npos || args.empty()) continue;
    // A hand-written function shows its names alone, "(setting, fade_in)", or "(...)" without them.
    const bool hand_written = line.compare(close + 1, 13, " hand-written") == 0;
    bool unnamed = args.size() == 1 && args[0] == "...";
    if (!hand_written)
      for (const std::string& a : args) unnamed |= a != "..." && a.find(": ") == std::string::npos;
    if (!unnamed) continue;
    std::string name = head;
    if (name.rfind("obj:", 0) == 0) name = cls + ":" + name.substr(4);
    out.insert(name + code.substr(open, end - open + 1));
  }
  return out;
}

TEST(ArgumentNames, TheFunctionsLeftUnnamedAreTheListedOnesAndNoMore) {
  const std::string reference = ReadFile(std::string(FRAMEWORK_SOURCE_DIR) + "/docs/reference/lua-api.md");
  ASSERT_FALSE(reference.empty());
  const std::set<std::string> unnamed = UnnamedFunctions(reference);
  std::set<std::string> listed;
  std::istringstream list(ReadFile(std::string(FRAMEWORK_SOURCE_DIR) + "/tests/lua_api/data/unnamed_functions.txt"));
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') listed.insert(line);
  ASSERT_FALSE(listed.empty());
  std::string added, named;
  for (const std::string& f : unnamed)
    if (!listed.count(f)) added += "\n  " + f;
  for (const std::string& f : listed)
    if (!unnamed.count(f)) named += "\n  " + f;
  EXPECT_TRUE(added.empty()) << "bound without argument names (name them with Args(...) in its registration):"
                             << added;
  EXPECT_TRUE(named.empty()) << "named now, or gone: take them off tests/lua_api/data/unnamed_functions.txt:"
                             << named;
}

// The reading of the reference itself, on lines of each form.
TEST(ArgumentNames, TheReadingTellsNamedFromUnnamed) {
  const std::string page =
      "## HudMgr\n"
      "- `obj:AddHud(id: string, hud_type: string) -> HudEntry?`: named\n"
      "- `obj:SetSortingOrder(integer)`\n"
      "- `obj:UpdateRender()`\n"
      "- `obj.sorting_order: integer` read/write\n"
      "- `obj.OnEnd: function(integer, string)` write only (reads give nil)\n"
      "- `obj:GetAnimDict(...)` hand-written\n"
      "- `obj:AddSetting(setting, fade_in)` hand-written: blends a setting in\n"
      "- `obj:Each(f: function(integer, string))`\n"
      "- `obj:Call(function(integer, string), integer)`\n"
      "## Vector3\n"
      "- `Vector3(number, number, number)` constructor\n"
      "- `Vector3.Lerp(a: Vector3, b: Vector3, t: number) -> Vector3`\n";
  EXPECT_EQ(UnnamedFunctions(page),
            (std::set<std::string>{"HudMgr:SetSortingOrder(integer)", "HudMgr:GetAnimDict(...)",
                                   "HudMgr:Call(function(integer, string), integer)",
                                   "Vector3(number, number, number)"}));
}

}  // namespace
