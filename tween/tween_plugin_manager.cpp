/*
 * Supplies the shared plugins for float, Vector2, Vector3 and quaternion tweens by specialising
 * GetDefaultPlugin for each type triple. The first call for a triple creates its plugin and later
 * calls return the same pointer, so callers share it and must not delete it.
 */
#include "tween/tween_plugin_manager.h"

#include "tween/float_plugin.h"
#include "tween/quaternion_plugin.h"
#include "tween/vector2_plugin.h"
#include "tween/vector3_plugin.h"

namespace Tweening {

// Kept for the whole run (never destroyed, as tweens may outlive static destruction order).
template <>
TweenPlugin<float, float, FloatOptions>* TweenPluginManager::GetDefaultPlugin<float, float, FloatOptions>() {
  static auto* float_plugin_ = new FloatPlugin;
  return float_plugin_;
}

template <>
TweenPlugin<engine::Vector2, engine::Vector2, VectorOptions>*
TweenPluginManager::GetDefaultPlugin<engine::Vector2, engine::Vector2, VectorOptions>() {
  static auto* vector2_plugin_ = new Vector2Plugin;
  return vector2_plugin_;
}

template <>
TweenPlugin<engine::Vector3, engine::Vector3, VectorOptions>*
TweenPluginManager::GetDefaultPlugin<engine::Vector3, engine::Vector3, VectorOptions>() {
  static auto* vector3_plugin_ = new Vector3Plugin;
  return vector3_plugin_;
}

// The animated value is a quaternion while start, end and change are Vector3, so a lookup must
// name both types; the quaternion type given twice would reach the primary template and return
// nullptr.
template <>
TweenPlugin<engine::Quaternion, engine::Vector3, QuaternionOptions>*
TweenPluginManager::GetDefaultPlugin<engine::Quaternion, engine::Vector3, QuaternionOptions>() {
  static auto* quaternion_plugin_ = new QuaternionPlugin;
  return quaternion_plugin_;
}

TweenPlugin<float, float, FloatOptions>* detail::DefaultFloatPlugin() {
  return TweenPluginManager::GetDefaultPlugin<float, float, FloatOptions>();
}

}  // namespace Tweening
