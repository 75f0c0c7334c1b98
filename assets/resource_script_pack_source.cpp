/*
 * Turns a pack request into a text asset load and hands the bytes to the caller's callback. The
 * load callback, an exception and a refused request all end in the same closure, which lets only
 * the first answer through. The asset is released right after, so the callback must copy any bytes
 * it wants to keep.
 */
#include "assets/resource_script_pack_source.h"

#include <memory>

#include "assets/asset_log.h"
#include "assets/game_resource_mgr.h"
#include "engine/content/text_asset.h"

void ResourceScriptPackSource::LoadPackAsync(const std::string& pack_name, Done done) {
  // Shared, because a flag captured by value would be separate in each copy of the closure.
  auto answered = std::make_shared<bool>(false);
  auto answer = [done, answered](const std::shared_ptr<engine::Object>& obj) {
    if (*answered) return;
    *answered = true;
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(obj);
    if (text) done(std::span<const uint8_t>(text->bytes()));
    else done(std::nullopt);
    // Also releases an object that arrived but is not a text asset.
    if (obj) GameResourceMgr::ReleaseAsset(obj.get(), -1);
  };
  std::shared_ptr<AssetBundles::ABLoadOptBase> op;
  try {
    op = GameResourceMgr::LoadAssetAsync(pack_name, "TextAsset", answer);
  } catch (const std::exception& e) {
    AssetBundles::LogError("ResourceScriptPackSource: " + pack_name + ": " + e.what());
    return answer(nullptr);
  }
  if (!op && !*answered) {
    AssetBundles::LogError("ResourceScriptPackSource: the loading manager refused " + pack_name);
    answer(nullptr);
  }
}
