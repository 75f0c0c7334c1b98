/*
 * Builds scalable fonts from FreeType data or from a table of fixed metrics, and keeps the images
 * of requested characters in one square atlas texture. A request decodes the text, measures each
 * new character, packs its box into the atlas, draws its pixels and records it, after which
 * lookups by character, size and style find it. When the atlas runs out of room it doubles its
 * side and moves the recorded glyphs, so texture coordinates handed out earlier go stale and
 * textureRebuilt tells listeners, unless the notice is suppressed. Measuring, drawing and lookup
 * all depend on the same size and style.
 */
#include "engine/gui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/core/debug.h"
#include "engine/render/texture_2d.h"

namespace engine {
namespace {

constexpr int kMaxAtlas = 4096;
bool g_suppressed = false;

// The static runs its initialiser once, so a failed start is logged once and its result is what
// later calls get.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) Debug::LogError("Font: FreeType could not start");
    return l;
  }();
  return lib;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0; }

}  // namespace

// Owns an open face together with its bytes. The destructor body runs before the members are
// destroyed, so FT_Done_Face still finds the buffer it reads from.
struct Font::Face {
  std::vector<uint8_t> bytes;  // FreeType reads the face from this memory for its whole life
  FT_Face face = nullptr;
  // The pixel size last set on the face; -1 means none yet, so the first SetFaceSize reaches
  // FreeType.
  int current_size = -1;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

// Decides which advance a fixed font gives a character: 0x4E00 lies in 0x2E80..0xA4CF and so gets
// wide_advance_em.
bool Font::IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

Font::Font() : atlas_(std::make_shared<Texture2D>(256, 256, TextureFormat::Alpha8)) {}
// Defined here because destroying face_ needs the complete Face type.
Font::~Font() = default;

// Takes over the bytes and opens the first face in them; null on failure. An early return after
// opening closes the face through Face's destructor.
std::shared_ptr<Font> Font::FromMemory(std::vector<uint8_t> bytes, std::string name) {
  FT_Library lib = Library();
  if (!lib) return nullptr;
  auto face = std::make_unique<Face>();
  face->bytes = std::move(bytes);
  if (FT_New_Memory_Face(lib, face->bytes.data(), static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0) {
    Debug::LogError("Font.FromMemory: '" + name + "' is not a font FreeType can read");
    return nullptr;
  }
  // Bitmap-only faces have no units per em: every metric would be 0 / 0.
  if (!FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0) {
    Debug::LogError("Font.FromMemory: '" + name +
                    "' is a bitmap-only font; only scalable fonts are supported");
    return nullptr;
  }
  auto font = std::make_shared<Font>();
  font->face_ = std::move(face);
  font->SetName(std::move(name));
  return font;
}

std::shared_ptr<Font> Font::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Debug::LogError("Font.FromFile: cannot read '" + path + "'");
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The font is named after the file without directory and last extension: "ui/Title.bold.ttf"
  // gives "Title.bold".
  const auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return FromMemory(std::move(bytes), name);
}

// Makes a font without a face: metrics come from `m`, in ems, and every visible character is drawn
// as a solid box.
std::shared_ptr<Font> Font::CreateFixed(std::string name, FixedMetrics m) {
  auto font = std::make_shared<Font>();
  font->fixed_ = m;
  font->is_fixed_ = true;
  font->font_size_ = m.font_size;
  font->SetName(std::move(name));
  return font;
}

// One flag shared by all fonts. It silences only the textureRebuilt event; the atlas still grows
// and glyphs still move.
bool Font::rebuiltNoticeSuppressed() { return g_suppressed; }
void Font::SetRebuiltNoticeSuppressed(bool v) { g_suppressed = v; }

// Scales font units to pixels: an ascender of 1536 with 2048 units per em is 15 pixels at size 20.
// A size of 0 or less means the font's own size, here and in the other metrics.
float Font::Ascent(int size) const {
  if (size <= 0) size = font_size_;
  if (is_fixed_ || !face_) return fixed_.ascent_em * static_cast<float>(size);
  const FT_Face f = face_->face;
  return static_cast<float>(f->ascender) * static_cast<float>(size) / static_cast<float>(f->units_per_EM);
}

float Font::Descent(int size) const {
  if (size <= 0) size = font_size_;
  if (is_fixed_ || !face_) return fixed_.descent_em * static_cast<float>(size);
  const FT_Face f = face_->face;
  // FreeType's descender is negative below the baseline; the sign is turned so that Descent is a
  // positive distance, as with descent_em.
  return -static_cast<float>(f->descender) * static_cast<float>(size) / static_cast<float>(f->units_per_EM);
}

float Font::LineHeight(int size) const {
  if (size <= 0) size = font_size_;
  if (is_fixed_ || !face_) return (fixed_.ascent_em + fixed_.descent_em + fixed_.line_gap_em) * static_cast<float>(size);
  const FT_Face f = face_->face;
  return static_cast<float>(f->height) * static_cast<float>(size) / static_cast<float>(f->units_per_EM);
}

// A real face answers glyph index 0 for a character it lacks. A fixed font has every code point
// except controls, surrogates and values above 0x10FFFF.
bool Font::HasCharacter(char32_t c) const {
  if (IsControl(c)) return false;
  if (is_fixed_ || !face_) return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  return FT_Get_Char_Index(face_->face, c) != 0;
}

// Computes advance and box relative to the baseline, y upwards, without touching the atlas. `out`
// is written only on success.
bool Font::Measure(char32_t c, int size, FontStyle style, CharacterInfo* out) const {
  CharacterInfo ci;
  ci.index = c;
  ci.size = size;
  ci.style = style;
  if (!HasCharacter(c)) return false;
  if (is_fixed_ || !face_) {
    const float em = static_cast<float>(size);
    ci.advance = (IsWide(c) ? fixed_.wide_advance_em : fixed_.advance_em) * em;
    // Spaces keep their advance but get no box.
    if (!IsSpace(c)) {
      ci.maxX = ci.advance;
      ci.minY = -fixed_.descent_em * em;
      ci.maxY = fixed_.ascent_em * em;
    }
  } else {
    FT_Face f = face_->face;
    if (!SetFaceSize(size)) return false;
    if (FT_Load_Char(f, c, FT_LOAD_DEFAULT) != 0) return false;
    const FT_Glyph_Metrics& m = f->glyph->metrics;
    // FreeType gives these in 1/64 pixel: an advance of 704 is 11 pixels.
    ci.advance = static_cast<float>(f->glyph->advance.x) / 64.0f;
    ci.minX = static_cast<float>(m.horiBearingX) / 64.0f;
    ci.maxX = ci.minX + static_cast<float>(m.width) / 64.0f;
    ci.maxY = static_cast<float>(m.horiBearingY) / 64.0f;
    ci.minY = ci.maxY - static_cast<float>(m.height) / 64.0f;
  }
  // Bold adds a sixteenth of the size, at least one pixel: 2 at size 40, 1 at size 12.
  if (style == FontStyle::Bold || style == FontStyle::BoldAndItalic) ci.advance += static_cast<float>(std::max(1, size / 16));
  *out = ci;
  return true;
}

// Depends on atlas_size_, so it must run again whenever the atlas grows: x 32 and width 16 span u
// 0.125..0.1875 in a 256 atlas, half that in 512.
void Font::SetUVs(Glyph& g) const {
  const float s = static_cast<float>(atlas_size_);
  const float u0 = static_cast<float>(g.x) / s, v0 = static_cast<float>(g.y) / s;
  const float u1 = static_cast<float>(g.x + g.w) / s, v1 = static_cast<float>(g.y + g.h) / s;
  g.info.uvBottomLeft = Vector2(u0, v0);
  g.info.uvBottomRight = Vector2(u1, v0);
  g.info.uvTopRight = Vector2(u1, v1);
  g.info.uvTopLeft = Vector2(u0, v1);
}

// Fills shelves from left to right, then upwards, leaving one spare pixel right of and above each
// box so neighbours do not touch. It works on the given shelf alone, which lets Grow try a layout
// without changing the font.
bool Font::Pack(int atlas, Shelf& shelf, int w, int h, int* x, int* y) {
  if (w + 1 > atlas || h + 1 > atlas) return false;
  // In a 256 atlas with x at 240, a box 20 wide needs 261, so a new shelf starts above the tallest
  // box of this one.
  if (shelf.x + w + 1 > atlas) {
    shelf.y += shelf.h;
    shelf.x = 0;
    shelf.h = 0;
  }
  if (shelf.y + h + 1 > atlas) return false;
  *x = shelf.x;
  *y = shelf.y;
  shelf.x += w + 1;
  shelf.h = std::max(shelf.h, h + 1);
  return true;
}

bool Font::Place(Glyph& g) {
  if (!Pack(atlas_size_, shelf_, g.w, g.h, &g.x, &g.y)) return false;
  SetUVs(g);
  return true;
}

// Tries doubled sides up to kMaxAtlas until all recorded glyphs and `extra` fit. It does not place
// `extra`; the caller calls Place again afterwards.
bool Font::Grow(const Glyph& extra) {
  for (int size = atlas_size_ * 2; size <= kMaxAtlas; size *= 2) {
    // Lay everything out at the new size first: a failed growth leaves the atlas as it was.
    Shelf shelf;
    std::vector<std::pair<int, int>> at(order_.size());
    bool fits = true;
    for (size_t i = 0; i < order_.size() && fits; ++i) {
      const Glyph& g = glyphs_[order_[i]];
      fits = Pack(size, shelf, g.w, g.h, &at[i].first, &at[i].second);
    }
    // Tested on a copy, so the space for `extra` is not taken twice when Place runs.
    Shelf probe = shelf;
    int ex = 0, ey = 0;
    if (!fits || !Pack(size, probe, extra.w, extra.h, &ex, &ey)) continue;
    // Move the glyphs' pixels to their new rects.
    std::vector<uint8_t> old;
    // The old pixels must be taken out before Reinitialize resizes the texture.
    old.swap(atlas_->mutableRawData());
    const int old_size = atlas_size_;
    atlas_->Reinitialize(size, size);
    atlas_size_ = size;
    auto& px = atlas_->mutableRawData();
    for (size_t i = 0; i < order_.size(); ++i) {
      Glyph& g = glyphs_[order_[i]];
      for (int row = 0; row < g.h; ++row) {
        // g.x and g.y still hold the old position here and are replaced only after all rows are
        // copied. Pixels take four bytes.
        const size_t from = (size_t(g.y + row) * size_t(old_size) + size_t(g.x)) * 4;
        const size_t to = (size_t(at[i].second + row) * size_t(size) + size_t(at[i].first)) * 4;
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(from), size_t(g.w) * 4,
                    px.begin() + static_cast<std::ptrdiff_t>(to));
      }
      g.x = at[i].first;
      g.y = at[i].second;
      SetUVs(g);
    }
    shelf_ = shelf;
    return true;
  }
  return false;
}

