#pragma once
// EffectTextShow: fades an interface text in character by character. After `delay_time` seconds a
// character starts every `interval` seconds (at most one a frame); a started character's alpha is
// multiplied by `process`(seconds since its start) until `fade_time` has passed; characters not started
// are invisible. Each character is four vertices of the text's mesh. Enabling starts over.
#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/gui/graphic.h"

class EffectTextShow : public engine::Behaviour, public engine::MeshModifier {
 public:
  static constexpr int kCharVertexCount = 4;

  float interval = 0.1f;
  float fade_time = 0.5f;
  float delay_time = 0.0f;
  engine::AnimationCurve process = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);

  int start_index = 0;
  int end_index = 0;
  float time = 0.0f;
  float start_time = 0.0f;
  float end_time = 0.0f;
  int vertcount = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void ModifyMesh(engine::VertexHelper& vh) override;

 private:
  void SetGraphicDirty() const;
};
