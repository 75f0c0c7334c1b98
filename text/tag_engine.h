#pragma once
// The rich-text tag engine (namespace TextRich): a string in the tag vocabulary becomes the text the
// generator is given (parsedText), the text without any registered tag (rawText) with a map from its
// characters to the visible glyph quads (indexMap), and an ordered list of tag handlers that act on the
// mesh later (RichText calls their ModifyMesh after each build, rich_text.h).
//
//   TextRich::ParseResult r = TextRich::TagParser::Parse(u"a<b>c</b>");
//   r.isSuccess; *r.rawText == u"ac"; *r.parsedText == u"a<b>c</b>"; r.indexMap == {0, 1}
//
// The ten registered tags (Util::tagDict; lookups exact and case-sensitive):
//   emoji (only-left, params, manager emojilist: EmojiTag)   emojilist (only-left, params: EmojiTagList)
//   a (params, manager amgr: HyperlinkTag)                   amgr (only-left, params: HyperlinkMgrTag)
//   quad (only-left, params), color, marerial, size (params), b, i: ZeltoTag, written back unchanged
// Lexer (StrParser): an opening tag is "<" name ["=" value] {white space key "=" value} [white space]
// ">" (names start with a letter, then letters and digits; values are runs of letters, digits and
// "#-./", unquoted); a closing tag is "</" name ">". Malformed syntax is no tag: its characters stay text.
// Parser (TagParser): pairs the tokens of registered tags; it fails (isSuccess false, every field empty)
// on a closing tag without its opening one or not matching the innermost open tag, a tag without
// parameters written with anything between its name and ">", a handler that reports itself invalid (a
// link without "href"), an open tag at the end, or a text without any registered tag. Managers (one per
// kind in a text) come last in the list, with index = length of rawText and the members' list places
// under the keys "0", "1", .... A repeated parameter key keeps its last value (at its first place).
// indexMap: each rawText unit's ordinal among the visible (not white-space) units; a white-space unit
// maps to the one before it (-1 at the start).
// Main thread only: the parser's builders and stacks are shared statics (not re-entrant); a handler's
// GetLeftHalfTag / GetRightHalfTag must not start another parse. Both passes are linear in the text, and
// so is the memory a result holds, however deep its tags nest (contents are places in rawText).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace TextRich {

class VertexHandle;

// Character classes per UTF-16 unit (Unicode general categories).
bool IsLetter(char16_t c);
bool IsLetterOrDigit(char16_t c);
bool IsWhiteSpace(char16_t c);

// An insertion-ordered string map; setting a key again replaces its value in place. Set and Find take
// constant time: past a few keys (a manager holds one per member) a hash index finds a key's place.
class ParamDict {
 public:
  ParamDict() = default;
  ParamDict(const ParamDict& other);
  ParamDict& operator=(const ParamDict& other);
  ParamDict(ParamDict&&) noexcept = default;
  ParamDict& operator=(ParamDict&&) noexcept = default;

