#pragma once
// Regular expressions over UTF-16 text (ICU), for the tests: the reference the markup scanners of
// text/text_markup.h are checked against, on texts short enough for a backtracking matcher.
//
//   static const TextRegex kLink(u"<a href=([^>\\n\\s]+)>", TextRegex::kDotAll);
//   kLink.ForEach(text, [&](const TextRegex::Match& m) { m.start; m.end; m.Group(1); });
//
// Positions count UTF-16 units. A pattern that does not compile is a programming error: the
// constructor throws std::logic_error naming it. Each call makes its own matcher, so calls may nest.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TextRegex {
 public:
  static constexpr uint32_t kDotAll = 32;  // "dot matches line feed" (UREGEX_DOTALL)

  TextRegex(std::u16string_view pattern, uint32_t flags = 0);
  ~TextRegex();
  TextRegex(const TextRegex&) = delete;

  struct Match {
    int32_t start = 0, end = 0;
    std::u16string Group(int n) const;
    const void* matcher = nullptr;  // the running matcher (ICU's), for Group
  };

  // Calls f(match) for each match in order.
  template <class F>
  void ForEach(std::u16string_view text, F&& f) const {
    Scan(text, [](void* ctx, const Match& m) { (*static_cast<F*>(ctx))(m); }, &f);
  }
  // The text with every match removed.
  std::u16string RemoveAll(std::u16string_view text) const;

 private:
  void Scan(std::u16string_view text, void (*cb)(void*, const Match&), void* ctx) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
