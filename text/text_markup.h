#pragma once
// The markup forms of the inline-picture text (text_pic.h), found the way these expressions with lazy
// groups find them (leftmost match, each lazy group as short as the rest allows), in one forward pass:
//   Picture     "<quad id=(.+?) size=(\d*\.?\d+%?)/>"                     "." matches line ends too
//   Link        "<a href=([^>\n\s]+)><color=#(.+?)>(.*?)</color></a>"    "." matches line ends too
//   Marker      "\[(\d)\]\[(.+?)\]#(.+?)#\[(.+?)\]"
//   ColourOpen  "<color=(.+?)>"
// \d is a decimal digit (general category Nd), \s a White_Space character, and "." any code point; in
// Marker and ColourOpen not one of U+000A..U+000D, U+0085, U+2028, U+2029. Positions count UTF-16 units.
//
//   text_markup::Scanner s(text_markup::Form::Picture, text);
//   for (text_markup::Match m; s.Next(m);) { m.start; m.end; m.group[0]; /* the id */ }
//
// A backtracking matcher of the same expressions takes cubic time on texts such as "[1][a]#b" repeated;
// a scan here looks at each unit of its text a bounded number of times (text_steps counts them). The
// matches and groups view the scanned text, which must outlive them.
#include <cstddef>
#include <string_view>

namespace text_markup {

enum class Form { Picture, Link, Marker, ColourOpen };

struct Match {
  size_t start = 0, end = 0;
  std::u16string_view group[4];  // the groups in order, from 1; unused ones empty
};

// The first occurrence of a needle, or of a unit of a class, at or after a position. Asked at
// non-decreasing positions (as a scan does), it looks at each unit of the text about once over all the
// questions; a position before the last one asked is answered by a fresh search.
class ForwardFind {
 public:
  ForwardFind(std::u16string_view text, std::u16string_view needle) : text_(text), needle_(needle) {}
  ForwardFind(std::u16string_view text, bool (*unit)(char16_t)) : text_(text), unit_(unit) {}
  // The position, or npos.
  size_t From(size_t from);

 private:
  size_t Search(size_t from) const;
  std::u16string_view text_, needle_;
  bool (*unit_)(char16_t) = nullptr;
  size_t asked_ = 0, found_ = 0;
  bool valid_ = false;
};

class Scanner {
 public:
  Scanner(Form form, std::u16string_view text);
  // The next match behind the one before, or false when there is none left.
  bool Next(Match& m);

 private:
  bool Try(size_t s, Match& m);
  // The first " size=" at or after `from` followed by a size and "/>" (its position; *size_end is the
  // size's end), or npos; asked at non-decreasing positions.
  size_t NextSize(size_t from, size_t* size_end);

  Form form_;
  std::u16string_view text_;
  size_t at_ = 0;
  ForwardFind start_, a_, b_, c_;  // the form's first literal and the ones inside it
  ForwardFind unit_;               // line ends, or the end of a link key
  size_t size_asked_ = 0, size_ = 0, size_end_ = 0;
  bool size_valid_ = false;
};

}  // namespace text_markup