// Skips FreeType when the size is already set. A failure leaves current_size alone, so the next
// call tries again.
bool Font::SetFaceSize(int size) const {
  if (face_->current_size == size) return true;
  if (FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(size)) != 0) return false;
  face_->current_size = size;
  return true;
}

// Draws into the rect Place chose, as white with the coverage in alpha. An empty box draws
// nothing.
void Font::Rasterise(const Glyph& g) {
  if (g.w <= 0 || g.h <= 0) return;
  auto& px = atlas_->mutableRawData();
  auto put = [&](int i, int j, uint8_t a) {
    uint8_t* p = &px[(size_t(g.y + j) * size_t(atlas_size_) + size_t(g.x + i)) * 4];
    p[0] = p[1] = p[2] = 255;
    p[3] = a;
  };
  if (is_fixed_ || !face_) {
    for (int j = 0; j < g.h; ++j) {
      for (int i = 0; i < g.w; ++i) put(i, j, 255);
    }
    return;
  }
  FT_Face f = face_->face;
  // The caller records the glyph even when this fails, so its advance stays usable and later
  // requests do not retry it.
  if (!SetFaceSize(g.info.size) || FT_Load_Char(f, g.info.index, FT_LOAD_RENDER) != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(g.info.index));
    Debug::LogError(std::string("Font.RequestCharactersInTexture: FreeType could not render ") + code + " of '" +
                    name() + "'; its rect stays empty");
    return;
  }
  const FT_Bitmap& bm = f->glyph->bitmap;
  const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!mono && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  // The rect's bottom-left pixel is the box corner (minX, minY); bitmap rows run from the top down.
  const int left = f->glyph->bitmap_left - static_cast<int>(std::floor(g.info.minX));
  // With minY -3 and bitmap_top 10 this is 13, so bitmap row 0 lands on rect row 12, the top one.
  const int top = f->glyph->bitmap_top - static_cast<int>(std::floor(g.info.minY));
  const int rows = static_cast<int>(bm.rows), cols = static_cast<int>(bm.width);
  const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
  for (int r = 0; r < rows; ++r) {
    const int j = top - 1 - r;
    // Rows and columns outside the rect are dropped, or they would overwrite neighbouring glyphs.
    if (j < 0 || j >= g.h) continue;
    // A negative pitch stores the bottom row first.
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(bm.pitch < 0 ? rows - 1 - r : r) * pitch;
    for (int c = 0; c < cols; ++c) {
      const int i = left + c;
      if (i < 0 || i >= g.w) continue;
      // Mono bitmaps hold eight pixels a byte, highest bit first: column 10 is bit 5 of byte 1.
      const uint8_t a = mono ? (((src[c >> 3] >> (7 - (c & 7))) & 1) ? 255 : 0) : src[c];
      put(i, j, a);
    }
  }
}

