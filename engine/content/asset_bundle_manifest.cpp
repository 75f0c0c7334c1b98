/*
 * Answers dependency questions from one sorted map of bundle name to direct dependencies; the
 * transitive list is worked out anew on each call by walking that map.
 */
#include "engine/content/asset_bundle_manifest.h"

#include <deque>
#include <set>

namespace engine {

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  for (const auto& [name, deps] : deps_) names.push_back(name);
  return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
  auto it = deps_.find(bundle);
  return it == deps_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  std::vector<std::string> out;
  auto start = deps_.find(bundle);
  if (start == deps_.end()) return out;
  // Seeding seen with the bundle itself keeps it out of the result: when a needs b and b needs a,
  // asking for a gives just b.
  std::set<std::string, std::less<>> seen{std::string(bundle)};
  std::deque<std::string> queue(start->second.begin(), start->second.end());
  while (!queue.empty()) {
    std::string b = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(b).second) continue;
    out.push_back(b);
    // A dependency without an entry of its own is still listed; it adds nothing to the queue.
    if (auto it = deps_.find(b); it != deps_.end()) queue.insert(queue.end(), it->second.begin(), it->second.end());
  }
  return out;
}

void AssetBundleManifest::SetDependencies(std::string bundle, std::vector<std::string> direct) {
  deps_[std::move(bundle)] = std::move(direct);
}

}  // namespace engine
