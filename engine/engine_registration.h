// The engine layer's registration entry: every engine layer's asset types, component types, field kinds
// and animated fields.
//
//   engine::RegisterEngineTypes();   // idempotent; called first by registration::RegisterAllTypes()
//
// The engine's layers, bottom to top (a file includes headers of its own layer and the layers below,
// never above; scripts/check_engine_layers.py checks it):
//   1. math, web
//   2. core
//   3. content (the bundle format, serialized values, object trees, the asset type and component
//      field registries), lua, audio, sdks, android
//   4. animation
//   5. render, video
//   6. physics, gui, particles
//   7. this entry (engine/engine_registration.*)
// Each layer that owns types registers them from its own entry (content: builtin_asset_types.h,
// animation: animation_types.h, render: render_types.h, video: video_types.h, physics: physics_types.h,
// gui: gui_types.h, particles: particle_types.h, sdks: skeletal_animation_graphic.h, whose field tables sit
// here), and this calls them bottom up. The registries start empty: a user of the engine alone (bundletool's
// engine types, the engine's tests, the fuzz targets) calls this, never a layer's entry on its own. A
// subfolder added later puts its entry here.
#pragma once

namespace engine {

void RegisterEngineTypes();

}  // namespace engine
