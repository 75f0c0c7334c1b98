#include "assets/assets_registration.h"

#include "assets/asset_bundle_const.h"
#include "assets/patch_trial.h"
#include "assets/prefab_preloader.h"
#include "assets/shader_mgr.h"
#include "engine/core/application.h"
#include "host/game_object_manual_wrap.h"
#include "host/lua_runtime.h"

namespace {

using AssetBundles::AssetBundleConst;
using AssetBundles::PatchTrial;

// The catalogues of the external and downloaded sets, the trial's record and the kept catalogues.
std::vector<engine::lua::ScriptFolders::Own> AssetsClientFiles() {
  std::vector<engine::lua::ScriptFolders::Own> own;
  for (const std::string& dir : {AssetBundleConst::external_path(), AssetBundleConst::download_path()}) {
    for (const char* name : {AssetBundleConst::set_filename, AssetBundleConst::state_filename,
                             AssetBundleConst::set_version_filename}) {
      own.push_back({dir + name, false});
    }
  }
  const std::string data = engine::Application::persistentDataPath();
  own.push_back({data + "/" + PatchTrial::file_name, false});
  own.push_back({data + "/" + PatchTrial::kept_folder, true});
  return own;
}

}  // namespace

void RegisterAssetsTypes() {
  LuaRuntime::AddClientFiles(&AssetsClientFiles);
  PrefabPreloader::RegisterType();
  // The scripts' material swaps and ghosts find shaders as the game does; host can't name ShaderMgr.
  GameObjectManualWrap::SetFindShaderHook([](std::string_view name) { return ShaderMgr::FindShader(name); });
}
