/*
 * Mesh effects that run after a text has built its quads and work from its generator, its font or
 * the quads themselves. Spacing and underline pair quads with the generator's lines by order, the
 * ellipsis lays the text out again, and the font controller fills a spare vertex channel. The
 * typewriter also reaches other objects: its ModifyMesh stores the first hidden glyph through
 * SetCut, and Reached, ReachedQuads and HoldsBack answer from that cut for emoji and pictures.
 */
#include "text/ui_text_layout_effects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/core/utf16.h"
#include "engine/gui/canvas.h"
#include "engine/gui/font.h"
#include "text/emoji_tag.h"
#include "text/text_pic.h"
#include "text/text_color.h"

using engine::UIVertex;

// ---- spacing ----

void UITextSpacing::OnEnable() {
  text_cmp = GetComponent<engine::Text>();
  MeshEffect::OnEnable();
}

void UITextSpacing::ModifyMesh(engine::VertexHelper& vh) {
  engine::Text* text = text_cmp.Get();
  if (!text) text = GetComponent<engine::Text>();
  if (!isActiveAndEnabled() || !text || vh.currentVertCount() == 0) return;
  line_info_list = text->cachedTextGenerator().lines();
  std::vector<UIVertex>& verts = vh.editVertices();
  const int chars = static_cast<int>(verts.size()) / kCharVertexCount;
  const int align = static_cast<int>(text->alignment()) % 3;  // 0 left, 1 centre, 2 right
  for (size_t i = 0; i < line_info_list.size(); ++i) {
    const int first = line_info_list[i].startCharIdx;
    // A line ends just before the next one starts; the last line runs to the end of the mesh.
    const int last = i + 1 < line_info_list.size() ? line_info_list[i + 1].startCharIdx - 1 : chars - 1;
    // The pivot character stays put and the rest move away from it. For characters 0 to 4 and
    // spacing 2, the shifts are 0 to 8 when left aligned, -4 to 4 when centred and -8 to 0 when
    // right aligned.
    const int pivot = align == 0 ? first : align == 1 ? static_cast<int>((first + last) * 0.5f) : last;
    for (int c = first; c <= last && c < chars; ++c) {
      const float dx = spacing * static_cast<float>(c - pivot);
      for (int k = 0; k < kCharVertexCount; ++k) verts[static_cast<size_t>(c * kCharVertexCount + k)].position.x += dx;
    }
  }
}

// ---- underline ----

void UITextUnderLine::ModifyMesh(engine::VertexHelper& vh) {
  auto* text = GetComponent<engine::Text>();
  if (!isActiveAndEnabled() || !text || !text->font() || vh.currentVertCount() == 0) return;
  // Shared by all underlines to reuse the storage, so builds must not overlap.
  static std::vector<UIVertex> stream;
  static std::vector<engine::UILineInfo> lines;
  lines = text->cachedTextGenerator().lines();
  vh.GetUIVertexStream(stream);
  engine::Font& font = *text->font();
  const float h = thickness * static_cast<float>(text->fontSize());
  // The bar is a stretched quad that samples one point in the middle of a glyph. The full block is
  // solid there, and a plus sign has its crossing there.
  const char16_t glyph = font.HasCharacter(U'\u2588') ? u'\u2588' : u'+';
  font.RequestCharactersInTexture(std::u16string(1, glyph), text->fontSize(), text->fontStyle());
  engine::CharacterInfo ci;
  engine::Vector2 uv;
  if (font.GetCharacterInfo(glyph, &ci, text->fontSize(), text->fontStyle()))
    uv = (ci.uvBottomLeft + ci.uvTopRight) * 0.5f;
  const engine::Color32 c = text_color::Truncated(color);
  // Carried on from line to line, so the glyphs are walked once. A glyph that stops one line is
  // tried again by the next.
  size_t s = 0;
  for (const engine::UILineInfo& line : lines) {
    const float bottom = line.topY - line.height;
    float x0 = FLT_MAX, x1 = -FLT_MAX;
    bool took = false;
    while (s + 2 < stream.size()) {
      const float y = (stream[s].position.y + stream[s + 1].position.y + stream[s + 2].position.y) / 3;
      // With topY 0 and height 20 the bottom is -20, so a triangle centred at -30 ends the line.
      if (y < bottom) break;  // a later line's glyph
      for (size_t k = 0; k < 3; ++k) x0 = std::min(x0, stream[s + k].position.x), x1 = std::max(x1, stream[s + k].position.x);
      took = true;
      // One triangle of the six-vertex quad is enough, since it spans the full width.
      s += 6;
    }
    // A line without glyphs gets no bar.
    if (!took) continue;
    const int k = vh.currentVertCount();
    const engine::Vector3 corners[4] = {{x0, bottom + h, 0}, {x1, bottom + h, 0}, {x1, bottom, 0}, {x0, bottom, 0}};
    for (const engine::Vector3& p : corners) vh.AddVert(p, c, uv);
    vh.AddTriangle(k, k + 1, k + 2);
    vh.AddTriangle(k + 2, k + 3, k);
  }
}

