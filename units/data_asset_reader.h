// DataAssetReader: reads the fields of a data asset's decoded value (a map) into C++ fields, for the
// loaders of units' asset types. A missing key or null keeps the field's default; a value of the
// wrong kind fails with "<path>.<key> is not <what>", the path naming where in the asset it is.
//
//   DataAssetReader r(value, "parts[2]", ctx);
//   if (!r.String("name", &part.name) || !r.Rect("rect", &part.rect)) return false;   // ctx.error set
//
// Rectangles and vectors take a list of numbers ([x, y, w, h]) or the typed form ({"$vec4": ...});
// quaternions a list of four or {"$quat": ...}; assets an {"$asset": ...} reference resolved through
// the load context; outside a bundle (the builder's check) a reference is accepted unresolved.
//
// DataAssetBuild(load) is the builder of such a type: the source JSON becomes the payload, checked by
// running `load` on it so that a bad source fails the build rather than the game.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/animation/gradient.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/serialized_value.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"

engine::AssetTypeRegistry::Builder DataAssetBuild(engine::AssetTypeRegistry::Loader load);

// The usual loader: decodes the payload, makes a T named after the asset and lets `fill` read the map;
// null (ctx.error set) when the payload is not a map or `fill` fails.
template <class T, class Fill>
std::shared_ptr<engine::Object> LoadDataAsset(engine::AssetLoadContext& ctx, const Fill& fill);

class DataAssetReader {
 public:
  DataAssetReader(const engine::SerializedValue& map, std::string path, engine::AssetLoadContext& ctx)
      : map_(map), path_(std::move(path)), ctx_(ctx) {}

  // False (ctx.error set) when the value is not a map.
  bool IsMap();
  bool Bool(const char* key, bool* out);
  bool Int(const char* key, int* out);
  bool Float(const char* key, float* out);
  bool String(const char* key, std::string* out);
  bool Rect(const char* key, engine::Rect* out);
  bool Vector3(const char* key, engine::Vector3* out);
  bool Quaternion(const char* key, engine::Quaternion* out);
  bool Gradient(const char* key, engine::Gradient* out);
  // An int or one of the names, numbered from 0.
  bool Enum(const char* key, std::initializer_list<const char*> names, int* out);
  // Each entry of a list, with its path ("<path>.<key>[i]"); `each` returns false to fail.
  bool List(const char* key,
            const std::function<bool(const engine::SerializedValue&, const std::string&)>& each);
  template <class T>
  bool Asset(const char* key, std::shared_ptr<T>* out) {
    std::shared_ptr<engine::Object> o;
    if (!AnyAsset(key, &o)) return false;
    if (!o) return true;
    *out = std::dynamic_pointer_cast<T>(o);
    return *out != nullptr || Fail(key, "an asset of the right type");
  }

 private:
  const engine::SerializedValue* Get(const char* key) const;
  bool Numbers(const char* key, int count, float* out);
  bool AnyAsset(const char* key, std::shared_ptr<engine::Object>* out);
  bool Fail(const char* key, const char* what);

  const engine::SerializedValue& map_;
  std::string path_;
  engine::AssetLoadContext& ctx_;
};

template <class T, class Fill>
std::shared_ptr<engine::Object> LoadDataAsset(engine::AssetLoadContext& ctx, const Fill& fill) {
  engine::SerializedValue value;
  if (!ctx.DecodeValue(&value)) return nullptr;
  auto asset = std::make_shared<T>();
  asset->SetName(ctx.name);
  DataAssetReader r(value, ctx.name, ctx);
  if (!r.IsMap() || !fill(asset.get(), r)) return nullptr;
  return asset;
}
