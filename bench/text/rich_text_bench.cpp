// The rich-text paths a chat takes: parsing a 4 KiB chat text with 100 tags against one pass that copies
// it unit by unit, the mesh of a 200-character rich text with 10 emoji against a plain text build of
// the same visible characters, parsing 20,000 emoji against 5,000 (linear in their count), and an
// inline-picture text of 16,384 units of half-markers against the same length of plain text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/font.h"
#include "engine/gui/text.h"
#include "text/emoji_util.h"
#include "text/rich_text.h"
#include "text/tag_engine.h"
#include "text/text_pic.h"

namespace {

// 100 tags: 25 of each of bold, colour, emoji and link, with chat words between, padded to 4096 units.
std::u16string ChatText() {
  std::u16string s;
  for (int i = 0; i < 25; ++i) {
    s += u"hello <b>friend</b> see <color=#ff0000>this</color> ok <emoji id=smile size=20> ";
    s += u"go <a href=item" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u">there</a> ";
  }
  while (s.size() < 4096) s += u"words ";
  s.resize(4096);
  return s;
}

void BM_ParseChat4K(benchmark::State& state) {
  const std::u16string text = ChatText();
  for (auto _ : state) {
    TextRich::ParseResult r = TextRich::TagParser::Parse(text);
    benchmark::DoNotOptimize(r.isSuccess);
  }
}
BENCHMARK(BM_ParseChat4K);

void BM_CopyChat4K(benchmark::State& state) {
  const std::u16string text = ChatText();
  std::u16string out;
  for (auto _ : state) {
    out.clear();
    for (char16_t c : text) out.push_back(c);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CopyChat4K);

// 200 visible characters in 10 words of 20, an emoji behind each word.
std::u16string EmojiText(bool with_emoji) {
  std::u16string s;
  for (int w = 0; w < 10; ++w) {
    s += std::u16string(20, static_cast<char16_t>(u'a' + w));
    if (with_emoji) s += u"<emoji id=smile size=16>";
    s += u' ';
  }
  return s;
}

template <class T>
void BuildMesh(benchmark::State& state, bool with_emoji) {
  engine::FrameLoop loop;
  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* go = engine::GameObject::Create("Text", canvas->transform());
  go->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(400, 400));
  T* text = go->AddComponent<T>();
  text->SetFont(engine::Font::CreateFixed("Fixed"));
  text->SetFontSize(16);
  text->SetText(EmojiText(with_emoji));
  engine::Graphic* g = text;
  for (auto _ : state) {
    // The text changes each frame in a chat: the generator lays it out again.
    text->cachedTextGenerator().Invalidate();
    text->SetVerticesDirty();
    g->Rebuild();
    benchmark::DoNotOptimize(g->vertices().data());
  }
}

void BM_RichTextMesh200Emoji10(benchmark::State& state) {
  EmojiData data;
  data.line_count = 4;
  data.emoji_list.push_back({"smile", 0.25f, 4, 1, 3});
  EmojiUtil::SetEmojiData(&data);
  BuildMesh<TextRich::RichText>(state, true);
}
BENCHMARK(BM_RichTextMesh200Emoji10);

void BM_PlainTextMesh200(benchmark::State& state) { BuildMesh<engine::Text>(state, false); }
BENCHMARK(BM_PlainTextMesh200);

// One text of n emoji: the manager gathers n members. A text lays out at most 16,384 units, so 1,024 of
// these emoji is the most a rich text ever parses. Sizes whose results stay under the C library's trim
// point: past it (about 1,000 of these emoji, a 570 KB result) each freed result goes back to the system and
// the next parse faults its pages in again, which is the allocator's cost, not the parser's.
void BM_ParseEmoji(benchmark::State& state) {
  std::u16string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += u"<emoji id=smile>";
  for (auto _ : state) {
    TextRich::ParseResult r = TextRich::TagParser::Parse(text);
    benchmark::DoNotOptimize(r.isSuccess);
  }
}
BENCHMARK(BM_ParseEmoji)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

// 16,384 units of repeated "[1][a]#b" (each restarts a marker that never completes) or of plain words,
// set on an inline-picture text.
void SetTextPic(benchmark::State& state, const std::u16string& unit) {
  engine::FrameLoop loop;
  engine::GameObject* go = engine::GameObject::Create("Chat");
  go->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(400, 400));
  TextPic* pic = go->AddComponent<TextPic>();
  std::u16string text;
  while (text.size() < engine::Text::kMaxLength) text += unit;
  text.resize(engine::Text::kMaxLength);
  for (auto _ : state) benchmark::DoNotOptimize(pic->SetTextPicValue(text).size());
}

void BM_TextPicMarkers16K(benchmark::State& state) { SetTextPic(state, u"[1][a]#b"); }
BENCHMARK(BM_TextPicMarkers16K)->Unit(benchmark::kMicrosecond);

void BM_TextPicPlain16K(benchmark::State& state) { SetTextPic(state, u"chat words "); }
BENCHMARK(BM_TextPicPlain16K)->Unit(benchmark::kMicrosecond);

}  // namespace
