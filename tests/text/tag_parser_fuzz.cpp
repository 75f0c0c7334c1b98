// Feeds arbitrary text to the rich-text lexer and parser: the bytes as UTF-16 units, and each byte as
// one unit (so tag syntax is common). No crash or sanitizer report; every successful result has one
// indexMap entry per rawText unit, and a handler's content lies inside rawText.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/tag_engine.h"

namespace {

void Check(const std::u16string& text) {
  TextRich::StrParser::Parse(text);
  TextRich::ParseResult r = TextRich::TagParser::Parse(text);
  if (!r.isSuccess) return;
  if (!r.rawText || !r.indexMap || r.indexMap->size() != r.rawText->size()) std::abort();
  for (const auto& h : r.tagHandleList) {
    const TextRich::TagData& d = h->tagData;
    if (d.index < 0 || d.length < 0 || static_cast<size_t>(d.index + d.length) > r.rawText->size()) std::abort();
  }
  r.TagUpdate();
  r.TagClear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string wide(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) wide[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  Check(wide);
  Check(std::u16string(data, data + size));
  return 0;
}
