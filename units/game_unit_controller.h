// GameUnitController: the component on a unit's object through which the scripts change how the unit is
// drawn (tint and render queue, light, rim light, effect overlay, dissolve, shadow, renderers on or off),
// and which passes the unit's animation events to the scripts.
//
//   local unit = go:GetComponent("GameUnitController")       -- scripts
//   unit.unit_guid = 1001; unit:SetColor(Color(1, 1, 1, 0.5)); unit.renderersEnable = false
//
// Unit materials: the own material copies (renderer.materials) of every renderer below the object,
// inactive ones included, whose own tag "RenderObjectType" is "GameUnit" (not the shader's); only those
// change, so the shared materials and other units stay as they are. Renderers and materials are collected
// on first use and kept until CleanMaterialCache; destroyed ones are skipped. Queues: 2500 while the tint
// is fully opaque and the transparent queue is not forced, else 3000. SetColor with the stored colour
// (the engine's colour equality) changes nothing at all.
//
// Events: clip events named "OnCustomAnimEvent" reach it on the animator's object. An event of a clip
// weighing less than 0.5 is dropped; a float parameter other than 0 lets the event through only from the
// state that is current on layer 0 (the same state record in every field), a float parameter of 0 only
// from any other state (the one being blended in). What passes becomes event ET_AnimEvent (301) with the
// tag unit_guid and the parameters [the event's int parameter, the state's speed × its speed multiplier].
//
// unit_guid: none, an integer (a 32-bit one; larger ones are kept as numbers), a number or a text, as the
// scripts give it; the tag of the unit's events. Main thread; events arrive during the animation update.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/core/behaviour.h"
#include "engine/math/color.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "host/game_event.h"

class GameUnitController : public engine::Behaviour {
 public:
  static constexpr int unit_solid_queue = 2500;
  static constexpr int unit_alpha_queue = 3000;

  GameUnitController() = default;
  // A copy keeps the designer values; its caches and animator are its own.
  GameUnitController(const GameUnitController& other);

  GameEventValue unit_guid;
  bool is_renderers_enable = true;
  bool force_use_transparent_queue = false;
  engine::Color color = engine::Color::white;
  engine::Ref<engine::Animator> animator;

  // A number or text for unit_guid: integers within 32 bits stay integers, others become numbers.
  static GameEventValue GuidOf(int64_t v);

  const std::vector<engine::Ref<engine::Renderer>>& renderers();
  const std::vector<engine::Ref<engine::Material>>& skinMaterials();
  bool renderersEnable() const { return is_renderers_enable; }
  void SetRenderersEnable(bool enable);
  void CleanMaterialCache();

  void SetColor(const engine::Color& c);
  void SetLight(const engine::Color& c);
  void SetRimLight(const engine::Color& rim_light);
  void SetEffectTexture(std::shared_ptr<engine::Texture> texture, float alpha, float normal_light_alpha);
  void SetDissolution(std::shared_ptr<engine::Texture> texture, float progress);
  void SetShadowParams(float pos_y, float alpha);
  void ForceUseTransparentQueue(bool force_use);

  void OnCustomAnimEvent(const engine::AnimationEvent& e);

 protected:
  void Awake() override;

 private:
  template <class F>
  void ForEachMaterial(F&& f);
  std::optional<std::vector<engine::Ref<engine::Renderer>>> _all_renderer;
  std::optional<std::vector<engine::Ref<engine::Material>>> _skin_mats;
};
