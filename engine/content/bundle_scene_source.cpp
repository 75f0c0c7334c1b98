/*
 * Finds a scene by name or path among the loaded scene bundles and turns its stored payload into a
 * builder for the scene manager. Find reports the first bundle's match; Open searches again by
 * info.path, so a bundle unloaded in between gives a logged error and null. The decoded object
 * tree then goes to the builder, which instantiates it step by step.
 */
#include "engine/content/bundle_scene_source.h"

#include "engine/content/asset_bundle.h"
#include "engine/content/object_tree.h"
#include "engine/core/debug.h"

namespace engine {

namespace {

class BundleSceneBuilder final : public SceneBuilder {
 public:
  // bundle_ must stay declared before instancer_: members initialise in declaration order, and
  // bundle_.get() is read after the parameter was moved from.
  BundleSceneBuilder(std::shared_ptr<AssetBundle> bundle, std::shared_ptr<const ObjectTreeData> tree, std::string label)
      : bundle_(std::move(bundle)), instancer_(std::move(tree), true, bundle_.get(), std::move(label)) {}
  bool BuildStep(Scene) override { return instancer_.Step(BundleSceneSource::kObjectsPerStep); }
  float progress() const override { return instancer_.progress(); }

 private:
  std::shared_ptr<AssetBundle> bundle_;  // keeps the bundle object alive for asset references
  ObjectTreeInstancer instancer_;
};

std::weak_ptr<BundleSceneSource>& Registered() {
  static std::weak_ptr<BundleSceneSource> source;
  return source;
}

}  // namespace

void BundleSceneSource::EnsureRegistered() {
  // The manager may have dropped its sources (a new frame loop resets it); adding twice is avoided by
  // removing first.
  auto source = Registered().lock();
  if (!source) {
    source = std::make_shared<BundleSceneSource>();
    // Registered() holds a weak pointer only, so this static is the owner that lets later calls
    // find the same source and remove it before adding it again.
    static std::shared_ptr<BundleSceneSource> keep;
    keep = source;
    Registered() = source;
  }
  SceneManager::RemoveSceneSource(source);
  SceneManager::AddSceneSource(source);
}

bool BundleSceneSource::Find(std::string_view nameOrPath, Info& info) {
  for (const auto& b : AssetBundle::GetAllLoadedAssetBundles()) {
    if (!b->isStreamedSceneAssetBundle() || !b->file()) continue;
    if (const BundleSceneEntry* s = b->file()->FindScene(nameOrPath)) {
      info.name = s->name;
      info.path = s->path;
      info.buildIndex = -1;
      return true;
    }
  }
  return false;
}

std::unique_ptr<SceneBuilder> BundleSceneSource::Open(const Info& info) {
  for (const auto& b : AssetBundle::GetAllLoadedAssetBundles()) {
    if (!b->isStreamedSceneAssetBundle() || !b->file() || !b->file()->FindScene(info.path)) continue;
    std::string path;
    std::vector<uint8_t> payload;
    // A failed read ends the search: later bundles with the same scene are not tried.
    if (!b->ReadScene(info.path, &path, &payload)) return nullptr;
    std::string label = "scene " + path + " of " + b->bundleName();
    SerializedValue value;
    std::string error;
    auto tree = std::make_shared<ObjectTreeData>();
    // The object tree is decoded only if the payload decoded, so error comes from the step that
    // failed.
    if (!SerializedValue::Decode(payload, &value, &error) || !DecodeObjectTree(value, true, tree.get(), &error)) {
      Debug::LogError("BundleSceneSource.Open: " + label + ": " + error);
      return nullptr;
    }
    return std::make_unique<BundleSceneBuilder>(b, std::move(tree), std::move(label));
  }
  Debug::LogError("BundleSceneSource.Open: scene " + info.path + " is no longer loaded");
  return nullptr;
}

}  // namespace engine
