#include "engine/lua/string_patterns.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "engine/lua/lua_runtime.h"
#include "engine/lua/standard_library.h"

// Errors leave these functions by longjmp (luaL_error), so nothing below holds an object with a
// destructor: plain structs and pointers only.
namespace engine::lua {
namespace {

constexpr int kMaxCaptures = 32;      // LUA_MAXCAPTURES
constexpr int kMaxMatchDepth = 200;   // MAXCCALLS of the stock matcher
constexpr int kBreakCheckEvery = 4096;  // matcher steps between two looks at the break signal
constexpr char kEsc = '%';
constexpr const char* kSpecials = "^$*+?.([%-";

constexpr std::ptrdiff_t kCapUnfinished = -1;
constexpr std::ptrdiff_t kCapPosition = -2;

struct MatchState {
  const char* src_init;
  const char* src_end;
  const char* p_end;
  lua_State* L;
  int depth;   // calls of Match left before "pattern too complex"
  int budget;  // steps left before the next look at the break signal
  int level;   // captures open or closed so far
  struct {
    const char* init;
    std::ptrdiff_t len;
  } capture[kMaxCaptures];
};

unsigned char U(char c) { return static_cast<unsigned char>(c); }

void Prepare(MatchState& ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp) {
  ms.L = L;
  ms.depth = kMaxMatchDepth;
  ms.budget = kBreakCheckEvery;
  ms.src_init = s;
  ms.src_end = s + ls;
  ms.p_end = p + lp;
}

void Reprepare(MatchState& ms) { ms.level = 0; }

const char* Match(MatchState& ms, const char* s, const char* p);

int CheckCapture(MatchState& ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms.level || ms.capture[l].len == kCapUnfinished) {
    return luaL_error(ms.L, "invalid capture index %%%d", l + 1);
  }
  return l;
}

int CaptureToClose(MatchState& ms) {
  for (int level = ms.level - 1; level >= 0; --level) {
    if (ms.capture[level].len == kCapUnfinished) return level;
  }
  return luaL_error(ms.L, "invalid pattern capture");
}

const char* ClassEnd(MatchState& ms, const char* p) {
  switch (*p++) {
    case kEsc:
      if (p == ms.p_end) luaL_error(ms.L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {  // up to the closing ']'; "%]" does not close
        if (p == ms.p_end) luaL_error(ms.L, "malformed pattern (missing ']')");
        if (*(p++) == kEsc && p < ms.p_end) p++;
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

// The character classes of the C locale, which the runtime never leaves, as one table: the <cctype>
// functions are calls in C++, and the matcher asks for a class at nearly every step.
enum ClassBit : uint16_t {
  kAlpha = 1, kCntrl = 2, kDigit = 4, kGraph = 8, kLower = 16, kPunct = 32, kSpace = 64, kUpper = 128,
  kXDigit = 256,
};

constexpr uint16_t ClassesOf(int c) {
  uint16_t m = 0;
  const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
  if (upper) m |= kUpper | kAlpha;
  if (lower) m |= kLower | kAlpha;
  if (digit) m |= kDigit;
  if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) m |= kXDigit;
  if (c < 32 || c == 127) m |= kCntrl;
  if (c == ' ' || (c >= '\t' && c <= '\r')) m |= kSpace;
  if (c > 32 && c < 127) m |= kGraph;
  if (c > 32 && c < 127 && !upper && !lower && !digit) m |= kPunct;
  return c < 128 ? m : 0;
}

struct ClassTable {
  uint16_t bits[256];
  constexpr ClassTable() : bits() {
    for (int c = 0; c < 256; ++c) bits[c] = ClassesOf(c);
  }
};
constexpr ClassTable kClasses;

bool MatchClass(int c, int cl) {
  const uint16_t bits = kClasses.bits[c & 0xff];
  bool res;
  switch (cl | 0x20) {  // the class letter in lower case (other characters never reach a class below)
    case 'a': res = bits & kAlpha; break;
    case 'c': res = bits & kCntrl; break;
    case 'd': res = bits & kDigit; break;
    case 'g': res = bits & kGraph; break;
    case 'l': res = bits & kLower; break;
    case 'p': res = bits & kPunct; break;
    case 's': res = bits & kSpace; break;
    case 'u': res = bits & kUpper; break;
    case 'w': res = bits & (kAlpha | kDigit); break;
    case 'x': res = bits & kXDigit; break;
    case 'z': res = c == 0; break;  // an old class Lua 5.4 still knows
    default: return cl == c;
  }
  return (cl >= 'A' && cl <= 'Z') ? !res : res;
}

// `p` at the '[' of a set, `ec` at its closing ']'.
bool MatchBracketClass(int c, const char* p, const char* ec) {
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEsc) {
      p++;
      if (MatchClass(c, U(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      p += 2;
      if (U(*(p - 2)) <= c && c <= U(*p)) return sig;
    } else if (U(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

bool SingleMatch(const MatchState& ms, const char* s, const char* p, const char* ep) {
  if (s >= ms.src_end) return false;
  const int c = U(*s);
  switch (*p) {
    case '.': return true;
    case kEsc: return MatchClass(c, U(*(p + 1)));
    case '[': return MatchBracketClass(c, p, ep - 1);
    default: return U(*p) == c;
  }
}

const char* MatchBalance(MatchState& ms, const char* s, const char* p) {
  if (p >= ms.p_end - 1) luaL_error(ms.L, "malformed pattern (missing arguments to '%%b')");
  if (*s != *p) return nullptr;  // at the end *s is the string's terminating zero
  const char open = *p;
  const char close = *(p + 1);
  int depth = 1;
  while (++s < ms.src_end) {
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      depth++;
    }
  }
  return nullptr;
}

const char* MaxExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
  std::ptrdiff_t i = 0;
  while (SingleMatch(ms, s + i, p, ep)) i++;
  for (; i >= 0; --i) {  // the longest run first, then one shorter at a time
    if (const char* res = Match(ms, s + i, ep + 1)) return res;
  }
  return nullptr;
}

const char* MinExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* res = Match(ms, s, ep + 1)) return res;
    if (!SingleMatch(ms, s, p, ep)) return nullptr;
    s++;
  }
}

const char* StartCapture(MatchState& ms, const char* s, const char* p, std::ptrdiff_t what) {
  const int level = ms.level;
  if (level >= kMaxCaptures) luaL_error(ms.L, "too many captures");
  ms.capture[level].init = s;
  ms.capture[level].len = what;
  ms.level = level + 1;
  const char* res = Match(ms, s, p);
  if (res == nullptr) ms.level--;
  return res;
}

const char* EndCapture(MatchState& ms, const char* s, const char* p) {
  const int l = CaptureToClose(ms);
  ms.capture[l].len = s - ms.capture[l].init;
  const char* res = Match(ms, s, p);
  if (res == nullptr) ms.capture[l].len = kCapUnfinished;
  return res;
}

const char* MatchCapture(MatchState& ms, const char* s, int l) {
  l = CheckCapture(ms, l);
  const size_t len = static_cast<size_t>(ms.capture[l].len);
  if (static_cast<size_t>(ms.src_end - s) >= len && std::memcmp(ms.capture[l].init, s, len) == 0) return s + len;
  return nullptr;
}

// The end of the match of pattern [p, p_end) at s, or null.
const char* Match(MatchState& ms, const char* s, const char* p) {
  if (ms.depth-- == 0) luaL_error(ms.L, "pattern too complex");
  if (--ms.budget == 0) {
    ms.budget = kBreakCheckEvery;
    CheckBreak(ms.L);
  }
  for (;;) {  // each `continue` is a tail call of Match on (s, p)
    if (p == ms.p_end) break;
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') {
          s = StartCapture(ms, s, p + 2, kCapPosition);
        } else {
          s = StartCapture(ms, s, p + 1, kCapUnfinished);
        }
        break;
      case ')':
        s = EndCapture(ms, s, p + 1);
        break;
      case '$':
        if (p + 1 != ms.p_end) goto single;  // a '$' that is not last is a plain character
        s = s == ms.src_end ? s : nullptr;
        break;
      case kEsc:
        switch (*(p + 1)) {
          case 'b':
            s = MatchBalance(ms, s, p + 2);
            if (s != nullptr) {
              p += 4;
              continue;
            }
            break;
          case 'f': {
            p += 2;
            if (*p != '[') luaL_error(ms.L, "missing '[' after '%%f' in pattern");
            const char* ep = ClassEnd(ms, p);
            const char previous = s == ms.src_init ? '\0' : *(s - 1);
            if (!MatchBracketClass(U(previous), p, ep - 1) && MatchBracketClass(U(*s), p, ep - 1)) {
              p = ep;
              continue;
            }
            s = nullptr;
            break;
          }
          case '0': case '1': case '2': case '3': case '4':
          case '5': case '6': case '7': case '8': case '9':
            s = MatchCapture(ms, s, U(*(p + 1)));
            if (s != nullptr) {
              p += 2;
              continue;
            }
            break;
          default:
            goto single;
        }
        break;
      default:
      single: {  // a single character class and its optional suffix
        const char* ep = ClassEnd(ms, p);
        if (!SingleMatch(ms, s, p, ep)) {
          if (*ep == '*' || *ep == '?' || *ep == '-') {  // may match empty
            p = ep + 1;
            continue;
          }
          s = nullptr;
        } else {
          switch (*ep) {
            case '?':
              if (const char* res = Match(ms, s + 1, ep + 1)) {
                s = res;
              } else {
                p = ep + 1;
                continue;
              }
              break;
            case '+':
              s = MaxExpand(ms, s + 1, p, ep);
              break;
            case '*':
              s = MaxExpand(ms, s, p, ep);
              break;
            case '-':
              s = MinExpand(ms, s, p, ep);
              break;
            default:
              s++;
              p = ep;
              continue;
          }
        }
        break;
      }
    }
    break;
  }
  ms.depth++;
  return s;
}

// Capture i as a length and start; a position capture pushes its number and returns kCapPosition.
// With no captures, "capture 0" is the whole match [s, e).
std::ptrdiff_t GetOneCapture(MatchState& ms, int i, const char* s, const char* e, const char** cap) {
  if (i >= ms.level) {
    if (i != 0) luaL_error(ms.L, "invalid capture index %%%d", i + 1);
    *cap = s;
    return e - s;
  }
  const std::ptrdiff_t len = ms.capture[i].len;
  *cap = ms.capture[i].init;
  if (len == kCapUnfinished) {
    luaL_error(ms.L, "unfinished capture");
  } else if (len == kCapPosition) {
    lua_pushinteger(ms.L, (ms.capture[i].init - ms.src_init) + 1);
  }
  return len;
}

void PushOneCapture(MatchState& ms, int i, const char* s, const char* e) {
  const char* cap;
  const std::ptrdiff_t len = GetOneCapture(ms, i, s, e, &cap);
  if (len != kCapPosition) lua_pushlstring(ms.L, cap, static_cast<size_t>(len));
}

int PushCaptures(MatchState& ms, const char* s, const char* e) {
  const int n = (ms.level == 0 && s != nullptr) ? 1 : ms.level;
  luaL_checkstack(ms.L, n, "too many captures");
  for (int i = 0; i < n; i++) PushOneCapture(ms, i, s, e);
  return n;
}

// A pattern without special characters (zeros inside it included) is searched as plain text.
bool NoSpecials(const char* p, size_t lp) {
  size_t upto = 0;
  do {
    if (std::strpbrk(p + upto, kSpecials)) return false;
    upto += std::strlen(p + upto) + 1;
  } while (upto <= lp);
  return true;
}

// Lua's lmemfind: every place whose first character matches is compared whole.
const char* FindPlainShort(const char* s1, size_t l1, const char* s2, size_t l2) {
  if (l2 == 0) return s1;
  if (l2 > l1) return nullptr;
  l2--;  // the first character is found by memchr
  l1 -= l2;
  while (l1 > 0) {
    const char* init = static_cast<const char*>(std::memchr(s1, *s2, l1));
    if (init == nullptr) return nullptr;
    init++;
    if (std::memcmp(init, s2 + 1, l2) == 0) return init - 1;
    l1 -= static_cast<size_t>(init - s1);
    s1 = init;
  }
  return nullptr;
}

// A string position as Lua gives it (negative counts from the end), as 1-based and at least 1.
size_t StartPosition(lua_Integer pos, size_t len) {
  if (pos > 0) return static_cast<size_t>(pos);
  if (pos == 0) return 1;
  if (pos < -static_cast<lua_Integer>(len)) return 1;
  return len + static_cast<size_t>(pos) + 1;
}

int FindAux(lua_State* L, bool find) {
  size_t ls, lp;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  const size_t init = StartPosition(luaL_optinteger(L, 3, 1), ls) - 1;
  if (init > ls) {
    luaL_pushfail(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || NoSpecials(p, lp))) {
    const PlainSearch search(L, p, lp);
    if (const char* found = search.Find(s + init, ls - init)) {
      lua_pushinteger(L, static_cast<lua_Integer>(found - s) + 1);
      lua_pushinteger(L, static_cast<lua_Integer>(found - s + lp));
      return 2;
    }
  } else if (lp > PlainSearch::kShortPattern && NoSpecials(p, lp)) {
    // A long pattern of plain characters matches itself: searched in linear time.
    const PlainSearch search(L, p, lp);
    if (const char* found = search.Find(s + init, ls - init)) {
      lua_pushlstring(L, found, lp);
      return 1;
    }
  } else {
    MatchState ms;
    const char* s1 = s + init;
    const bool anchor = *p == '^';
    if (anchor) {
      p++;
      lp--;
    }
    Prepare(ms, L, s, ls, p, lp);
    do {
      Reprepare(ms);
      if (const char* e = Match(ms, s1, p)) {
        if (find) {
          lua_pushinteger(L, static_cast<lua_Integer>(s1 - s) + 1);
          lua_pushinteger(L, static_cast<lua_Integer>(e - s));
          return PushCaptures(ms, nullptr, nullptr) + 2;
        }
        return PushCaptures(ms, s1, e);
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  luaL_pushfail(L);
  return 1;
}

int Find(lua_State* L) { return FindAux(L, true); }
int MatchFn(lua_State* L) { return FindAux(L, false); }

struct GMatchState {
  const char* src;
  const char* p;
  const char* lastmatch;
  std::optional<PlainSearch> plain;  // a long pattern of plain characters (its table is upvalue 4)
  MatchState ms;
};
static_assert(std::is_trivially_destructible_v<GMatchState>, "a gmatch state is freed without a finalizer");

int GMatchNext(lua_State* L) {
  auto* gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
  gm->ms.L = L;
  if (gm->plain) {
    const size_t lp = gm->plain->length();
    const char* found = gm->src <= gm->ms.src_end
                            ? gm->plain->Find(gm->src, static_cast<size_t>(gm->ms.src_end - gm->src))
                            : nullptr;
    if (found == nullptr) return 0;
    gm->src = gm->lastmatch = found + lp;
    lua_pushlstring(L, found, lp);
    return 1;
  }
  for (const char* src = gm->src; src <= gm->ms.src_end; src++) {
    Reprepare(gm->ms);
    const char* e = Match(gm->ms, src, gm->p);
    if (e != nullptr && e != gm->lastmatch) {
      gm->src = gm->lastmatch = e;
      return PushCaptures(gm->ms, src, e);
    }
  }
  return 0;
}

int GMatch(lua_State* L) {
  size_t ls, lp;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  size_t init = StartPosition(luaL_optinteger(L, 3, 1), ls) - 1;
  lua_settop(L, 2);  // the string and the pattern stay alive as upvalues
  auto* gm = new (lua_newuserdatauv(L, sizeof(GMatchState), 0)) GMatchState();
  if (init > ls) init = ls + 1;
  Prepare(gm->ms, L, s, ls, p, lp);
  gm->src = s + init;
  gm->p = p;
  gm->lastmatch = nullptr;
  // The search's table is made once, for every step; each step's search then costs what it reads.
  if (lp > PlainSearch::kShortPattern && NoSpecials(p, lp)) {
    gm->plain.emplace(L, p, lp);
  } else {
    lua_pushnil(L);
  }
  lua_pushcclosure(L, GMatchNext, 4);
  return 1;
}

void AddString(MatchState& ms, luaL_Buffer* b, const char* s, const char* e) {
  size_t l;
  lua_State* L = ms.L;
  const char* news = lua_tolstring(L, 3, &l);
  const char* p;
  while ((p = static_cast<const char*>(std::memchr(news, kEsc, l))) != nullptr) {
    luaL_addlstring(b, news, static_cast<size_t>(p - news));
    p++;  // the character after '%' (the terminating zero at the end)
    if (*p == kEsc) {
      luaL_addchar(b, *p);
    } else if (*p == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
    } else if (std::isdigit(U(*p))) {
      const char* cap;
      const std::ptrdiff_t len = GetOneCapture(ms, *p - '1', s, e, &cap);
      if (len == kCapPosition) {
        luaL_addvalue(b);
      } else {
        luaL_addlstring(b, cap, static_cast<size_t>(len));
      }
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", kEsc);
    }
    l -= static_cast<size_t>(p + 1 - news);
    news = p + 1;
  }
  luaL_addlstring(b, news, l);
}

// Adds the replacement of the match [s, e); false when it kept the original text.
bool AddValue(MatchState& ms, luaL_Buffer* b, const char* s, const char* e, int tr) {
  lua_State* L = ms.L;
  switch (tr) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = PushCaptures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      PushOneCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      AddString(ms, b, s, e);
      return true;
  }
  if (!lua_toboolean(L, -1)) {  // nil or false: keep the original text
    lua_pop(L, 1);
    luaL_addlstring(b, s, static_cast<size_t>(e - s));
    return false;
  }
  if (!lua_isstring(L, -1)) return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(b);
  return true;
}

int GSub(lua_State* L) {
  size_t srcl, lp;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checklstring(L, 2, &lp);
  const char* lastmatch = nullptr;
  const int tr = lua_type(L, 3);
  const lua_Integer max_s = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
  const bool anchor = *p == '^';
  lua_Integer n = 0;
  bool changed = false;
  MatchState ms;
  luaL_Buffer b;
  luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                   "string/function/table");
  // A long pattern of plain characters: its matches found in linear time (its table below the buffer).
  std::optional<PlainSearch> plain;
  if (lp > PlainSearch::kShortPattern && NoSpecials(p, lp)) plain.emplace(L, p, lp);
  luaL_buffinit(L, &b);
  if (anchor) {
    p++;
    lp--;
  }
  Prepare(ms, L, src, srcl, p, lp);
  while (plain && n < max_s) {
    const char* found = plain->Find(src, static_cast<size_t>(ms.src_end - src));
    if (found == nullptr) break;
    luaL_addlstring(&b, src, static_cast<size_t>(found - src));
    Reprepare(ms);
    n++;
    changed = AddValue(ms, &b, found, found + lp, tr) || changed;
    src = found + lp;
  }
  while (!plain && n < max_s) {
    Reprepare(ms);
    const char* e = Match(ms, src, p);
    if (e != nullptr && e != lastmatch) {
      n++;
      changed = AddValue(ms, &b, src, e, tr) || changed;
      src = lastmatch = e;
    } else if (src < ms.src_end) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  if (!changed) {
    lua_pushvalue(L, 1);
  } else {
    luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
    luaL_pushresult(&b);
  }
  lua_pushinteger(L, n);
  return 2;
}

}  // namespace

PlainSearch::PlainSearch(lua_State* L, const char* p, size_t m) : p_(p), m_(m) {
  if (m <= kShortPattern) return;
  back_ = static_cast<size_t*>(lua_newuserdatauv(L, m * sizeof(size_t), 0));
  back_[0] = 0;
  for (size_t k = 1, len = 0; k < m; ++k) {
    while (len > 0 && p[k] != p[len]) len = back_[len - 1];
    if (p[k] == p[len]) ++len;
    back_[k] = len;
  }
}

const char* PlainSearch::Find(const char* s, size_t n) const {
  if (back_ == nullptr) return FindPlainShort(s, n, p_, m_);
  if (m_ > n) return nullptr;
  for (size_t i = 0, matched = 0; i < n; ++i) {
    while (matched > 0 && s[i] != p_[matched]) matched = back_[matched - 1];
    if (s[i] == p_[matched] && ++matched == m_) return s + i + 1 - m_;
  }
  return nullptr;
}

void OpenBreakableStrings(lua_State* L) {
  if (lua_getglobal(L, "string") == LUA_TTABLE) {
    const luaL_Reg functions[] = {
        {"find", Find}, {"match", MatchFn}, {"gmatch", GMatch}, {"gsub", GSub}, {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
  }
  lua_pop(L, 1);
}

void OpenStandardLibraries(lua_State* L) {
  luaL_openlibs(L);
  RestrictStandardLibraries(L);
  OpenTrackedCoroutines(L);
  OpenBreakableStrings(L);
}

}  // namespace engine::lua