// ---- typewriter ----

void UIVerbatim::Play() {
  if (!engine::Application::isPlaying()) return;
  curlen = 0;
  isPlaying = true;
  SetGraphicDirty();
}

void UIVerbatim::Pause() {
  if (!isPlaying) return;
  isPlaying = false;
  // Drops a rebuild that is already queued. With isPlaying down it would bring back the whole text
  // instead of leaving the part shown so far.
  if (engine::Graphic* g = graphic()) engine::CanvasUpdates::UnregisterForRebuild(g);
}

void UIVerbatim::Continue() {
  // curlen is kept, so the reveal goes on from where Pause left it; Play starts from zero.
  if (engine::Application::isPlaying()) isPlaying = true;
}

void UIVerbatim::Stop() {
  if (!isPlaying) return;
  isPlaying = false;
  // The rebuild finds isPlaying down and leaves the mesh whole. onComplete is not called on this
  // path.
  SetGraphicDirty();
}

void UIVerbatim::Update() {
  if (!isPlaying) return;
  curlen += (isUnscaled ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime()) * speed;
  SetGraphicDirty();
}

void UIVerbatim::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled() || !isPlaying) {
    SetCut(nullptr);
    return;
  }
  static std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  if (stream.empty()) {
    SetCut(nullptr);
    return;
  }
  float sum = 0;
  for (size_t i = 0; i + 5 < stream.size(); i += 6) {
    sum += stream[i + 1].position.x - stream[i].position.x;
    // With glyph widths of 10 and curlen 15, the sum passes at the second glyph, so one glyph is
    // kept. The gaps between glyphs are not counted.
    if (sum > curlen) {
      // Measured before the resize below drops this glyph.
      float x0 = stream[i].position.x, x1 = x0, y0 = stream[i].position.y, y1 = y0;
      for (size_t k = i; k < i + 6; ++k) {
        x0 = std::min(x0, stream[k].position.x);
        x1 = std::max(x1, stream[k].position.x);
        y0 = std::min(y0, stream[k].position.y);
        y1 = std::max(y1, stream[k].position.y);
      }
      const engine::Rect hidden(x0, y0, x1 - x0, y1 - y0);
      stream.resize(i);
      vh.Clear();
      vh.AddUIVertexTriangleStream(stream);
      SetCut(&hidden);
      return;
    }
  }
  // Lowered before the callback, so an onComplete that calls Play starts a new run that lasts.
  isPlaying = false;
  SetCut(nullptr);
  const std::function<void()> done = onComplete;
  if (done) done();
}

// With the hidden glyph starting at x 50 on a line from y 0 to 20, (30, 10) and (60, 30) are
// reached, while (60, 10) and (30, -5) are not.
bool UIVerbatim::Reached(engine::Vector2 p) const {
  if (!cut_) return true;
  return p.y > line_top_ || (p.y >= line_bottom_ && p.x < first_hidden_.xMin());
}

bool UIVerbatim::HoldsBack(const engine::Graphic& g) const {
  if (!cut_ || !isActiveAndEnabled()) return false;
  const auto* text = GetComponent<TextPic>();
  const engine::RectTransform* rt = g.rectTransform();
  if (!text || !rt || !text->img_pos_list) return false;
  // Only a picture is held back: a graphic whose bottom-left corner stands at a place the text left for
  // one. Anything else the game put below the text is its own business.
  const engine::Vector3 corner = transform()->InverseTransformPoint(rt->GetWorldCorners()[0]);
  const std::vector<float>& places = *text->img_pos_list;
  for (size_t i = 0; i + 1 < places.size(); i += 2) {
    if (std::fabs(corner.x - places[i]) > kPlaceSlack || std::fabs(corner.y - places[i + 1]) > kPlaceSlack) continue;
    // The place may be its line's bottom edge: a point just inside it tells the line.
    return !Reached(engine::Vector2(places[i] + 0.01f, places[i + 1] + 0.01f));
  }
  return false;
}

int UIVerbatim::ReachedQuads(const std::vector<engine::Vector3>& verts) const {
  int n = 0;
  for (size_t o = 0; o + 3 < verts.size(); o += 4, ++n) {
    const engine::Vector3 c = (verts[o] + verts[o + 1] + verts[o + 2] + verts[o + 3]) * 0.25f;
    // Stops at the first quad not reached, so the result is a leading run and relies on quads in
    // reading order.
    if (!Reached(engine::Vector2(c.x, c.y))) break;
  }
  return n;
}

