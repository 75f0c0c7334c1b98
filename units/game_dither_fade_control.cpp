#include "units/game_dither_fade_control.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/time.h"

using engine::GameObject;
using engine::Renderer;

namespace {
constexpr const char* kKeyword = "GAME_DITHER_FADE";
constexpr const char* kValue = "_GameDitherValue";
constexpr float kLevelValue = 0.0625f;  // level / 16
}  // namespace

GameDitherFadeControl* GameDitherFadeControl::CheckControl(GameObject* go) {
  if (!go->activeSelf()) go->SetActive(true);
  auto* c = go->GetComponent<GameDitherFadeControl>();
  return c ? c : go->AddComponent<GameDitherFadeControl>();
}

void GameDitherFadeControl::SetGoFadeIn(GameObject* go, float time) {
  if (!go || go->IsDestroyed()) return;
  auto* c = go->GetComponent<GameDitherFadeControl>();
  if (!c) {
    if (!(time > 0)) {  // NaN too: a time that is no number ends at once
      go->SetActive(true);
      return;
    }
    c = CheckControl(go);
  }
  if (c->m_fade_state == FadeState::In) return;
  c->SetFadeIn(time);
}

void GameDitherFadeControl::SetGoFadeOut(GameObject* go, float time, bool is_deactivate_go, bool is_destroy_go) {
  if (!go || go->IsDestroyed()) return;
  auto* c = go->GetComponent<GameDitherFadeControl>();
  // A zero-time fade-out with neither flag takes the component's road, so it switches the renderers off
  // whether or not a fade was running.
  if (!c && !(time > 0) && (is_destroy_go || is_deactivate_go)) {
    if (is_destroy_go) engine::Object::Destroy(go);
    else go->SetActive(false);
    return;
  }
  if (c && c->m_fade_state == FadeState::Out) return;
  c = CheckControl(go);
  c->CheckInit();
  c->m_auto_deactivate = is_deactivate_go;
  c->m_auto_destroy = is_destroy_go;
  c->StartFade(time, FadeState::Out);
}

bool GameDitherFadeControl::IsGoFadeOut(GameObject* go) {
  auto* c = go ? go->GetComponent<GameDitherFadeControl>() : nullptr;
  return c && c->m_fade_state == FadeState::Out;
}

bool GameDitherFadeControl::IsGoFadeIn(GameObject* go) {
  auto* c = go ? go->GetComponent<GameDitherFadeControl>() : nullptr;
  return c && c->m_fade_state == FadeState::In;
}

void GameDitherFadeControl::CheckInit() {
  if (initialised_) return;
  initialised_ = true;
  m_renderer_array.clear();
  m_mat_list.clear();
  for (Renderer* r : gameObject()->GetComponentsInChildren<Renderer>(false)) {
    m_renderer_array.emplace_back(r);
    m_mat_list.push_back(r->sharedMaterial());
  }
  m_is_destroy = false;
  m_fade_state = FadeState::None;
}

void GameDitherFadeControl::SetFadeIn(float time) {
  // Activate first: the collection takes only renderers on active objects, and an object coming back from
  // a fade-out would otherwise pop in without dither.
  if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
  if (IsDestroyed()) return;
  CheckInit();
  SetRenderersEnabled(true);
  StartFade(time, FadeState::In);
}

void GameDitherFadeControl::StartFade(float fade_time, FadeState fade_state) {
  if (m_is_destroy || fade_state == m_fade_state) return;
  if (!(fade_time > 0)) {
    m_fade_state = fade_state;
    OnFadeEnd();
    return;
  }
  if (m_fade_state == FadeState::None) m_dither_level = fade_state == FadeState::Out ? kDitherLevelCount : 0;
  m_fade_state = fade_state;
  m_pass_time = 0;
  m_dither_level_time = fade_time / kDitherLevelCount;
  SetMatsKeywordEnabled(true);
  SetMatsDitherLevel(m_dither_level);
}

void GameDitherFadeControl::Update() {
  if (m_fade_state == FadeState::None || m_is_destroy) return;
  m_pass_time += engine::Time::deltaTime();
  if (m_pass_time < m_dither_level_time) return;
  // More than the whole range in one frame ends the fade all the same (and keeps the count in an int).
  const int steps = int(std::min(std::floor(m_pass_time / m_dither_level_time), float(kDitherLevelCount + 1)));
  m_dither_level += m_fade_state == FadeState::Out ? -steps : steps;
  m_pass_time = 0;
  if (m_dither_level < 0 || m_dither_level > kDitherLevelCount) OnFadeEnd();
  else SetMatsDitherLevel(m_dither_level);
}

void GameDitherFadeControl::OnDisable() {
  // Still enabled on an active object: the component itself is being destroyed, so it only restores.
  const bool being_destroyed = enabled() && gameObject() && gameObject()->activeInHierarchy();
  DoDestroy(!being_destroyed);
}

void GameDitherFadeControl::OnFadeEnd() {
  if (m_fade_state == FadeState::Out) {
    if (m_auto_destroy) {
      // The component goes with its object; the materials go back first so nothing keeps the dither.
      m_fade_state = FadeState::None;
      GameObject* go = gameObject();
      DoDestroy();
      engine::Object::Destroy(go);
      return;
    }
    if (m_auto_deactivate) {
      m_fade_state = FadeState::None;
      gameObject()->SetActive(false);  // OnDisable removes the component
      DoDestroy();
      return;
    }
    SetRenderersEnabled(false);
  }
  m_fade_state = FadeState::None;
  DoDestroy();
}

void GameDitherFadeControl::DoDestroy(bool remove) {
  if (m_is_destroy) return;
  m_is_destroy = true;
  m_fade_state = FadeState::None;
  for (size_t i = 0; i < m_renderer_array.size(); ++i) {
    if (Renderer* r = m_renderer_array[i].Get()) r->SetSharedMaterial(m_mat_list[i]);
  }
  // The memory stays until the frame ends, so the callers up the stack may still read this object.
  if (remove) engine::Object::DestroyImmediate(this);
}

void GameDitherFadeControl::SetRenderersEnabled(bool enabled) {
  for (const auto& ref : m_renderer_array) {
    if (Renderer* r = ref.Get(); r && r->enabled() != enabled) r->SetEnabled(enabled);
  }
}

void GameDitherFadeControl::SetMatsKeywordEnabled(bool enabled) {
  for (const auto& ref : m_renderer_array) {
    Renderer* r = ref.Get();
    if (!r) continue;
    if (auto m = r->material()) {
      if (enabled) m->EnableKeyword(kKeyword);
      else m->DisableKeyword(kKeyword);
    }
  }
}

void GameDitherFadeControl::SetMatsDitherLevel(int level) {
  for (const auto& ref : m_renderer_array) {
    Renderer* r = ref.Get();
    if (!r) continue;
    if (auto m = r->material()) m->SetFloat(kValue, float(level) * kLevelValue);
  }
}
