// The units' bundle source of tests/units/data, built by bundletool into a scratch folder and loaded as
// a game loads bundles. Needs the bundletool binary at FRAMEWORK_BINARY_DIR/apps/bundletool/bundletool.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/content/asset_bundle.h"
#include "tests/command_run.h"

namespace unit_data {

// Builds the source into `out`; "" on success, else bundletool's output. Bundles loaded by earlier
// tests of the same process are unloaded first (a bundle loads once).
inline std::string Build(const std::filesystem::path& out) {
  engine::AssetBundle::UnloadAllAssetBundles(false);
  const test_support::CommandRun r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) +
                                                              "/apps/bundletool/bundletool build " +
                                                              FRAMEWORK_TEST_DATA_DIR + " " + out.string());
  return r.status == 0 ? std::string() : r.output;
}

inline std::shared_ptr<engine::AssetBundle> Load(const std::filesystem::path& out, const std::string& bundle) {
  return engine::AssetBundle::LoadFromFile((out / bundle).string());
}

}  // namespace unit_data
