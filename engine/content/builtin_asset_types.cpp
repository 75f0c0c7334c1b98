/*
 * Gives the content layer's asset types their loaders and builders and enters them in the
 * registry. A Build function turns a source file into payload bytes, and the matching Load
 * function turns those bytes back into an object. Where a payload has to be decoded, bad input
 * gives null, with the reason left in ctx.error.
 */
#include "engine/content/builtin_asset_types.h"

#include <limits>

#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/content_json.h"
#include "engine/content/object_tree.h"
#include "engine/content/text_asset.h"
#include "engine/core/game_object.h"

namespace engine {

namespace {

using J = nlohmann::ordered_json;
using K = SerializedValue::Kind;

// --- TextAsset: the bytes as they are ---

std::shared_ptr<Object> LoadText(AssetLoadContext& ctx) {
  // The payload is only a view, so the asset gets its own copy of the bytes.
  auto t = std::make_shared<TextAsset>(std::vector<uint8_t>(ctx.payload.begin(), ctx.payload.end()));
  t->SetName(ctx.name);
  return t;
}

bool BuildText(AssetBuildContext& ctx) {
  if (ctx.source_file.empty()) return ctx.Fail("a TextAsset needs a file");
  return ctx.ReadFile(ctx.source_file, &ctx.payload);
}

// --- GameObject templates ---

std::shared_ptr<Object> LoadTemplate(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  auto tree = std::make_shared<ObjectTreeData>();
  if (!DecodeObjectTree(v, false, tree.get(), &ctx.error)) return nullptr;
  std::string label = "template \"" + ctx.name + "\"" + (ctx.bundle ? " of " + ctx.bundle->bundleName() : "");
  ObjectTreeInstancer inst(std::move(tree), false, ctx.bundle, std::move(label));
  // The largest step count is passed so that this one call covers the whole tree before the root
  // is returned.
  inst.Step(std::numeric_limits<size_t>::max());
  return inst.root();
}

bool BuildTemplate(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  // A template's root is named after the asset unless its source names it.
  if (j.is_object() && !j.contains("name")) j["name"] = ctx.asset_name;
  // The name has to be added before this call: inserting a key can move the members of j in
  // memory, and JSON paths are looked up by address.
  ObjectTreeData tree;
  if (!ObjectTreeFromJson(j, false, ctx, &tree)) return false;
  ctx.payload = EncodeObjectTree(tree).Encode();
  return true;
}

// --- AssetBundleManifest ---

std::shared_ptr<Object> LoadManifest(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  const SerializedValue* bundles = v.Find("bundles");
  if (!bundles || bundles->kind() != K::List) {
    ctx.error = "no bundle list";
    return nullptr;
  }
  auto m = std::make_shared<AssetBundleManifest>();
  for (const auto& b : bundles->AsList()) {
    const SerializedValue* name = b.Find("name");
    if (!name || name->kind() != K::String) {
      ctx.error = "a bundle entry has no name";
      return nullptr;
    }
    std::vector<std::string> deps;
    // A bundle without "dependencies" still gets an entry, with an empty list, so
    // GetAllAssetBundles names it.
    if (const SerializedValue* d = b.Find("dependencies"))
      for (const auto& x : d->AsList()) deps.push_back(x.AsString());
    m->SetDependencies(name->AsString(), std::move(deps));
  }
  return m;
}

}  // namespace

void RegisterContentTypes() {
  AssetTypeRegistry::Register<TextAsset>("TextAsset", LoadText, BuildText);
  AssetTypeRegistry::Register<GameObject>("GameObject", LoadTemplate, BuildTemplate);
  // No builder is given, so a source entry of this type is refused;
  // BundleBuilder::BuildManifestBundle writes the payload from the built set instead.
  AssetTypeRegistry::Register<AssetBundleManifest>("AssetBundleManifest", LoadManifest);
}

}  // namespace engine
