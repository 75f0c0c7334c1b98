/*
 * Feeds a string and its font settings to two text generators, one for the mesh and one for
 * preferred sizes. The setters shown here ignore an equal value, and otherwise store it and call
 * Changed, which invalidates both generators and marks vertices and layout dirty. Measuring and
 * meshing happen later, when the preferred sizes or OnPopulateMesh are called, and both work on
 * Shown(). While enabled, the text also listens to its font for atlas rebuilds.
 */
#include "engine/gui/text.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/render/texture_2d.h"

namespace engine {

// Leaves out the generators, watched_ and watch_token_: the subscription belongs to the source,
// and a copied token would let the copy's destructor remove it. A new setting has to be added to
// this list.
Text::Text(const Text& o)
    : MaskableGraphic(o),
      LayoutElementSource(o),
      font_(o.font_),
      text_(o.text_),
      font_size_(o.font_size_),
      font_style_(o.font_style_),
      line_spacing_(o.line_spacing_),
      rich_text_(o.rich_text_),
      link_markup_(o.link_markup_),
      alignment_(o.alignment_),
      h_overflow_(o.h_overflow_),
      v_overflow_(o.v_overflow_) {}

void Text::Changed() {
  generator_.Invalidate();
  layout_generator_.Invalidate();
  SetVerticesDirty();
  SetLayoutDirty();
}

// Drops the old subscription first, so repeated calls leave at most one. watched_ is a raw pointer
// that font_ keeps alive, so Watch(false) must run before font_ changes. The callback captures
// this, which is why the destructor unhooks too.
void Text::Watch(bool on) {
  if (watched_ && watch_token_) watched_->textureRebuilt.Remove(watch_token_);
  watched_ = nullptr;
  watch_token_ = 0;
  if (on && font_) {
    watched_ = font_.get();
    watch_token_ = font_->textureRebuilt.Add([this](Font*) {
      // Only the mesh is rebuilt here; the cached measurements and the layout stay as they are.
      generator_.Invalidate();
      SetVerticesDirty();
    });
  }
}

void Text::SetFont(std::shared_ptr<Font> f) {
  if (f == font_) return;
  // Unhook from the old font before letting it go: this text may hold its last reference.
  Watch(false);
  font_ = std::move(f);
  // A disabled text does not subscribe now; OnEnable does it.
  Watch(isActiveAndEnabled());
  Changed();
  // The font supplies the texture (see OwnTexture), so the material must be refreshed as well.
  SetMaterialDirty();
}

void Text::SetText(std::u16string t) {
  if (t == text_) return;
  StoreText(std::move(t));
}

void Text::StoreText(std::u16string t) {
  text_ = std::move(t);
  if (text_.size() > kMaxLength) {
    Debug::LogError("Text.text: '" + name() + "' has " + std::to_string(text_.size()) +
                    " UTF-16 units, over the limit of " + std::to_string(kMaxLength) + "; only the first " +
                    std::to_string(Shown().size()) + " are shown");
  }
  Changed();
}

// A high surrogate (0xD800..0xDBFF) in the last kept place would lose its partner, so it is cut
// too: 20000 units give 16384, or 16383 in that case. The result is a view into the caller's
// string.
std::u16string_view Text::ShownPart(std::u16string_view t) {
  if (t.size() <= kMaxLength) return t;
  const char16_t last = t[kMaxLength - 1];
  return t.substr(0, last >= 0xD800 && last <= 0xDBFF ? kMaxLength - 1 : kMaxLength);
}

std::string Text::textUtf8() const { return Utf16ToUtf8(text_); }
void Text::SetTextUtf8(std::string_view t) { SetText(Utf8ToUtf16(t)); }

void Text::SetFontSize(int v) {
  // Clamps before comparing, so asking for 400 when the size is already 300 triggers no rebuild.
  v = v < 0 ? 0 : v > 300 ? 300 : v;
  if (v == font_size_) return;
  font_size_ = v;
  Changed();
}

void Text::SetFontStyle(FontStyle s) {
  if (s == font_style_) return;
  font_style_ = s;
  Changed();
}

void Text::SetLineSpacing(float v) {
  if (!std::isfinite(v)) {
    Debug::LogError("Text.lineSpacing: a NaN or infinite spacing is refused");
    return;
  }
  if (v == line_spacing_) return;
  line_spacing_ = v;
  Changed();
}

void Text::SetSupportRichText(bool v) {
  if (v == rich_text_) return;
  rich_text_ = v;
  Changed();
}

void Text::SetAlignment(TextAnchor a) {
  if (a == alignment_) return;
  alignment_ = a;
  Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
  if (m == h_overflow_) return;
  h_overflow_ = m;
  Changed();
}

void Text::SetVerticalOverflow(VerticalWrapMode m) {
  if (m == v_overflow_) return;
  v_overflow_ = m;
  Changed();
}

float Text::pixelsPerUnit() const {
  const Canvas* c = canvas();
  // Uses the root canvas, so text under a nested canvas takes the root's scale.
  return c ? c->rootCanvas()->scaleFactor() : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextGenerationSettings s;
  s.font = font_;
  s.color = color();
  s.fontSize = font_size_;
  s.lineSpacing = line_spacing_;
  s.richText = rich_text_;
  s.linkMarkup = link_markup_;
  s.scaleFactor = pixelsPerUnit();
  s.fontStyle = font_style_;
  s.textAnchor = alignment_;
  s.horizontalOverflow = h_overflow_;
  s.verticalOverflow = v_overflow_;
  s.generationExtents = extents;
  if (RectTransform* rt = rectTransform()) s.pivot = rt->pivot();
  return s;
}

float Text::preferredWidth() const {
  if (!font_ || font_size_ <= 0) return 0;
  return layout_generator_.GetPreferredWidth(Shown(), GetGenerationSettings(Vector2()));
}

// Measures against the rect's current width, so the width must be settled before the height is
// asked for. Without a rect the width is 0.
float Text::preferredHeight() const {
  if (!font_ || font_size_ <= 0) return 0;
  RectTransform* rt = rectTransform();
  const float w = rt ? rt->rect().width : 0;
  return layout_generator_.GetPreferredHeight(Shown(), GetGenerationSettings(Vector2(w, 0)));
}

std::shared_ptr<Texture> Text::OwnTexture() const {
  if (font_ && font_->texture()) return font_->texture();
  return Graphic::OwnTexture();
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  // Cleared before the early returns, so a missing font, size 0 or a failed Populate leaves an
  // empty mesh.
  vh.Clear();
  if (!font_ || font_size_ <= 0) return;
  RectTransform* rt = rectTransform();
  const Vector2 size = rt ? rt->rect().size() : Vector2();
  if (!generator_.Populate(Shown(), GetGenerationSettings(size))) return;
  const auto& v = generator_.verts();
  // Takes whole groups of four, so 10 vertices give 2 quads. Adding to i instead of subtracting
  // from the unsigned size keeps an empty list from wrapping around.
  for (size_t i = 0; i + 3 < v.size(); i += 4) {
    const UIVertex quad[4] = {v[i], v[i + 1], v[i + 2], v[i + 3]};
    vh.AddUIVertexQuad(quad);
  }
}

void Text::OnEnable() {
  Watch(true);
  MaskableGraphic::OnEnable();
}

void Text::OnDisable() {
  Watch(false);
  MaskableGraphic::OnDisable();
}

}  // namespace engine
