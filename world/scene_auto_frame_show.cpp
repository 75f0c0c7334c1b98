/*
 * Holds back an object's renderers and terrains for a count of frames, then switches them on and
 * disables itself, which ends the per-frame work.
 */
#include "world/scene_auto_frame_show.h"

#include <algorithm>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"

void SceneAutoFrameShow::OnEnable() {
  _cur_frame_count_ = 0;
}

void SceneAutoFrameShow::Update() {
  if (!is_show_) {
    // The sum is made in 64 bits because signed 32-bit overflow is undefined in C++; the clamp
    // brings it back into range.
    const int64_t next = static_cast<int64_t>(_cur_frame_count_) + one_frame_show_count_;
    _cur_frame_count_ = static_cast<int32_t>(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                                                  std::numeric_limits<int32_t>::max()));
    if (_cur_frame_count_ < show_frame_) return;
    TriggerShow();
  }
  SetEnabled(false);
}

void SceneAutoFrameShow::TriggerShow() { SetShown(true); }

void SceneAutoFrameShow::TriggerHide() { SetShown(false); }

void SceneAutoFrameShow::SetShown(bool shown) {
  // Set before the object check, so the state is recorded even when there is no object.
  is_show_ = shown;
  engine::GameObject* go = gameObject();
  if (!go) return;
  for (engine::Renderer* r : go->GetComponents<engine::Renderer>()) r->SetEnabled(shown);
  for (engine::Terrain* t : go->GetComponents<engine::Terrain>()) t->SetEnabled(shown);
}
