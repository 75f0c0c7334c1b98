/*
 * Adds each frame's time step to the graphic's clock and registers the component type by name,
 * with a once flag so repeated calls register nothing more.
 */
#include "engine/sdks/skeletal_animation_graphic.h"

#include <mutex>

#include "engine/core/component.h"
#include "engine/core/time.h"

namespace engine {

void SkeletalAnimationGraphic::Update() {
  animation_time_ += (unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()) * timeScale;
}

void RegisterSdkTypes() {
  static std::once_flag once;
  std::call_once(once, [] { ComponentRegistry::Register<SkeletalAnimationGraphic>("SkeletalAnimationGraphic"); });
}

}  // namespace engine
