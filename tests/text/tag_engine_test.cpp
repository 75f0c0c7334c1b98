/*
 * Pins down how markup such as <b>c</b> becomes a ParseResult, one layer at a time. StrParser
 * lexes UTF-16 text into tag tokens, Util's table says which names are tags and whether they close
 * or take parameters, and TagParser pairs the tokens into raw text, parsed text, an index map and
 * a handler list. ParamDict carries a handler's parameters or, for a manager at the list's end,
 * the places of its members. Further tests bound capacity, heap use and step counts, so a change
 * that keeps results right but copies or rescans too much still fails.
 */
#include "text/tag_engine.h"

#include <gtest/gtest.h>

#include "engine/core/utf16.h"
#include "tests/text/heap_in_use_support.h"
#include "text/emoji_tag.h"
#include "text/hyperlink_tag.h"
#include "text/text_steps.h"

namespace {

using namespace TextRich;

std::string U8(std::u16string_view s) { return engine::Utf16ToUtf8(s); }
// The standard library has no UTF-16 counterpart of to_string, so the digits go through a narrow
// string first.
std::u16string Decimal16(int v) { return engine::Utf8ToUtf16(std::to_string(v)); }

// "tag@index+length" of each handler, in list order.
std::vector<std::string> Handlers(const ParseResult& r) {
  std::vector<std::string> out;
  for (const auto& h : r.tagHandleList)
    out.push_back(U8(h->tagData.tag) + "@" + std::to_string(h->tagData.index) + "+" + std::to_string(h->tagData.length));
  return out;
}

}  // namespace

TEST(TagParser, PairsTagsIntoRawAndParsedText) {
  // Raw text loses the markup of known tags. Parsed text keeps it for the ZeltoTag names, swaps an
  // emoji for a quad that keeps the size but not the id, and drops a link's markup altogether. <B>
  // is no known tag, so it stays as text in both and pushes the i handler's index to 9.
  const struct {
    // Parameters are written back from the lexed list in pairs. In "size=30 k=1% j=2" the "1%" is
    // no value, so the list runs size, 30, k, j and comes out as "size=30 k=j". A name left
    // without a partner, like the j in "size=30 j", is dropped.
    std::u16string in, raw, parsed;
    // Indices count units of raw, not of the input. In "x  y" the emoji and its quad both sit at 2
    // with length 0, and the emojilist manager comes last at 4, the length of raw.
    std::vector<std::string> handlers;
    // A space repeats the number before it instead of taking a new one: "x  y" maps to 0, 0, 0, 1,
    // and in "<B>x</B> y" the space at 8 repeats 7, so y gets 8.
    std::vector<int> index_map;
  } cases[] = {
      {u"a<b>c</b>", u"ac", u"a<b>c</b>", {"b@1+1"}, {0, 1}},
      {u"x <emoji id=smile size=30> y", u"x  y", u"x <quad size=30> y", {"emoji@2+0", "quad@2+0", "emojilist@4+0"},
       {0, 0, 0, 1}},
      {u"<emoji id=smile>", u"", u"<quad>", {"emoji@0+0", "quad@0+0", "emojilist@0+0"}, {}},
      {u"<color=#ff0000>red</color>", u"red", u"<color=#ff0000>red</color>", {"color@0+3"}, {0, 1, 2}},
      {u"<size=50%>x</size>", u"x", u"<size>x</size>", {"size@0+1"}, {0}},
      {u"<size=30 k=1% j=2>x</size>", u"x", u"<size=30 k=j>x</size>", {"size@0+1"}, {0}},
      {u"<size=30 j>x</size>", u"x", u"<size=30>x</size>", {"size@0+1"}, {0}},
      {u"<quad size=30/>", u"", u"<quad size=30/>", {"quad@0+0"}, {}},
      {u"<B>x</B> <i>y</i>", u"<B>x</B> y", u"<B>x</B> <i>y</i>", {"i@9+1"}, {0, 1, 2, 3, 4, 5, 6, 7, 7, 8}},
      {u"<a href=x>go</a>", u"go", u"go", {"a@0+2", "amgr@2+0"}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.in));
    const ParseResult r = TagParser::Parse(c.in);
    // Must stop the test on failure, because the next lines dereference pointers that a failed
    // parse leaves unset.
    ASSERT_TRUE(r.isSuccess);
    EXPECT_EQ(U8(*r.rawText), U8(c.raw));
    EXPECT_EQ(U8(*r.parsedText), U8(c.parsed));
    EXPECT_EQ(Handlers(r), c.handlers);
    EXPECT_EQ(*r.indexMap, c.index_map);
    EXPECT_EQ(r.indexMap->size(), r.rawText->size());
  }
}

