#pragma once
// UIGuideMask (least form): targets added with AddMaskGo(target, camera, event kind); when a target
// receives that kind of pointer event (OnTargetEvent), event 130 is appended with the tag = the
// instance id of the mask's own object and the parameters (target object, event kind).
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"

class UIGuideMask : public engine::Behaviour {
 public:
  // `camera`: the camera that sees the target (kept for the full mask's hit tests).
  void AddMaskGo(engine::GameObject* target, engine::Component* camera, int event_kind);
  void ClearMaskGo() { targets_.clear(); }
  // The target received a pointer event of `event_kind`.
  void OnTargetEvent(engine::GameObject* target, int event_kind);

 private:
  struct Target {
    engine::Ref<engine::GameObject> go;
    engine::Ref<engine::Component> camera;
    int kind;
  };
  std::vector<Target> targets_;
};
