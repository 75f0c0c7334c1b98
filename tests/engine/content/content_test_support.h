// Helpers shared by the content tests: a scratch source folder, log capture, building a set in memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_builder.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/engine_registration.h"

namespace engine::testing {

using J = nlohmann::ordered_json;

class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("content_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(const std::string& relative, const std::string& content) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::filesystem::path Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    return Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  std::filesystem::path WriteJson(const std::string& relative, const J& j) const { return Write(relative, j.dump(2)); }

 private:
  std::filesystem::path path_;
};

// Collects log lines while alive (attach after the FrameLoop exists: constructing one resets the events).
class LogCapture {
 public:
  LogCapture() {
    id_ = Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, LogType type) { lines_.push_back({text, type}); });
  }
  ~LogCapture() { Application::logMessageReceived().Remove(id_); }
  bool Contains(const std::string& part) const {
    for (const auto& l : lines_)
      if (l.first.find(part) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string s;
    for (const auto& l : lines_) s += l.first + "\n";
    return s;
  }
  size_t size() const { return lines_.size(); }

 private:
  int id_ = 0;
  std::vector<std::pair<std::string, LogType>> lines_;
};

// A frame loop for the test, with every bundle unloaded at both ends (bundles outlive loops).
class ContentTest : public ::testing::Test {
 protected:
  ContentTest() {
    RegisterEngineTypes();  // every engine layer's asset and component types, as bundletool and the client have
    AssetBundle::UnloadAllAssetBundles(true);
  }
  ~ContentTest() override { AssetBundle::UnloadAllAssetBundles(true); }

  // Builds the manifest's set from dir; fails the test on error.
  std::map<std::string, std::vector<uint8_t>> BuildSet(const J& manifest) {
    std::vector<BuiltBundle> set;
    std::string error;
    EXPECT_TRUE(BundleBuilder::Build(manifest, dir.path(), &set, &error)) << error;
    std::map<std::string, std::vector<uint8_t>> out;
    for (auto& b : set) out[b.name] = std::move(b.bytes);
    return out;
  }
  std::shared_ptr<AssetBundle> Load(const std::vector<uint8_t>& bytes) {
    auto b = AssetBundle::LoadFromMemory(bytes);
    EXPECT_TRUE(b) << logs.All();
    return b;
  }

  FrameLoop loop;
  LogCapture logs;  // after the loop
  ScratchDir dir;
};

}  // namespace engine::testing
