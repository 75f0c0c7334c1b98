// TweenPluginManager: the one shared plugin of each value kind, made on first request and kept for the run.
#pragma once

#include "tween/tween_core.h"

namespace Tweening {

class TweenPluginManager {
 public:
  // The shared plugin for the type triple, or nullptr for a triple without one.
  template <typename T1, typename T2, typename TPlugOptions>
  static TweenPlugin<T1, T2, TPlugOptions>* GetDefaultPlugin() {
    return nullptr;
  }
};

template <>
TweenPlugin<float, float, FloatOptions>* TweenPluginManager::GetDefaultPlugin<float, float, FloatOptions>();
template <>
TweenPlugin<engine::Vector2, engine::Vector2, VectorOptions>*
TweenPluginManager::GetDefaultPlugin<engine::Vector2, engine::Vector2, VectorOptions>();
template <>
TweenPlugin<engine::Vector3, engine::Vector3, VectorOptions>*
TweenPluginManager::GetDefaultPlugin<engine::Vector3, engine::Vector3, VectorOptions>();
template <>
TweenPlugin<engine::Quaternion, engine::Vector3, QuaternionOptions>*
TweenPluginManager::GetDefaultPlugin<engine::Quaternion, engine::Vector3, QuaternionOptions>();

}  // namespace Tweening
