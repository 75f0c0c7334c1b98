#pragma once
// EffectDelayKill: the end-of-life fade of an effect, on the effect clock (effect_anim_base.h) with looping
// and automatic start forced off. Play (from BeginDelayKill or a script) starts the kill:
//   at clock 0 (or progress <= 0) it remembers the enabled flag and the colour param_name_ of what it
//     colours: the interface graphic (with change_ui_color_), else the renderer's property block when the
//     object has a renderer and param_name_ is "_Color" (read in linear space; an empty block or a clear
//     black colour there reads the first material's colour), else the materials (white without one);
//   in between, with fade_, it writes that colour with alpha times (1 - progress);
//   at progress 1 or clock time_ (a time_ of 0: the first step after Play) it disables the graphic and
//     the renderer, writes the remembered colour back and, with destroy_go_, destroys its scene object.
// Reset (ClearDelayKill) undoes a kill that was started: stops, gives back the enabled flags and colour.
#include <string>

#include "effects/effect_anim_base.h"
#include "engine/gui/graphic.h"
#include "engine/math/color.h"

class EffectDelayKill : public EffectMaterialAnimBase {
 public:
  bool fade_ = false;
  std::string param_name_ = "_Color";
  bool change_ui_color_ = true;
  engine::Ref<engine::Graphic> graphic_;
  bool use_props_ = false;
  bool is_org_enable_ = true;
  engine::Color org_color_{1.0f, 1.0f, 1.0f, 1.0f};
  bool is_killing_ = false;
  bool destroy_go_ = false;

  EffectDelayKill();
  EffectDelayKill(const EffectDelayKill& other);

  void Awake() override;
  void Play() override;
  void SetAnim(float time, float process) override;
  void Reset();

 private:
  void Remember();
  engine::Color ReadColor();
  void WriteColor(const engine::Color& c);
  void SetShown(bool shown);

  bool remembered_ = false;  // since the last Play
};
