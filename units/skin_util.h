// SkinUtil: skeleton helpers shared by the unit combiners and the skeleton sliders.
//
//   auto map = SkinUtil::GetBoneMap(root);                  // every transform below root, by name
//   SkinUtil::ConnectToNewSkeleton(skin, map);              // re-bind a renderer to another skeleton
//   SkinUtil::MergedSkin m = SkinUtil::MergeSkins(parts);   // one skinned mesh from several
//
// MergeSkins gives the merged mesh one bone slot per distinct bone name, numbered in the order names
// are first met (parts in order, each part's bone list in order); a slot's bind pose is the one the
// bone has in the mesh where its name was first met. Each part's vertices follow those of the parts
// before it, with bone indices remapped to slots and texture coordinates mapped by (u * scale.x +
// shift.x, v * scale.y + shift.y). The mesh is uploaded and its CPU copy dropped. Throws
// std::runtime_error naming the part for a part without a mesh, a missing bone, a bone index past the
// part's bones or a bind pose list shorter than them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/transform.h"
#include "engine/math/vector2.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

class SkinUtil {
 public:
  struct SkinPart {
    const engine::SkinnedMeshRenderer* skin = nullptr;
    engine::Vector2 uv_scale{1, 1};
    engine::Vector2 uv_shift{0, 0};
  };
  struct MergedSkin {
    std::shared_ptr<engine::Mesh> mesh;
    std::unordered_map<std::string, int> bone_map;  // bone name -> slot
    std::vector<std::string> slot_names;            // slot -> bone name
  };

  static MergedSkin MergeSkins(const std::vector<SkinPart>& parts);

  // Every transform below `root_bone`, itself included, by name; for a repeated name the last one in
  // depth-first hierarchy order wins. A null root gives an empty map.
  static std::unordered_map<std::string, engine::Transform*> GetBoneMap(engine::Transform* root_bone);
  // Visits `root` and every transform below it, depth-first in hierarchy order.
  template <class F>
  static void ForEachBelow(engine::Transform* root, const F& f) {
    if (!root) return;
    f(root);
    for (int i = 0; i < root->childCount(); ++i) ForEachBelow(root->GetChild(i), f);
  }
  // Replaces each bone of `skin` by the map's transform of the same name (empty when the map has none)
  // and the root bone by the map's transform named like the old one; throws when the map lacks it.
  static void ConnectToNewSkeleton(engine::SkinnedMeshRenderer* skin,
                                   const std::unordered_map<std::string, engine::Transform*>& bone_map);
};
