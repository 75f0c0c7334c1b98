// TextGenerator: lays out UTF-16 text with a font into quads, lines and character places, and caches
// the result (the same text and settings again do no work).
//
//   TextGenerator gen;
//   TextGenerationSettings s;  s.font = font;  s.fontSize = 20;  s.generationExtents = {200, 100};
//   gen.Populate(u"Hello <b>world</b>", s);
//   gen.verts()       4 per UTF-16 unit placed: top-left, top-right, bottom-right, bottom-left
//   gen.lines()       first unit, height, top y of each line
//   gen.characters()  cursor position and advance of every unit
//
// Rules:
//   - Positions are in the rect's local units: the rect is (-pivot x extents, extents); the first line's
//     top is the rect's top, y grows upwards. Sizes are generated at fontSize x scaleFactor pixels and
//     divided by scaleFactor (the canvas's pixels per unit).
//   - One quad per UTF-16 unit placed. White space, control characters, the second unit of a surrogate
//     pair (the first carries the glyph of the pair), characters the font lacks and markup give empty
//     quads (four vertices at the cursor). Units cut off by vertical truncation give none.
//   - Markup (with richText): <b> </b>, <i> </i>, <size=N> </size>, <color=#RRGGBB[AA] or a name>
//     </color>, <material=N> </material>, and <quad size=N width=W .../>: a quad tag gives one quad
//     of N x W by N (bottom on the baseline) at the tag's first unit and advances the cursor by its width;
//     its other units give empty quads. With linkMarkup (off by default) <a href=KEY> (KEY without
//     white space) and </a> are markup too, of no effect on the style: the link's text shows as it is.
//     A tag that isn't one of these, or is malformed, is plain text,
//     and so is an opening tag while kMaxTagDepth tags are open (a closing tag without its opening one
//     is plain text too). Layout time and memory are linear in the text.
//   - Lines: a line is as high as lineSpacing x the font's line height at the largest size on it; '\n'
//     ends a line. With Wrap and a width > 0, a line breaks before the word that would overflow it (after
//     the white space, which stays on the line it ends); East Asian wide characters break anywhere; a word
//     wider than the line breaks between characters.
//   - Alignment (TextAnchor): each line moves by (width - line width) x 0, 0.5 or 1; the block by
//     (height - text height) x 0, 0.5 or 1 downwards.
//   - Truncate: lines whose bottom falls below the rect are dropped (with their quads; characterCountVisible
//     counts what is left); Overflow keeps them. The first line always shows.
//   - Preferred width: the widest line without wrapping; preferred height: the height with wrapping at
//     the extents' width, untruncated.
// Bad settings (no font, a size below 1 or above 1000, NaN extents or spacing) generate nothing and
// Populate returns false (logged once per call).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gui/font.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/vertex_helper.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"

namespace engine {

enum class HorizontalWrapMode : int32_t { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int32_t { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
  std::shared_ptr<Font> font;
  Color color = Color::white;
  int fontSize = 14;
  float lineSpacing = 1.0f;
  bool richText = true;
  bool linkMarkup = false;
  float scaleFactor = 1.0f;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  Vector2 generationExtents;
  Vector2 pivot{0.5f, 0.5f};
  bool operator==(const TextGenerationSettings& o) const;
};

struct UICharInfo {
  Vector2 cursorPos;
  float charWidth = 0;
};

struct UILineInfo {
  int startCharIdx = 0;
  float height = 0;
  float topY = 0;
};

class TextGenerator {
 public:
  // How many tags may be open at once; deeper ones are plain text.
  static constexpr int kMaxTagDepth = 32;
  bool Populate(std::u16string_view text, const TextGenerationSettings& settings);
  void Invalidate() { valid_ = false; }

  const std::vector<UIVertex>& verts() const { return verts_; }
  const std::vector<UICharInfo>& characters() const { return chars_; }
  const std::vector<UILineInfo>& lines() const { return lines_; }
  int characterCount() const { return static_cast<int>(chars_.size()); }
  int characterCountVisible() const { return visible_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  int vertexCount() const { return static_cast<int>(verts_.size()); }
  Rect rectExtents() const { return extents_; }
  // How many Populate calls did the work (the rest came from the cache).
  int generationCount() const { return generations_; }

  float GetPreferredWidth(std::u16string_view text, const TextGenerationSettings& settings);
  float GetPreferredHeight(std::u16string_view text, const TextGenerationSettings& settings);

 private:
  bool Generate(std::u16string_view text, const TextGenerationSettings& s);

  bool valid_ = false;
  std::u16string text_;
  TextGenerationSettings settings_;
  std::vector<UIVertex> verts_;
  std::vector<UICharInfo> chars_;
  std::vector<UILineInfo> lines_;
  int visible_ = 0;
  Rect extents_;
  float max_line_width_ = 0, total_height_ = 0;
  int generations_ = 0;
};

}  // namespace engine
