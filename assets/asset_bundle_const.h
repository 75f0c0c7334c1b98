// AssetBundleConst: the names, locations and constants that the whole asset pipeline shares.
//
//   AssetBundleConst::external_path()   // "<persistent data>/Android/"
//   AssetBundleConst::set_filename      // "_AssetBundleSet.txt"
//
// Platform: the player platforms have fixed names (macOS "OSX", Windows "Windows", iOS "iOS",
// Android "Android", web "WebGL"). The desktop client has no name of its own: it poses as the
// platform the bundles were built for, the client setting SetClientPlatform (the client's
// "--platform", default "Android"). The platform name is also the name of the manifest bundle.
//
// Locations end in "/" and are built from engine::Application's paths on every call, so a test or
// the client may set those paths first:
//   inner_path     "jar:file://" + data path + "!/assets" + "/" + platform + "/" (read with the
//                  engine's blocking request; on this platform the package is a folder, so this is
//                  <data path>/assets/<platform>/)
//   external_path  persistent data path + "/" + platform + "/"
//   download_path  persistent data path + "/download/"
//   file_offset    32 (the bundle file prefix), 0 in a web build
//
// `lang_abname`, `builtin_white_list` and `builtin_black_list` may be changed by the scripts; the
// other constants are fixed. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AssetBundles {

class AssetBundleConst {
 public:
  static constexpr const char* set_filename = "_AssetBundleSet.txt";
  static constexpr const char* state_filename = "_AssetBundleState.txt";
  static constexpr const char* set_version_filename = "_AssetBundleSetVersion.txt";
  static constexpr std::int32_t max_priority = 10000;
  static constexpr const char* build_path = "AssetBundles";
  static constexpr const char* export_path = "AssetBundlesExport";
  static constexpr const char* priority_rule_path = "Assets/EditorData/AssetBundlePriority/";
  static constexpr const char* inner_md5_filename = "_AssetBundleInnerMD5.txt";
  static constexpr const char* app_version_filename = "_AppVersion.txt";
  static constexpr const char* data_base_filename = "_DataBase.txt";
  static constexpr const char* asset_delivery_path = "AssetBundles/AssetDelivery";
  static constexpr const char* asset_delivery_pack_name = "asset_pack";
  static constexpr const char* asset_delivery_pack_folder = "Android";
  static constexpr bool encrypt = false;  // bundle files are never scrambled
  // The length of the bundle file prefix outside a web build.
  static constexpr std::int32_t kFilePrefixLength = 32;

  static std::string lang_abname;                      // "language."
  static std::vector<std::string> builtin_white_list;  // empty
  static std::vector<std::string> builtin_black_list;  // "unit.unit4_ride.", "video.creatrole."

  // The current platform's name; empty for a platform that has none.
  static std::string GetPlatformName();
  // The same, as the bundle build names it.
  static std::string _GetPlatformForAssetBundles() { return GetPlatformName(); }
  // The platform the desktop client poses as ("Android" until set).
  static void SetClientPlatform(std::string name);
  static const std::string& ClientPlatform();
  static bool IsWebBuild();

  static std::string inner_path();
  static std::string external_path();
  static std::string download_path();
  static std::int32_t file_offset();
  // The length of a bundle file holding `size` bundle bytes, in 64 bits (a size may be 2^31 - 1).
  static std::int64_t FileLength(std::int32_t size) { return std::int64_t{size} + file_offset(); }
};

}  // namespace AssetBundles
