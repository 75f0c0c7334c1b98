// The engine layer's registration entry: every engine subfolder's component types and asset types.
//
//   engine::RegisterEngineTypes();   // idempotent; called first by registration::RegisterAllTypes()
//
// Each engine subfolder that defines component or asset types has one entry of its own
// (engine/gui/gui_types.h, ...), and this calls them in layer order. A subfolder added later puts its
// entry here, never in a caller of its own.
#pragma once

namespace engine {

void RegisterEngineTypes();

}  // namespace engine
