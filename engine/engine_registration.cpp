#include "engine/engine_registration.h"

#include <mutex>

#include "engine/animation/animation_types.h"
#include "engine/content/asset_type_registry.h"
#include "engine/gui/gui_types.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"

namespace engine {

void RegisterEngineTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The content layer's built-in asset types (render data among them) register on first use of the
    // registry; touching it here makes them present before any bundle opens.
    AssetTypeRegistry::Find("");
    RegisterGuiComponentTypes();
    RegisterRenderTypes();
    RegisterAnimationTypes();
    RegisterPhysicsTypes();
  });
}

}  // namespace engine
