#include "engine/engine_registration.h"

#include <mutex>

#include "engine/animation/animation_types.h"
#include "engine/content/builtin_asset_types.h"
#include "engine/gui/gui_types.h"
#include "engine/particles/particle_types.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "engine/video/video_types.h"

namespace engine {

void RegisterEngineTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterContentTypes();
    RegisterAnimationTypes();
    RegisterRenderTypes();
    RegisterVideoTypes();
    RegisterPhysicsTypes();
    RegisterGuiComponentTypes();
    RegisterParticleTypes();
  });
}

}  // namespace engine
