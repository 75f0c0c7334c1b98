/*
 * Changes how a unit is drawn by writing to its tagged materials, and forwards its animation
 * events to the scripts. Two caches feed the setters, the renderer list and the material list
 * built from it; whichever call needs one first fills it. Tint, forced queue and renderer switch
 * are also stored on the component, while the other values live in the materials alone.
 */
#include "units/game_unit_controller.h"

#include <cstdint>
#include <utility>

#include "engine/core/game_object.h"
#include "host/game_event_mgr.h"

using engine::Color;
using engine::Material;
using engine::Ref;
using engine::Renderer;

// The caches and the animator stay unset, so a copy collects its own materials instead of painting
// the source's. The guid is copied, so both send events under the same tag until one is changed.
GameUnitController::GameUnitController(const GameUnitController& other)
    : engine::Behaviour(other),
      unit_guid(other.unit_guid),
      is_renderers_enable(other.is_renderers_enable),
      force_use_transparent_queue(other.force_use_transparent_queue),
      color(other.color) {}

GameEventValue GameUnitController::GuidOf(int64_t v) {
  // 3000000000 is above 2147483647 and becomes a double; a double is exact for integers up to
  // 2^53, beyond that neighbouring values can merge.
  return v >= INT32_MIN && v <= INT32_MAX ? GameEventValue(int32_t(v)) : GameEventValue(double(v));
}

void GameUnitController::Awake() { animator = GetComponent<engine::Animator>(); }

const std::vector<Ref<Renderer>>& GameUnitController::renderers() {
  if (!_all_renderer) {
    // Filled before the search, so an object without renderers caches an empty list and is not
    // searched again.
    _all_renderer.emplace();
    if (engine::GameObject* go = gameObject())
      for (Renderer* r : go->GetComponentsInChildren<Renderer>(true)) _all_renderer->push_back(r);
  }
  return *_all_renderer;
}

const std::vector<Ref<Material>>& GameUnitController::skinMaterials() {
  if (!_skin_mats) {
    _skin_mats.emplace();
    for (const auto& ref : renderers()) {
      Renderer* r = ref.Get();
      if (!r) continue;
      for (const auto& m : r->materials())
        if (m && m->GetTag("RenderObjectType", false) == "GameUnit") _skin_mats->push_back(m);
    }
  }
  return *_skin_mats;
}

template <class F>
void GameUnitController::ForEachMaterial(F&& f) {
  for (const auto& ref : skinMaterials())
    if (Material* m = ref.Get()) f(*m);
}

void GameUnitController::SetRenderersEnable(bool enable) {
  is_renderers_enable = enable;
  for (const auto& ref : renderers())
    if (Renderer* r = ref.Get()) r->SetEnabled(enable);
}

void GameUnitController::CleanMaterialCache() {
  _all_renderer.reset();
  _skin_mats.reset();
  // Refills the renderer list at once, so renderers added since get the stored switch; materials
  // are collected again at the next setter.
  SetRenderersEnable(is_renderers_enable);
}

void GameUnitController::SetColor(const Color& c) {
  if (c == color) return;
  color = c;
  // Alpha 0.5 gives 3000, alpha 1 gives 2500, or 3000 when forced.
  const int queue = c.a != 1 || force_use_transparent_queue ? unit_alpha_queue : unit_solid_queue;
  ForEachMaterial([&](Material& m) {
    m.SetColor("_Color", c);
    m.SetRenderQueue(queue);
  });
}

void GameUnitController::SetLight(const Color& c) {
  ForEachMaterial([&](Material& m) { m.SetColor("_Light", c); });
}

void GameUnitController::SetRimLight(const Color& rim_light) {
  // Alpha does not count: (0, 0, 0, 1) switches the keyword off and leaves the last rim colour in
  // the material.
  const bool on = rim_light.r > 0 || rim_light.g > 0 || rim_light.b > 0;
  ForEachMaterial([&](Material& m) {
    if (on) {
      m.SetColor("_RimLightColor", rim_light);
      m.EnableKeyword("RIM_LIGHT");
    } else {
      m.DisableKeyword("RIM_LIGHT");
    }
  });
}

void GameUnitController::SetEffectTexture(std::shared_ptr<engine::Texture> texture, float alpha,
                                          float normal_light_alpha) {
  if (renderers().empty()) return;
  ForEachMaterial([&](Material& m) {
    m.SetTexture("_UnitEffectTex", texture);
    m.SetFloat("_UnitEffectAlpha", alpha);
    m.SetFloat("_UnitEffectNormalLightAlpha", normal_light_alpha);
    texture ? m.EnableKeyword("GAME_UNIT_EFFECT") : m.DisableKeyword("GAME_UNIT_EFFECT");
  });
}

void GameUnitController::SetDissolution(std::shared_ptr<engine::Texture> texture, float progress) {
  if (renderers().empty()) return;
  ForEachMaterial([&](Material& m) {
    m.SetTexture("_DissolutionTex", texture);
    m.SetFloat("_DissolutionProgress", progress);
    texture ? m.EnableKeyword("DISSOLUTION") : m.DisableKeyword("DISSOLUTION");
  });
}

void GameUnitController::SetShadowParams(float pos_y, float alpha) {
  ForEachMaterial([&](Material& m) {
    m.SetFloat("_ShadowY", pos_y);
    m.SetFloat("_ShadowAlpha", alpha);
  });
}

void GameUnitController::ForceUseTransparentQueue(bool force_use) {
  force_use_transparent_queue = force_use;
  // Same rule as in SetColor, using the stored tint; without an early return, it also sets the
  // queue when the flag is unchanged.
  const int queue = color.a == 1 && !force_use ? unit_solid_queue : unit_alpha_queue;
  ForEachMaterial([&](Material& m) { m.SetRenderQueue(queue); });
}

void GameUnitController::OnCustomAnimEvent(const engine::AnimationEvent& e) {
  if (e.animatorClipInfo.weight < 0.5f) return;
  engine::Animator* a = animator.Get();
  if (!a) a = GetComponent<engine::Animator>();  // an event before Awake (a hand-made object)
  // Without an animator this is false, so an event with float parameter 0 passes and one with 1 is
  // dropped.
  const bool same = a && a->GetCurrentAnimatorStateInfo(0) == e.animatorStateInfo;
  if (same != (e.floatParameter != 0)) return;
  const auto& state = e.animatorStateInfo;
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_AnimEvent, unit_guid,
                                             {int32_t(e.intParameter), state.speed * state.speedMultiplier});
}
