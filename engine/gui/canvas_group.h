// CanvasGroup: one alpha and two input switches for an interface object and everything below it.
//
//   auto* group = go->AddComponent<engine::CanvasGroup>();
//   group->SetAlpha(0.5f);          // the object and its children show at half opacity
//
// Rules (as interface programmers know them):
//   - alpha is 1 on a new group and is clamped to [0, 1] on set; a NaN is refused (logged) and the old
//     value stays.
//   - interactable and blocksRaycasts are true on a new group; ignoreParentGroups is false.
//   - A group multiplies into the groups above it unless ignoreParentGroups is set; a disabled group counts
//     as absent. The combined alpha multiplies the vertex alpha of every graphic below (graphic.h); a
//     false blocksRaycasts anywhere in that chain makes ray casts miss the graphics below; a false
//     interactable makes the selectables below ignore input. Changing alpha, or enabling the group,
//     marks the graphics below for rebuild.
// Registered for object templates and scenes as "CanvasGroup" (gui_types.h).
#pragma once

#include "engine/core/behaviour.h"

namespace engine {

class CanvasGroup : public Behaviour {
 public:
  CanvasGroup() = default;
  CanvasGroup(const CanvasGroup& other) = default;

  float alpha() const { return alpha_; }
  void SetAlpha(float alpha);
  // Whether the selectables below take input.
  bool interactable() const { return interactable_; }
  void SetInteractable(bool v) { interactable_ = v; }
  // Whether the graphics below are hit by interface raycasts.
  bool blocksRaycasts() const { return blocks_raycasts_; }
  void SetBlocksRaycasts(bool v) { blocks_raycasts_ = v; }
  // When set, the groups above this one do not apply below it.
  bool ignoreParentGroups() const { return ignore_parent_groups_; }
  void SetIgnoreParentGroups(bool v);

  // The combined values over an object (its own groups and the ones above it, as the rules say).
  static float CombinedAlpha(const GameObject* go);
  static bool AllowsRaycasts(const GameObject* go);
  static bool AllowsInteraction(const GameObject* go);

  void OnEnable() override { MarkGraphicsDirty(); }
  void OnDisable() override { MarkGraphicsDirty(); }

 private:
  void MarkGraphicsDirty();

  float alpha_ = 1.0f;
  bool interactable_ = true;
  bool blocks_raycasts_ = true;
  bool ignore_parent_groups_ = false;
};

}  // namespace engine
