/*
 * Fills the engine's type registries once per process by calling each layer's entry in turn, with
 * one component's field table written out in between.
 */
#include "engine/engine_registration.h"

#include <mutex>

#include "engine/animation/animation_types.h"
#include "engine/content/builtin_asset_types.h"
#include "engine/content/component_fields.h"
#include "engine/gui/gui_types.h"
#include "engine/particles/particle_types.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "engine/sdks/skeletal_animation_graphic.h"
#include "engine/video/video_types.h"

namespace engine {

void RegisterEngineTypes() {
  static std::once_flag once;
  // A second thread blocks here until the first run has finished, so no caller returns to
  // half-filled registries. Nothing called inside may call RegisterEngineTypes again: it would
  // wait on its own flag.
  std::call_once(once, [] {
    RegisterContentTypes();
    RegisterSdkTypes();
    ComponentFields::Register<SkeletalAnimationGraphic>("SkeletalAnimationGraphic")
        .Field("unscaledTime", &SkeletalAnimationGraphic::unscaledTime)
        .Field("timeScale", &SkeletalAnimationGraphic::timeScale)
        .Field("startingAnimation", &SkeletalAnimationGraphic::startingAnimation)
        .Field("startingLoop", &SkeletalAnimationGraphic::startingLoop);
    RegisterAnimationTypes();
    RegisterRenderTypes();
    RegisterVideoTypes();
    RegisterPhysicsTypes();
    RegisterGuiComponentTypes();
    RegisterParticleTypes();
  });
}

}  // namespace engine
