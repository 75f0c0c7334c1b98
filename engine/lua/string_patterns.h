// The string library's pattern functions, our own: string.find, string.match, string.gmatch and
// string.gsub with Lua 5.4's pattern rules, results and error texts, plus one thing the stock ones
// cannot do: a watchdog break (RequestBreak, lua_runtime.h) reaches them while they match. The stock
// matcher runs inside one C call, where the VM's count hook never fires, so a pattern that backtracks
// for minutes (string.rep("a", 20000):find(".-.-.-b")) could not be broken; this one checks the
// break every few thousand steps of its matcher and raises the same error as the hook. A plain search
// (string.find's plain one, and every function's with a long pattern of plain characters: PlainSearch
// below) is linear in both texts, where the stock one is quadratic, for find in one C call.
//
//   lua_State* L = engine::lua::NewState();
//   engine::lua::OpenStandardLibraries(L);   // luaL_openlibs, restricted, tracked coroutines, these functions
//
// The functions replace the fields of the `string` table, which is also the strings' metatable index,
// so `s:find(p)` uses them too. Limits as in Lua 5.4: 32 captures, a matcher depth of 200 ("pattern too
// complex").
#pragma once

#include <lua.hpp>

#include <cstddef>

namespace engine::lua {

// Replaces string.find, string.match, string.gmatch and string.gsub. Needs the string library open and
// a state made by NewState (the break signal lives in its record).
void OpenBreakableStrings(lua_State* L);

// Plain text search in time linear in both texts: memchr and memcmp for a short pattern (at most
// kShortPattern bytes, where trying every place costs little more), and for a longer one a table of
// the pattern's own repeats, which the constructor pushes on L's stack (one value, a userdata, the
// state's memory) for the caller to pop once the search is done. A search of every place with memcmp,
// as Lua's own, is quadratic: a pattern of half a million "a"s and a "b" in a million "a"s took the
// stock library 7.6 s of one C call, where no break reaches, four times that for twice the texts.
class PlainSearch {
 public:
  static constexpr size_t kShortPattern = 64;
  PlainSearch(lua_State* L, const char* p, size_t m);
  bool pushed() const { return back_ != nullptr; }
  size_t length() const { return m_; }
  // The first place of the pattern in [s, s + n), or null.
  const char* Find(const char* s, size_t n) const;

 private:
  const char* p_;
  size_t m_;
  size_t* back_ = nullptr;  // back_[k]: the longest proper prefix of p[0..k] that also ends it
};

// luaL_openlibs, then RestrictStandardLibraries (standard_library.h), OpenTrackedCoroutines and
// OpenBreakableStrings: the standard libraries as every state of the runtime has them.
void OpenStandardLibraries(lua_State* L);

}  // namespace engine::lua
