// The video layer's component types, by name, for object templates, scenes and scripts.
//
//   engine::RegisterVideoTypes();   // idempotent; only engine::RegisterEngineTypes() calls it
//
// "VideoPlayer" (video_player.h) with the designer values url (string), length (seconds, number),
// isLooping, playOnAwake (bool) and timeUpdateMode (0 game time, 1 unscaled; others refused).
#pragma once

namespace engine {

void RegisterVideoTypes();

}  // namespace engine
