/*
 * Turns a tagged string into the text for the generator, the plain text without registered tags,
 * and a list of handler objects. A lexer records tags as places in the source; the parser looks
 * each name up in a fixed registry, creates its handler, and lets the handler supply replacement
 * markup and companion handlers. Managers, which collect the places of their members in a
 * ParamDict, join the list last. The parser's buffers and stacks are shared by all calls, so one
 * parse must end before another begins. A tag that is badly nested or rejected by its handler
 * fails the whole text.
 */
#include "text/tag_engine.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/utf16.h"
#include "text/emoji_tag.h"
#include "text/hyperlink_tag.h"
#include "text/text_steps.h"

namespace TextRich {

namespace {

std::string U8(std::u16string_view s) { return engine::Utf16ToUtf8(s); }
// Digits are written backwards from the end of the buffer. Negating as unsigned keeps the lowest
// int from overflowing; its 11 characters fit in the 12.
std::u16string Decimal(int v) {
  char16_t digits[12];
  char16_t* p = digits + 12;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    *--p = static_cast<char16_t>(u'0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = u'-';
  return std::u16string(p, digits + 12);
}
// An empty string counts as blank too.
bool Blank(std::u16string_view s) {
  for (char16_t c : s)
    if (!IsWhiteSpace(c)) return false;
  return true;
}

}  // namespace

// Works on single UTF-16 units, so a character stored as a surrogate pair is not a letter here:
// neither half has a letter category.
bool IsLetter(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

bool IsLetterOrDigit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
  return IsLetter(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool IsWhiteSpace(char16_t c) {
  // The control characters 0x09 to 0x0D and 0x85 are listed by hand, because their Unicode
  // category is control and not one of the separator categories tested below.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == u' ') return true;
  if (c < 0x80) return false;
  const int8_t t = u_charType(c);
  return t == U_SPACE_SEPARATOR || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}

namespace {

// Below this many keys a scan is cheaper than the index.
constexpr size_t kIndexedFrom = 8;

size_t HashOf(std::u16string_view key) { return std::hash<std::u16string_view>{}(key); }
// The part of a hash kept in a slot: bits the slot's place does not use.
uint64_t HashPart(size_t hash) { return (static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32; }
// A slot holds the hash part in its upper 32 bits and the item's place plus one in the lower 32,
// so the value 0 can mean a free slot. Element 0 of index_ is the slot count; slots start at
// element 1.
constexpr uint64_t kPlaceBits = 0xFFFFFFFFull;

}  // namespace

ParamDict::ParamDict(const ParamDict& other) : items_(other.items_) {
  if (!other.index_) return;
  const size_t n = other.slotCount() + 1;
  // Items keep their places in the copy, so the slots can be copied as they are, without hashing
  // again; the extra element is the slot count.
  index_ = std::make_unique<uint64_t[]>(n);
  std::copy(other.index_.get(), other.index_.get() + n, index_.get());
}

ParamDict& ParamDict::operator=(const ParamDict& other) {
  if (this != &other) *this = ParamDict(other);
  return *this;
}

// Probes forward from the hash's own slot and returns either the key's slot or the first free one,
// where the key would go. The mask needs a power of two as slot count, and the loop ends for an
// absent key only if a slot is free. With 32 slots, hash 65 starts at slot 1 and goes on to 2, 3
// and so on.
size_t ParamDict::SlotOf(std::u16string_view key, size_t hash) const {
  const size_t mask = slotCount() - 1;
  const uint64_t part = HashPart(hash);
  size_t i = hash & mask;
  for (;;) {
    text_steps::Add(1);
    const uint64_t e = index_[1 + i];
    if (e == 0 || ((e >> 32) == part && items_[(e & kPlaceBits) - 1].first == key)) return i;
    i = (i + 1) & mask;
  }
}

// The count is written before the loop because SlotOf builds its mask from it. Keys in items_ are
// unique, so each search here ends at a free slot.
void ParamDict::Reindex(size_t slots) {
  index_ = std::make_unique<uint64_t[]>(slots + 1);  // zeroed: every slot free
  index_[0] = slots;
  for (size_t k = 0; k < items_.size(); ++k) {
    const size_t h = HashOf(items_[k].first);
    index_[1 + SlotOf(items_[k].first, h)] = HashPart(h) << 32 | (k + 1);
  }
}

void ParamDict::reserve(size_t n) {
  items_.reserve(n);
  if (n < kIndexedFrom) return;
  // At least 32 slots, doubled until n items fill no more than half: n = 20 gives 64. The count
  // never shrinks, and an index may be made here while there are still few items.
  size_t slots = std::max(4 * kIndexedFrom, slotCount());
  while (slots < 2 * n) slots *= 2;
  if (slots != slotCount()) Reindex(slots);
}

// A key set again keeps its place in the item order and only its value changes. The eighth item
// creates the index; from then on the linear scan is no longer used.
void ParamDict::Set(std::u16string key, std::u16string value) {
  if (!index_) {
    for (auto& kv : items_) {
      text_steps::Add(1);
      if (kv.first == key) {
        kv.second = std::move(value);
        return;
      }
    }
    if (items_.capacity() == 0) items_.reserve(4);
    items_.emplace_back(std::move(key), std::move(value));
    if (items_.size() >= kIndexedFrom) Reindex(4 * kIndexedFrom);
    return;
  }
  const size_t h = HashOf(key);
  // The reference stays valid across the emplace_back below, which can move items_ but not index_.
  uint64_t& e = index_[1 + SlotOf(key, h)];
  if (e != 0) {
    items_[(e & kPlaceBits) - 1].second = std::move(value);
    return;
  }
  items_.emplace_back(std::move(key), std::move(value));
  // The size after the append is the new item's place plus one, as the slots store it.
  e = HashPart(h) << 32 | items_.size();
  // Keeps the index at most half full, so SlotOf finds a free slot: the 17th item in 32 slots
  // brings 64.
  if (2 * items_.size() > slotCount()) Reindex(2 * slotCount());
}

// The pointer leads into items_, so adding a key may make it invalid.
const std::u16string* ParamDict::Find(std::u16string_view key) const {
  if (index_) {
    const uint64_t e = index_[1 + SlotOf(key, HashOf(key))];
    return e ? &items_[(e & kPlaceBits) - 1].second : nullptr;
  }
  for (const auto& kv : items_) {
    text_steps::Add(1);
    if (kv.first == key) return &kv.second;
  }
  return nullptr;
}

// Null for a handler without content or with a range outside the raw text. During a parse the
// shared raw text is still empty, so a handler asked then gets null for content of any length.
std::optional<std::u16string_view> TagData::contentView() const {
  if (contentIndex < 0 || !rawText) return std::nullopt;
  const size_t at = static_cast<size_t>(contentIndex), n = static_cast<size_t>(length);
  // A negative length turns into a huge n and is refused. Subtracting instead of adding the two
  // avoids an overflow in the test.
  if (at > rawText->size() || n > rawText->size() - at) return std::nullopt;
  return std::u16string_view(*rawText).substr(at, n);
}

std::optional<std::u16string> TagData::content() const {
  const std::optional<std::u16string_view> v = contentView();
  return v ? std::optional<std::u16string>(std::u16string(*v)) : std::nullopt;
}

std::string StringData::ToString() const {
  return "[index:" + std::to_string(index) + ", length:" + std::to_string(length) + "]";
}

// `source` must be the text that was parsed, as the data holds only places in it; a range outside
// it prints as nothing.
std::string ParseData::ToString(std::u16string_view source) const {
  auto text = [&](const StringData& d) {
    if (d.index < 0 || d.length < 0 || static_cast<size_t>(d.index + d.length) > source.size()) return std::string();
    return U8(source.substr(static_cast<size_t>(d.index), static_cast<size_t>(d.length)));
  };
  std::string params;
  for (size_t i = 0; i < paramList.size(); ++i) params += (i ? "," : "") + text(paramList[i]);
  return "[value:" + text(*this) + ", isTagClose:" + (isRightTag ? "True" : "False") + ", tag:" + text(tag) +
         ", paramList(" + std::to_string(paramList.size()) + "):" + params + "]";
}

std::string TagData::ToString() const {
  std::string params;
  for (const auto& [k, v] : paramDict.items()) params += (params.empty() ? "" : ",") + U8(k) + "=" + U8(v);
  return "[index:" + std::to_string(index) + ", length:" + std::to_string(length) + ", tag:" + U8(tag) +
         ", content:" + U8(contentView().value_or(std::u16string_view())) + ", paramDict(" + std::to_string(paramDict.size()) +
         "):" + params + "]";
}

std::string TagAttribute::ToString() const {
  return "[tag:" + U8(tag) + ", isOnlyLeftTag:" + (isOnlyLeftTag ? "True" : "False") +
         ", isExistParam:" + (isExistParam ? "True" : "False") + ", tagHandleType:" + tagHandleType + "]";
}

// Flattens the dictionary to key, value, key, value, the layout that WriteOpening steps through in
// pairs.
ReplaceTagData::ReplaceTagData(std::u16string t, const ParamDict& params) : tag(std::move(t)) {
  paramArr.reserve(2 * params.size());
  for (const auto& [k, v] : params.items()) {
    paramArr.push_back(k);
    paramArr.push_back(v);
  }
}

namespace {

// "<tag[=value] k=v ...>" of a generator tag; the pair keyed by the tag itself (the last one) is its value.
void WriteOpening(const ReplaceTagData& d, std::u16string& out) {
  // With tag "color" and the pairs color=red and x=1 the result is "<color=red x=1>"; without a
  // pair named after the tag it is "<color x=1>".
  const std::u16string* own = nullptr;
  for (size_t i = 0; i + 1 < d.paramArr.size(); i += 2)
    if (d.paramArr[i] == d.tag) own = &d.paramArr[i + 1];
  out += u'<';
  out += d.tag;
  if (own) {
    out += u'=';
    out += *own;
  }
  for (size_t i = 0; i + 1 < d.paramArr.size(); i += 2) {
    // Already written behind the tag's name.
    if (d.paramArr[i] == d.tag) continue;
    out += u' ';
    out += d.paramArr[i];
    out += u'=';
    out += d.paramArr[i + 1];
  }
  out += u'>';
}

bool Known(const ReplaceTagData& d) {
  if (Util::IsTag(d.tag)) return true;
  engine::Debug::LogError("未知tag:" + U8(d.tag));
  return false;
}

// The markup of a group appended to `out` (the parser writes it straight into its builder).
void AppendLeftHalfTag(const ReplaceTagGroup& g, std::u16string& out) {
  // Registered tags that the generator does not read, such as "emoji", add no markup; they matter
  // to the parser, which creates handlers for them.
  for (const ReplaceTagData& d : g.replaceTagDataArr)
    if (Known(d) && Util::IsZeltoTag(d.tag)) WriteOpening(d, out);
}

void AppendRightHalfTag(const ReplaceTagGroup& g, std::u16string& out) {
  for (const ReplaceTagData& d : g.replaceTagDataArr) {
    if (!Known(d) || !Util::IsZeltoTag(d.tag)) continue;
    // A tag without a closing form is written whole, so a group can also place one behind the
    // content.
    if (Util::IsOnlyLeftTag(d.tag)) {
      WriteOpening(d, out);
    } else {
      out += u"</";
      out += d.tag;
      out += u'>';
    }
  }
}

}  // namespace

std::u16string ReplaceTagGroup::ToLeftHalfTag() const {
  std::u16string out;
  AppendLeftHalfTag(*this, out);
  return out;
}

std::u16string ReplaceTagGroup::ToRightHalfTag() const {
  std::u16string out;
  AppendRightHalfTag(*this, out);
  return out;
}

std::string ReplaceTagGroup::ToString() const { return "[" + U8(ToLeftHalfTag()) + ":" + U8(ToRightHalfTag()) + "]"; }

std::optional<ReplaceTagGroup> ZeltoTag::GetLeftHalfTag() {
  // The markup is written again from the parsed name and parameters, so anything the lexer dropped
  // from the source tag does not reach the generator.
  return ReplaceTagGroup(ReplaceTagData(tagData.tag, tagData.paramDict));
}
std::optional<ReplaceTagGroup> ZeltoTag::GetRightHalfTag() { return ReplaceTagGroup(ReplaceTagData(tagData.tag)); }

// ---- registry ----

const std::vector<TagAttribute>& Util::tagDict() {
  // Built once, on first use. GetTagAttribute and ManagerOf keep pointers into this vector, so it
  // must not change after that.
  static const std::vector<TagAttribute> dict = [] {
    std::vector<TagAttribute> d;
    auto declare = [&d](std::u16string tag, bool only_left, bool params, std::u16string mgr, std::string type,
                        std::function<std::shared_ptr<TagHandleBase>()> create) {
      // Names are stored in lower case but looked up exactly, so "<B>" in a text names no
      // registered tag and is shown as written.
      for (char16_t& c : tag)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      for (const TagAttribute& a : d)
        if (a.tag == tag) throw std::logic_error("TextRich.Util: the tag \"" + U8(tag) + "\" is declared twice");
      d.push_back({std::move(tag), only_left, params, std::move(mgr), std::move(type), std::move(create)});
    };
    auto zelto = [] { return std::make_shared<ZeltoTag>(); };
    // The fourth argument names the manager's tag. It may be declared later in the list, since
    // ManagerOf looks it up only once the list is complete.
    declare(u"emoji", true, true, u"emojilist", "EmojiTag", [] { return std::make_shared<EmojiTag>(); });
    declare(u"emojilist", true, true, u"", "EmojiTagList", [] { return std::make_shared<EmojiTagList>(); });
    declare(u"a", false, true, u"amgr", "HyperlinkTag", [] { return std::make_shared<HyperlinkTag>(); });
    declare(u"amgr", true, true, u"", "HyperlinkMgrTag", [] { return std::make_shared<HyperlinkMgrTag>(); });
    declare(u"quad", true, true, u"", "ZeltoTag", zelto);
    declare(u"color", false, true, u"", "ZeltoTag", zelto);
    declare(u"marerial", false, true, u"", "ZeltoTag", zelto);
    declare(u"size", false, true, u"", "ZeltoTag", zelto);
    declare(u"b", false, false, u"", "ZeltoTag", zelto);
    declare(u"i", false, false, u"", "ZeltoTag", zelto);
    return d;
  }();
  return dict;
}

const TagAttribute* Util::GetTagAttribute(std::u16string_view tag) {
  // The tags by length (the last list: the longer ones), as every token of a text is looked up.
  static constexpr size_t kLists = 16;
  using Lists = std::array<std::vector<const TagAttribute*>, kLists + 1>;
  // A nine-letter name such as "emojilist" is searched for in list 9 alone; names of 16 or more
  // units share list 16.
  static const Lists by_length = [] {
    Lists l;
    for (const TagAttribute& a : tagDict())
      if (!a.tag.empty()) l[std::min(a.tag.size(), kLists)].push_back(&a);
    return l;
  }();
  if (tag.empty()) return nullptr;
  for (const TagAttribute* a : by_length[std::min(tag.size(), kLists)])
    if (a->tag[0] == tag[0] && a->tag == tag) return a;
  return nullptr;
}

bool Util::IsTag(std::u16string_view tag) { return GetTagAttribute(tag) != nullptr; }

bool Util::IsZeltoTag(std::u16string_view tag) {
  // These are the names copied into the generator's text as markup. A new tag for the generator
  // has to be added both here and in tagDict.
  return tag == u"quad" || tag == u"color" || tag == u"marerial" || tag == u"size" || tag == u"b" || tag == u"i";
}

bool Util::IsOnlyLeftTag(std::u16string_view tag) {
  const TagAttribute* a = GetTagAttribute(tag);
  return a && a->isOnlyLeftTag;
}

std::shared_ptr<TagHandleBase> Util::GetTagHandle(std::u16string_view tag) {
  // Makes a new handler on each call; null for an unregistered name.
  const TagAttribute* a = GetTagAttribute(tag);
  return a ? a->create() : nullptr;
}

int Util::RawTextIndex2Vertex0Index(const std::vector<int>& indexMap, int rawTextIndex) {
  // An entry of -1, for white space ahead of the first visible unit, gives -4, so callers must
  // test for a negative result. An index outside the map makes at() throw.
  return indexMap.at(static_cast<size_t>(rawTextIndex)) * 4;
}

// ---- lexer ----

bool StrParser::IsTagValue(char16_t c) {
  // Must accept the same characters as kValue in the lexer's table.
  return IsLetterOrDigit(c) || c == u'#' || c == u'-' || c == u'.' || c == u'/';
}

namespace {

// A token of the lexer: its parameters are places in one list shared by all tokens of the text, so a
// token costs no allocation of its own.
struct Token {
  // The whole tag from "<" to ">", as a place in the source text; `tag` covers the name alone.
  int index = 0;
  int length = 0;
  StringData tag;
  uint32_t params = 0;  // the first of its key, value, ... places in the shared list
  uint32_t paramCount = 0;
  bool isRightTag = false;
  const TagAttribute* attr = nullptr;  // the registered tag it names (set by the parser)
};

// The lexer's character classes, a table for ASCII (most of any tag).
enum : uint8_t { kLetter = 1, kDigit = 2, kSpace = 4, kValueMark = 8 };
constexpr uint8_t kLetterOrDigit = kLetter | kDigit, kValue = kLetter | kDigit | kValueMark;

// Characters left at 0, among them "<", ">", "=" and quotes, belong to no class; the lexer
// compares with ">" and "=" directly.
constexpr std::array<uint8_t, 128> kAsciiClass = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = kDigit;
  for (int c = 0x09; c <= 0x0D; ++c) t[static_cast<size_t>(c)] = kSpace;
  t[' '] = kSpace;
  for (char c : {'#', '-', '.', '/'}) t[static_cast<size_t>(c)] = kValueMark;
  return t;
}();

uint8_t ClassOf(char16_t c) {
  if (c < 0x80) return kAsciiClass[c];
  return static_cast<uint8_t>((IsLetter(c) ? kLetter : IsLetterOrDigit(c) ? kDigit : 0) | (IsWhiteSpace(c) ? kSpace : 0));
}

// Reads the text once as a state machine, with m as the start of the name, key or value being
// read. Parameters go into the shared list as they are found, and t.params marks where those of
// the current tag begin, so an abandoned tag can be undone by cutting the list back. What forms no
// token is not reported and so remains ordinary text.
void Lex(std::u16string_view str, std::vector<Token>& out, std::vector<StringData>& params) {
  out.clear();
  params.clear();
  Token t;
  int m = -1;
  ParseType state = ParseType::None;
  auto reset = [&] {
    // Must come before t is replaced, as t.params is the mark to cut back to. The character that
    // broke the tag is used up as well: in "<<b>" the second "<" ends the first attempt and begins
    // no new one.
    params.resize(t.params);
    t = Token();
    m = -1;
    state = ParseType::None;
  };
  auto finish = [&](int i) {
    t.length = i - t.index + 1;
    // A key whose value never came is dropped: "<a k=>" has pushed k when ">" arrives, and ends
    // with no parameters.
    if ((params.size() - t.params) % 2 == 1) params.pop_back();
    t.paramCount = static_cast<uint32_t>(params.size() - t.params);
    out.push_back(t);
    t = Token();
    t.params = static_cast<uint32_t>(params.size());
    m = -1;
    state = ParseType::None;
  };
  auto push = [&](StringData d) { params.push_back(d); };
  using P = ParseType;
  const int n = static_cast<int>(str.size());
  const char16_t* s = str.data();
  for (int i = 0; i < n; ++i) {
    if (state == P::None) {
      // Outside a tag only "<" matters.
      while (i < n && s[i] != u'<') ++i;
      if (i == n) break;
      t = Token();
      t.index = i;
      t.params = static_cast<uint32_t>(params.size());
      state = P::TagBegin;
      // The loop's own ++i steps past the "<".
      continue;
    }
    const char16_t c = s[i];
    const uint8_t k = ClassOf(c);
    // Covers m up to, but not including, the current character; it has meaning only in states
    // entered with m set.
    const StringData span{m, i - m};
    switch (state) {
      // A name has to start with a letter right after "<", so "1 < 2" stays text.
      case P::TagBegin:
        if (c == u'/') state = P::RightTagBegin;
        else if (k & kLetter) m = i, state = P::LeftTagName;
        else reset();
        break;
      case P::LeftTagName:
        if (k & kLetterOrDigit) break;
        if (k & kSpace) t.tag = span, state = P::WhiteSpace_LeftTagName;
        else if (c == u'>') t.tag = span, finish(i);
        else if (c == u'=') t.tag = span, state = P::LeftTagEquals;
        else reset();
        break;
      // Up to here a wrong character gives the whole tag up: "<a =x>" is no token. Once a key or
      // an equals sign has been read, only the faulty parameter is passed over.
      case P::WhiteSpace_LeftTagName:
        if (k & kSpace) break;
        if (k & kLetter) m = i, state = P::LeftParamKey;
        else if (c == u'>') finish(i);
        else reset();
        break;
      // "<size=>" is still a token, just without a value. After "= " the next word is read as a
      // key, not as the value.
      case P::LeftTagEquals:
        if (k & kSpace) state = P::WhiteSpace_LeftTagParam;
        else if (k & kValue) m = i, state = P::LeftTagValue;
        else if (c == u'>') finish(i);
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::LeftTagValue:
        if (k & kValue) break;
        if (k & kSpace) {
          // The tag's own value is stored under the tag's name: "<size=30>" gives the pair size,
          // 30.
          push(t.tag);
          push(span);
          state = P::WhiteSpace_LeftTagParam;
        } else if (c == u'>') {
          push(t.tag);
          push(span);
          finish(i);
        } else {
          state = P::Find_WhiteSpace_LeftTagParam;
        }
        break;
      case P::WhiteSpace_LeftTagParam:
        if (k & kSpace) break;
        if (c == u'>') finish(i);
        else if (k & kLetter) m = i, state = P::LeftParamKey;
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      // A key is pushed only at its "=", so a bare word is ignored: "<a k j=1>" keeps j=1 alone.
      case P::LeftParamKey:
        if (k & kLetterOrDigit) break;
        if (k & kSpace) state = P::WhiteSpace_LeftTagParam;
        else if (c == u'>') finish(i);
        else if (c == u'=') push(span), state = P::LeftParamEquals;
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::LeftParamEquals:
        // The key is taken back because white space may not separate "=" from its value.
        if (k & kSpace) params.pop_back(), state = P::WhiteSpace_LeftTagParam;
        else if (k & kValue) m = i, state = P::LeftParamValue;
        else if (c == u'>') finish(i);
        else params.pop_back(), state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::LeftParamValue:
        if (k & kValue) break;
        if (k & kSpace) push(span), state = P::WhiteSpace_LeftTagParam;
        else if (c == u'>') push(span), finish(i);
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      // A closing tag takes a name and nothing more: "</b >" is no token.
      case P::RightTagBegin:
        if (k & kLetterOrDigit) m = i, state = P::RightTagName;
        else reset();
        break;
      case P::RightTagName:
        if (k & kLetterOrDigit) break;
        if (c == u'>') {
          t.isRightTag = true;
          t.tag = span;
          finish(i);
        } else {
          reset();
        }
        break;
      // Passes over the unreadable rest of a parameter; a "<" met here does not start a new tag.
      case P::Find_WhiteSpace_LeftTagParam:
        if (k & kSpace) state = P::WhiteSpace_LeftTagParam;
        else if (c == u'>') finish(i);
        break;
      default:
        reset();
        break;
    }
  }
  // A tag left open at the end is no token: its parameters go.
  params.resize(state == P::None ? params.size() : t.params);
}

}  // namespace

std::vector<ParseData> StrParser::Parse(std::u16string_view str) {
  std::vector<ParseData> out;
  ParseInto(str, out);
  return out;
}

// Gives each tag its own parameter list, unlike the shared list the parser reads, and replaces
// whatever `out` held.
void StrParser::ParseInto(std::u16string_view str, std::vector<ParseData>& out) {
  std::vector<Token> tokens;
  std::vector<StringData> params;
  Lex(str, tokens, params);
  out.clear();
  out.reserve(tokens.size());
  for (const Token& t : tokens) {
    ParseData d;
    d.index = t.index;
    d.length = t.length;
    d.isRightTag = t.isRightTag;
    d.tag = t.tag;
    d.paramList.assign(params.begin() + t.params, params.begin() + t.params + t.paramCount);
    out.push_back(std::move(d));
  }
}

// ---- parser ----

namespace {

struct ParserState {
  std::u16string parsedTextSb, rawTextSb;
  std::vector<Token> tokens;
  std::vector<StringData> params;
  std::vector<StringData> parseStack;  // the names of the open tags
  // Handlers of the open tags, each lying above the companions that its left group opened; it can
  // therefore be deeper than parseStack, which holds just the names written in the text.
  std::vector<std::shared_ptr<TagHandleBase>> tagBaseStack;
  std::vector<std::pair<const TagAttribute*, std::shared_ptr<TagHandleBase>>> handleMgrDict;
  std::vector<std::pair<const TagAttribute*, size_t>> memberCounts;  // the opening tags listed by each manager
};

ParserState& PS() {
  // Kept between calls so the buffers retain their storage; this is why a parse must not be
  // started from within another.
  static ParserState s;
  return s;
}

std::u16string_view Piece(std::u16string_view text, const StringData& d) {
  return text.substr(static_cast<size_t>(d.index), static_cast<size_t>(d.length));
}

template <class I>
I* As(const std::shared_ptr<TagHandleBase>& h) {
  return h->As<I>();
}

// The manager's attribute of each registered tag (null: none), looked up once.
const TagAttribute* ManagerOf(const TagAttribute* a) {
  // Runs parallel to tagDict, so an attribute's offset in that vector finds its manager; `a` must
  // therefore point into tagDict and not at a copy.
  static const std::vector<const TagAttribute*> managers = [] {
    const std::vector<TagAttribute>& dict = Util::tagDict();
    std::vector<const TagAttribute*> m;
    m.reserve(dict.size());
    for (const TagAttribute& t : dict)
      m.push_back(t.mgrTag.empty() || Blank(t.mgrTag) ? nullptr : Util::GetTagAttribute(t.mgrTag));
    return m;
  }();
  return managers[static_cast<size_t>(a - Util::tagDict().data())];
}

// Lists the handler at `tagHandleIndex` under the next key of its kind's manager (made on first use).
void AddMember(const TagAttribute* mgrAttr, int tagHandleIndex) {
  ParserState& s = PS();
  TagHandleBase* mgr = nullptr;
  for (auto& [attr, h] : s.handleMgrDict)
    if (attr == mgrAttr) mgr = h.get();
  if (!mgr) {
    std::shared_ptr<TagHandleBase> made = mgrAttr->create();
    made->tagData.tag = mgrAttr->tag;
    mgr = made.get();
    for (const auto& [attr, n] : s.memberCounts)
      if (attr == mgrAttr) mgr->tagData.paramDict.reserve(n);
    s.handleMgrDict.emplace_back(mgrAttr, std::move(made));
  }
  ParamDict& p = mgr->tagData.paramDict;
  // Keys count up from 0 and values are handler places: members at places 0 and 2 give 0=0 and
  // 1=2.
  p.Set(Decimal(static_cast<int>(p.size())), Decimal(tagHandleIndex));
}

}  // namespace

void TagParser::TryAddMgrParam(std::u16string_view mgrTag, int tagHandleIndex) {
  // Adds to the managers of the parse in progress; entries made outside one are cleared by the
  // next parse that finds tokens.
  if (mgrTag.empty() || Blank(mgrTag)) return;
  if (const TagAttribute* a = Util::GetTagAttribute(mgrTag)) AddMember(a, tagHandleIndex);
}

// Walks the tokens in order and builds both texts side by side. "a<b>b c</b>" gives the raw text
// "ab c", the parsed text "a<b>b c</b>" and one handler with index 1 and length 3. A text without
// tokens, and any failure, yields a default result with no handlers or texts.
ParseResult TagParser::Parse(std::u16string_view text) {
  ParseResult result;
  ParserState& s = PS();
  Lex(text, s.tokens, s.params);
  if (s.tokens.empty()) return result;
  // The builders keep their storage from parse to parse; a result gets exact copies.
  s.parsedTextSb.clear();
  s.rawTextSb.clear();
  s.parsedTextSb.reserve(text.size());
  s.rawTextSb.reserve(text.size());
  s.parseStack.clear();
  s.tagBaseStack.clear();
  s.handleMgrDict.clear();
  s.memberCounts.clear();
  // What the result will hold, so its lists are allocated once: a handler per opening tag (an emoji
  // brings its quad), a member per opening tag of a kind with a manager.
  size_t openings = 0;
  for (Token& tok : s.tokens) {
    // Looked up ahead of the main loop, so that the lists can be sized before any handler is made.
    tok.attr = Util::GetTagAttribute(Piece(text, tok.tag));
    if (!tok.attr || tok.isRightTag) continue;
    ++openings;
    if (const TagAttribute* mgr = ManagerOf(tok.attr)) {
      auto it = std::find_if(s.memberCounts.begin(), s.memberCounts.end(), [mgr](const auto& e) { return e.first == mgr; });
      if (it == s.memberCounts.end()) s.memberCounts.emplace_back(mgr, 1);
      else ++it->second;
    }
  }
  std::vector<std::shared_ptr<TagHandleBase>> list;
  list.reserve(2 * openings + s.memberCounts.size());
  auto count = [&list] { return static_cast<int>(list.size()); };
  auto fail = [&]() {
    // Releases the handlers held by the shared state; otherwise those of a failed text would live
    // on until a later parse.
    s.parseStack.clear();
    s.tagBaseStack.clear();
    s.handleMgrDict.clear();
    s.memberCounts.clear();
    return ParseResult();
  };
  // Each handler takes the result's raw text as it is made (it is filled at the end), so no second pass
  // over the handlers is needed: a text of many emoji holds more handlers than the caches do.
  const auto raw = std::make_shared<std::u16string>();
  auto add = [&](const std::shared_ptr<TagHandleBase>& h, const TagAttribute* a) {
    // The caller must have set tagHandleIndex to count() already, since it is both the handler's
    // place in the list and the value its manager records.
    h->tagData.rawText = raw;
    list.push_back(h);
    if (const TagAttribute* mgr = ManagerOf(a)) AddMember(mgr, h->tagData.tagHandleIndex);
  };
  // Appends a group's markup unless it is blank.
  auto append_markup = [&](const ReplaceTagGroup& group, void (*write)(const ReplaceTagGroup&, std::u16string&)) {
    const size_t mark = s.parsedTextSb.size();
    write(group, s.parsedTextSb);
    if (Blank(std::u16string_view(s.parsedTextSb).substr(mark))) s.parsedTextSb.resize(mark);
  };
  size_t cursor = 0;
  int removed = 0;
  for (const Token& tok : s.tokens) {
    const TagAttribute* attr = tok.attr;
    // The cursor stays where it is, so an unregistered tag is copied into both texts with the next
    // piece, and `removed` does not count it.
    if (!attr) continue;
    const std::u16string_view name = Piece(text, tok.tag);
    const std::u16string_view before = text.substr(cursor, static_cast<size_t>(tok.index) - cursor);
    s.parsedTextSb.append(before);
    s.rawTextSb.append(before);
    cursor = static_cast<size_t>(tok.index + tok.length);
    // Place in the raw text: the source place less the registered tags before it. In "a<b>b c</b>"
    // the closing tag stands at 7 and 3 units are gone, which gives 4.
    const int raw_index = tok.index - removed;
    if (tok.isRightTag) {
      // A closing tag must match the innermost open one: "<b><i></b></i>" fails, and so does
      // "</quad>", as a tag without a closing form is never put on the stack.
      if (s.parseStack.empty() || Piece(text, s.parseStack.back()) != name || s.tagBaseStack.empty()) return fail();
      s.parseStack.pop_back();
      std::shared_ptr<TagHandleBase> h = std::move(s.tagBaseStack.back());
      s.tagBaseStack.pop_back();
      TagData& d = h->tagData;
      // The content range is set before the handler's check and right group are asked, so both can
      // use it.
      d.length = raw_index - d.index;
      d.contentIndex = d.index;
      if (auto* check = As<ICheckIsTagInvalid>(h); check && check->IsTagInvalid()) return fail();
      if (auto* right = As<IReplaceHalfTagRight>(h)) {
        if (std::optional<ReplaceTagGroup> group = right->GetRightHalfTag()) {
          append_markup(*group, AppendRightHalfTag);
          for (const ReplaceTagData& e : group->replaceTagDataArr) {
            if (e.tag == name) continue;
            const TagAttribute* ea = Util::GetTagAttribute(e.tag);
            if (ea && ea->isOnlyLeftTag) {
              std::shared_ptr<TagHandleBase> x = ea->create();
              x->tagData.tag = e.tag;
              x->tagData.index = d.index + d.length - 1;
              x->tagData.tagHandleIndex = count();
              add(x, ea);
            } else {
              // The tag's own handler is already off the stack, so its companions are on top, last
              // opened first. The right group must list them in the reverse of the left group's
              // order. An unregistered name fails here too.
              if (s.tagBaseStack.empty() || s.tagBaseStack.back()->tagData.tag != e.tag) return fail();
              std::shared_ptr<TagHandleBase> x = std::move(s.tagBaseStack.back());
              s.tagBaseStack.pop_back();
              // A companion spans the same content as the tag that opened it.
              x->tagData.length = d.length;
              x->tagData.contentIndex = d.contentIndex;
              x->tagData.tagHandleLength = count() - x->tagData.tagHandleIndex - 1;
            }
          }
        }
      }
      // Counts the handlers listed behind this one, nested ones and those of the right group
      // included: place 2 in a list of 5 gives 2.
      d.tagHandleLength = count() - d.tagHandleIndex - 1;
    } else {
      // The 2 stands for the angle brackets, so a tag that takes no parameters has to be exactly
      // "<b>"; "<b x=1>" and even "<b >" fail the text.
      if (!attr->isExistParam && tok.length > tok.tag.length + 2) return fail();
      std::shared_ptr<TagHandleBase> h = attr->create();
      TagData& d = h->tagData;
      d.tag = std::u16string(name);
      if (attr->isExistParam && tok.paramCount != 0) {
        const StringData* p = s.params.data() + tok.params;
        // Reserves for the pairs written; when a key is repeated, its last value stays.
        d.paramDict.reserve(tok.paramCount / 2);
        for (size_t k = 0; k + 1 < tok.paramCount; k += 2)
          d.paramDict.Set(std::u16string(Piece(text, p[k])), std::u16string(Piece(text, p[k + 1])));
      }
      // Without content to wait for, the check runs now, before index, tagHandleIndex and rawText
      // are set, so it can rely on the name and parameters only. Other tags are checked at their
      // closing tag.
      if (attr->isOnlyLeftTag) {
        d.length = 0;
        if (auto* check = As<ICheckIsTagInvalid>(h); check && check->IsTagInvalid()) return fail();
      } else {
        s.parseStack.push_back(tok.tag);
      }
      d.index = raw_index;
      d.tagHandleIndex = count();
      // Listed ahead of its companions, so that a group occupies the places directly behind its
      // handler.
      add(h, attr);
      if (auto* left = As<IReplaceHalfTagLeft>(h)) {
        if (std::optional<ReplaceTagGroup> group = left->GetLeftHalfTag()) {
          append_markup(*group, AppendLeftHalfTag);
          for (const ReplaceTagData& e : group->replaceTagDataArr) {
            if (e.tag == name) continue;
            const TagAttribute* ea = Util::GetTagAttribute(e.tag);
            if (!ea) continue;  // logged by the markup above
            // The companion receives the name alone; the group's parameters go into the markup and
            // not into its paramDict.
            std::shared_ptr<TagHandleBase> x = ea->create();
            x->tagData.tag = e.tag;
            x->tagData.index = d.index;
            x->tagData.tagHandleIndex = count();
            // Stays open until the right group names it. It goes on the stack before the tag's own
            // handler, which has to be on top when the closing tag arrives.
            if (!ea->isOnlyLeftTag) s.tagBaseStack.push_back(x);
            add(x, ea);
          }
        }
      }
      if (attr->isOnlyLeftTag)
        d.tagHandleLength = count() - d.tagHandleIndex - 1;
      else
        s.tagBaseStack.push_back(std::move(h));
    }
    // Only after raw_index was used, since a tag's place does not count its own length.
    removed += tok.length;
  }
  // Fails on a tag left open, and also when no token was registered, in which case there is
  // nothing to handle and the text is shown as set.
  if (!s.parseStack.empty() || list.empty()) return fail();
  const std::u16string_view rest = text.substr(cursor);
  s.parsedTextSb.append(rest);
  s.rawTextSb.append(rest);
  // Added last and not through `add`, so a manager is not itself entered with a manager; its index
  // is the end of the raw text.
  for (auto& [attr, mgr] : s.handleMgrDict) {
    mgr->tagData.index = static_cast<int>(s.rawTextSb.size());
    mgr->tagData.tagHandleIndex = count();
    mgr->tagData.rawText = raw;
    list.push_back(std::move(mgr));
  }
  s.handleMgrDict.clear();
  s.memberCounts.clear();
  std::vector<int> index_map(s.rawTextSb.size());
  // Counts visible units, and white space repeats the count before it: "a b" maps to 0, 0, 1, and
  // leading white space to -1. This has to agree with the white space test in
  // RichText::OnPopulateMesh.
  int counter = -1;
  for (size_t k = 0; k < index_map.size(); ++k) {
    if (!(ClassOf(s.rawTextSb[k]) & kSpace)) ++counter;
    index_map[k] = counter;
  }
  *raw = std::u16string(s.rawTextSb);
  result.isSuccess = true;
  result.tagHandleList = std::move(list);
  result.parsedText = s.parsedTextSb;
  result.rawText = raw;
  result.indexMap = std::move(index_map);
  return result;
}

void ParseResult::TagClear() {
  // Runs backwards, so managers are cleared before their members and companions before the tag
  // that brought them.
  for (auto it = tagHandleList.rbegin(); it != tagHandleList.rend(); ++it)
    if (auto* c = (*it)->As<ITagClear>()) c->Clear();
}

void ParseResult::TagUpdate() {
  for (size_t i = 0; i < tagHandleList.size(); ++i)
    if (auto* u = tagHandleList[i]->As<ITagUpdate>()) u->Update();
}

std::string ParseResult::ToString() const {
  return std::string("isSuccess:") + (isSuccess ? "True" : "False") + ", parsedText:" +
         (parsedText ? U8(*parsedText) : std::string()) + ", rawText:" + (rawText ? U8(*rawText) : std::string());
}

}  // namespace TextRich
