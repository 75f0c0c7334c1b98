#include "text/text_markup.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "text/text_steps.h"

namespace text_markup {

namespace {

constexpr size_t npos = std::u16string_view::npos;

bool IsLineEnd(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// ">" or white space ends a link key; no white space lies outside the basic plane, so a surrogate never does.
bool EndsKey(char16_t c) { return c == u'>' || (!U16_IS_SURROGATE(c) && u_isUWhiteSpace(c)); }

bool At(std::u16string_view t, size_t i, std::u16string_view literal) {
  return i <= t.size() && t.substr(i, literal.size()) == literal;
}

// The code point at i and its width in units; a lone surrogate is a code point of its own.
size_t CodePointAt(std::u16string_view t, size_t i, UChar32* c) {
  if (U16_IS_LEAD(t[i]) && i + 1 < t.size() && U16_IS_TRAIL(t[i + 1])) {
    *c = U16_GET_SUPPLEMENTARY(t[i], t[i + 1]);
    return 2;
  }
  *c = t[i];
  return 1;
}

bool IsDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// The width of the decimal digit at i, 0 when there is none.
size_t DigitAt(std::u16string_view t, size_t i) {
  if (i >= t.size()) return 0;
  UChar32 c;
  const size_t w = CodePointAt(t, i, &c);
  return IsDigit(c) ? w : 0;
}

// The end of a size (\d*\.?\d+%?) at b when "/>" follows it, else npos. The size is the whole run of
// digits, "." and "%" there: "/" is none of them, so a shorter size could not be followed by "/>".
size_t SizeEnd(std::u16string_view t, size_t b) {
  size_t i = b, digits_after_dot = 0, digits = 0, dots = 0;
  bool percent = false, ok = true;
  while (i < t.size()) {
    UChar32 c;
    const size_t w = CodePointAt(t, i, &c);
    if (IsDigit(c)) {
      ok = ok && !percent;
      ++digits;
      if (dots) ++digits_after_dot;
    } else if (c == u'.') {
      ok = ok && !percent && dots == 0;
      ++dots;
    } else if (c == u'%') {
      ok = ok && !percent;
      percent = true;
    } else {
      break;
    }
    i += w;
  }
  text_steps::Add(i - b + 1);
  ok = ok && (dots ? digits_after_dot > 0 : digits > 0);
  return ok && At(t, i, u"/>") ? i : npos;
}

}  // namespace

size_t ForwardFind::Search(size_t from) const {
  if (from > text_.size()) return npos;
  size_t r = npos;
  if (unit_) {
    for (size_t i = from; i < text_.size(); ++i)
      if (unit_(text_[i])) {
        r = i;
        break;
      }
  } else {
    r = text_.find(needle_, from);
  }
  text_steps::Add((r == npos ? text_.size() : r + needle_.size()) - from + 1);
  return r;
}

size_t ForwardFind::From(size_t from) {
  // No occurrence lies in [asked_, found_): an answer at or after `from` stands.
  if (valid_ && from >= asked_ && (found_ == npos || found_ >= from)) {
    asked_ = from;
    return found_;
  }
  asked_ = from;
  found_ = Search(from);
  valid_ = true;
  return found_;
}

Scanner::Scanner(Form form, std::u16string_view text)
    : form_(form),
      text_(text),
      start_(text, form == Form::Picture  ? u"<quad id="
                   : form == Form::Link   ? u"<a href="
                   : form == Form::Marker ? u"["
                                          : u"<color="),
      a_(text, form == Form::Picture ? u" size=" : form == Form::Marker ? u"]#" : u">"),
      b_(text, form == Form::Link ? u"</color></a>" : u"#["),
      c_(text, u"]"),
      unit_(text, form == Form::Link ? EndsKey : IsLineEnd) {}

bool Scanner::Next(Match& m) {
  for (;;) {
    const size_t s = start_.From(at_);
    if (s == npos) {
      at_ = text_.size();
      return false;
    }
    m = Match();
    if (Try(s, m)) {
      at_ = m.end;
      return true;
    }
    at_ = s + 1;
  }
}

size_t Scanner::NextSize(size_t from, size_t* size_end) {
  if (!size_valid_ || from < size_asked_ || (size_ != npos && size_ < from)) {
    size_t q = a_.From(from);
    while (q != npos && (size_end_ = SizeEnd(text_, q + 6)) == npos) q = a_.From(q + 1);
    size_ = q;
    size_valid_ = true;
  }
  size_asked_ = from;
  *size_end = size_end_;
  return size_;
}

bool Scanner::Try(size_t s, Match& m) {
  auto view = [&](size_t from, size_t to) { return text_.substr(from, to - from); };
  const size_t n = text_.size();
  switch (form_) {
    case Form::Picture: {
      // The id is the shortest run (one unit at least) behind which a size and "/>" follow.
      const size_t a = s + 9;
      size_t e = 0;
      const size_t q = NextSize(a + 1, &e);
      if (q == npos) return false;
      m.start = s, m.end = e + 2;
      m.group[0] = view(a, q), m.group[1] = view(q + 6, e);
      return true;
    }
    case Form::Link: {
      // The key is the whole run up to ">" or white space; the colour ends at the first ">" behind
      // which "</color></a>" follows somewhere, and the shown text at the first of those.
      const size_t k0 = s + 8;
      size_t k1 = unit_.From(k0);
      if (k1 == npos) k1 = n;
      if (k1 == k0 || !At(text_, k1, u"><color=#")) return false;
      const size_t c0 = k1 + 9;
      const size_t j = a_.From(c0 + 1);
      if (j == npos) return false;
      const size_t e = b_.From(j + 1);
      if (e == npos) return false;
      m.start = s, m.end = e + 12;
      m.group[0] = view(k0, k1), m.group[1] = view(c0, j), m.group[2] = view(j + 1, e);
      return true;
    }
    case Form::Marker: {
      // Every group ends at the first place its literal follows: a later end would only push the
      // next groups' ends further, and all of them must lie before the line's end.
      const size_t w = DigitAt(text_, s + 1);
      if (!w || !At(text_, s + 1 + w, u"][")) return false;
      const size_t a = s + 3 + w;
      size_t line_end = unit_.From(a);
      if (line_end == npos) line_end = n;
      const size_t p = a_.From(a + 1);
      if (p == npos || p >= line_end) return false;
      const size_t q = b_.From(p + 3);
      if (q == npos || q >= line_end) return false;
      const size_t r = c_.From(q + 3);
      if (r == npos || r >= line_end) return false;
      m.start = s, m.end = r + 1;
      m.group[0] = view(s + 1, s + 1 + w), m.group[1] = view(a, p), m.group[2] = view(p + 2, q);
      m.group[3] = view(q + 2, r);
      return true;
    }
    case Form::ColourOpen: {
      const size_t g = s + 7;
      size_t line_end = unit_.From(g);
      if (line_end == npos) line_end = n;
      const size_t j = a_.From(g + 1);
      if (j == npos || j >= line_end) return false;
      m.start = s, m.end = j + 1;
      m.group[0] = view(g, j);
      return true;
    }
  }
  return false;
}

}  // namespace text_markup
