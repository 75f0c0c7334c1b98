#pragma once
// MeshEffect: the common base of text/'s mesh modifiers (outline, gradient, fade, spacing...). It sits
// on the object of the graphic it reshapes; the graphic calls ModifyMesh after its own mesh build while
// the effect is enabled (graphic.h). Turning the effect on or off marks the graphic's vertices dirty,
// so the next build shows the change.
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/graphic.h"

class MeshEffect : public engine::Behaviour, public engine::MeshModifier {
 public:
  // The graphic on the same object; null when none.
  engine::Graphic* graphic() const { return GetComponent<engine::Graphic>(); }
  void OnEnable() override { SetGraphicDirty(); }
  void OnDisable() override { SetGraphicDirty(); }

 protected:
  MeshEffect() = default;
  MeshEffect(const MeshEffect& other) = default;
  void SetGraphicDirty() const {
    if (engine::Graphic* g = graphic()) g->SetVerticesDirty();
  }
};
