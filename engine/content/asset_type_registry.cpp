#include "engine/content/asset_type_registry.h"

#include <algorithm>
#include <deque>
#include <fstream>

namespace engine {

namespace {

struct Registry {
  std::deque<AssetTypeInfo> types;  // registration order; a deque keeps entries in place as types are added
};

Registry& Get() {
  static Registry r;
  return r;
}

}  // namespace

void AssetTypeRegistry::Add(AssetTypeInfo info) {
  auto& types = Get().types;
  for (auto& t : types)
    if (t.name == info.name) {
      t = std::move(info);
      return;
    }
  types.push_back(std::move(info));
}

const AssetTypeInfo* AssetTypeRegistry::Find(std::string_view name) {
  for (const auto& t : Get().types)
    if (t.name == name) return &t;
  return nullptr;
}

const AssetTypeInfo* AssetTypeRegistry::Find(std::type_index type) {
  for (const auto& t : Get().types)
    if (t.cpp_type == type) return &t;
  return nullptr;
}

bool AssetTypeRegistry::IsA(std::string_view type, std::string_view requested) {
  if (requested.empty() || requested == "Object") return true;
  std::string_view t = type;
  for (int guard = 0; guard < 32 && !t.empty(); ++guard) {  // a cycle of bases ends here
    if (t == requested) return true;
    const AssetTypeInfo* info = Find(t);
    if (!info) return false;
    t = info->base;
  }
  return false;
}

std::vector<std::string> AssetTypeRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& t : Get().types) names.push_back(t.name);
  return names;
}

bool AssetBuildContext::ReadFile(const std::filesystem::path& relative, std::vector<uint8_t>* out) {
  std::filesystem::path rel = relative.lexically_normal();
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
    return Fail("path \"" + relative.string() + "\" is not inside the source folder");
  std::filesystem::path full = source_root / rel;
  std::ifstream in(full, std::ios::binary);
  if (!in) return Fail("cannot read " + full.string());
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("cannot read " + full.string());
  return true;
}

bool AssetBuildContext::ReadJson(const std::filesystem::path& relative, nlohmann::ordered_json* out) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(relative, &bytes)) return false;
  try {
    *out = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    return Fail(relative.string() + ": " + e.what());
  }
  return true;
}

bool AssetBuildContext::BuildCheckedValue(const std::function<std::shared_ptr<Object>(AssetLoadContext&)>& load) {
  nlohmann::ordered_json source;
  if (!ReadSourceJson(&source)) return false;
  SerializedValue value;
  if (!ValueFromJson(source, &value)) return false;
  std::vector<uint8_t> bytes = value.Encode();
  AssetLoadContext check;
  check.name = asset_name;
  check.type = type;
  check.payload = bytes;
  if (!load(check)) return Fail(source_file.string() + ": " + check.error);
  payload = std::move(bytes);
  return true;
}

bool AssetBuildContext::CollectReferences(const SerializedValue& v) {
  switch (v.kind()) {
    case SerializedValue::Kind::AssetRef: {
      const std::string& b = v.AsAssetRef().bundle;
      if (b.empty() || b == bundle_name) return true;
      if (bundle_names && std::find(bundle_names->begin(), bundle_names->end(), b) == bundle_names->end())
        return Fail("reference to \"" + v.AsAssetRef().name + "\" in bundle \"" + b +
                    "\", which is not part of the set");
      if (std::find(referenced_bundles.begin(), referenced_bundles.end(), b) == referenced_bundles.end())
        referenced_bundles.push_back(b);
      return true;
    }
    case SerializedValue::Kind::List:
      for (const auto& e : v.AsList())
        if (!CollectReferences(e)) return false;
      return true;
    case SerializedValue::Kind::Map:
      for (const auto& [k, e] : v.AsMap())
        if (!CollectReferences(e)) return false;
      return true;
    default: return true;
  }
}

bool AssetBuildContext::ValueFromJson(const nlohmann::ordered_json& j, SerializedValue* out,
                                      const SerializedValue::RefResolver& resolver) {
  std::string why;
  if (!SerializedValue::FromJson(j, out, &why, resolver)) return Fail(why);
  return CollectReferences(*out);
}

}  // namespace engine
