/*
 * These methods answer a load handle's questions from the engine operation that SetAssetOpt puts
 * into _sync_opt_, which may still be null. Done, progress and error are asked anew on each call,
 * while an asset, once found, stays in _asset and is returned without touching the request again.
 * The sub-asset load replaces just the asset lookup, and the simulated load fills _asset in its
 * constructor.
 */
#include "assets/load_operation_base.h"

#include <typeindex>

#include "engine/content/asset_bundle.h"
#include "engine/content/asset_type_registry.h"

namespace AssetBundles {
namespace {

// Folds ASCII letters alone, independent of the locale; other bytes stay as they are and must
// match exactly.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::shared_ptr<engine::Object> AssetBundleLoadOpt::asset() { return _asset_bundle; }

bool ABLoadOptBase::IsDone() { return _sync_opt_ && _sync_opt_->isDone(); }

std::string ABLoadOptBase::error() {
  if (!_error_.empty()) return _error_;
  return _sync_opt_ ? _sync_opt_->error() : std::string();
}

float ABLoadOptBase::progress() { return _sync_opt_ ? _sync_opt_->progress() : 0.0f; }

std::shared_ptr<engine::Object> ABLoadOptBase::asset() {
  if (_asset) return _asset;
  // An operation that is not an AssetBundleRequest fails the cast and leaves the asset null.
  if (auto* request = dynamic_cast<engine::AssetBundleRequest*>(_sync_opt_.get())) _asset = request->asset();
  return _asset;
}

ABLoadSubAssetOpt::ABLoadSubAssetOpt(const std::string& sub_asset_name, std::string asset_type)
    : _sub_asset_name_(Lower(sub_asset_name)), _asset_type_(std::move(asset_type)) {}

std::shared_ptr<engine::Object> ABLoadSubAssetOpt::asset() {
  if (_asset) return _asset;
  auto* request = dynamic_cast<engine::AssetBundleRequest*>(_sync_opt_.get());
  if (!request) return nullptr;
  const engine::AssetTypeInfo* type = engine::AssetTypeRegistry::Find(_asset_type_);
  if (!type) return nullptr;
  for (const auto& object : request->allAssets()) {
    // Exactly the type: a derived type does not count.
    if (!object) continue;
    // typeid yields the dynamic type only through a reference to the object; on the shared_ptr it
    // would name the pointer's type.
    const engine::Object& o = *object;
    if (std::type_index(typeid(o)) == type->cpp_type && Lower(o.name()) == _sub_asset_name_) {
      _asset = object;
      break;
    }
  }
  return _asset;
}

ABLoadSimulationOpt::ABLoadSimulationOpt(std::shared_ptr<engine::Object> asset, bool is_active) : _is_active_(is_active) {
  _asset = std::move(asset);
}

}  // namespace AssetBundles