void UIVerbatim::SetCut(const engine::Rect* first_hidden) {
  // The old cut is saved before it is overwritten, for the comparison below.
  const bool was = cut_;
  const engine::Rect before = first_hidden_;
  cut_ = first_hidden != nullptr;
  if (first_hidden) {
    first_hidden_ = *first_hidden;
    // The band of the hidden glyph's line (the glyph's own height where the text keeps no lines): what
    // stands on a line above it is reached, and what stands on its line left of it.
    line_bottom_ = first_hidden_.yMin();
    line_top_ = first_hidden_.yMax();
    // The glyph's middle picks the line, as its top or bottom may stick out of the line's band.
    const float mid = first_hidden_.center().y;
    if (auto* text = GetComponent<engine::Text>())
      for (const engine::UILineInfo& line : text->cachedTextGenerator().lines())
        if (mid <= line.topY && mid >= line.topY - line.height) {
          line_bottom_ = line.topY - line.height;
          line_top_ = line.topY;
          break;
        }
  }
  // An unchanged cut ends here, so the emoji are not rebuilt at each frame of a reveal.
  if (was == cut_ && (!cut_ || before == first_hidden_)) return;
  // The emoji drawn beside the text ask this effect what is reached as they build (emoji_tag.cpp); the
  // pictures below the text are asked as they draw (HoldsBack).
  for (EmojiMeshRenderer* emoji : gameObject()->GetComponentsInChildren<EmojiMeshRenderer>(true))
    if (emoji->gameObject() != gameObject()) emoji->SetVerticesDirty();
}

// ---- ellipsis ----

void TextEllipsis::OnEnable() {
  m_Text = GetComponent<engine::Text>();
  m_RectTransform = GetComponent<engine::RectTransform>();
  MeshEffect::OnEnable();
}

void TextEllipsis::ModifyMesh(engine::VertexHelper& vh) {
  engine::Text* text = m_Text.Get();
  engine::RectTransform* rt = m_RectTransform.Get();
  if (!isActiveAndEnabled() || !text || !rt || !text->font()) return;
  static engine::TextGenerator generator;
  static std::u16string sb;
  const engine::TextGenerationSettings settings = text->GetGenerationSettings(rt->rect().size());
  sb = text->text();
  // A no-break space offers no place to wrap, so a line can fill up to its edge instead of ending
  // at a word.
  if (m_IsReplaceSpace) std::replace(sb.begin(), sb.end(), u' ', u'\u00A0');
  if (!generator.Populate(sb, settings)) return;
  const int k = generator.characterCountVisible();
  // If all characters are visible, the mesh built by the text stays as it is.
  if (k <= 0 || k >= static_cast<int>(sb.size())) return;
  engine::Font& font = *text->font();
  const std::u16string suffix = engine::Utf8ToUtf16(m_Suffix);
  auto advance = [&](char16_t c) {
    engine::CharacterInfo ci;
    return font.GetCharacterInfo(c, &ci, text->fontSize(), text->fontStyle()) ? ci.advance : 0.0f;
  };
  font.RequestCharactersInTexture(suffix, text->fontSize(), text->fontStyle());
  float w = 0;
  for (char16_t c : suffix) w += advance(c);
  const std::u16string fit = sb.substr(0, static_cast<size_t>(k));
  font.RequestCharactersInTexture(fit, text->fontSize(), text->fontStyle());
  int i = k - 1;
  // Drops characters from the end until they have freed the suffix's width. For a suffix of 12 and
  // last advances of 5, 6 and 7, w goes 7, 1, -6 and three characters go.
  while (i >= 0 && w > 0) {
    w -= advance(fit[static_cast<size_t>(i)]);
    --i;
  }
  // At least the first character stays, even when the suffix is wider than all that was visible.
  const std::u16string kept = i < 0 ? fit.substr(0, 1) : fit.substr(0, static_cast<size_t>(i) + 1);
  vh.Clear();
  if (!generator.Populate(kept + suffix, settings)) return;
  const std::vector<UIVertex>& v = generator.verts();
  for (size_t q = 0; q + 3 < v.size(); q += 4) {
    const UIVertex quad[4] = {v[q], v[q + 1], v[q + 2], v[q + 3]};
    vh.AddUIVertexQuad(quad);
  }
}

// ---- font channel ----

void UIFontController::Start() {
  if (!engine::Application::isPlaying()) return;
  if (engine::Graphic* g = graphic()) {
    // Without this channel the canvas would not pass on the uv1 that ModifyMesh writes. The
    // channels already switched on are kept.
    if (engine::Canvas* c = g->canvas())
      c->SetAdditionalShaderChannels(c->additionalShaderChannels() | static_cast<int32_t>(engine::ShaderChannel::TexCoord1));
  }
}

void UIFontController::ModifyMesh(engine::VertexHelper& vh) {
  auto* text = GetComponent<engine::Text>();
  if (!isActiveAndEnabled() || !text) return;
  const engine::Color c = text->color().linear();
  const float lum = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  // Darker text gets a larger value: black gives 1.3 and white 1, before the added roughness.
  const float value = (1 - lum) * 0.3f + 1 + m_additional_font_roughness;
  for (UIVertex& v : vh.editVertices()) v.uv1 = engine::Vector4(value, 0, 0, 0);
}
