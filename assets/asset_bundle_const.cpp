/*
 * Turns the running platform into a folder name and builds the bundle locations around it. On
 * Linux the name is a setting, so paths asked for after SetClientPlatform follow it, while strings
 * returned earlier keep the old name.
 */
#include "assets/asset_bundle_const.h"

#include "engine/core/application.h"

namespace AssetBundles {
namespace {

// A local static is created on first use, so the setting is ready even for a caller that runs
// during static initialisation.
std::string& ClientPlatformSetting() {
  static std::string name = "Android";
  return name;
}

}  // namespace

std::string AssetBundleConst::lang_abname = "language.";
std::vector<std::string> AssetBundleConst::builtin_white_list;
std::vector<std::string> AssetBundleConst::builtin_black_list = {"unit.unit4_ride.", "video.creatrole."};

std::string AssetBundleConst::GetPlatformName() {
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::OSXPlayer: return "OSX";
    case engine::RuntimePlatform::WindowsPlayer: return "Windows";
    case engine::RuntimePlatform::IPhonePlayer: return "iOS";
    case engine::RuntimePlatform::Android: return "Android";
    case engine::RuntimePlatform::WebGLPlayer: return "WebGL";
    case engine::RuntimePlatform::LinuxPlayer: return ClientPlatformSetting();
  }
  return {};
}

void AssetBundleConst::SetClientPlatform(std::string name) { ClientPlatformSetting() = std::move(name); }

// The reference stays valid, but its text changes with the next SetClientPlatform.
const std::string& AssetBundleConst::ClientPlatform() { return ClientPlatformSetting(); }

bool AssetBundleConst::IsWebBuild() { return engine::Application::platform() == engine::RuntimePlatform::WebGLPlayer; }

std::string AssetBundleConst::inner_path() {
  return "jar:file://" + engine::Application::dataPath() + "!/assets" + "/" + GetPlatformName() + "/";
}

std::string AssetBundleConst::external_path() {
  return engine::Application::persistentDataPath() + "/" + GetPlatformName() + "/";
}

std::string AssetBundleConst::download_path() { return engine::Application::persistentDataPath() + "/download/"; }


// FileLength adds this: 1000 bundle bytes make a 1032-byte file, or 1000 on the web.
std::int32_t AssetBundleConst::file_offset() { return IsWebBuild() ? 0 : kFilePrefixLength; }

}  // namespace AssetBundles