TEST(TagParser, FailsOnBadPairingAndTextsWithoutTags) {
  // Reasons differ: a close without an open, crossed pairs, a tag never closed, a parameter on b,
  // which takes none, a close for the left-only emoji, and a link without its parameter. In
  // "<<b>x</b>" the broken opening leaves the close without a partner. The last three contain no
  // known tag, which counts as failure too, so a caller has to show such text as it is.
  for (const char16_t* in : {u"</b>", u"<b><i></b></i>", u"<b>open", u"<b >x</b>", u"<b=1>x</b>", u"</emoji>",
                             u"<a>go</a>", u"<<b>x</b>", u"<B>x</B>", u"plain", u""}) {
    const ParseResult r = TagParser::Parse(in);
    EXPECT_FALSE(r.isSuccess) << U8(in);
    EXPECT_TRUE(r.tagHandleList.empty());
    // Nothing partial comes out of a failure, even when some tags had already paired, as <i> could
    // in the crossed case.
    EXPECT_FALSE(r.rawText || r.parsedText || r.indexMap);
  }
}

TEST(TagParser, HandlerDataAndManagers) {
  const ParseResult b = TagParser::Parse(u"a<b>c</b>");
  EXPECT_EQ(U8(*b.tagHandleList[0]->tagData.content()), "c");
  EXPECT_EQ(b.tagHandleList[0]->tagData.tagHandleLength, 0);
  EXPECT_NE(dynamic_cast<ZeltoTag*>(b.tagHandleList[0].get()), nullptr);

  const ParseResult e = TagParser::Parse(u"x <emoji id=smile size=30> y");
  EXPECT_NE(dynamic_cast<EmojiTag*>(e.tagHandleList[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<ZeltoTag*>(e.tagHandleList[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<EmojiTagList*>(e.tagHandleList[2].get()), nullptr);
  // The 1 matches the single quad handler that follows the emoji; the b above has nothing nested
  // and reports 0.
  EXPECT_EQ(e.tagHandleList[0]->tagData.tagHandleLength, 1);
  const auto& mgr = e.tagHandleList[2]->tagData.paramDict.items();
  ASSERT_EQ(mgr.size(), 1u);
  // A manager's key is the member's ordinal and its value the member's position in tagHandleList,
  // both as decimal text.
  EXPECT_EQ(U8(mgr[0].first) + "=" + U8(mgr[0].second), "0=0");

  // The list is emoji, quad, emoji, quad, emojilist, which makes 5 handlers and puts the two emoji
  // at 0 and 2.
  const ParseResult two = TagParser::Parse(u"<emoji id=a>x<emoji id=b>");
  ASSERT_EQ(two.tagHandleList.size(), 5u);
  const auto& members = two.tagHandleList[4]->tagData.paramDict.items();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(U8(members[0].second) + "," + U8(members[1].second), "0,2");

  const ParseResult a = TagParser::Parse(u"<a href=x>go</a>");
  EXPECT_NE(dynamic_cast<HyperlinkTag*>(a.tagHandleList[0].get()), nullptr);
  EXPECT_EQ(U8(*a.tagHandleList[0]->tagData.content()), "go");
  EXPECT_EQ(U8(*a.tagHandleList[0]->tagData.paramDict.Find(u"href")), "x");

  // A repeated key keeps its last value.
  const ParseResult rep = TagParser::Parse(u"<color=red color=blue>x</color>");
  EXPECT_EQ(U8(*rep.parsedText), "<color=blue>x</color>");
}

TEST(StrParser, LexesTheValueAndItsParameters) {
  const std::u16string s = u"<size=30 k=1% j=2>";
  const auto tokens = StrParser::Parse(s);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].ToString(s), "[value:<size=30 k=1% j=2>, isTagClose:False, tag:size, paramList(4):size,30,k,j]");
  const std::u16string q = u"<quad size=30/>";
  // The lexer does not treat the slash as a self-closing mark: it stays in the value as "30/",
  // which is how it reaches the parsed text unchanged.
  EXPECT_EQ(StrParser::Parse(q)[0].ToString(q), "[value:<quad size=30/>, isTagClose:False, tag:quad, paramList(2):size,30/]");
  // The name 1b is not in the tag table, yet a token comes out: the lexer accepts unknown names,
  // so checking them is left to a later step.
  const std::u16string close = u"x</1b>";
  EXPECT_TRUE(StrParser::Parse(close)[0].isRightTag);
  EXPECT_TRUE(StrParser::Parse(u"<b").empty());
}

TEST(StrParser, MalformedTagsStayTextAndLeaveNoParameters) {
  // Each text's tokens, worked out by hand from the lexer's rules.
  const struct {
    // Once a tag's parameters have begun, a "<" opens no new tag: "<b x=1 <i>" is one token for b.
    // A key whose value is missing, cut off by a space or spoiled by a "<" is left out, unless a
    // later name takes the value's place, as j does for k in the row with four parameters. The
    // ideographic space U+3000 separates like a plain one.
    std::u16string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {u"<<b>", {}},  // the second "<" breaks the first tag and starts none
      {u"x<b>y<i>", {"[value:<b>, isTagClose:False, tag:b, paramList(0):]",
                     "[value:<i>, isTagClose:False, tag:i, paramList(0):]"}},
      {u"<b x=1 <i>", {"[value:<b x=1 <i>, isTagClose:False, tag:b, paramList(2):x,1]"}},
      {u"<a k=>", {"[value:<a k=>, isTagClose:False, tag:a, paramList(0):]"}},
      {u"<a k= v>", {"[value:<a k= v>, isTagClose:False, tag:a, paramList(0):]"}},
      {u"<b=1 x=2<i>", {"[value:<b=1 x=2<i>, isTagClose:False, tag:b, paramList(2):b,1]"}},
      {u"</b x><a=1 k=2", {}},  // a closing tag with a space; a tag open at the end
      {u"<b=1 k=2<a=3 j=4>", {"[value:<b=1 k=2<a=3 j=4>, isTagClose:False, tag:b, paramList(4):b,1,k,j]"}},  // "2" is no value
      {u"<a=1 k=2><b\u3000x=1>", {"[value:<a=1 k=2>, isTagClose:False, tag:a, paramList(4):a,1,k,2]",
                                 "[value:<b\u3000x=1>, isTagClose:False, tag:b, paramList(2):x,1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    std::vector<std::string> got;
    for (const ParseData& t : StrParser::Parse(c.text)) got.push_back(t.ToString(c.text));
    EXPECT_EQ(got, c.tokens);
  }
}

TEST(Util, HoldsExactlyTheTenTags) {
  // The comparison covers order as well as content, so adding, removing or moving a row in the
  // table fails here.
  std::vector<std::string> rows;
  for (const TagAttribute& a : Util::tagDict()) rows.push_back(a.ToString());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "[tag:emoji, isOnlyLeftTag:True, isExistParam:True, tagHandleType:EmojiTag]",
                      "[tag:emojilist, isOnlyLeftTag:True, isExistParam:True, tagHandleType:EmojiTagList]",
                      "[tag:a, isOnlyLeftTag:False, isExistParam:True, tagHandleType:HyperlinkTag]",
                      "[tag:amgr, isOnlyLeftTag:True, isExistParam:True, tagHandleType:HyperlinkMgrTag]",
                      "[tag:quad, isOnlyLeftTag:True, isExistParam:True, tagHandleType:ZeltoTag]",
                      "[tag:color, isOnlyLeftTag:False, isExistParam:True, tagHandleType:ZeltoTag]",
                      "[tag:marerial, isOnlyLeftTag:False, isExistParam:True, tagHandleType:ZeltoTag]",
                      "[tag:size, isOnlyLeftTag:False, isExistParam:True, tagHandleType:ZeltoTag]",
                      "[tag:b, isOnlyLeftTag:False, isExistParam:False, tagHandleType:ZeltoTag]",
                      "[tag:i, isOnlyLeftTag:False, isExistParam:False, tagHandleType:ZeltoTag]"}));
  // Names match by exact case, which is why <B> stays text in the parser tests.
  EXPECT_FALSE(Util::IsTag(u"B"));
  EXPECT_TRUE(Util::IsZeltoTag(u"marerial"));
  EXPECT_FALSE(Util::IsZeltoTag(u"emoji"));
  // Entry 2 of the map is 1, and each numbered character takes four vertices, so its first vertex
  // is 1 * 4 = 4.
  EXPECT_EQ(Util::RawTextIndex2Vertex0Index({0, 0, 1}, 2), 4);
}

TEST(ParamDict, ARepeatedKeyKeepsItsFirstPlaceAndLastValue) {
  // Small and large dicts (a manager's holds a key per member).
  for (int keys : {3, 20}) {
    SCOPED_TRACE(keys);
    ParamDict d;
    for (int i = 0; i < keys; ++i) d.Set(u"k" + Decimal16(i), u"v" + Decimal16(i));
    // Overwrites the even keys only. With 3 keys the dict must end as k0=w0, k1=v1, k2=w2, with
    // size and order unchanged.
    for (int i = 0; i < keys; i += 2) d.Set(u"k" + Decimal16(i), u"w" + Decimal16(i));
    ASSERT_EQ(d.size(), static_cast<size_t>(keys));
    for (int i = 0; i < keys; ++i) {
      const std::u16string value = (i % 2 ? u"v" : u"w") + Decimal16(i);
      EXPECT_EQ(d.items()[static_cast<size_t>(i)].first, u"k" + Decimal16(i));
      EXPECT_EQ(d.items()[static_cast<size_t>(i)].second, value);
      ASSERT_NE(d.Find(u"k" + Decimal16(i)), nullptr);
      EXPECT_EQ(*d.Find(u"k" + Decimal16(i)), value);
    }
    // A prefix of stored keys must not match. After clear, an old key must be gone and a new Set
    // must work, so no lookup state may survive it.
    EXPECT_EQ(d.Find(u"k"), nullptr);
    d.clear();
    EXPECT_EQ(d.Find(u"k0"), nullptr);
    d.Set(u"k0", u"again");
    EXPECT_EQ(*d.Find(u"k0"), u"again");
  }
}

TEST(ParamDict, AReservedOrCopiedDictFindsEveryKey) {
  for (int keys : {3, 20, 300}) {
    for (bool reserved : {false, true}) {
      SCOPED_TRACE(std::to_string(keys) + (reserved ? " reserved" : ""));
      ParamDict d;
      if (reserved) d.reserve(static_cast<size_t>(keys));
      for (int i = 0; i < keys; ++i) d.Set(Decimal16(i), u"v" + Decimal16(i));
      // Capacity still equal to the reserved count shows that filling the dict never regrew the
      // storage.
      if (reserved) EXPECT_EQ(d.items().capacity(), static_cast<size_t>(keys));
      ParamDict copy = d;
      ParamDict assigned;
      // Gives the target an entry of its own, so the test sees that assignment replaces the
      // contents instead of merging them.
      assigned.Set(u"old", u"x");
      assigned = d;
      // Changing the copy must leave d and assigned at "v0"; shared storage or a lookup still tied
      // to the source would show up here.
      copy.Set(u"0", u"changed");
      for (const ParamDict* x : {&d, &copy, &assigned}) {
        ASSERT_EQ(x->size(), static_cast<size_t>(keys));
        for (int i = 0; i < keys; ++i) {
          const std::u16string* v = x->Find(Decimal16(i));
          ASSERT_NE(v, nullptr) << i;
          EXPECT_EQ(*v, i == 0 && x == &copy ? u"changed" : u"v" + Decimal16(i));
        }
        EXPECT_EQ(x->Find(Decimal16(keys)), nullptr);
        EXPECT_EQ(x->Find(u"old"), nullptr);
      }
    }
  }
}

TEST(TagParser, AResultHoldsTextsAndListsSizedToWhatTheyHold) {
  // 1,000 emoji with a word each: the texts are copied at their size, the handler list and the
  // manager's members allocated once for the count the tokens give.
  const int n = 1000;
  std::u16string text;
  for (int i = 0; i < n; ++i) text += u"word <emoji id=smile>";
  const ParseResult r = TagParser::Parse(text);
  ASSERT_TRUE(r.isSuccess);
  ASSERT_EQ(r.parsedText->size(), 11u * n);  // "word <quad>"
  EXPECT_EQ(r.parsedText->capacity(), r.parsedText->size());
  ASSERT_EQ(r.rawText->size(), 5u * n);
  EXPECT_EQ(r.rawText->capacity(), r.rawText->size());
  // Each emoji yields itself and a quad, and one manager closes the list: 2 * 1000 + 1 = 2001.
  ASSERT_EQ(r.tagHandleList.size(), 2u * n + 1);
  EXPECT_EQ(r.tagHandleList.capacity(), r.tagHandleList.size());
  const ParamDict& members = r.tagHandleList.back()->tagData.paramDict;
  ASSERT_EQ(members.size(), static_cast<size_t>(n));
  EXPECT_EQ(members.items().capacity(), members.size());
  for (const auto& h : r.tagHandleList) EXPECT_EQ(h->tagData.rawText, r.rawText);
}

TEST(TagParser, DeepNestingHoldsMemoryLinearInTheText) {
  // "<b>ab" x depth, then "</b>" x depth: the tag opened at level i holds 2 (depth - i) units.
  auto nest = [](int depth) {
    std::u16string t;
    for (int i = 0; i < depth; ++i) t += u"<b>ab";
    for (int i = 0; i < depth; ++i) t += u"</b>";
    return t;
  };
  // Depth 1600 is the deepest measured below, so later growth of those stacks cannot be charged to
  // a result.
  TagParser::Parse(nest(1600));  // the parser's own stacks grow once
  size_t held[2] = {};
  for (int k = 0; k < 2; ++k) {
    const int depth = 800 << k;
    const size_t before = HeapInUse();
    const ParseResult r = TagParser::Parse(nest(depth));
    // Read while r is alive but after the temporary input is gone, and before any content() call,
    // so the figure covers just what the result holds.
    held[k] = HeapInUse() - before;
    ASSERT_TRUE(r.isSuccess);
    ASSERT_EQ(r.tagHandleList.size(), static_cast<size_t>(depth));
    EXPECT_EQ(r.tagHandleList.front()->tagData.content()->size(), 2u * depth);
    EXPECT_EQ(*r.tagHandleList.back()->tagData.content(), u"ab");
    // Handlers stand in opening order. The one at 100 has 100 levels of "ab" before it, so its
    // content starts at raw unit 200 and runs to the end.
    EXPECT_EQ(*r.tagHandleList[100]->tagData.contentView(), std::u16string_view(*r.rawText).substr(200));
  }
  // Twice the text, about twice the memory (copied contents would hold four times as much).
  EXPECT_LT(static_cast<double>(held[1]), 2.5 * static_cast<double>(held[0])) << held[0] << " " << held[1];
}

TEST(TagParser, ManyEmojiAndLinksTakeStepsLinearInTheirCount) {
  const int n = 100000;
  for (const char16_t* tag : {u"<emoji id=a>", u"<a href=k>x</a>"}) {
    SCOPED_TRACE(U8(tag));
    std::u16string text;
    for (int i = 0; i < n; ++i) text += tag;
    // The counter is global and keeps running, so only the difference belongs to this parse.
    const uint64_t before = text_steps::count;
    const ParseResult r = TagParser::Parse(text);
    // Eight steps per tag allow 800,000 here, while searching earlier members for each new one
    // would take billions.
    EXPECT_LE(text_steps::count - before, 8u * n);
    ASSERT_TRUE(r.isSuccess);
    // The members under "0", "1", ... in order, each at its own place (an emoji is followed by its quad).
    const ParamDict& members = r.tagHandleList.back()->tagData.paramDict;
    ASSERT_EQ(members.size(), static_cast<size_t>(n));
    // Emoji number i sits at 2 * i because of the quads between them, links at i: the last member
    // is at 199,998 or 99,999.
    const int stride = tag[1] == u'e' ? 2 : 1;
    for (int i : {0, 1, n / 2, n - 1}) {
      ASSERT_NE(members.Find(Decimal16(i)), nullptr);
      EXPECT_EQ(*members.Find(Decimal16(i)), Decimal16(stride * i));
    }
  }
}
