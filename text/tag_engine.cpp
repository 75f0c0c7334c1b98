#include "text/tag_engine.h"

#include <unicode/uchar.h>

#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/utf16.h"
#include "text/emoji_tag.h"
#include "text/hyperlink_tag.h"
#include "text/text_steps.h"

namespace TextRich {

namespace {

std::string U8(std::u16string_view s) { return engine::Utf16ToUtf8(s); }
std::u16string Decimal(int v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}
bool Blank(std::u16string_view s) {
  for (char16_t c : s)
    if (!IsWhiteSpace(c)) return false;
  return true;
}

}  // namespace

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
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == u' ') return true;
  if (c < 0x80) return false;
  const int8_t t = u_charType(c);
  return t == U_SPACE_SEPARATOR || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}

namespace {

// Below this many keys a scan is cheaper than the index.
constexpr size_t kIndexedFrom = 8;

}  // namespace

size_t ParamDict::SlotOf(std::u16string_view key) const {
  const size_t mask = slots_.size() - 1;
  size_t i = std::hash<std::u16string_view>{}(key) & mask;
  for (;;) {
    text_steps::Add(1);
    const uint32_t place = slots_[i];
    if (place == 0 || items_[place - 1].first == key) return i;
    i = (i + 1) & mask;
  }
}

void ParamDict::Reindex(size_t slots) {
  slots_.assign(slots, 0);
  for (size_t k = 0; k < items_.size(); ++k) slots_[SlotOf(items_[k].first)] = static_cast<uint32_t>(k + 1);
}

void ParamDict::Set(std::u16string key, std::u16string value) {
  if (slots_.empty()) {
    for (auto& kv : items_) {
      text_steps::Add(1);
      if (kv.first == key) {
        kv.second = std::move(value);
        return;
      }
    }
    if (items_.empty()) items_.reserve(4);
    items_.emplace_back(std::move(key), std::move(value));
    if (items_.size() >= kIndexedFrom) Reindex(4 * kIndexedFrom);
    return;
  }
  const size_t slot = SlotOf(key);
  if (slots_[slot] != 0) {
    items_[slots_[slot] - 1].second = std::move(value);
    return;
  }
  items_.emplace_back(std::move(key), std::move(value));
  slots_[slot] = static_cast<uint32_t>(items_.size());
  if (2 * items_.size() > slots_.size()) Reindex(2 * slots_.size());
}

const std::u16string* ParamDict::Find(std::u16string_view key) const {
  if (!slots_.empty()) {
    const uint32_t place = slots_[SlotOf(key)];
    return place ? &items_[place - 1].second : nullptr;
  }
  for (const auto& kv : items_) {
    text_steps::Add(1);
    if (kv.first == key) return &kv.second;
  }
  return nullptr;
}

