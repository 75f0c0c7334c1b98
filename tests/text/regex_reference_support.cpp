/*
 * Runs ICU regular expressions over UTF-16 text. The constructor compiles the pattern once; Scan
 * walks the matches and hands each to a callback, and RemoveAll builds on it through ForEach.
 */
#include "tests/text/regex_reference_support.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>

struct TextRegex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

TextRegex::TextRegex(std::u16string_view pattern, uint32_t flags) : impl_(std::make_unique<Impl>()) {
  // The header spells the flag as a number to stay free of ICU, and flags go to ICU unchanged, so
  // the two must agree.
  static_assert(kDotAll == UREGEX_DOTALL);
  UErrorCode status = U_ZERO_ERROR;
  UParseError pe;
  const icu::UnicodeString src(pattern.data(), static_cast<int32_t>(pattern.size()));
  impl_->pattern.reset(icu::RegexPattern::compile(src, flags, pe, status));
  if (U_FAILURE(status) || !impl_->pattern) {
    std::string utf8;
    src.toUTF8String(utf8);
    throw std::logic_error("TextRegex: the pattern \"" + utf8 + "\" does not compile: " + u_errorName(status));
  }
}

// Defined here because deleting Impl needs its full type.
TextRegex::~TextRegex() = default;

std::u16string TextRegex::Match::Group(int n) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString g = static_cast<const icu::RegexMatcher*>(matcher)->group(n, status);
  // A group number the pattern lacks gives empty text.
  if (U_FAILURE(status)) return std::u16string();
  return std::u16string(g.getBuffer(), static_cast<size_t>(g.length()));
}

void TextRegex::Scan(std::u16string_view text, void (*cb)(void*, const Match&), void* ctx) const {
  // A read-only alias: no copy of the text.
  const icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to `s` without copying it, so `s` must outlive it.
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(s, status));
  if (U_FAILURE(status)) return;
  while (m->find(status) && U_SUCCESS(status)) {
    Match match;
    match.start = m->start(status);
    match.end = m->end(status);
    match.matcher = m.get();
    cb(ctx, match);
  }
}

std::u16string TextRegex::RemoveAll(std::u16string_view text) const {
  std::u16string out;
  size_t at = 0;
  ForEach(text, [&](const Match& m) {
    // With "x<b>y" and a match from 1 to 4, "x" is kept, `at` becomes 4, and the tail "y" follows
    // after the loop.
    out.append(text.substr(at, static_cast<size_t>(m.start) - at));
    at = static_cast<size_t>(m.end);
  });
  out.append(text.substr(at));
  return out;
}
