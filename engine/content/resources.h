// Resources: the player's built-in text resources, read by name.
//
//   auto bytes = engine::Resources::LoadText("game/util");   // nullopt when there is none
//
// A name is a relative path without extension ("game/util"). The resource is an in-memory entry set with
// SetText (tools and tests; it wins), else the file "<Application::dataPath()>/Resources/<name>.bytes",
// else ".txt", read whole. A name that is empty, absolute, or holds "..", "\" or a NUL finds nothing: it
// can never reach outside the folder. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AsyncOperation;

class Resources {
 public:
  Resources() = delete;
  static std::optional<std::vector<uint8_t>> LoadText(const std::string& name);
  // nullopt removes the entry.
  static void SetText(const std::string& name, std::optional<std::vector<uint8_t>> bytes);
  static void ClearTexts();

  // Frees assets nothing references. The sweep is done at the start of the next frame, when the
  // operation completes; requests of one frame share one sweep. Sweeps done are counted (never reset).
  static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
  static int unloadUnusedAssetsCount();
};

}  // namespace engine
