// BundleSceneSource: offers the scenes of loaded scene bundles to the SceneManager, so
// SceneManager::LoadScene(Async)("Level1" or "Scenes/Level1") builds them from bundle data.
//
// Registered with the SceneManager when the first scene bundle loads (again after a FrameLoop reset
// the scene sources). Scene names and paths match without regard to ASCII case; bundles are asked in
// load order. A build creates kObjectsPerStep objects per builder step (one step per frame in an async
// load), then applies the component fields; the builder keeps the bundle's bytes it read, so unloading
// the bundle meanwhile does not disturb it. A scene whose data is malformed logs an error and builds
// nothing.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/scene_manager.h"

namespace engine {

class BundleSceneSource final : public SceneSource {
 public:
  static constexpr size_t kObjectsPerStep = 256;

  static void EnsureRegistered();

  bool Find(std::string_view nameOrPath, Info& info) override;
  std::unique_ptr<SceneBuilder> Open(const Info& info) override;
};

}  // namespace engine
