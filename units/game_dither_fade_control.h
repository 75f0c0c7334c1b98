// GameDitherFadeControl: fades a scene object in or out through the dither of the game's shaders.
//
//   GameDitherFadeControl::SetGoFadeOut(go, 0.75f, true, false);   // fade out, then deactivate go
//   GameDitherFadeControl::SetGoFadeIn(go, 0.5f);                  // activate go and fade it in
//
// Nobody places the component: the static entry points add it on demand and it removes itself when the
// fade ends. A fade collects the renderers of the object and its active children (after activating the
// object), switches the keyword "GAME_DITHER_FADE" on in each renderer's own first material and steps
// "_GameDitherValue" = level / 16 through the 15 levels: a fade-out from 15 down, a fade-in from 0 up,
// one level per time / 15 of scaled time (a long frame moves several levels; the rest of the frame is
// dropped). At the end a fade-out destroys the object, else deactivates it, else switches its renderers
// off; then every renderer gets its shared material back (which drops the keyword and the value) and the
// component is destroyed. A fade in the other direction continues from the running level; a repeated
// request in the running direction is ignored (the first speed stays). A time of 0 or less ends at once.
// Renderers destroyed during the fade are skipped by the steps and the restore.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

class GameDitherFadeControl : public engine::Behaviour {
 public:
  enum class FadeState { None = 0, Out = 1, In = 2 };
  static constexpr int kDitherLevelCount = 15;

  // Null objects are ignored.
  static void SetGoFadeIn(engine::GameObject* renderer_go, float time);
  static void SetGoFadeOut(engine::GameObject* renderer_go, float time, bool is_deactivate_go, bool is_destroy_go);
  static bool IsGoFadeOut(engine::GameObject* renderer_go);
  static bool IsGoFadeIn(engine::GameObject* renderer_go);

  // Read-outs for tests and diagnostics.
  int ditherLevel() const { return m_dither_level; }
  FadeState fadeState() const { return m_fade_state; }

  void Update() override;
  void OnDisable() override;

 private:
  static GameDitherFadeControl* CheckControl(engine::GameObject* go);
  void CheckInit();
  void SetFadeIn(float time);
  void StartFade(float fade_time, FadeState fade_state);
  void OnFadeEnd();
  void DoDestroy(bool remove = true);
  void SetRenderersEnabled(bool enabled);
  void SetMatsKeywordEnabled(bool enabled);
  void SetMatsDitherLevel(int level);

  bool initialised_ = false;
  std::vector<engine::Ref<engine::Renderer>> m_renderer_array;  // weak: a destroyed renderer is skipped
  std::vector<std::shared_ptr<engine::Material>> m_mat_list;
  int m_dither_level = -1;
  float m_pass_time = 0;
  float m_dither_level_time = 0;
  bool m_auto_deactivate = false;
  bool m_auto_destroy = false;
  bool m_is_destroy = false;
  FadeState m_fade_state = FadeState::None;
};
