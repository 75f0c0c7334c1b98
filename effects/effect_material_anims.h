// The effect animations of materials and interface graphics (bases in effect_anim_base.h; p is the
// progress SetAnim gets).
//
//   EffectColorAnim     c = color_(p) (times hdr_color_mult_ per channel, alpha times hdr_alpha_mult_ with
//                       use_hdr_), applied to the first there is: the interface graphic's colour (found on
//                       Play when change_ui_color_); the renderer's property block colour in gamma space
//                       when the object has a renderer and param_name_ is "_Color"; else every material.
//   EffectMaterialAnim  float param_name_ = lerp(start_float_, end_float_, p) on every material.
//   EffectSpriteAnim    one cell of an x_count_ by y_count_ sheet, cells left to right in rows from the top:
//                       r = floor(rows p), offset = (floor((rows p - r) cols) / cols, (rows - r - 1) / rows),
//                       scale = (1 / cols, 1 / rows); p = 1 gives (0, -1 / rows). On the raw image's UV
//                       rectangle (with support_ui_), else the texture offset and scale of every material.
//   EffectUVAnim        offset and scale lerped, on the first there is: the raw image's UV rectangle, the
//                       interface mesh graphic's uvRect, the property block's "_MainTex_ST" (scale, offset)
//                       when the object has a renderer and param_name_ is "_MainTex", else every material.
#pragma once

#include <string>

#include "effects/effect_anim_base.h"
#include "engine/animation/gradient.h"
#include "engine/gui/graphic.h"
#include "engine/gui/raw_image.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "ui/ui_mesh_renderer.h"

class EffectColorAnim : public EffectMaterialAnimBase {
 public:
  std::string param_name_ = "_Color";
  engine::Gradient color_;
  bool use_hdr_ = false;
  engine::Color hdr_color_mult_{1.0f, 1.0f, 1.0f, 1.0f};
  float hdr_alpha_mult_ = 1.0f;
  bool change_ui_color_ = true;
  engine::Ref<engine::Graphic> graphic_;
  bool use_props_ = false;
  int param_id_ = 0;

  EffectColorAnim() = default;
  EffectColorAnim(const EffectColorAnim& other);
  void Play() override;
  void SetAnim(float time, float process) override;
  // The colour at progress p, HDR factors applied.
  engine::Color ColorAt(float process) const;
};

class EffectMaterialAnim : public EffectMaterialAnimBase {
 public:
  std::string param_name_ = "_Process";
  float start_float_ = 0.0f;
  float end_float_ = 1.0f;

  void SetAnim(float time, float process) override;
};

class EffectSpriteAnim : public EffectMaterialAnimBase {
 public:
  std::string param_name_ = "_MainTex";
  int x_count_ = 1;
  int y_count_ = 1;
  bool support_ui_ = true;
  engine::Ref<engine::RawImage> image_;

  EffectSpriteAnim() = default;
  EffectSpriteAnim(const EffectSpriteAnim& other);
  void Play() override;
  void SetAnim(float time, float process) override;
  // The cell at progress p: offset in x, y and scale in width, height.
  engine::Rect CellAt(float process) const;
};

class EffectUVAnim : public EffectMaterialAnimBase {
 public:
  std::string param_name_ = "_MainTex";
  engine::Vector2 start_scale_{1.0f, 1.0f};
  engine::Vector2 start_offset_{0.0f, 0.0f};
  engine::Vector2 end_scale_{1.0f, 1.0f};
  engine::Vector2 end_offset_{1.0f, 0.0f};
  bool support_ui_ = true;
  engine::Ref<engine::RawImage> image_;
  engine::Ref<UIMeshRenderer> ui_mesh_renderer_;
  bool use_props_ = false;
  int param_id_ = 0;

  EffectUVAnim() = default;
  EffectUVAnim(const EffectUVAnim& other);
  void Play() override;
  void SetAnim(float time, float process) override;
};
