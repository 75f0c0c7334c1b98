#pragma once
// IScriptPackSource: where LuaScriptReader gets its script packs from, the one thing the reader needs of
// the asset pipeline. The resource facade implements it over its text-asset loads; until then
// FileScriptPackSource reads the packs as plain files from the streaming-assets folder.
//
//   LuaScriptReader::SetPackSource(std::make_shared<MyFacadeSource>());   // once, before start-up
//
// Contract of LoadPackAsync(pack_name, done):
//   - pack_name is an asset path without extension ("sctexture_s"); loads may run concurrently.
//   - `done` runs at most once, on the main thread, either inside the call or during a later frame:
//     with the pack's bytes when the asset loaded as a text asset, with std::nullopt when it did not.
//   - The bytes are valid only during the call; the source releases its asset right after
//     (for the facade: ReleaseAsset(asset, -1)).
//   - A source may never call `done` (a load that never finishes); the reader then keeps waiting and
//     reports the missing packs (see LuaScriptReader::CoInitReader).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

class IScriptPackSource {
 public:
  using Done = std::function<void(std::optional<std::span<const uint8_t>> bytes)>;
  virtual ~IScriptPackSource() = default;
  virtual void LoadPackAsync(const std::string& pack_name, Done done) = 0;
};

// Reads "<folder>/<pack name>.bytes" whole, inside the call. A missing or unreadable file answers
// std::nullopt (and logs "FileScriptPackSource: cannot read <path>: <reason>"). With an empty folder the
// engine's streaming-assets folder at the time of the call is used.
class FileScriptPackSource final : public IScriptPackSource {
 public:
  explicit FileScriptPackSource(std::string folder = {}) : folder_(std::move(folder)) {}
  void LoadPackAsync(const std::string& pack_name, Done done) override;
  // The file that LoadPackAsync reads for `pack_name`.
  std::string PathOf(const std::string& pack_name) const;

 private:
  std::string folder_;
};
