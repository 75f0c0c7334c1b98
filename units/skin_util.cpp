/*
 * Merges several skinned renderers into one mesh and re-binds a renderer to another skeleton,
 * matching bones by name in both cases. A merge first gives the bone names their slots and records
 * which slot each part's own bone indices lead to. It then walks the combined vertices part by
 * part and rewrites bone indices and texture coordinates in place. Re-binding works from a name
 * map such as GetBoneMap builds from the new skeleton.
 */
#include "units/skin_util.h"

#include <span>
#include <stdexcept>

#include "engine/core/game_object.h"

using engine::BoneWeight;
using engine::Transform;

namespace {

[[noreturn]] void ThrowBoneIndexPastBones(size_t part, int index, size_t bones) {
  throw std::runtime_error("skin " + std::to_string(part) + " weighs bone " + std::to_string(index) + " of " +
                           std::to_string(bones));
}

}  // namespace

SkinUtil::MergedSkin SkinUtil::MergeSkins(const std::vector<SkinPart>& parts) {
  MergedSkin out;
  out.bone_map.reserve(100);
  std::vector<engine::Matrix4x4> bindposes;
  bindposes.reserve(100);
  // All parts are checked up front, because the later loops dereference skin and sharedMesh()
  // without testing them again.
  for (size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].skin || !parts[i].skin->sharedMesh())
      throw std::runtime_error("skin " + std::to_string(i) + " has no mesh");
  std::vector<engine::CombineInstance> combine;
  combine.reserve(parts.size());
  // Every part's bone -> slot table, one after the other: slot_start[i] is where part i's begins.
  std::vector<int> slots;
  // One entry more than there are parts, so that slot_start[i + 1] - slot_start[i] is the table
  // length for the last part too. With bones {hip, spine} and {hip, arm}, slots becomes 0, 1, 0, 2
  // and slot_start 0, 2, 4; index 1 of the second part then reads slots[2 + 1], slot 2.
  std::vector<size_t> slot_start(parts.size() + 1, 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    const engine::SkinnedMeshRenderer& skin = *parts[i].skin;
    const auto& mesh = skin.sharedMesh();
    combine.push_back({mesh, 0, engine::Matrix4x4::identity});
    const auto& bones = skin.bones();
    const auto& poses = mesh->bindposes();
    for (size_t j = 0; j < bones.size(); ++j) {
      const Transform* bone = bones[j].Get();
      if (!bone)
        throw std::runtime_error("skin " + std::to_string(i) + " bone " + std::to_string(j) + " is missing");
      // The next free slot is the size of slot_names, which grows only for a new name; for a known
      // name try_emplace changes nothing and it->second is the earlier slot.
      auto [it, added] = out.bone_map.try_emplace(bone->name(), int(out.slot_names.size()));
      if (added) {
        if (j >= poses.size())
          throw std::runtime_error("skin " + std::to_string(i) + " has no bind pose for bone " +
                                   bone->name());
        out.slot_names.push_back(bone->name());
        bindposes.push_back(poses[j]);
      }
      // Pushed for repeated names too, so that a part's own bone index stays the offset into its
      // table.
      slots.push_back(it->second);
    }
    slot_start[i + 1] = slots.size();
  }
  out.mesh = std::make_shared<engine::Mesh>();
  engine::Mesh& merged = *out.mesh;
  if (!merged.CombineMeshes(combine, true, false)) throw std::runtime_error("the part meshes do not combine");
  // The combined arrays hold each part's values in part order; remap and map them where they are rather
  // than building copies. A part without weights keeps the zero weights the combine gave it.
  const size_t total = size_t(merged.vertexCount());
  // The edits below take subspans that run up to the last vertex, so both arrays need an entry per
  // vertex even when no part brought any.
  if (merged.boneWeights().empty()) merged.SetBoneWeights(std::vector<BoneWeight>(total));
  if (merged.uv().empty()) merged.SetUVs(std::vector<engine::Vector2>(total));
  merged.EditBoneWeights([&](std::span<BoneWeight> weights) {
    size_t offset = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      const engine::Mesh& part = *parts[i].skin->sharedMesh();
      const size_t n = size_t(part.vertexCount());
      // A part without weights may have no bones either, and then even index 0 would fail the
      // range check.
      if (!part.boneWeights().empty()) {
        const int* table = slots.data() + slot_start[i];
        const size_t count = slot_start[i + 1] - slot_start[i];
        auto slot = [&](int& index) {
          // The cast turns a negative index into a huge one (-1 becomes 4294967295), so one
          // comparison covers both ends. An index is checked even when its weight is zero.
          if (size_t(unsigned(index)) >= count) ThrowBoneIndexPastBones(i, index, count);
          index = table[index];
        };
        for (BoneWeight& w : weights.subspan(offset, n)) {
          slot(w.boneIndex0);
          slot(w.boneIndex1);
          slot(w.boneIndex2);
          slot(w.boneIndex3);
        }
      }
      // Moves on past unweighted parts as well, or the parts after them would remap the wrong
      // vertices.
      offset += n;
    }
  });
  merged.EditUVs(0, [&](std::span<engine::Vector2> uvs) {
    size_t offset = 0;
    for (const SkinPart& part : parts) {
      const size_t n = size_t(part.skin->sharedMesh()->vertexCount());
      const engine::Vector2 scale = part.uv_scale, shift = part.uv_shift;
      for (engine::Vector2& uv : uvs.subspan(offset, n)) uv = engine::Vector2(uv.x * scale.x + shift.x, uv.y * scale.y + shift.y);
      offset += n;
    }
  });
  // The poses were pushed together with slot_names, so pose s belongs to slot s.
  merged.SetBindposes(std::move(bindposes));
  // This has to stay last, since the edits above work on the CPU copy that it drops.
  merged.UploadMeshData(true);
  return out;
}

std::unordered_map<std::string, Transform*> SkinUtil::GetBoneMap(Transform* root_bone) {
  std::unordered_map<std::string, Transform*> map;
  // Assignment through operator[] overwrites, which is what lets a later transform replace an
  // earlier one of the same name. The map holds plain pointers and does not keep the transforms
  // alive.
  ForEachBelow(root_bone, [&](Transform* t) { map[t->name()] = t; });
  return map;
}

void SkinUtil::ConnectToNewSkeleton(engine::SkinnedMeshRenderer* skin,
                                    const std::unordered_map<std::string, Transform*>& bone_map) {
  if (!skin) throw std::runtime_error("SkinUtil.ConnectToNewSkeleton: no skin");
  const Transform* old_root = skin->rootBone();
  // The root is looked up before anything is set, so a throw leaves the renderer as it was. A
  // renderer without a root bone ends in the same throw.
  auto root = old_root ? bone_map.find(old_root->name()) : bone_map.end();
  if (root == bone_map.end())
    throw std::runtime_error("SkinUtil.ConnectToNewSkeleton: the new skeleton has no root bone " +
                             (old_root ? old_root->name() : std::string("(none)")));
  std::vector<engine::Ref<Transform>> bones;
  bones.reserve(skin->bones().size());
  for (const auto& b : skin->bones()) {
    const Transform* t = b.Get();
    auto it = t ? bone_map.find(t->name()) : bone_map.end();
    // An unmatched bone still takes its place as an empty entry: vertex weights refer to bones by
    // position, and skipping one would shift all that follow.
    bones.emplace_back(it == bone_map.end() ? nullptr : it->second);
  }
  skin->SetBones(std::move(bones));
  skin->SetRootBone(root->second);
}
