// Font: glyph metrics for the text generator, from a font file through FreeType or from fixed metrics
// given in code, and a dynamic glyph atlas of the characters requested so far.
//
//   auto font = Font::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
//   font->RequestCharactersInTexture(u"Hello", 32);
//   CharacterInfo ci;
//   if (font->GetCharacterInfo(U'H', &ci, 32)) ... ci.advance, ci.minX..maxY, ci.uvTopLeft ...
//
// Metrics are in pixels at the requested size (0: the font's own fontSize), y up from the baseline:
// advance, and the glyph box minX, maxX, minY, maxY. Bold and italic are synthesised: bold widens the
// advance by max(1, size / 16) pixels; italic leaves metrics alone (the generator slants the quads).
// HasCharacter: the font has a glyph for the code point (fixed fonts have every one but controls).
// The atlas: each (character, size, style) requested gets a rect in an Alpha8 texture (shelves from the
// bottom-left, one pixel apart); GetCharacterInfo answers only requested characters (false otherwise).
// The rect holds the glyph's coverage in alpha (white colour), its bottom-left pixel at the box corner
// (minX, minY): FreeType renders font files (anti-aliased; bold and italic use the normal pixels), a
// fixed-metrics font fills its whole box with 255; white space has an empty rect; the gaps stay clear.
// When the texture is full it doubles (as often as needed, up to 4096 x 4096) and every glyph gets a new
// rect with its pixels moved there: the corner UVs change and textureRebuilt(font) is raised, unless the
// notice is suppressed (SetRebuiltNoticeSuppressed) while a caller requests many characters at once; a
// request that can't fit at 4096 is refused (logged) and leaves the atlas as it was.
// Fixed metrics: advance = advance_em x size (wide_advance_em for East Asian wide characters: CJK,
// kana, hangul, full-width forms), box = (0, advance) x (-descent, ascent) in em x size; white space
// has advance and an empty box. Line height = (ascent + descent + line_gap) x size.
// Sizes: a request above kMaxSize pixels is refused (logged; no glyph, GetCharacterInfo false), as
// FreeType's pixel sizes stop there. Font files must be scalable: a bitmap-only font (fixed strikes,
// no units per em) is refused by FromMemory/FromFile, naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"

namespace engine {

class Texture2D;

enum class FontStyle : int32_t { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct CharacterInfo {
  char32_t index = 0;
  int size = 0;
  FontStyle style = FontStyle::Normal;
  float advance = 0;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  Vector2 uvBottomLeft, uvBottomRight, uvTopRight, uvTopLeft;
};

// The metrics of a font made in code, in em (multiples of the size).
struct FixedFontMetrics {
  float ascent_em = 0.8f, descent_em = 0.2f, line_gap_em = 0.0f;
  float advance_em = 0.5f, wide_advance_em = 1.0f;
  int font_size = 16;
};

class Font : public Object {
 public:
  using FixedMetrics = FixedFontMetrics;
  static constexpr int kMaxSize = 0xFFFF;

  // Null (logged) when FreeType can't open the bytes or they hold no scalable font.
  static std::shared_ptr<Font> FromMemory(std::vector<uint8_t> bytes, std::string name = "Font");
  static std::shared_ptr<Font> FromFile(const std::string& path);
  static std::shared_ptr<Font> CreateFixed(std::string name, FixedMetrics m = FixedMetrics());
  // True for East Asian wide characters (the fixed font's wide advance, and break-anywhere in wrapping).
  static bool IsWide(char32_t c);

  Font();
  ~Font() override;
  Font(const Font&) = delete;

  int fontSize() const { return font_size_; }
  bool dynamic() const { return true; }
  float Ascent(int size) const;
  float Descent(int size) const;  // positive, below the baseline
  float LineHeight(int size) const;

  bool HasCharacter(char32_t c) const;
  // Requests the characters (UTF-16, pairs joined) at size (0: fontSize) and style. False when some
  // could not be placed in the atlas.
  bool RequestCharactersInTexture(std::u16string_view chars, int size = 0, FontStyle style = FontStyle::Normal);
  bool GetCharacterInfo(char32_t c, CharacterInfo* info, int size = 0, FontStyle style = FontStyle::Normal) const;
  // The same without a copy: the font's own record (null when not requested), valid while the font
  // lives; an atlas rebuild updates its UVs in place.
  const CharacterInfo* FindCharacterInfo(char32_t c, int size = 0, FontStyle style = FontStyle::Normal) const;
  const std::shared_ptr<Texture2D>& texture() const { return atlas_; }
  size_t glyphCount() const { return glyphs_.size(); }

  // Raised after the atlas was rebuilt (a larger texture, every UV new), with the font.
  Event<Font*> textureRebuilt;
  static bool rebuiltNoticeSuppressed();
  static void SetRebuiltNoticeSuppressed(bool v);

 private:
  struct Face;
  struct Glyph {
    CharacterInfo info;
    int w = 0, h = 0, x = 0, y = 0;  // atlas rect
  };
  // The whole size and code point: a size must never answer with another size's glyph.
  static uint64_t Key(char32_t c, int size, FontStyle style) {
    return (uint64_t(c) << 34) | (uint64_t(uint32_t(size)) << 2) | (uint64_t(style) & 3);
  }
  struct Shelf {
    int x = 0, y = 0, h = 0;
  };
  bool Measure(char32_t c, int size, FontStyle style, CharacterInfo* out) const;
  bool SetFaceSize(int size) const;
  static bool Pack(int atlas, Shelf& shelf, int w, int h, int* x, int* y);
  bool Place(Glyph& g);
  void SetUVs(Glyph& g) const;
  // Doubles the atlas until every glyph and `extra` fit, moving the glyphs' pixels; false (unchanged)
  // when they don't fit at the largest size.
  bool Grow(const Glyph& extra);
  void Rasterise(const Glyph& g);

  std::unique_ptr<Face> face_;
  FixedMetrics fixed_;
  bool is_fixed_ = false;
  int font_size_ = 16;
  std::shared_ptr<Texture2D> atlas_;
  int atlas_size_ = 256;
  Shelf shelf_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::vector<uint64_t> order_;  // placement order, for re-packing
};

}  // namespace engine
