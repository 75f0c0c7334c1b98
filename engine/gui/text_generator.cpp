/*
 * Turns marked-up UTF-16 text into quads, line records and cursor places in four passes over an
 * array with one `Unit` per UTF-16 unit. The first marks tags and settles styles, the second has
 * the font prepare glyphs and looks them up, the third cuts lines, and the fourth measures, aligns
 * and writes vertices. Each pass reads what earlier ones left in the units, so their order is
 * fixed. Lengths are held in pixels, at scaleFactor times the local size, and divided back on
 * output. Populate puts a one-entry cache in front, which the preferred-size calls share and
 * overwrite.
 */
#include "engine/gui/text_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>

#include "engine/core/debug.h"

namespace engine {
namespace {

// One UTF-16 unit of the text being laid out; kept small, as a text has one per unit.
struct Unit {
  char32_t cp = 0;
  // A tag sets `markup` on all its units, and a quad tag also sets `quad` on its first; `second`
  // is the low half of a surrogate pair. These units get no glyph and, quads apart, keep an
  // advance of 0.
  bool markup : 1 = false, second : 1 = false, quad : 1 = false, space : 1 = false, newline : 1 = false,
      wide : 1 = false;
  FontStyle style = FontStyle::Normal;
  Color32 color;
  int size = 0;
  float advance = 0;
  float quad_w = 0, quad_h = 0;
  const CharacterInfo* ci = nullptr;  // the font's record of its glyph; null: none
};

static_assert(std::is_trivially_copyable_v<Unit>, "units are cleared with memset");

// Each layout's units and positions, kept between layouts: a fresh buffer per layout costs an
// allocation and a fill of every unit, a fifth of the work on a long text.
// A layout started inside another (a font's rebuild callback laying out a text) uses buffers of its own.
thread_local std::vector<Unit> t_units;
thread_local std::vector<float> t_xs;
thread_local int t_layout_depth = 0;
// The counter goes up as `nested` is initialised and down on every way out of Generate, so only
// the outermost layout on a thread sees `nested` false and takes the shared buffers.
struct LayoutDepth {
  const bool nested = t_layout_depth++ > 0;
  ~LayoutDepth() { --t_layout_depth; }
};

// A unit counted here never triggers a wrap, allows one after it, and is left out when the line is
// measured, so trailing space doesn't shift centred or right-aligned text.
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0 || c == 0x2009; }

// Takes digits only, so a sign or a blank fails. The cap of 6 digits holds the result to 999999,
// which keeps `v` from overflowing.
std::optional<int> ParseInt(std::u16string_view s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
  }
  return v;
}

