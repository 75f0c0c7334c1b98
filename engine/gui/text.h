// Text: the interface graphic that shows a string with a font (text_generator.h has the layout rules).
//
//   auto* label = go->AddComponent<engine::Text>();
//   label->SetFont(font);  label->SetText(u"Score: 10");   // scripts: label.text = "Score: 10" (UTF-8)
//
// Text is UTF-16 (positions in it count UTF-16 units); SetTextUtf8 converts, replacing malformed bytes
// with U+FFFD. Defaults: fontSize 14, lineSpacing 1, alignment UpperLeft, Wrap and Truncate, richText on.
// fontSize is clamped to 0..300 (0 shows nothing); a NaN lineSpacing is refused (logged). The mesh is the
// generator's quads over the rect (two triangles each, empty quads included), at the canvas's scale
// factor as pixels per unit. preferredWidth/Height come from a second, cached generator (min 0, flexible
// unset). A rebuilt font atlas marks every enabled text of that font dirty.
// SetText is virtual: a text with a markup language of its own (rich text) parses in its override, and
// the scripts' `text` property goes through it. Subclasses may give the generator `<a href=..>` as
// markup (SetLinkMarkup) and lay out a text of their own (ShownPart keeps the length limit).
// Length: one text lays out at most kMaxLength UTF-16 units (each costs about 1.5 KB across layout and
// mesh); a longer one keeps its whole string in text() but shows, measures and meshes only the first
// kMaxLength units (one fewer when that would split a surrogate pair), and setting it logs the error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/utf16.h"
#include "engine/gui/font.h"
#include "engine/gui/graphic.h"
#include "engine/gui/layout.h"
#include "engine/gui/text_generator.h"

namespace engine {

class Text : public MaskableGraphic, public LayoutElementSource {
 public:
  static constexpr size_t kMaxLength = 16384;

  Text() = default;
  Text(const Text& other);
  ~Text() override { Watch(false); }

  const std::shared_ptr<Font>& font() const { return font_; }
  void SetFont(std::shared_ptr<Font> f);
  const std::u16string& text() const { return text_; }
  virtual void SetText(std::u16string t);
  std::string textUtf8() const;
  void SetTextUtf8(std::string_view t);
  int fontSize() const { return font_size_; }
  void SetFontSize(int v);
  FontStyle fontStyle() const { return font_style_; }
  void SetFontStyle(FontStyle s);
  float lineSpacing() const { return line_spacing_; }
  void SetLineSpacing(float v);
  bool supportRichText() const { return rich_text_; }
  void SetSupportRichText(bool v);
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a);
  HorizontalWrapMode horizontalOverflow() const { return h_overflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode m);
  VerticalWrapMode verticalOverflow() const { return v_overflow_; }
  void SetVerticalOverflow(VerticalWrapMode m);
  // The canvas's scale factor (1 without a canvas).
  float pixelsPerUnit() const;

  TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
  TextGenerator& cachedTextGenerator() { return generator_; }
  TextGenerator& cachedTextGeneratorForLayout() const { return layout_generator_; }

  float minWidth() const override { return 0; }
  float preferredWidth() const override;
  float flexibleWidth() const override { return -1; }
  float minHeight() const override { return 0; }
  float preferredHeight() const override;
  float flexibleHeight() const override { return -1; }
  int layoutPriority() const override { return 0; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  std::shared_ptr<Texture> OwnTexture() const override;
  // The base setter's work without the virtual call (stores, logs an overlong text, marks dirty).
  void StoreText(std::u16string t);
  void SetLinkMarkup(bool v) { link_markup_ = v; }
  // The part of `t` that is laid out (see kMaxLength).
  static std::u16string_view ShownPart(std::u16string_view t);

 private:
  void Changed();
  void Watch(bool on);
  std::u16string_view Shown() const { return ShownPart(text_); }
  std::shared_ptr<Font> font_;
  std::u16string text_;
  int font_size_ = 14;
  FontStyle font_style_ = FontStyle::Normal;
  float line_spacing_ = 1.0f;
  bool rich_text_ = true;
  bool link_markup_ = false;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  HorizontalWrapMode h_overflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode v_overflow_ = VerticalWrapMode::Truncate;
  TextGenerator generator_;
  mutable TextGenerator layout_generator_;
  int watch_token_ = 0;
  Font* watched_ = nullptr;
};

}  // namespace engine
