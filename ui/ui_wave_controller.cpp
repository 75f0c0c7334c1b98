/*
 * Keeps one image's wave material and second texture coordinates in step with the component's
 * settings. OnEnable checks its inputs, then makes the material, which UpdateWaveMaterial fills
 * and SetProcessValue refreshes; OnDisable drops it again. A null m_wave_mat is the state that
 * turns material updates off. ModifyMesh does not use the material: it derives uv1 from uv0 on
 * each call.
 */
#include "ui/ui_wave_controller.h"

#include <algorithm>
#include <string>

#include "assets/shader_mgr.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gui/canvas.h"
#include "engine/math/vector4.h"

using engine::Vector2;

void UIWaveController::SetProcessValue(float v) {
  m_process = v;
  UpdateWaveMaterial();
}

void UIWaveController::UpdateWaveMaterial() {
  // Before OnEnable has made the material, a new level is only stored in m_process; OnEnable's own
  // call sends it later.
  if (!m_wave_mat || !m_wave_tex) return;
  // With the default offset (0, 1), a level of 0.7 sends 0 + 0.3 * 1 = 0.3.
  m_wave_mat->SetVector("_WaveParamTb", engine::Vector4(m_wave_speed, m_wave_speed1,
                                                        m_process_offset.x + (1.0f - m_process) * m_process_offset.y, 0.0f));
  m_wave_mat->SetTexture("_WaveTex", m_wave_tex);
  m_wave_mat->SetTexture("_WaveTex1", m_wave_tex1);
}

void UIWaveController::OnEnable() {
  if (!engine::Application::isPlaying()) return;
  // The material needs the first texture: a second one alone is as good as none.
  if (!m_wave_tex) {
    engine::Debug::LogError("Need Wave Texture2D");
    return;
  }
  if (m_wave_tex->wrapModeV() != engine::TextureWrapMode::Clamp) {
    engine::Debug::LogError("WaveTex's wrapModeV Should Be Clamp");
    return;
  }
  if (m_wave_tex1 && m_wave_tex1->wrapModeV() != engine::TextureWrapMode::Clamp) {
    engine::Debug::LogError("WaveTex1's wrapModeV Should Be Clamp");
    return;
  }
  engine::Image* image = GetComponent<engine::Image>();
  m_image_cmp = image;
  if (!image) {
    engine::Debug::LogError("UIWaveController.OnEnable: no Image on '" + gameObject()->name() + "'");
    return;
  }
  if (engine::Canvas* canvas = image->canvas()) {
    // The OR keeps channels that other users of the canvas turned on.
    canvas->SetAdditionalShaderChannels(canvas->additionalShaderChannels() |
                                        static_cast<int32_t>(engine::ShaderChannel::TexCoord1));
  }
  auto shader = ShaderMgr::FindShader(kShaderName);
  if (!shader) engine::Debug::LogError(std::string("UIWaveController.OnEnable: no shader \"") + kShaderName + "\"");
  m_wave_mat = std::make_shared<engine::Material>(std::move(shader));
  image->SetMaterial(m_wave_mat);
  UpdateWaveMaterial();
  image->SetVerticesDirty();
}

void UIWaveController::OnDisable() {
  if (!engine::Application::isPlaying()) return;
  engine::Image* image = m_image_cmp.Get();
  // m_wave_mat is null when OnEnable stopped at a check, so an image it never changed is left
  // alone.
  if (image && m_wave_mat) {
    image->SetMaterial(nullptr);
    image->SetVerticesDirty();
  }
  m_wave_mat.reset();
  m_image_cmp.Reset();
}

void UIWaveController::ModifyMesh(engine::VertexHelper& vh) {
  if (!engine::Application::isPlaying() || !isActiveAndEnabled()) return;
  std::vector<engine::UIVertex>& verts = vh.editVertices();
  Vector2 lo(1.0f, 1.0f), hi(0.0f, 0.0f);
  for (const engine::UIVertex& v : verts) {
    lo = Vector2(std::min(lo.x, v.uv0.x), std::min(lo.y, v.uv0.y));
    hi = Vector2(std::max(hi.x, v.uv0.x), std::max(hi.y, v.uv0.y));
  }
  const Vector2 centre((lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f);
  const Vector2 size(hi.x - lo.x, hi.y - lo.y);
  for (engine::UIVertex& v : verts) {
    // With the default offset (0.5, 1) and u running from 0.25 to 0.75, u = 0.25 gives 0.5 - 0.25
    // * 1 / 0.5 = 0 and u = 0.75 gives 1.
    v.uv1 = engine::Vector4(m_wave_tex_offset.x + (v.uv0.x - centre.x) * m_wave_tex_offset.y / size.x,
                            0.5f + (v.uv0.y - centre.y) / size.y, 0.0f, 0.0f);
  }
}