  void Set(std::u16string key, std::u16string value);
  const std::u16string* Find(std::u16string_view key) const;
  bool Contains(std::u16string_view key) const { return Find(key) != nullptr; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // Room for n keys (and their index), so a dict filled from a known count allocates once.
  void reserve(size_t n);
  const std::vector<std::pair<std::u16string, std::u16string>>& items() const { return items_; }
  void clear() {
    items_.clear();
    index_.reset();
  }

 private:
  size_t slotCount() const { return index_ ? static_cast<size_t>(index_[0]) : 0; }
  // The slot of `key` (of hash `hash`), or of the empty slot where it would go.
  size_t SlotOf(std::u16string_view key, size_t hash) const;
  void Reindex(size_t slots);
  std::vector<std::pair<std::u16string, std::u16string>> items_;
  // Open addressing over items_, null while the dict is small (every handler holds a dict, so it stays
  // one pointer): index_[0] is the slot count, a power of two at least twice the keys; then per slot 0
  // (free) or the key's place + 1 in the low half and a part of its hash above, so a probe reads an
  // item only when that part matches.
  std::unique_ptr<uint64_t[]> index_;
};

struct StringData {
  int index = 0;
  int length = 0;
  std::string ToString() const;
};

struct ParseData : StringData {
  bool isRightTag = false;
  StringData tag;
  std::vector<StringData> paramList;  // key, value, key, value ...
  std::string ToString(std::u16string_view source) const;
};

struct TagData {
  int index = 0;
  int length = 0;
  int tagHandleIndex = 0;
  int tagHandleLength = 0;
  std::u16string tag;
  ParamDict paramDict;
  // The rawText between the opening and the closing tag; none for a tag without closing tag. It is kept
  // as a place in the parse's rawText and copied only when asked, so nested tags hold no copies of it.
  std::optional<std::u16string> content() const;
  std::optional<std::u16string_view> contentView() const;
  int contentIndex = -1;                          // -1: no content
  std::shared_ptr<const std::u16string> rawText;  // the parse's (empty until it succeeds)
  std::string ToString() const;
};

class ICheckIsTagInvalid;
class IReplaceHalfTagLeft;
class IReplaceHalfTagRight;
class ITagClear;
class ITagUpdate;

class TagHandleBase {
 public:
  virtual ~TagHandleBase() = default;
  TagData tagData;
  virtual void ModifyMesh(VertexHandle& vh) = 0;
  // The handler as one of the interfaces below, or null (set by the interfaces' constructors, so the
  // parser asks without a dynamic cast).
  template <class I>
  I* As() const;

 protected:
  TagHandleBase() = default;

 private:
  friend class ICheckIsTagInvalid;
  friend class IReplaceHalfTagLeft;
  friend class IReplaceHalfTagRight;
  friend class ITagClear;
  friend class ITagUpdate;
  ICheckIsTagInvalid* check_ = nullptr;
  IReplaceHalfTagLeft* left_ = nullptr;
  IReplaceHalfTagRight* right_ = nullptr;
  ITagClear* clear_ = nullptr;
  ITagUpdate* update_ = nullptr;
};

struct ReplaceTagData {
  std::u16string tag;
  std::vector<std::u16string> paramArr;  // key, value, ...
  explicit ReplaceTagData(std::u16string t) : tag(std::move(t)) {}
  ReplaceTagData(std::u16string t, std::vector<std::u16string> params) : tag(std::move(t)), paramArr(std::move(params)) {}
  ReplaceTagData(std::u16string t, const ParamDict& params);
};

struct ReplaceTagGroup {
  std::vector<ReplaceTagData> replaceTagDataArr;
  explicit ReplaceTagGroup(std::vector<ReplaceTagData> arr) : replaceTagDataArr(std::move(arr)) {}
  explicit ReplaceTagGroup(ReplaceTagData one) {
    replaceTagDataArr.reserve(1);
    replaceTagDataArr.push_back(std::move(one));
  }
  // The markup written for the opening and the closing tag (rules in the .cpp).
  std::u16string ToLeftHalfTag() const;
  std::u16string ToRightHalfTag() const;
  std::string ToString() const;
};

class ICheckIsTagInvalid {
 public:
  virtual ~ICheckIsTagInvalid() = default;

 protected:
  // Handlers derive from TagHandleBase first, so `this` is a handler by the time this runs.
  explicit ICheckIsTagInvalid(TagHandleBase* self) { self->check_ = this; }

 public:
  virtual bool IsTagInvalid() = 0;
};
class IReplaceHalfTagLeft {
 public:
  virtual ~IReplaceHalfTagLeft() = default;

 protected:
  // Handlers derive from TagHandleBase first, so `this` is a handler by the time this runs.
  explicit IReplaceHalfTagLeft(TagHandleBase* self) { self->left_ = this; }

 public:
  virtual std::optional<ReplaceTagGroup> GetLeftHalfTag() = 0;
};
class IReplaceHalfTagRight {
 public:
  virtual ~IReplaceHalfTagRight() = default;

 protected:
  // Handlers derive from TagHandleBase first, so `this` is a handler by the time this runs.
  explicit IReplaceHalfTagRight(TagHandleBase* self) { self->right_ = this; }

 public:
  virtual std::optional<ReplaceTagGroup> GetRightHalfTag() = 0;
};
class ITagClear {
 public:
  virtual ~ITagClear() = default;

