/*
 * Fills the hook table GameEntry uses with forwards into the asset pipeline, and lists the bundles
 * a start-up needs. Install mostly stores callables: it also sets the script reader's pack source
 * and hands StartupBundles to the bundle database as a function pointer. The lists behind
 * StartupBundles are thus read when that function is called, not when Install runs.
 */
#include "assets/asset_entry_services.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "assets/asset_bundle_manager.h"
#include "assets/game_resource_mgr.h"
#include "assets/resource_script_pack_source.h"
#include "assets/shader_mgr.h"
#include "host/game_entry_services.h"
#include "host/lua_script_reader.h"

void AssetEntryServices::Install() {
  auto& s = GameEntryServices::Get();
  s.initialize_bundles = [] {
    return std::make_shared<engine::Routine>(AssetBundles::AssetBundleManager::Initialize());
  };
  s.update_bundles = [] { AssetBundles::AssetBundleManager::Update(); };
  s.clear_bundles = [] { AssetBundles::AssetBundleManager::ClearAll(); };
  s.preload_assets = [] { return std::make_shared<engine::Routine>(GameResourceMgr::PreLoadAssets()); };
  s.init_shaders = [] { ShaderMgr::InitByGame(); };
  s.clear_shaders = [] { ShaderMgr::ClearAll(); };
  s.startup_ran = [](const std::string& fault) {
    AssetBundles::AssetBundleManager::database().OnStartupRan(fault);
  };
  LuaScriptReader::SetPackSource(std::make_shared<ResourceScriptPackSource>());
  AssetBundles::AssetBundleDataBase::startup_bundles = &AssetEntryServices::StartupBundles;
}

AssetBundles::AssetBundleDataBase::StartupBundles AssetEntryServices::StartupBundles() {
  AssetBundles::AssetBundleDataBase::StartupBundles out;
  for (const std::string& pack : LuaScriptReader::pack_list()) {
    // No catch here, unlike in add below: a script pack that no rule maps makes the whole call
    // throw.
    auto [bundle, asset] = GameResourceMgr::_GetAssetBundleByPath(pack);
    out.required.push_back(bundle);
    // What ResourceScriptPackSource loads.
    out.reads.push_back({bundle, asset, "TextAsset"});
  }
  // Paths no rule maps load nothing: they need no bundle.
  auto add = [&](const std::string& path) {
    try {
      out.if_listed.push_back(GameResourceMgr::_GetAssetBundleByPath(path).first);
    } catch (const std::invalid_argument&) {
    }
  };
  // Nothing removes duplicates: two paths in one bundle list it twice.
  for (const GameResourceMgr::PreloadInfo& p : GameResourceMgr::pre_load_path) add(p.path);
  for (const std::string& path : ShaderMgr::preload_shader_path()) add(path);
  return out;
}