std::optional<float> ParseFloat(std::u16string_view s) {
  std::string a(s.begin(), s.end());
  if (a.empty() || a.size() > 16) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(a.c_str(), &end);
  // strtof stops at the first character it can't use, so the text is a number only if `end`
  // reached its end: "1.5x" fails. The finite test turns away "inf", "nan" and values too large
  // for a float, such as "1e99".
  if (end != a.c_str() + a.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<Color32> ParseColor(std::u16string_view s) {
  // Without the length test a lone quote would match itself as both ends.
  if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  static const std::map<std::u16string, Color32> names = {
      {u"red", {255, 0, 0, 255}},     {u"green", {0, 128, 0, 255}},   {u"blue", {0, 0, 255, 255}},
      {u"white", {255, 255, 255, 255}}, {u"black", {0, 0, 0, 255}},   {u"yellow", {255, 255, 0, 255}},
      {u"cyan", {0, 255, 255, 255}},  {u"magenta", {255, 0, 255, 255}}, {u"grey", {128, 128, 128, 255}},
      {u"gray", {128, 128, 128, 255}}, {u"orange", {255, 165, 0, 255}}, {u"purple", {128, 0, 128, 255}}};
  if (auto it = names.find(std::u16string(s)); it != names.end()) return it->second;
  if (s.empty() || s[0] != u'#' || (s.size() != 7 && s.size() != 9)) return std::nullopt;
  uint8_t b[4] = {0, 0, 0, 255};
  // Two digits make one channel: in "#FF8000", i = 1 gives 15 x 16 + 15 = 255 for b[0], i = 3
  // gives 128 for b[1] and i = 5 gives 0 for b[2]. With no fourth pair alpha stays 255.
  for (size_t i = 1; i < s.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char16_t c = s[k];
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    b[(i - 1) / 2] = static_cast<uint8_t>(v);
  }
  return Color32(b[0], b[1], b[2], b[3]);
}

// Bold, italic and material need only counts, while size and colour need stacks so that a closing
// tag brings back the value around it. The kinds are independent: closing b inside a still open i
// ends bold and leaves italic on.
struct StyleState {
  int bold = 0, italic = 0, material = 0;
  std::vector<int> sizes;
  std::vector<Color32> colors;
  bool Full() const {
    return bold + italic + material + sizes.size() + colors.size() >= size_t(TextGenerator::kMaxTagDepth);
  }
};

// Recognises one generator tag starting at text[i] == '<'; returns its end (exclusive) or 0. `st`
// changes only when the tag is one, so no copy of the stacks is needed to try a '<'.
size_t ParseTag(std::u16string_view text, size_t i, StyleState& st, Unit& first, int base_size, bool links) {
  // A tag body holds no '<': stopping at the next one keeps a run of '<' without '>' linear.
  const size_t close = text.find_first_of(u"<>", i + 1);
  if (close == std::u16string_view::npos || text[close] != u'>') return 0;
  std::u16string_view body = text.substr(i + 1, close - i - 1);
  if (body.empty()) return 0;
  const size_t end = close + 1;
  // Link tags leave `st` alone, so they don't count towards the depth limit. A body longer than 7
  // has a key after "a href=".
  if (links) {
    if (body == u"/a") return end;
    if (body.starts_with(u"a href=") && body.size() > 7 &&
        body.substr(7).find_first_of(u" \t\r\n") == std::u16string_view::npos)
      return end;
  }
  if (body[0] == u'/') {
    const std::u16string_view name = body.substr(1);
    // The comma operator changes the state first and then yields `end`. The tests before it keep a
    // stray closing tag from taking a count below zero or popping an empty stack.
    if (name == u"b" && st.bold > 0) return --st.bold, end;
    if (name == u"i" && st.italic > 0) return --st.italic, end;
    if (name == u"size" && !st.sizes.empty()) return st.sizes.pop_back(), end;
    if (name == u"color" && !st.colors.empty()) return st.colors.pop_back(), end;
    if (name == u"material" && st.material > 0) return --st.material, end;
    return 0;
  }
  // Past the depth limit an opening tag is plain text (its closing tag then finds nothing to close).
  if (st.Full() && !body.starts_with(u"quad")) return 0;
  if (body == u"b") return ++st.bold, end;
  if (body == u"i") return ++st.italic, end;
  if (body.starts_with(u"size=")) {
    auto v = ParseInt(body.substr(5));
    if (!v || *v < 1 || *v > 1000) return 0;
    st.sizes.push_back(*v);
    return end;
  }
  if (body.starts_with(u"color=")) {
    auto c = ParseColor(body.substr(6));
    if (!c) return 0;
    st.colors.push_back(*c);
    return end;
  }
  if (body.starts_with(u"material=")) {
    // The number is checked for form and then dropped; the count serves to pair closing tags with
    // opening ones.
    if (!ParseInt(body.substr(9))) return 0;
    ++st.material;
    return end;
  }
  // A quad opens nothing, which is why the depth limit above lets it through. Its size defaults to
  // the enclosing size tag or the base size, and width is a ratio of it: size=20 width=1.5 gives
  // 30 wide by 20 high. Other keys are skipped, but a word without '=' makes the whole tag plain
  // text.
  if (body.starts_with(u"quad")) {
    std::u16string_view rest = body.substr(4);
    if (!rest.empty() && rest.back() == u'/') rest.remove_suffix(1);
    if (!rest.empty() && rest[0] != u' ') return 0;
    float size = static_cast<float>(st.sizes.empty() ? base_size : st.sizes.back()), width = 1;
    while (!rest.empty()) {
      while (!rest.empty() && rest[0] == u' ') rest.remove_prefix(1);
      if (rest.empty()) break;
      // With no blank left find returns npos; min turns that into the remaining length, so the
      // last attribute is taken whole.
      const size_t sp = std::min(rest.find(u' '), rest.size());
      const std::u16string_view kv = rest.substr(0, sp);
      rest.remove_prefix(sp);
      const size_t eq = kv.find(u'=');
      if (eq == std::u16string_view::npos) return 0;
      const std::u16string_view key = kv.substr(0, eq);
      if (key == u"size" || key == u"width") {
        auto v = ParseFloat(kv.substr(eq + 1));
        if (!v || *v < 0 || *v > 4096) return 0;
        (key == u"size" ? size : width) = *v;
      }
    }
    first.quad = true;
    first.quad_h = size;
    first.quad_w = size * width;
    return end;
  }
  return 0;
}

}  // namespace

// This is Populate's cache key: a field added to the settings but not compared here would let a
// change to it return the old layout. The font is compared by pointer, so changes inside the same
// font go unnoticed until Invalidate is called.
bool TextGenerationSettings::operator==(const TextGenerationSettings& o) const {
  return font == o.font && color.Equals(o.color) && fontSize == o.fontSize && lineSpacing == o.lineSpacing &&
         richText == o.richText && linkMarkup == o.linkMarkup && scaleFactor == o.scaleFactor && fontStyle == o.fontStyle &&
         textAnchor == o.textAnchor && horizontalOverflow == o.horizontalOverflow &&
         verticalOverflow == o.verticalOverflow && generationExtents.x == o.generationExtents.x &&
         generationExtents.y == o.generationExtents.y && pivot.x == o.pivot.x && pivot.y == o.pivot.y;
}

// A failed layout leaves `valid_` false, so repeating the same bad call runs Generate, and logs,
// again.
bool TextGenerator::Populate(std::u16string_view text, const TextGenerationSettings& settings) {
  if (valid_ && text == text_ && settings == settings_) return true;
  text_.assign(text);
  settings_ = settings;
  ++generations_;
  valid_ = Generate(text, settings);
  return valid_;
}

// Runs a full layout with wrapping off and reads the width it measured, or 0 if the settings are
// refused. Extents and anchor are set to fixed values, so calls that differ only in those hit the
// same cache entry. The quads held before are replaced, so Populate must run again before verts()
// is used for drawing.
float TextGenerator::GetPreferredWidth(std::u16string_view text, const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  s.generationExtents = Vector2();
  s.textAnchor = TextAnchor::UpperLeft;
  Populate(text, s);
  return max_line_width_;
}

// Keeps the caller's extents and wrap mode, because the width decides how many lines there are.
// Like GetPreferredWidth, it replaces the layout held.
float TextGenerator::GetPreferredHeight(std::u16string_view text, const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  s.textAnchor = TextAnchor::UpperLeft;
  Populate(text, s);
  return total_height_;
}

bool TextGenerator::Generate(std::u16string_view text, const TextGenerationSettings& s) {
  // verts_ and chars_ keep their elements: every one that stays is written below, so resizing them
  // to the new counts fills nothing when the size is unchanged.
  lines_.clear();
  // Reset ahead of the checks, so refused settings leave no lines and zero measures.
  visible_ = 0;
  max_line_width_ = total_height_ = 0;
  const Vector2 ext = s.generationExtents;
  if (!s.font || s.fontSize < 1 || s.fontSize > 1000 || !std::isfinite(ext.x) || !std::isfinite(ext.y) ||
      !std::isfinite(s.lineSpacing) || !(s.scaleFactor > 0) || !std::isfinite(s.scaleFactor)) {
    Debug::LogError("TextGenerator.Populate: no font, or a size, extent, spacing or scale out of range");
    verts_.clear();
    chars_.clear();
    return false;
  }
  Font& font = *s.font;
  const float scale = s.scaleFactor;
  // Rounded to whole pixels and never below 1: size 14 at scale 1.5 gives 21, and size 1 at scale
  // 0.25 rounds to 0 and is raised to 1.
  const int base_size = std::max(1, static_cast<int>(std::lround(static_cast<float>(s.fontSize) * scale)));
  const Color32 base_color(s.color);

  // 1. units: markup, styles and code points.
  const LayoutDepth depth;
  std::vector<Unit> own_units;
  std::vector<float> own_xs;
  std::vector<Unit>& units = depth.nested ? own_units : t_units;
  units.resize(text.size());
  // The shared buffer still holds the previous layout, and resize initialises only added elements.
  // The loop below sets few fields on markup and second units, so stale flags or glyph pointers
  // would survive without this.
  if (!units.empty()) std::memset(static_cast<void*>(units.data()), 0, units.size() * sizeof(Unit));
  StyleState st;
  for (size_t i = 0; i < text.size();) {
    if (s.richText && text[i] == u'<') {
      Unit first;
      // ParseTag gets the unscaled font size because the quad it returns is multiplied by `scale`
      // just below; `base_size` here would scale it twice.
      if (const size_t end = ParseTag(text, i, st, first, s.fontSize, s.linkMarkup)) {
        for (size_t k = i; k < end; ++k) units[k].markup = true;
        if (first.quad) {
          units[i].quad = true;
          units[i].quad_w = first.quad_w * scale;
          units[i].quad_h = first.quad_h * scale;
          // Set now because the glyph pass, which fills the other advances, skips markup units.
          units[i].advance = units[i].quad_w;
        }
        i = end;
        continue;
      }
    }
    Unit& u = units[i];
    char32_t cp = text[i];
    size_t len = 1;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
      // without its partner skips this branch and keeps its own value as the code point.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units[i + 1].second = true;
      len = 2;
    }
    u.cp = cp;
    u.size = st.sizes.empty() ? base_size : std::max(1, static_cast<int>(std::lround(static_cast<float>(st.sizes.back()) * scale)));
    const bool bold = st.bold > 0 || s.fontStyle == FontStyle::Bold || s.fontStyle == FontStyle::BoldAndItalic;
    const bool italic = st.italic > 0 || s.fontStyle == FontStyle::Italic || s.fontStyle == FontStyle::BoldAndItalic;
    u.style = bold && italic ? FontStyle::BoldAndItalic : bold ? FontStyle::Bold : italic ? FontStyle::Italic : FontStyle::Normal;
    u.color = st.colors.empty() ? base_color : st.colors.back();
    u.newline = cp == U'\n';
    u.space = IsSpace(cp);
    u.wide = Font::IsWide(cp);
    if (len == 2) units[i + 1].size = u.size;
    i += len;
  }
  // 2. glyphs, one request per size and style.
  std::map<std::pair<int, FontStyle>, std::u16string> wanted;
  // Remembers the bucket of the last unit, so a run in one size and style costs a single map
  // lookup. Inserting into a std::map doesn't move its other elements, so the pointer stays good.
  std::u16string* w = nullptr;
  std::pair<int, FontStyle> w_key{0, FontStyle::Normal};
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (u.markup || u.second || u.newline) continue;
    if (!w || w_key != std::pair{u.size, u.style}) {
      w_key = {u.size, u.style};
      w = &wanted[w_key];
    }
    w->push_back(text[i]);
    if (u.cp > 0xFFFF) w->push_back(text[i + 1]);
  }
  for (const auto& [key, chars] : wanted) font.RequestCharactersInTexture(chars, key.first, key.second);
  // Lookups wait until all requests are through, and pass 4 reads the `ci` pointers stored here. A
  // character without a record gets advance 0.
  for (Unit& u : units) {
    if (u.markup || u.second || u.newline) continue;
    u.ci = font.FindCharacterInfo(u.cp, u.size, u.style);
    u.advance = u.ci ? u.ci->advance : 0;
  }

  // 3. lines.
  const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap && ext.x > 0;
  const float width_px = ext.x * scale;
  struct Line {
    size_t start, end;
    float width = 0;
  };
  std::vector<Line> lines;
  std::vector<float>& xs = depth.nested ? own_xs : t_xs;
  xs.assign(units.size(), 0.0f);
  size_t line_start = 0;
  float x = 0;
  size_t last_break = 0;
  // `last_break` is where the next line may start. With width 50 and advances of 10, "abc def"
  // sets it to 4 after the space; e would end at 60, so line one is units 0 to 3 and the loop goes
  // back to d at x = 0.
  for (size_t i = 0; i < units.size(); ++i) {
    Unit& u = units[i];
    if (u.newline) {
      xs[i] = x;
      lines.push_back({line_start, i + 1, 0});
      line_start = last_break = i + 1;
      x = 0;
      continue;
    }
    const float w = u.advance;
    // The test x > 0 leaves at least one advancing unit on each wrapped line, so the loop moves
    // forward even when a single glyph is wider than the line. The 0.001 absorbs float rounding
    // when text fits exactly.
    if (wrap && w > 0 && !u.space && x + w > width_px + 0.001f && x > 0) {
      // Without a break point on this line the word is cut at the current unit.
      size_t at = last_break > line_start ? last_break : i;
      if (u.wide) at = i;
      lines.push_back({line_start, at, 0});
      line_start = last_break = at;
      x = 0;
      i = at - 1;  // lay the moved units out again on the new line
      continue;
    }
    if (u.wide && i > line_start) last_break = i;
    xs[i] = x;
    x += w;
    if (u.space || u.wide) last_break = i + 1;
  }
  // Runs for empty text and after a final '\n' too, so there is at least one line. Each line
  // starts where the one before ended, and together they cover every unit once.
  lines.push_back({line_start, units.size(), 0});

  // 4. line heights, widths, truncation and placement.
  const float height_px = ext.y * scale;
  float total = 0;
  std::vector<float> heights, ascents;
  for (Line& l : lines) {
    int max_size = 0;
    float quad_h = 0;
    for (size_t i = l.start; i < l.end; ++i) {
      const Unit& u = units[i];
      if (u.quad) quad_h = std::max(quad_h, u.quad_h);
      // Spaces and the '\n' count for height, so a blank line inside a size tag is as high as that
      // size. A line with markup alone, or no units, falls back to `base_size`.
      if (!u.markup && !u.second) max_size = std::max(max_size, u.size);
      if (!u.markup && !u.second && !u.space && !u.newline) l.width = std::max(l.width, xs[i] + u.advance);
      if (u.quad) l.width = std::max(l.width, xs[i] + u.advance);
    }
    if (max_size == 0) max_size = base_size;
    const float h = std::max(font.LineHeight(max_size), quad_h) * s.lineSpacing;
    heights.push_back(h);
    // A quad stands on the baseline, so the ascent must reach its height to keep its top within
    // the line.
    ascents.push_back(std::max(font.Ascent(max_size), quad_h));
    total += h;
  }
  size_t kept = lines.size();
  // With three lines of 20 in a height of 50, the sum reaches 60 at k = 2 and two lines are kept.
  // `total` still counts all three, so total_height_ is the untruncated height.
  if (s.verticalOverflow == VerticalWrapMode::Truncate && ext.y > 0) {
    float acc = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      acc += heights[k];
      if (k > 0 && acc > height_px + 0.001f) {
        kept = k;
        break;
      }
    }
  }
  float kept_height = 0;
  for (size_t k = 0; k < kept; ++k) kept_height += heights[k];
  const int anchor = static_cast<int>(s.textAnchor);
  // Reads the anchor as row x 3 + column: value 5 gives column 2 and row 1, so ax = 1 and ay =
  // 0.5.
  const float ax = static_cast<float>(anchor % 3) * 0.5f, ay = static_cast<float>(anchor / 3) * 0.5f;
  const Rect rect(-s.pivot.x * ext.x * scale, -s.pivot.y * ext.y * scale, ext.x * scale, ext.y * scale);
  // With pivot 0.5, height 100 and 40 of text centred, top = 50 - 60 x 0.5 = 20 and the block runs
  // from 20 to -20. Text taller than the rect makes the difference negative and sticks out above
  // it.
  float top = rect.yMax() - (height_px - kept_height) * ay;
  for (const Line& l : lines) max_line_width_ = std::max(max_line_width_, l.width / scale);
  total_height_ = total / scale;

  chars_.resize(units.size());
  size_t placed = 0;
  // The vertex count must equal what the loop below writes through `out`, which has no bounds
  // check: four for each unit of a kept line.
  for (size_t k = 0; k < kept; ++k) placed += lines[k].end - lines[k].start;
  verts_.resize(placed * 4);
  UIVertex* out = verts_.data();
  float line_top = top;
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& l = lines[k];
    const bool visible = k < kept;
    const float offset = (width_px - l.width) * ax;
    const float baseline = line_top - ascents[k];
    if (visible) lines_.push_back({static_cast<int>(l.start), heights[k] / scale, line_top / scale});
    for (size_t i = l.start; i < l.end; ++i) {
      const Unit& u = units[i];
      const float x0 = rect.xMin() + offset + xs[i];
      // Written before the visibility test, so units on dropped lines get a cursor place as well.
      chars_[i].cursorPos = Vector2(x0 / scale, line_top / scale);
      chars_[i].charWidth = u.advance / scale;
      if (!visible) continue;
      ++visible_;
      UIVertex v[4];
      // All four corners start at the cursor, which draws nothing. Keeping these empty quads means
      // the vertices of placed unit i begin at 4 x i.
      for (UIVertex& e : v) {
        e.color = u.color;
        e.position = Vector3(x0 / scale, baseline / scale, 0);
      }
      if (u.quad) {
        const float x1 = x0 + u.quad_w, y1 = baseline + u.quad_h;
        v[0].position = Vector3(x0 / scale, y1 / scale, 0);
        v[1].position = Vector3(x1 / scale, y1 / scale, 0);
        v[2].position = Vector3(x1 / scale, baseline / scale, 0);
        v[3].position = Vector3(x0 / scale, baseline / scale, 0);
        v[0].uv0 = Vector4(0, 1, 0, 0);
        v[1].uv0 = Vector4(1, 1, 0, 0);
        v[2].uv0 = Vector4(1, 0, 0, 0);
        v[3].uv0 = Vector4(0, 0, 0, 0);
      } else if (!u.markup && !u.second && u.ci && !u.space && u.ci->maxX > u.ci->minX) {
        const CharacterInfo& c = *u.ci;
        const bool italic = u.style == FontStyle::Italic || u.style == FontStyle::BoldAndItalic;
        // Leans the glyph by moving its top edge alone: a top 15 pixels above the baseline shifts
        // 3 to the right.
        const float slant = italic ? c.maxY * 0.2f : 0.0f;
        v[0].position = Vector3((x0 + c.minX + slant) / scale, (baseline + c.maxY) / scale, 0);
        v[1].position = Vector3((x0 + c.maxX + slant) / scale, (baseline + c.maxY) / scale, 0);
        v[2].position = Vector3((x0 + c.maxX) / scale, (baseline + c.minY) / scale, 0);
        v[3].position = Vector3((x0 + c.minX) / scale, (baseline + c.minY) / scale, 0);
        v[0].uv0 = Vector4(c.uvTopLeft.x, c.uvTopLeft.y, 0, 0);
        v[1].uv0 = Vector4(c.uvTopRight.x, c.uvTopRight.y, 0, 0);
        v[2].uv0 = Vector4(c.uvBottomRight.x, c.uvBottomRight.y, 0, 0);
        v[3].uv0 = Vector4(c.uvBottomLeft.x, c.uvBottomLeft.y, 0, 0);
      }
      out = std::copy(v, v + 4, out);
    }
    line_top -= heights[k];
  }
  extents_ = Rect(rect.x / scale, rect.y / scale, rect.width / scale, rect.height / scale);
  return true;
}

}  // namespace engine