 protected:
  // Handlers derive from TagHandleBase first, so `this` is a handler by the time this runs.
  explicit ITagClear(TagHandleBase* self) { self->clear_ = this; }

 public:
  virtual void Clear() = 0;
};
class ITagUpdate {
 public:
  virtual ~ITagUpdate() = default;

 protected:
  // Handlers derive from TagHandleBase first, so `this` is a handler by the time this runs.
  explicit ITagUpdate(TagHandleBase* self) { self->update_ = this; }

 public:
  virtual void Update() = 0;
};

template <class I>
I* TagHandleBase::As() const {
  if constexpr (std::is_same_v<I, ICheckIsTagInvalid>) return check_;
  if constexpr (std::is_same_v<I, IReplaceHalfTagLeft>) return left_;
  if constexpr (std::is_same_v<I, IReplaceHalfTagRight>) return right_;
  if constexpr (std::is_same_v<I, ITagClear>) return clear_;
  if constexpr (std::is_same_v<I, ITagUpdate>) return update_;
}

// The generator's own tags, written back as they were read.
class ZeltoTag : public TagHandleBase, public IReplaceHalfTagLeft, public IReplaceHalfTagRight {
 public:
  ZeltoTag() : IReplaceHalfTagLeft(this), IReplaceHalfTagRight(this) {}
  void ModifyMesh(VertexHandle&) override {}
  std::optional<ReplaceTagGroup> GetLeftHalfTag() override;
  std::optional<ReplaceTagGroup> GetRightHalfTag() override;
};

struct TagAttribute {
  std::u16string tag;
  bool isOnlyLeftTag = false;
  bool isExistParam = false;
  std::u16string mgrTag;  // empty: none
  std::string tagHandleType;
  std::function<std::shared_ptr<TagHandleBase>()> create;
  std::string ToString() const;
};

class Util {
 public:
  // The registry, built on first use; a second declaration of a tag throws std::logic_error.
  static const std::vector<TagAttribute>& tagDict();
  static bool IsTag(std::u16string_view tag);
  static bool IsZeltoTag(std::u16string_view tag);
  static bool IsOnlyLeftTag(std::u16string_view tag);
  static const TagAttribute* GetTagAttribute(std::u16string_view tag);
  static std::shared_ptr<TagHandleBase> GetTagHandle(std::u16string_view tag);
  // indexMap[rawTextIndex] x 4: the first vertex of that character's quad.
  static int RawTextIndex2Vertex0Index(const std::vector<int>& indexMap, int rawTextIndex);
};

enum class ParseType {
  None = 0, TagStop = 1, TagBegin = 2, LeftTagName = 3, WhiteSpace_LeftTagName = 4, LeftTagEquals = 5,
  WhiteSpace_LeftTagEquals = 6, LeftTagValue = 7, WhiteSpace_LeftTagParam = 8, LeftParamKey = 9,
  WhiteSpace_LeftParamKey = 10, LeftParamEquals = 11, WhiteSpace_LeftParamEquals = 12, LeftParamValue = 13,
  WhiteSpace_LeftParamValue = 14, LeftTagEnd = 15, RightTagBegin = 16, RightTagName = 17, RightTagEnd = 18,
  Find_WhiteSpace_LeftTagParam = 19
};

class StrParser {
 public:
  static std::vector<ParseData> Parse(std::u16string_view str);
  // The same into `out` (cleared first), reusing its storage.
  static void ParseInto(std::u16string_view str, std::vector<ParseData>& out);
  static bool IsTagValue(char16_t c);
};

struct ParseResult {
  bool isSuccess = false;
  std::vector<std::shared_ptr<TagHandleBase>> tagHandleList;
  std::optional<std::u16string> parsedText;
  std::shared_ptr<const std::u16string> rawText;  // shared with the handlers' TagData
  std::optional<std::vector<int>> indexMap;
  // ITagClear.Clear of every handler, last to first; ITagUpdate.Update of every handler, in order.
  void TagClear();
  void TagUpdate();
  std::string ToString() const;
};

class TagParser {
 public:
  static ParseResult Parse(std::u16string_view text);
  static void TryAddMgrParam(std::u16string_view mgrTag, int tagHandleIndex);
};

}  // namespace TextRich
