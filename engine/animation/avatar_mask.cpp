/*
 * Keeps a list of transform paths with an active flag, at most one entry per path. Both
 * AddTransformPath overloads end in the one taking a string, which updates a listed path in place
 * or appends it. Changes raise version_, which tells holders of cached lookups to refresh.
 */
#include "engine/animation/avatar_mask.h"

#include <algorithm>
#include <functional>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

void AvatarMask::AddTransformPath(std::string path, bool active) {
  // Raised before the search, so setting a flag to the value it already has also counts as a
  // change.
  ++version_;
  for (auto& e : paths_)
    if (e.path == path) {
      e.active = active;
      return;
    }
  paths_.push_back({std::move(path), active});
}

void AvatarMask::AddTransformPath(const Transform* root, bool recursive) {
  if (!root) return;
  AddTransformPath(std::string(), true);
  if (!recursive) return;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(const Transform*, const std::string&)> walk = [&](const Transform* t, const std::string& prefix) {
    for (int i = 0; i < t->childCount(); ++i) {
      const Transform* c = t->GetChild(i);
      // The root's own name never enters a path: Spine under Hips under the root gives
      // "Hips/Spine". Siblings with the same name share one entry.
      std::string path = prefix.empty() ? c->gameObject()->name() : prefix + "/" + c->gameObject()->name();
      AddTransformPath(path, true);
      walk(c, path);
    }
  };
  walk(root, std::string());
}

// Later entries move down by one, so indices held by a caller go stale.
void AvatarMask::RemoveTransformPath(std::string_view path) {
  auto it = std::find_if(paths_.begin(), paths_.end(), [&](const Entry& e) { return e.path == path; });
  if (it == paths_.end()) return;
  paths_.erase(it);
  ++version_;
}

namespace {
bool InRange(int index, size_t n, const char* op) {
  if (index >= 0 && static_cast<size_t>(index) < n) return true;
  Debug::LogWarning(std::string("AvatarMask.") + op + ": index " + std::to_string(index) + " is out of range (the mask has " +
                    std::to_string(n) + " transforms)");
  return false;
}
}  // namespace

std::string AvatarMask::GetTransformPath(int index) const {
  return InRange(index, paths_.size(), "GetTransformPath") ? paths_[index].path : std::string();
}

bool AvatarMask::GetTransformActive(int index) const {
  return InRange(index, paths_.size(), "GetTransformActive") && paths_[index].active;
}

void AvatarMask::SetTransformActive(int index, bool active) {
  if (!InRange(index, paths_.size(), "SetTransformActive")) return;
  paths_[index].active = active;
  ++version_;
}

bool AvatarMask::IsTransformActive(std::string_view path) const {
  for (const auto& e : paths_)
    if (e.path == path) return e.active;
  return false;
}

}  // namespace engine
