/*
 * Runs the markup scanner and a reference regular-expression matcher over the same texts and
 * requires the same matches from both. Scanned and Expected flatten each match into one string of
 * positions and groups, so comparing two vectors checks count, order, range and captured text
 * together. The first two tests go through kForms, one on handwritten edge cases and one on
 * generated texts. The last test leaves the expressions out and bounds the scanner's work by the
 * step counter it shares with the text code.
 */
#include "text/text_markup.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/utf16.h"
#include "tests/text/regex_reference_support.h"
#include "text/text_steps.h"

namespace {

using text_markup::Form;

struct Case {
  Form form;
  // The groups field below must equal the number of capturing groups in this pattern, because
  // Expected reads that many from the matcher and takes the rest as empty.
  const char16_t* pattern;
  uint32_t flags;
  int groups;
};

// The expressions the inline-picture text is written against, run by a backtracking matcher.
const Case kForms[] = {
    {Form::Picture, u"<quad id=(.+?) size=(\\d*\\.?\\d+%?)/>", TextRegex::kDotAll, 2},
    {Form::Link, u"<a href=([^>\\n\\s]+)><color=#(.+?)>(.*?)</color></a>", TextRegex::kDotAll, 3},
    {Form::Marker, u"\\[(\\d)\\]\\[(.+?)\\]#(.+?)#\\[(.+?)\\]", 0, 4},
    {Form::ColourOpen, u"<color=(.+?)>", 0, 1},
};

// "start-end:group|group|..." of every match.
std::vector<std::string> Scanned(Form form, std::u16string_view text) {
  std::vector<std::string> out;
  text_markup::Scanner s(form, text);
  // The same m is refilled on each round, so Next has to leave the groups a form does not use
  // empty; a leftover from an earlier match would show up in the line.
  for (text_markup::Match m; s.Next(m);) {
    std::string line = std::to_string(m.start) + "-" + std::to_string(m.end) + ":";
    for (const std::u16string_view g : m.group) line += engine::Utf16ToUtf8(g) + "|";
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Expected(const TextRegex& re, int groups, std::u16string_view text) {
  std::vector<std::string> out;
  re.ForEach(text, [&](const TextRegex::Match& m) {
    std::string line = std::to_string(m.start) + "-" + std::to_string(m.end) + ":";
    // Pads to four groups, since Scanned prints every entry of the scanner's group array. A colour
    // tag with the value #fff gives "#fff||||" after the colon: one group, then three empty ones.
    for (int g = 1; g <= 4; ++g) line += (g <= groups ? engine::Utf16ToUtf8(m.Group(g)) : std::string()) + "|";
    out.push_back(line);
  });
  return out;
}

}  // namespace

TEST(TextMarkup, FindsWhatTheExpressionsFindInWrittenTexts) {
  // The second text shows how a lazy group stretches: "size=x" is no number, so the first
  // picture's id runs on to "a size=x/>" and its size is 3. In the same text "1.5.5" has one dot
  // too many and gives no match. In the third, "<quad id= size=1/>" fails because an id needs at
  // least one character.
  const std::u16string texts[] = {
      u"a<quad id=3 size=40/>b",
      u"<quad id=a size=x/> size=3/> and <quad id=b size=.5%/><quad id=c size=1.5.5/>",
      u"<quad id=\nx size=2/><quad id= size=1/>",
      u"x <a href=k1><color=#ff0000>go</color></a> <a href=k 1><color=#f00>no</color></a>",
      u"<a href=k><color=#>></color></a></color></a><a href=<a href=q><color=#1>t</color></a>",
      u"<a href=k\u3000x><color=#1>t</color></a><a href=\u00a0><color=#1>t</color></a>",
      u"[1][7]#20#[1] [2][key]#text#[ff0000] [3][a]#b#[c] [1][a]#b\n#[c]",
      u"[1][]#x#[y] [1][a]#b#[] [1][a]]#b#[c]] [\u0663][a]#b#[c] [\U0001D7CF][a]#b#[c]",
      u"[1][a]#b#[c\u2028] [1][a]#b#[c\u0085] [1][a]#b#[c\x0b] [1][a\x0c]#b#[c]",
      u"<color=#fff>a</color><color=>>b<color=\n>c<color=x",
  };
  for (const Case& c : kForms) {
    const TextRegex re(c.pattern, c.flags);
    for (const std::u16string& t : texts) {
      SCOPED_TRACE(engine::Utf16ToUtf8(c.pattern) + " on " + engine::Utf16ToUtf8(t));
      EXPECT_EQ(Scanned(c.form, t), Expected(re, c.groups, t));
    }
  }
}

TEST(TextMarkup, FindsWhatTheExpressionsFindInRandomTexts) {
  // Pieces of every form, line ends, white space, digits of other scripts and lone surrogates.
  const std::u16string pieces[] = {
      u"<quad id=", u" size=", u"/>", u"<a href=", u"><color=#", u"</color></a>", u"<color=", u">", u"[", u"]",
      u"#", u"][", u"]#", u"#[", u"1", u"2", u"7", u".", u"%", u"a", u"b", u" ", u"\n", u"\r", u"\u2028",
      u"\u3000", u"\u0663", u"\U0001D7CF", u"\xD800", u"\xDC00", u"/",
  };
  // Each text walks a form's literals in order (now and then skipping one), with random pieces between.
  const std::vector<std::u16string> skeletons[] = {
      {u"<quad id=", u" size=", u"1", u"/>"},
      {u"<a href=", u"><color=#", u">", u"</color></a>"},
      {u"[1][", u"]#", u"#[", u"]"},
      {u"<color=", u">"},
  };
  // A fixed seed makes a failure repeatable with the same standard library; the distributions
  // below may draw other values with another one.
  std::mt19937 rng(20240611);
  // Both bounds of these distributions are inclusive, so form(0, 3) has to follow the number of
  // skeletons when one is added or removed.
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), form(0, 3), fill(1, 2), repeat(1, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  // Built once, before the rounds, and in the order of kForms, because f indexes res, kForms and
  // matched alike.
  std::vector<std::unique_ptr<TextRegex>> res;
  for (const Case& c : kForms) res.push_back(std::make_unique<TextRegex>(c.pattern, c.flags));
  int matched[4] = {};
  for (int round = 0; round < 4000; ++round) {
    std::u16string t;
    const std::vector<std::u16string>& skeleton = skeletons[form(rng)];
    for (size_t r = repeat(rng); r > 0; --r) {
      for (const std::u16string& literal : skeleton) {
        // Each literal is kept 92 times in 100, so a four-literal skeleton comes out whole in
        // about 72% of its copies (0.92 to the fourth power); the others test near misses.
        if (percent(rng) < 92) t += literal;
        for (size_t n = percent(rng) < 55 ? 0 : fill(rng); n > 0; --n) t += pieces[pick(rng)];
      }
    }
    for (size_t f = 0; f < std::size(kForms); ++f) {
      const std::vector<std::string> expected = Expected(*res[f], kForms[f].groups, t);
      ASSERT_EQ(Scanned(kForms[f].form, t), expected)
          << engine::Utf16ToUtf8(kForms[f].pattern) << " on " << engine::Utf16ToUtf8(t);
      // Counts texts with at least one match, not matches, so the limit of 200 below means 5% of
      // the 4000 rounds.
      matched[f] += !expected.empty();
    }
  }
  // Every form was found often enough for the comparison to mean something.
  for (int f = 0; f < 4; ++f) EXPECT_GT(matched[f], 200) << f;
}

TEST(TextMarkup, HostileTextsTakeStepsLinearInTheirLength) {
  // Each unit opens a form that the next copy opens again. Most never complete one, but
  // "[1][a]#b#[" does: the "[1]" of the following copy closes its fourth group, which becomes
  // "[1".
  const struct {
    Form form;
    std::u16string unit;
  } cases[] = {
      {Form::Marker, u"[1][a]#b"},       {Form::Marker, u"[1][a]#b#["},     {Form::Marker, u"[1]["},
      {Form::Picture, u"<quad id="},     {Form::Picture, u"<quad id=x size=1"}, {Form::Link, u"<a href="},
      {Form::Link, u"<a href=k><color=#"}, {Form::Link, u"<a href=k><color=#c>"}, {Form::ColourOpen, u"<color="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(engine::Utf16ToUtf8(c.unit));
    std::u16string text;
    while (text.size() < 100000) text += c.unit;
    // The counter is a running total, so only its growth across the scan is compared. For
    // "[1][a]#b" the text holds 12500 copies in 100000 units and the limit is 800000 steps;
    // walking to the end from each copy would take over 600 million.
    const uint64_t before = text_steps::count;
    Scanned(c.form, text);
    EXPECT_LE(text_steps::count - before, 8 * text.size());
  }
}