// Returns false for an oversized request or when the atlas had no room for some character.
// Characters the font lacks are skipped and do not make it false.
bool Font::RequestCharactersInTexture(std::u16string_view chars, int size, FontStyle style) {
  if (size <= 0) size = font_size_;
  if (size > kMaxSize) {
    Debug::LogError("Font.RequestCharactersInTexture: size " + std::to_string(size) + " of '" + name() +
                    "' is over the largest, " + std::to_string(kMaxSize));
    return false;
  }
  bool rebuilt = false;
  size_t refused = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
      // Joins a UTF-16 surrogate pair: D83D DE00 becomes 0x1F600. The extra step of `i` skips the
      // second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
      ++i;
    }
    const uint64_t key = Key(c, size, style);
    if (glyphs_.count(key)) continue;
    Glyph g;
    if (!Measure(c, size, style, &g.info)) continue;  // no glyph: nothing to place
    g.w = std::max(0, static_cast<int>(std::ceil(g.info.maxX - g.info.minX)));
    g.h = std::max(0, static_cast<int>(std::ceil(g.info.maxY - g.info.minY)));
    if (!Place(g)) {
      if (!Grow(g) || !Place(g)) {
        ++refused;
        continue;
      }
      rebuilt = true;
    }
    Rasterise(g);
    // Recorded only once placed: Grow walks order_ and looks each key up in glyphs_, so the two
    // must be extended together.
    glyphs_[key] = g;
    order_.push_back(key);
  }
  // One line per request, not per glyph: a long text at a huge size would log every character.
  if (refused > 0) {
    Debug::LogError("Font.RequestCharactersInTexture: the atlas of '" + name() + "' is full at " +
                    std::to_string(kMaxAtlas) + " pixels; " + std::to_string(refused) +
                    " characters not placed");
  }
  // Raised once, after the loop, so listeners read coordinates that are final for the whole
  // request.
  if (rebuilt && !g_suppressed) textureRebuilt.Invoke(this);
  return refused == 0;
}

bool Font::GetCharacterInfo(char32_t c, CharacterInfo* info, int size, FontStyle style) const {
  const CharacterInfo* found = FindCharacterInfo(c, size, style);
  if (found && info) *info = *found;
  return found != nullptr;
}

// Only looks up; a character not yet requested at this size and style gives null. The result
// points to the font's own record, whose coordinates Grow rewrites.
const CharacterInfo* Font::FindCharacterInfo(char32_t c, int size, FontStyle style) const {
  if (size <= 0) size = font_size_;
  if (size > kMaxSize || c > 0x10FFFF) return nullptr;
  auto it = glyphs_.find(Key(c, size, style));
  return it == glyphs_.end() ? nullptr : &it->second.info;
}

}  // namespace engine
