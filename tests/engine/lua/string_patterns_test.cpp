// Our string.find, match, gmatch and gsub against the stock library's on the same calls: every result
// and every error text must be the same. The stock library is the reference, opened in a plain state of
// the same process.
#include "engine/lua/string_patterns.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/lua_runtime.h"
#include "tests/engine/lua/lua_eval.h"

namespace engine::lua {
namespace {

// Every value of `expr` (its type and its text), or the error it raised.
constexpr const char* kShow = R"(
  function show(f)
    local r = table.pack(pcall(f))
    local out = {}
    for i = 1, r.n do
      local v = r[i]
      out[#out + 1] = type(v) .. ":" .. (type(v) == "table" and show_table(v) or tostring(v))
    end
    return table.concat(out, " | ")
  end
  function show_table(t)
    local out = {}
    for i = 1, #t do out[#out + 1] = tostring(t[i]) end
    return "{" .. table.concat(out, ",") .. "}"
  end
  -- All that gmatch yields, each step's captures joined by ",".
  function all(s, p, init)
    local out = {}
    for a, b, c in string.gmatch(s, p, init) do
      out[#out + 1] = tostring(a) .. (b and "," .. tostring(b) or "") .. (c and "," .. tostring(c) or "")
    end
    return table.concat(out, ";"), #out
  end
)";

// Each test gets a fresh pair of states: ours_ with the library under test, stock_ with Lua's own.
// The same helpers are loaded into both, the same expression runs in both through Show, and the
// two texts are compared. googletest builds a new fixture for every TEST_F, so globals that one
// test sets, such as text or bytes, can't reach another.
class StringPatternsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ours_ = NewState();
    OpenStandardLibraries(ours_);
    stock_ = luaL_newstate();
    luaL_openlibs(stock_);
    // The helpers become globals of each state, so later chunks can call show and all by name. A
    // fatal failure here makes googletest skip the test body, yet TearDown still runs and closes
    // both states.
    ASSERT_EQ(luaL_dostring(ours_, kShow), LUA_OK);
    ASSERT_EQ(luaL_dostring(stock_, kShow), LUA_OK);
  }
  void TearDown() override {
    CloseState(ours_);
    lua_close(stock_);
  }
  // Wraps expr in a function so that show can run it under pcall and a raised error comes back as
  // text. The first value is pcall's flag: string.find('hello world', 'o w') gives "boolean:true |
  // number:5 | number:7", a miss gives "boolean:true | nil:nil", and an error starts with
  // "boolean:false". Types are written out, so 5 and '5' differ. expr is pasted after return, so
  // it must be an expression list.
  static std::string Show(lua_State* L, const std::string& expr) {
    return lua_test::Eval(L, "return show(function() return " + expr + " end)");
  }
  lua_State* ours_ = nullptr;
  lua_State* stock_ = nullptr;
};

// Guards the other tests: if both states held the same C function, they would compare the stock
// library with itself and prove nothing.
TEST_F(StringPatternsTest, TheFunctionsAreOursInTheTableAndOnStrings) {
  lua_getglobal(ours_, "string");
  lua_getfield(ours_, -1, "find");
  const lua_CFunction ours_find = lua_tocfunction(ours_, -1);
  // Drops the function and the string table beneath it. The C function pointer is a plain address,
  // so it stays usable after the pop.
  lua_pop(ours_, 2);
  lua_getglobal(stock_, "string");
  lua_getfield(stock_, -1, "find");
  EXPECT_NE(ours_find, lua_tocfunction(stock_, -1));
  lua_pop(stock_, 2);
  // Method calls on a string find the name through the string metatable, not the global table, so
  // both routes must lead to the same function.
  EXPECT_EQ(lua_test::Eval(ours_, "return ('x').find == string.find and ('x').gsub == string.gsub"), "true");
}

// Each entry is one Lua expression whose outcome must print the same in two separate states. One
// that returned a function, for example, would show an address, which differs between them.
TEST_F(StringPatternsTest, ResultsAndErrorsAreTheStockLibrarysOnATableOfCalls) {
  // Backslashes are doubled because C++ reads them first: '\\0c' reaches Lua as '\0c', a zero byte
  // and a c, found in 'a\0b\0c' at 4 to 5. A search that stopped at zero bytes would miss it.
  // Among the errors, string.rep('()', 33) asks for one capture more than the stock default of 32,
  // and the thousand 'a?' nest matches until the depth limit.
  const char* calls[] = {
      // find: plain and pattern, starts, anchors, captures
      "string.find('hello world', 'o w')",
      "string.find('hello world', 'o', 6)",
      "string.find('hello world', 'l', -3)",
      "string.find('hello world', 'l', -100)",
      "string.find('hello', 'l', 0)",
      "string.find('hello', '', 10)",
      "string.find('hello', '', 6)",
      "string.find('hello', '')",
      "string.find('a.b', '.', 1, true)",
      "string.find('a+b', '+', 1, true)",
      "string.find('a\\0b\\0c', '\\0c')",
      "string.find('a\\0b', '%z')",
      "string.find('abc', 'b', 1, false)",
      "string.find('hello world', '(o)(r)')",
      "string.find('hello', '^h')",
      "string.find('hello', '^e')",
      "string.find('hello', 'o$')",
      "string.find('hel$lo', 'l$l')",
      "string.find('key = value', '(%w+)%s*=%s*(%w+)')",
      "string.find('x', '()')",
      "string.find('abc', '()b()')",
      "string.find('', '.')",
      "string.find('', '')",
      "string.find('aaa', 'a-', 2)",
      "('abc'):find('c', 3)",
      // match: classes, sets, quantifiers
      "string.match('  trim me  ', '^%s*(.-)%s*$')",
      "string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')",
      "string.match('Hello World', '%u%l+')",
      "string.match('x=1, y=22', 'y=(%d+)')",
      "string.match('abc123', '%a+')",
      "string.match('abc123', '%A+')",
      "string.match('a,b;c', '[,;]')",
      "string.match('abc]def', '[%]]')",
      "string.match('a-b', '[a%-]+')",
      "string.match('a-b', '[-a]+')",
      "string.match('a-b', '[a-]+')",
      "string.match('0x1F', '0x(%x+)')",
      "string.match('hello', '[^aeiou]+')",
      "string.match('HELLO', '[a-z]')",
      "string.match('caf\\195\\169', '[\\128-\\255]+')",
      "string.match('tab\\there', '%c')",
      "string.match('a.b', '%p')",
      "string.match('a b', '%S+%s%S+')",
      "string.match('aaab', 'a*b')",
      "string.match('aaab', 'a+b')",
      "string.match('b', 'a?b')",
      "string.match('aab', 'a-b')",
      "string.match('<a><b>', '<(.-)>')",
      "string.match('<a><b>', '<(.*)>')",
      "string.match('f(a(b)c)d', '%b()')",
      "string.match('((x)', '%b()')",
      "string.match('THE (quick) fox', '%f[%a]%a+')",
      "string.match('hello world', '%f[%w]%w+$')",
      "string.match('x', '%f[%z]')",
      "string.match('abcabc', '(abc)%1')",
      "string.match('abab', '(a)(b)%1%2')",
      "string.match('hello', '(h)(e)(l)(l)(o)')",
      "string.match('hello', '((h)(e))')",
      "string.match('hello', 'l+', 4)",
      "string.match('hello', '.', -1)",
      "string.match('hello', 'x')",
      "string.match('a$b', 'a$b')",
      "string.match('ab', '^(a)(b)$')",
      "string.match('^a', '^^a')",
      // gmatch: every step, empty matches, anchors that are plain, start positions
      "all('one two  three', '%a+')",
      "all('k1=v1, k2=v2', '(%w+)=(%w+)')",
      "all('abc', '')",
      "all('abc', '()')",
      "all('a,b,,c', '([^,]*)')",
      "all('hello', '^h')",
      "all('^h^h', '^h')",
      "all('hello world', '%a+', 3)",
      "all('hello', '.', -2)",
      "all('hello', '.', 10)",
      "all('aaa', 'a-')",
      "all('aaa', 'a*')",
      // gsub: strings, functions, tables, counts, anchors, replacement escapes
      "string.gsub('hello world', 'o', '0')",
      "string.gsub('hello world', 'o', '0', 1)",
      "string.gsub('hello world', 'o', '0', 0)",
      "string.gsub('hello world', 'o', '0', -1)",
      "string.gsub('hello world', '(%w+)', '<%1>')",
      "string.gsub('hello world', '%w+', '%0 %0')",
      "string.gsub('hello', '', '-')",
      "string.gsub('abc', '%w', '%%')",
      "string.gsub('abc', '^%w', 'X')",
      "string.gsub('abc', '()', '%1')",
      "string.gsub('abc', 'b', 5)",
      "string.gsub('abc', 'b', 1.5)",
      "string.gsub('hello world', '%w+', string.upper)",
      "string.gsub('hello world', '(%w)(%w*)', function(a, b) return a:upper() .. b end)",
      "string.gsub('a b c', '%w', function(c) if c == 'b' then return nil end return c .. c end)",
      "string.gsub('a b c', '%w', function(c) return false end)",
      "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})",
      "string.gsub('$name $none', '%$(%w+)', {name = 'Ann'})",
      "string.gsub('x', 'x', {x = true})",
      "string.gsub('abc', 'b', '%1')",
      "string.gsub('', '', 'x')",
      "string.gsub('aaa', 'a*', '-')",
      "string.gsub('aaa', 'a-', '-')",
      "string.gsub('one', '(o)(n)(e)', '%3%2%1')",
      // sets with their edge characters, numbers as replacements
      "string.match('a]b', '[]]')",
      "string.match('a^b', '[%^]')",
      "string.match('a^b', '[b^]+')",
      "string.match('a-z', '[a-]+')",
      "string.find('a]', ']')",
      "string.gsub('abc', '.', {a = 1, c = 2.5})",
      "string.gsub('hello', 'l', '%%%0')",
      "string.gsub('abc', '%w', '%1')",
      "string.gsub('abc', '(b)', '%0%1')",
      "string.gsub('abc', '()', {[1] = 'x', [3] = 'y'})",
      "string.gsub('abc', 'b', 'x', 1.0)",
      "string.find('abc', 'b', 10)",
      "string.find('abc', '', 4)",
      "string.find('abc', 'b', 2.0)",
      // errors
      "string.match('x', '[^]')",
      "string.gsub('abc', 'b', 'x', 1.5)",
      "string.find('abc', 'b', 2.5)",
      "string.find('a', '%')",
      "string.find('a', '[a')",
      "string.find('a', '[a%')",
      "string.find('a', '(a')",
      "string.find('a', 'a)')",
      "string.find('a', '%b')",
      "string.find('a', '%ba')",
      "string.find('a', '%f')",
      "string.find('a', '%fa')",
      "string.find('aa', '(a)%2')",
      "string.find('aa', '%1')",
      "string.find('aa', '(a%1)')",
      "string.find('aa', '%0')",
      "string.match('a', string.rep('()', 33))",
      "string.match(string.rep('a', 1000), string.rep('a?', 1000))",
      "string.gsub('abc', 'b', '%')",
      "string.gsub('abc', 'b', '%x')",
      "string.gsub('abc', 'b', '%2')",
      "string.gsub('abc', '(b)', '%2')",
      "string.gsub('abc', 'b', {b = {}})",
      "string.gsub('abc', 'b', function() return {} end)",
      "string.gsub('abc', 'b')",
      "string.gsub('abc', 'b', true)",
      "string.gsub('abc', 'b', 'x', 'many')",
      "string.find()",
      "string.find('a')",
      "string.find({}, 'a')",
      "string.find('a', 'a', 'x')",
      "string.match(nil, 'a')",
      "string.gmatch('a')",
      "('x'):find({})",
      // numbers are strings here
      "string.find(12345, 34)",
      "string.match(3.5, '%d+')",
      "string.gsub(100, '0', 1)",
  };
  for (const char* call : calls) {
    const std::string want = Show(stock_, call);
    const std::string got = Show(ours_, call);
    EXPECT_EQ(got, want) << call;
    // A typo in an entry would break the chunk in both states alike and pass the comparison above,
    // so a text that begins with "error:" is refused. rfind at position 0 tests only the prefix.
    // Errors raised by the call itself begin with "boolean:false" and stay allowed.
    EXPECT_EQ(got.rfind("error:", 0), std::string::npos) << call << ": " << got;  // the chunk itself ran
  }
}

// A larger text, as games use the functions: the same results, piece by piece.
TEST_F(StringPatternsTest, LongTextsGiveTheStockResults) {
  // Written without local, so text and csv stay global for the separate chunks run later. Each
  // entry of text has i % 17 letters as its value: item1 = "v", but item17 = "". With 117
  // multiples of 17 up to 2000, (v*) matches all 2000 entries and (v+) only 1883.
  const char* prepare =
      "text = {} for i = 1, 2000 do text[#text + 1] = ('item%d = %q, '):format(i, ('v'):rep(i % 17)) end "
      "text = table.concat(text) csv = ('a,b,,c;'):rep(500)";
  // Must stop here on failure: with the globals unset in both states, the calls below could raise
  // equal errors and compare as equal.
  ASSERT_EQ(luaL_dostring(ours_, prepare), LUA_OK);
  ASSERT_EQ(luaL_dostring(stock_, prepare), LUA_OK);
  // The 80-byte 'ab' pattern last fits the 1000-byte text at 921 (start -80), so a start of 922
  // (or -79) must give nil. A gsub without a count makes 12 replacements, 960 bytes, and must copy
  // the last 40 bytes through. The hundred 'a's and a 'b' are found at 901 to 1001; from 950 only
  // 52 bytes remain for 101, so nil.
  const char* calls[] = {
      "string.gsub(text, '(%w+) = \"(v*)\"', '%2=%1')",
      "select(2, string.gsub(text, '%d+', ''))",
      "all(text, 'item(%d+) = \"(v+)\"')",
      "string.find(text, 'item1999')",
      "string.find(text, 'item(%d+) = \"v\"', 5000)",
      "string.gsub(csv, '[,;]', {[','] = '|', [';'] = '\\n'})",
      "all(csv, '([^,;]*)[,;]')",
      // Plain patterns past the short ones' length, that repeat themselves, at starts and ends.
      "string.find(('a'):rep(1000) .. 'b', ('a'):rep(100) .. 'b', 1, true)",
      "string.find(('a'):rep(1000) .. 'b', ('a'):rep(100) .. 'b', 950, true)",
      "string.find(('a'):rep(1000), ('a'):rep(100) .. 'b', 1, true)",
      "string.find(('ab'):rep(500) .. 'abc', ('ab'):rep(40) .. 'c')",
      "string.find(('ab'):rep(500), ('ab'):rep(40), 7)",
      "string.find(('ab'):rep(500), ('ab'):rep(40), -80, true)",
      "string.find(('ab'):rep(500), ('ab'):rep(40), -79, true)",
      "string.find(('x\\0'):rep(300), ('x\\0'):rep(50))",
      "string.find(text, text:sub(3001, 3200), 1, true)",
      "string.find(csv, csv, 1, true)",
      "string.find(csv, csv .. ';', 1, true)",
      "string.match(('ab'):rep(500) .. 'abc', ('ab'):rep(40) .. 'c')",
      "string.match(('ab'):rep(500), ('ab'):rep(40), 921)",
      "string.match(('ab'):rep(500), ('ab'):rep(40), 922)",
      "string.gsub(('ab'):rep(500), ('ab'):rep(40), '<%0|%1>')",
      "string.gsub(('ab'):rep(500), ('ab'):rep(40), '-', 3)",
      "string.gsub(('ab'):rep(500), ('ab'):rep(40), {[('ab'):rep(40)] = 'T'})",
      "string.gsub(('ab'):rep(500), ('ab'):rep(40), function(m) return #m end)",
      "string.gsub(('ab'):rep(500), ('ab'):rep(40), function() return false end)",
      "string.gsub(('a'):rep(1000), ('a'):rep(100) .. 'b', 'x')",
      "all(('ab'):rep(500) .. ('ab'):rep(39), ('ab'):rep(40))",
      "all(('ab'):rep(100), ('ab'):rep(40), 7)",
  };
  for (const char* call : calls) EXPECT_EQ(Show(ours_, call), Show(stock_, call)) << call;
}

// A plain search takes time linear in its texts: a pattern of half a million "a"s and a "b" in a
// million "a"s ends at once (Lua's own compares half a million bytes at each of half a million
// places, inside one C call for find), found where a hand count puts it, or not found.
TEST_F(StringPatternsTest, APlainSearchIsLinearInItsTexts) {
  // The b is at 2^20 + 1, so the match starts 2^19 before it, at 524289, and ends at 1048577.
  // Without a b the result is nil, with or without the plain flag. No time is measured: a
  // quadratic search would show as a test that hardly ends, which is also why stock_ isn't run
  // here.
  EXPECT_EQ(lua_test::Eval(ours_, "local a = ('a'):rep(1 << 20) local p = ('a'):rep(1 << 19) .. 'b' "
                                  "return table.concat({string.find(a .. 'b', p, 1, true)}, ' ') .. ' ' .. "
                                  "tostring(string.find(a, p, 1, true)) .. ' ' .. tostring(string.find(a, p))"),
            std::to_string((1 << 20) - (1 << 19) + 1) + " " + std::to_string((1 << 20) + 1) + " nil nil");
  // match, gmatch and gsub with such a pattern: each match is the pattern itself.
  EXPECT_EQ(lua_test::Eval(ours_, "local a = ('a'):rep(1 << 20) local p = ('a'):rep(1 << 19) .. 'b' "
                                  "local n = 0 for m in (a .. 'b' .. a .. 'b'):gmatch(p) do n = n + #m end "
                                  "local _, subs = (a .. 'b'):gsub(p, '') "
                                  "return tostring(string.match(a, p)) .. ' ' .. #string.match(a .. 'b', p) .. ' ' .. "
                                  "n .. ' ' .. subs .. ' ' .. select(2, a:gsub(p, ''))"),
            "nil " + std::to_string((1 << 19) + 1) + " " + std::to_string(2 * ((1 << 19) + 1)) + " 1 0");
}

// Every byte against every class, in both cases and inside a set: which bytes each one matches, as the
// stock matcher (the C library's classification) says.
TEST_F(StringPatternsTest, EachClassMatchesTheBytesOfTheStockLibrary) {
  // bytes holds all 256 byte values in order, and matched lists as numbers those that a one-byte
  // pattern picks: '%d' gives 48 to 57.
  const char* prepare =
      "bytes = {} for b = 0, 255 do bytes[#bytes + 1] = string.char(b) end bytes = table.concat(bytes) "
      "function matched(p) local out = {} for c in string.gmatch(bytes, p) do out[#out + 1] = c:byte() end "
      "return table.concat(out, ',') end";
  ASSERT_EQ(luaL_dostring(ours_, prepare), LUA_OK);
  ASSERT_EQ(luaL_dostring(stock_, prepare), LUA_OK);
  // Eleven class letters and their upper-case complements, in three forms each, make 66 patterns.
  for (const char cls : std::string("acdglpsuwxzACDGLPSUWXZ")) {
    // For d the forms are %d, [%d] and [^%d]. The leading std::string matters: a bare literal plus
    // a char would be pointer arithmetic.
    for (const std::string& p : {std::string("%") + cls, std::string("[%") + cls + "]", std::string("[^%") + cls + "]"}) {
      const std::string call = "matched('" + p + "')";
      EXPECT_EQ(Show(ours_, call), Show(stock_, call)) << p;
    }
  }
}

}  // namespace
}  // namespace engine::lua
