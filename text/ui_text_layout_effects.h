#pragma once
// The layout effects of a text's glyph mesh: mesh modifiers on the text's object (mesh_effect.h).
//
//   UITextSpacing     moves character c of each line right by spacing x (c - pivot), the pivot being the
//                     line's first character (left alignments), its middle (integer part of
//                     (first + last) / 2, centred) or its last (right); character c owns vertices 4c..4c+3
//                     (so it holds for the plain text, where every unit has a quad); a line running past
//                     the mesh stops at its end.
//   UITextUnderLine   one quad under each line, `thickness` x font size high, coloured `color`, with the uv
//                     of the middle of the font's "█" glyph ("+" when the font lacks it).
//   UIVerbatim        typewriter reveal: while playing, curlen grows by speed x frame time (unscaled with
//                     isUnscaled) and the mesh keeps the glyphs whose summed widths do not exceed it; when
//                     all fit it stops and calls onComplete once. Play restarts from 0, Pause freezes the
//                     partial mesh (its pending rebuild withdrawn), Continue resumes, Stop shows all.
//                     Play and Continue work in play mode only. The text's emoji (the EmojiMeshRenderer
//                     of its EmojiGo child, emoji_tag.h) show as the typing reaches them: an emoji is
//                     reached once its centre comes before the first glyph still hidden (on a line
//                     above it, or left of it on its line); all show once the text is whole. On a
//                     TextPic, the pictures the scripts place below the text (each with its bottom-left
//                     corner at a place the text recorded for one, ImgPosList) are kept from being drawn
//                     until that place is reached, by the same rule, without touching their colours or
//                     active flags (HoldBackFilter, graphic.h); nothing else below the text is.
//   TextEllipsis      when the text overflows its rectangle: the mesh is rebuilt from the characters that
//                     fit, minus enough of its tail to make room for m_Suffix ("..."), plus the suffix.
//   UIFontController  writes uv1 = ((1 - lum) x 0.3 + 1 + roughness, 0) into every vertex, lum being the
//                     text colour's brightness in linear space; switches on the canvas's uv1 channel.
// Line records and positions are the generator's, already in the rect's local units. Each does nothing
// when not active and enabled, on an empty mesh, or (ellipsis) without a text; main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/gui/text.h"
#include "engine/gui/vertex_helper.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "text/mesh_effect.h"

class UITextSpacing : public MeshEffect {
 public:
  static constexpr int kCharVertexCount = 4;
  float spacing = 0;
  engine::Ref<engine::Text> text_cmp;
  std::vector<engine::UILineInfo> line_info_list;

  UITextSpacing() = default;
  UITextSpacing(const UITextSpacing& o) : MeshEffect(o), spacing(o.spacing) {}
  void OnEnable() override;
  void ModifyMesh(engine::VertexHelper& vh) override;
};

class UITextUnderLine : public MeshEffect {
 public:
  engine::Color color = engine::Color(0, 0, 0, 1);
  float thickness = 0.05f;

  UITextUnderLine() = default;
  UITextUnderLine(const UITextUnderLine& o) : MeshEffect(o), color(o.color), thickness(o.thickness) {}
  void ModifyMesh(engine::VertexHelper& vh) override;
};

class UIVerbatim : public MeshEffect, public engine::HoldBackFilter {
 public:
  float speed = 100;
  bool isUnscaled = true;
  float curlen = 0;
  bool isPlaying = false;
  std::function<void()> onComplete;

  UIVerbatim() = default;
  UIVerbatim(const UIVerbatim& o) : MeshEffect(o), speed(o.speed), isUnscaled(o.isUnscaled) {}
  void Play();
  void Pause();
  void Continue();
  void Stop();
  void SetAction(std::function<void()> cb) { onComplete = std::move(cb); }
  void Update() override;
  void ModifyMesh(engine::VertexHelper& vh) override;
  // Whether a point of the text's local space is reached by the typing (always when not typing).
  bool Reached(engine::Vector2 p) const;
  // How many of the leading quads (four corners each) the typing has reached.
  int ReachedQuads(const std::vector<engine::Vector3>& verts) const;
  // A TextPic's picture below the text waits until its place is reached.
  bool HoldsBack(const engine::Graphic& g) const override;

 private:
  // The first glyph still hidden; none while the whole text shows.
  void SetCut(const engine::Rect* first_hidden);
  // How far (in the text's units) a picture's corner may stand from its recorded place.
  static constexpr float kPlaceSlack = 0.5f;
  bool cut_ = false;
  engine::Rect first_hidden_;
  float line_bottom_ = 0, line_top_ = 0;
};

class TextEllipsis : public MeshEffect {
 public:
  engine::Ref<engine::Text> m_Text;
  engine::Ref<engine::RectTransform> m_RectTransform;
  std::string m_Suffix = "...";
  bool m_IsReplaceSpace = true;
  bool m_IsMoveToTop = true;  // a designer setting the effect does not consult

  TextEllipsis() = default;
  TextEllipsis(const TextEllipsis& o)
      : MeshEffect(o), m_Suffix(o.m_Suffix), m_IsReplaceSpace(o.m_IsReplaceSpace), m_IsMoveToTop(o.m_IsMoveToTop) {}
  void OnEnable() override;
  void ModifyMesh(engine::VertexHelper& vh) override;
};

class UIFontController : public MeshEffect {
 public:
  float m_additional_font_roughness = 0;

  UIFontController() = default;
  UIFontController(const UIFontController& o) : MeshEffect(o), m_additional_font_roughness(o.m_additional_font_roughness) {}
  void Start() override;
  void ModifyMesh(engine::VertexHelper& vh) override;
};
