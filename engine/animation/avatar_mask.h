// AvatarMask: the transforms (by path from the animated object) that a layer may move.
//
//   auto mask = std::make_shared<AvatarMask>();
//   mask->AddTransformPath("Hips/Spine");            // active
//   mask->AddTransformPath("Hips/Spine/Arm", false);  // listed, inactive
//
// A layer with a mask moves a transform only when its path is listed and active; the animated object
// itself has the path "". Properties other than transforms (active flags, enabled flags, fields) are never
// masked. Adding a path that is listed already sets its flag. Asset type "AvatarMask" (animation_types.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Transform;

class AvatarMask final : public Object {
 public:
  AvatarMask() = default;
  AvatarMask(const AvatarMask&) = default;

  int transformCount() const { return static_cast<int>(paths_.size()); }
  void AddTransformPath(std::string path, bool active = true);
  // Adds `root` (path "") and, with recursive, every transform below it by its path.
  void AddTransformPath(const Transform* root, bool recursive = true);
  void RemoveTransformPath(std::string_view path);
  // Out-of-range indices read "" and false (logged); a set is ignored.
  std::string GetTransformPath(int index) const;
  bool GetTransformActive(int index) const;
  void SetTransformActive(int index, bool active);
  // Whether the mask lets a layer move the transform at `path`.
  bool IsTransformActive(std::string_view path) const;
  // Bumped by every change, so cached lookups know when to refresh.
  uint64_t version() const { return version_; }

 protected:
  std::shared_ptr<Object> CloneObject() const override { return std::make_shared<AvatarMask>(*this); }

 private:
  struct Entry {
    std::string path;
    bool active = true;
  };
  std::vector<Entry> paths_;
  uint64_t version_ = 1;
};

}  // namespace engine
