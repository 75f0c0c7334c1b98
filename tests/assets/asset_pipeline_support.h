// Shared by the loading manager, bundle database, facade, shader and patch tests: a fresh engine with
// its package, data and streaming-assets folders, and catalogues of real engine bundles built with the
// content layer's builder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/routine.h"
#include "engine/core/debug.h"

namespace assets_test {

using Json = nlohmann::ordered_json;

// One bundle of a test catalogue: its assets (content layer source entries) and sources.
struct BundleSpec {
  std::string name;
  std::vector<std::string> dependencies;
  Json assets = Json::array();  // [{"file": ..., "type": ..., "name": ...}], files in `files`
  Json scenes = Json::array();
  std::map<std::string, std::string> files;  // relative source path -> content
  int priority = 0;
  bool in_state = true;  // the catalogue's state lists the file (and the file is written)
  std::vector<uint8_t> raw;  // set: these bundle bytes as they are (not in the manifest)
};

// A text asset entry of `name` holding `text`.
BundleSpec TextBundle(const std::string& bundle, const std::map<std::string, std::string>& assets,
                      std::vector<std::string> deps = {}, int priority = 0);
// The bundle "ui.prefab.emojigo.ast" with the empty prefab "EmojiGo" (path "UI/Prefab/EmojiGo").
BundleSpec EmojiGoBundle();
// A bundle of shaders, each declaring the given name, stored under the given asset name.
BundleSpec ShaderBundle(const std::string& bundle, const std::map<std::string, std::string>& asset_to_shader_name);

// Built bundles: name -> engine bundle bytes (deterministic for the same specs).
struct BuiltSet {
  std::map<std::string, std::vector<uint8_t>> bytes;
  std::map<std::string, std::string> md5;  // upper case
};
// Builds the bundles and the manifest bundle named `platform` (default "Android").
BuiltSet BuildBundles(const std::vector<BundleSpec>& specs, const std::string& platform = "Android");

// Writes a loose catalogue into `dir` ("/"-terminated): files data/XX/MD5.abd (32-byte prefix +
// bundle) for the bundles in state, the set (every bundle and the manifest bundle), the state and the
// version file (version, MD5 of the set file). Returns what it built.
BuiltSet WriteCatalogue(const std::string& dir, const std::vector<BundleSpec>& specs, int version,
                        const std::string& platform = "Android");
// The bundle file (prefix + bundle) as a server or a catalogue folder holds it.
std::string BundleFileBytes(const std::vector<uint8_t>& bundle);

// Collects the engine's log lines while alive.
class LogLines {
 public:
  LogLines();
  ~LogLines();
  bool Contains(const std::string& part) const;
  int Count(const std::string& part) const;
  std::vector<std::string> Matching(const std::string& part) const;
  std::string All() const;
  void Clear() { lines_.clear(); }

 private:
  int id_ = 0;
  std::vector<std::pair<std::string, engine::LogType>> lines_;
};

// A fresh engine for one test: folders under the build tree for the package (data path, whose
// "assets/Android/" is the inner set), the writable data (external "Android/" and "download/") and
// streaming assets (a packed inner set); every bundle unloaded and the loading manager reset at both
// ends. Frames are driven by the test (fixed steps), and after each frame the manager's Update runs,
// as the entry does.
class PipelineEnv {
 public:
  PipelineEnv();
  ~PipelineEnv();

  std::string inner_dir() const { return root_ + "/package/assets/Android/"; }
  std::string external_dir() const { return root_ + "/data/Android/"; }
  std::string download_dir() const { return root_ + "/data/download/"; }
  std::string streaming_dir() const { return root_ + "/package/streaming"; }
  const std::string& root() const { return root_; }
  engine::FrameLoop& loop() { return *loop_; }

  // One frame of `dt` seconds, then AssetBundleManager::Update.
  void Frame(float dt = 0.1f);
  void Frames(int n, float dt = 0.1f);
  // Frames until `done` holds (checked after each frame) or `max_frames` ran; whether it held.
  bool FramesUntil(const std::function<bool()>& done, int max_frames = 600, float dt = 0.1f);
  // Frames in real time (for downloads): polls until `done` or `seconds` of wall time.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20);
  // Runs AssetBundleManager::Initialize to its end (a few frames); fails the test when it does not end.
  void Initialize();
  // Runs a routine on a behaviour of the test's own.
  engine::Coroutine Start(engine::Routine routine);

 private:
  std::string root_;
  std::unique_ptr<engine::FrameLoop> loop_;
  engine::Behaviour* host_ = nullptr;
};

}  // namespace assets_test