std::optional<std::u16string_view> TagData::contentView() const {
  if (contentIndex < 0 || !rawText) return std::nullopt;
  const size_t at = static_cast<size_t>(contentIndex), n = static_cast<size_t>(length);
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

ReplaceTagData::ReplaceTagData(std::u16string t, const ParamDict& params) : tag(std::move(t)) {
  for (const auto& [k, v] : params.items()) {
    paramArr.push_back(k);
    paramArr.push_back(v);
  }
}

namespace {

// "<tag[=value] k=v ...>" of a generator tag; the pair keyed by the tag itself (the last one) is its value.
void WriteOpening(const ReplaceTagData& d, std::u16string& out) {
  const std::u16string* own = nullptr;
  for (size_t i = 0; i + 1 < d.paramArr.size(); i += 2)
    if (d.paramArr[i] == d.tag) own = &d.paramArr[i + 1];
  out += u'<';
  out += d.tag;
  if (own) out += u'=' + *own;
  for (size_t i = 0; i + 1 < d.paramArr.size(); i += 2) {
    if (d.paramArr[i] == d.tag) continue;
    out += u' ' + d.paramArr[i] + u'=' + d.paramArr[i + 1];
  }
  out += u'>';
}

bool Known(const ReplaceTagData& d) {
  if (Util::IsTag(d.tag)) return true;
  engine::Debug::LogError("未知tag:" + U8(d.tag));
  return false;
}

}  // namespace

std::u16string ReplaceTagGroup::ToLeftHalfTag() const {
  std::u16string out;
  for (const ReplaceTagData& d : replaceTagDataArr)
    if (Known(d) && Util::IsZeltoTag(d.tag)) WriteOpening(d, out);
  return out;
}

std::u16string ReplaceTagGroup::ToRightHalfTag() const {
  std::u16string out;
  for (const ReplaceTagData& d : replaceTagDataArr) {
    if (!Known(d) || !Util::IsZeltoTag(d.tag)) continue;
    if (Util::IsOnlyLeftTag(d.tag))
      WriteOpening(d, out);
    else
      out += u"</" + d.tag + u">";
  }
  return out;
}

std::string ReplaceTagGroup::ToString() const { return "[" + U8(ToLeftHalfTag()) + ":" + U8(ToRightHalfTag()) + "]"; }

std::optional<ReplaceTagGroup> ZeltoTag::GetLeftHalfTag() {
  return ReplaceTagGroup(ReplaceTagData(tagData.tag, tagData.paramDict));
}
std::optional<ReplaceTagGroup> ZeltoTag::GetRightHalfTag() { return ReplaceTagGroup(ReplaceTagData(tagData.tag)); }

// ---- registry ----

const std::vector<TagAttribute>& Util::tagDict() {
  static const std::vector<TagAttribute> dict = [] {
    std::vector<TagAttribute> d;
    auto declare = [&d](std::u16string tag, bool only_left, bool params, std::u16string mgr, std::string type,
                        std::function<std::shared_ptr<TagHandleBase>()> create) {
      for (char16_t& c : tag)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      for (const TagAttribute& a : d)
        if (a.tag == tag) throw std::logic_error("TextRich.Util: the tag \"" + U8(tag) + "\" is declared twice");
      d.push_back({std::move(tag), only_left, params, std::move(mgr), std::move(type), std::move(create)});
    };
    auto zelto = [] { return std::make_shared<ZeltoTag>(); };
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
  static const std::vector<TagAttribute>& dict = tagDict();
  if (tag.empty()) return nullptr;
  for (const TagAttribute& a : dict)
    if (a.tag.size() == tag.size() && a.tag[0] == tag[0] && a.tag == tag) return &a;
  return nullptr;
}

bool Util::IsTag(std::u16string_view tag) { return GetTagAttribute(tag) != nullptr; }

bool Util::IsZeltoTag(std::u16string_view tag) {
  return tag == u"quad" || tag == u"color" || tag == u"marerial" || tag == u"size" || tag == u"b" || tag == u"i";
}

bool Util::IsOnlyLeftTag(std::u16string_view tag) {
  const TagAttribute* a = GetTagAttribute(tag);
  return a && a->isOnlyLeftTag;
}

std::shared_ptr<TagHandleBase> Util::GetTagHandle(std::u16string_view tag) {
  const TagAttribute* a = GetTagAttribute(tag);
  return a ? a->create() : nullptr;
}

int Util::RawTextIndex2Vertex0Index(const std::vector<int>& indexMap, int rawTextIndex) {
  return indexMap.at(static_cast<size_t>(rawTextIndex)) * 4;
}

// ---- lexer ----

bool StrParser::IsTagValue(char16_t c) {
  return IsLetterOrDigit(c) || c == u'#' || c == u'-' || c == u'.' || c == u'/';
}

std::vector<ParseData> StrParser::Parse(std::u16string_view str) {
  std::vector<ParseData> out;
  ParseInto(str, out);
  return out;
}

void StrParser::ParseInto(std::u16string_view str, std::vector<ParseData>& out) {
  out.clear();
  ParseData t;
  int m = -1;
  ParseType state = ParseType::None;
  auto reset = [&] {
    t = ParseData();
    m = -1;
    state = ParseType::None;
  };
  auto finish = [&](int i) {
    t.length = i - t.index + 1;
    if (t.paramList.size() % 2 == 1) t.paramList.pop_back();
    out.push_back(std::move(t));
    reset();
  };
  using P = ParseType;
  const int n = static_cast<int>(str.size());
  for (int i = 0; i < n; ++i) {
    const char16_t c = str[static_cast<size_t>(i)];
    const StringData span{m, i - m};
    switch (state) {
      case P::None:
        if (c == u'<') {
          t = ParseData();
          t.index = i;
          state = P::TagBegin;
        }
        break;
      case P::TagBegin:
        if (c == u'/') state = P::RightTagBegin;
        else if (IsLetter(c)) m = i, state = P::LeftTagName;
        else reset();
        break;
      case P::LeftTagName:
        if (IsLetterOrDigit(c)) break;
        if (IsWhiteSpace(c)) t.tag = span, state = P::WhiteSpace_LeftTagName;
        else if (c == u'>') t.tag = span, finish(i);
        else if (c == u'=') t.tag = span, state = P::LeftTagEquals;
        else reset();
        break;
      case P::WhiteSpace_LeftTagName:
        if (IsWhiteSpace(c)) break;
        if (IsLetter(c)) m = i, state = P::LeftParamKey;
        else if (c == u'>') finish(i);
        else reset();
        break;
      case P::LeftTagEquals:
        if (IsWhiteSpace(c)) state = P::WhiteSpace_LeftTagParam;
        else if (IsTagValue(c)) m = i, state = P::LeftTagValue;
        else if (c == u'>') finish(i);
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::LeftTagValue:
        if (IsTagValue(c)) break;
        if (IsWhiteSpace(c)) {
          t.paramList.push_back(t.tag);
          t.paramList.push_back(span);
          state = P::WhiteSpace_LeftTagParam;
        } else if (c == u'>') {
          t.paramList.push_back(t.tag);
          t.paramList.push_back(span);
          finish(i);
        } else {
          state = P::Find_WhiteSpace_LeftTagParam;
        }
        break;
      case P::WhiteSpace_LeftTagParam:
        if (IsWhiteSpace(c)) break;
        if (c == u'>') finish(i);
        else if (IsLetter(c)) m = i, state = P::LeftParamKey;
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::LeftParamKey:
        if (IsLetterOrDigit(c)) break;
        if (IsWhiteSpace(c)) state = P::WhiteSpace_LeftTagParam;
        else if (c == u'>') finish(i);
        else if (c == u'=') t.paramList.push_back(span), state = P::LeftParamEquals;
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::LeftParamEquals:
        if (IsWhiteSpace(c)) t.paramList.pop_back(), state = P::WhiteSpace_LeftTagParam;
        else if (IsTagValue(c)) m = i, state = P::LeftParamValue;
        else if (c == u'>') finish(i);
        else t.paramList.pop_back(), state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::LeftParamValue:
        if (IsTagValue(c)) break;
        if (IsWhiteSpace(c)) t.paramList.push_back(span), state = P::WhiteSpace_LeftTagParam;
        else if (c == u'>') t.paramList.push_back(span), finish(i);
        else state = P::Find_WhiteSpace_LeftTagParam;
        break;
      case P::RightTagBegin:
        if (IsLetterOrDigit(c)) m = i, state = P::RightTagName;
        else reset();
        break;
      case P::RightTagName:
        if (IsLetterOrDigit(c)) break;
        if (c == u'>') {
          t.isRightTag = true;
          t.tag = span;
          finish(i);
        } else {
          reset();
        }
        break;
      case P::Find_WhiteSpace_LeftTagParam:
        if (IsWhiteSpace(c)) state = P::WhiteSpace_LeftTagParam;
        else if (c == u'>') finish(i);
        break;
      default:
        reset();
        break;
    }
  }
}

// ---- parser ----

namespace {

struct ParserState {
  std::u16string parsedTextSb, rawTextSb;
  std::vector<ParseData> parseStack;
  std::vector<std::shared_ptr<TagHandleBase>> tagBaseStack;
  std::vector<std::pair<std::u16string, std::shared_ptr<TagHandleBase>>> handleMgrDict;
  std::vector<std::shared_ptr<TagHandleBase>>* list = nullptr;
};

ParserState& PS() {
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

}  // namespace

void TagParser::TryAddMgrParam(std::u16string_view mgrTag, int tagHandleIndex) {
  if (mgrTag.empty() || Blank(mgrTag) || !Util::IsTag(mgrTag)) return;
  ParserState& s = PS();
  std::shared_ptr<TagHandleBase> mgr;
  for (auto& [tag, h] : s.handleMgrDict)
    if (tag == mgrTag) mgr = h;
  if (!mgr) {
    mgr = Util::GetTagHandle(mgrTag);
    mgr->tagData.tag = std::u16string(mgrTag);
    s.handleMgrDict.emplace_back(std::u16string(mgrTag), mgr);
  }
  ParamDict& p = mgr->tagData.paramDict;
  p.Set(Decimal(static_cast<int>(p.size())), Decimal(tagHandleIndex));
}

ParseResult TagParser::Parse(std::u16string_view text) {
  ParseResult result;
  static std::vector<ParseData> tokens;  // reused: the parser is not re-entrant
  StrParser::ParseInto(text, tokens);
  if (tokens.empty()) return result;
  ParserState& s = PS();
  s.parsedTextSb.clear();
  s.rawTextSb.clear();
  // The results take the builders' storage, so each parse reserves what the text can need once.
  s.parsedTextSb.reserve(text.size() + text.size() / 4);
  s.rawTextSb.reserve(text.size());
  s.parseStack.clear();
  s.tagBaseStack.clear();
  s.handleMgrDict.clear();
  std::vector<std::shared_ptr<TagHandleBase>> list;
  auto count = [&list] { return static_cast<int>(list.size()); };
  auto fail = [&]() {
    s.parseStack.clear();
    s.tagBaseStack.clear();
    s.handleMgrDict.clear();
    return ParseResult();
  };
  auto add = [&](const std::shared_ptr<TagHandleBase>& h) {
    list.push_back(h);
    const TagAttribute* a = Util::GetTagAttribute(h->tagData.tag);
    TryAddMgrParam(a ? std::u16string_view(a->mgrTag) : std::u16string_view(), h->tagData.tagHandleIndex);
  };
  size_t cursor = 0;
  int removed = 0;
  for (const ParseData& tok : tokens) {
    const std::u16string_view name = Piece(text, tok.tag);
    const TagAttribute* attr = Util::GetTagAttribute(name);
    if (!attr) continue;
    const std::u16string_view before = text.substr(cursor, static_cast<size_t>(tok.index) - cursor);
    s.parsedTextSb.append(before);
    s.rawTextSb.append(before);
    cursor = static_cast<size_t>(tok.index + tok.length);
    const int raw_index = tok.index - removed;
    if (tok.isRightTag) {
      if (s.parseStack.empty() || Piece(text, s.parseStack.back().tag) != name || s.tagBaseStack.empty()) return fail();
      s.parseStack.pop_back();
      std::shared_ptr<TagHandleBase> h = s.tagBaseStack.back();
      s.tagBaseStack.pop_back();
      TagData& d = h->tagData;
      d.length = raw_index - d.index;
      d.contentIndex = d.index;
      if (auto* check = As<ICheckIsTagInvalid>(h); check && check->IsTagInvalid()) return fail();
      if (auto* right = As<IReplaceHalfTagRight>(h)) {
        if (std::optional<ReplaceTagGroup> group = right->GetRightHalfTag()) {
          const std::u16string markup = group->ToRightHalfTag();
          if (!Blank(markup)) s.parsedTextSb += markup;
          for (const ReplaceTagData& e : group->replaceTagDataArr) {
            if (e.tag == name) continue;
            if (Util::IsOnlyLeftTag(e.tag)) {
              std::shared_ptr<TagHandleBase> x = Util::GetTagHandle(e.tag);
              x->tagData.tag = e.tag;
              x->tagData.index = d.index + d.length - 1;
              x->tagData.tagHandleIndex = count();
              add(x);
            } else {
              if (s.tagBaseStack.empty() || s.tagBaseStack.back()->tagData.tag != e.tag) return fail();
              std::shared_ptr<TagHandleBase> x = s.tagBaseStack.back();
              s.tagBaseStack.pop_back();
              x->tagData.length = d.length;
              x->tagData.contentIndex = d.contentIndex;
              x->tagData.tagHandleLength = count() - x->tagData.tagHandleIndex - 1;
            }
          }
        }
      }
      d.tagHandleLength = count() - d.tagHandleIndex - 1;
    } else {
      if (!attr->isExistParam && tok.length > tok.tag.length + 2) return fail();
      std::shared_ptr<TagHandleBase> h = attr->create();
      TagData& d = h->tagData;
      d.tag = std::u16string(name);
      if (attr->isExistParam) {
        for (size_t k = 0; k + 1 < tok.paramList.size(); k += 2)
          d.paramDict.Set(std::u16string(Piece(text, tok.paramList[k])), std::u16string(Piece(text, tok.paramList[k + 1])));
      }
      if (attr->isOnlyLeftTag) {
        d.length = 0;
        if (auto* check = As<ICheckIsTagInvalid>(h); check && check->IsTagInvalid()) return fail();
      } else {
        s.parseStack.push_back(tok);
      }
      d.index = raw_index;
      d.tagHandleIndex = count();
      add(h);
      if (auto* left = As<IReplaceHalfTagLeft>(h)) {
        if (std::optional<ReplaceTagGroup> group = left->GetLeftHalfTag()) {
          const std::u16string markup = group->ToLeftHalfTag();
          if (!Blank(markup)) s.parsedTextSb += markup;
          for (const ReplaceTagData& e : group->replaceTagDataArr) {
            if (e.tag == name) continue;
            std::shared_ptr<TagHandleBase> x = Util::GetTagHandle(e.tag);
            if (!x) continue;  // logged by the markup above
            x->tagData.tag = e.tag;
            x->tagData.index = d.index;
            x->tagData.tagHandleIndex = count();
            if (!Util::IsOnlyLeftTag(e.tag)) s.tagBaseStack.push_back(x);
            add(x);
          }
        }
      }
      if (attr->isOnlyLeftTag)
        d.tagHandleLength = count() - d.tagHandleIndex - 1;
      else
        s.tagBaseStack.push_back(h);
    }
    removed += tok.length;
  }
  if (!s.parseStack.empty() || list.empty()) return fail();
  const std::u16string_view rest = text.substr(cursor);
  s.parsedTextSb.append(rest);
  s.rawTextSb.append(rest);
  for (auto& [tag, mgr] : s.handleMgrDict) {
    mgr->tagData.index = static_cast<int>(s.rawTextSb.size());
    mgr->tagData.tagHandleIndex = count();
    list.push_back(mgr);
  }
  s.handleMgrDict.clear();
  std::vector<int> index_map;
  index_map.reserve(s.rawTextSb.size());
  int counter = -1;
  for (char16_t c : s.rawTextSb) {
    if (!IsWhiteSpace(c)) ++counter;
    index_map.push_back(counter);
  }
  auto raw = std::make_shared<const std::u16string>(std::move(s.rawTextSb));
  for (const std::shared_ptr<TagHandleBase>& h : list) h->tagData.rawText = raw;
  result.isSuccess = true;
  result.tagHandleList = std::move(list);
  result.parsedText = std::move(s.parsedTextSb);
  result.rawText = std::move(raw);
  result.indexMap = std::move(index_map);
  return result;
}

void ParseResult::TagClear() {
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
