// How the scene manager shows and hides the levels of its multi-level objects. units/ installs its dither
// fade here from its registration entry (world/ comes before units/ in the layers, so it can't call the
// fade itself); without a hook a level switch is instant: the object is activated or deactivated at once.
//
//   world_lod_fade::SetHook({.fade_in = ..., .fade_out = ...});   // units_registration.cpp, once
//   world_lod_fade::FadeIn(go, 0.7f);    // shows go (activating it), fading over 0.7 s
//   world_lod_fade::FadeOut(go, 0.5f);   // fades go out, then deactivates it (never destroys it)
//
// Main thread only. A null object is ignored.
#pragma once

#include <functional>

#include "engine/core/game_object.h"

namespace world_lod_fade {

struct Hook {
  std::function<void(engine::GameObject* go, float seconds)> fade_in;
  std::function<void(engine::GameObject* go, float seconds)> fade_out;  // deactivates at the end
};

// Replaces the hook; an empty hook restores the instant switches.
void SetHook(Hook hook);
bool HasHook();

void FadeIn(engine::GameObject* go, float seconds);
void FadeOut(engine::GameObject* go, float seconds);

}  // namespace world_lod_fade
