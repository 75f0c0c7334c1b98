// Puts the canvases into the cameras' pictures (see canvas_draw.cpp): the toolkit hands render's draw
// list its overlay, camera and world canvases, and rebuilds its layouts and graphics before the cameras
// record a frame. Idempotent; CanvasUpdates::EnsureHooked calls it.
#pragma once

namespace engine {

// `rebuild` runs the frame's layout and graphic rebuild (once a frame).
void InstallCanvasDrawing(void (*rebuild)());

}  // namespace engine
