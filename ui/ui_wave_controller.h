#pragma once
// UIWaveController: turns the image on its object into a liquid fill with two moving wave textures.
// The scripts set the fill level (processValue, 0 empty .. 1 full); the shader "Game/UI/Wave" does the
// drawing from three material values:
//   "_WaveParamTb" = (m_wave_speed, m_wave_speed1, offset.x + (1 - level) * offset.y, 0)
//     (with the default m_process_offset (0, 1): level 1 gives 0, level 0 gives 1)
//   "_WaveTex", "_WaveTex1" = the two wave textures.
//
// Enabling (in play only) checks the textures and leaves the image unchanged on a failure, logged:
//   no first texture                        -> "Need Wave Texture2D" (also when only the second is set)
//   the first's vertical wrap is not Clamp  -> "WaveTex's wrapModeV Should Be Clamp"
//   the second's vertical wrap is not Clamp -> "WaveTex1's wrapModeV Should Be Clamp"
// Otherwise it turns on the canvas's second texture-coordinate channel and gives the image its own
// material of "Game/UI/Wave"; disabling gives the image back its default material.
//
// The vertex pass (in play, while enabled) writes each vertex's second texture coordinate: with lo/hi
// the bounds of the first coordinates (lo from (1, 1) down, hi from (0, 0) up), centre and size of them,
//   uv1 = (m_wave_tex_offset.x + (u - centre.x) * m_wave_tex_offset.y / size.x, 0.5 + (v - centre.y) / size.y).
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/gui/graphic.h"
#include "engine/gui/image.h"
#include "engine/math/vector2.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

class UIWaveController : public engine::Behaviour, public engine::MeshModifier {
 public:
  static constexpr const char* kShaderName = "Game/UI/Wave";

  UIWaveController() = default;
  // A copy keeps the designer values and makes its own material when enabled.
  UIWaveController(const UIWaveController& other)
      : engine::Behaviour(other),
        m_process(other.m_process),
        m_process_offset(other.m_process_offset),
        m_wave_tex_offset(other.m_wave_tex_offset),
        m_wave_tex(other.m_wave_tex),
        m_wave_tex1(other.m_wave_tex1),
        m_wave_speed(other.m_wave_speed),
        m_wave_speed1(other.m_wave_speed1) {}

  // Designer values.
  float m_process = 0.7f;
  engine::Vector2 m_process_offset{0.0f, 1.0f};
  engine::Vector2 m_wave_tex_offset{0.5f, 1.0f};
  std::shared_ptr<engine::Texture> m_wave_tex;
  std::shared_ptr<engine::Texture> m_wave_tex1;
  float m_wave_speed = 0.2f;
  float m_wave_speed1 = 0.22f;

  float processValue() const { return m_process; }
  // Updates the material at once.
  void SetProcessValue(float v);
  void UpdateWaveMaterial();

  // The material made for the image while enabled (null otherwise).
  const std::shared_ptr<engine::Material>& waveMaterial() const { return m_wave_mat; }

  void OnEnable() override;
  void OnDisable() override;
  void ModifyMesh(engine::VertexHelper& vh) override;

 private:
  engine::Ref<engine::Image> m_image_cmp;
  std::shared_ptr<engine::Material> m_wave_mat;
};
