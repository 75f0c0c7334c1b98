#include "units/skin_util.h"

#include <stdexcept>

#include "engine/core/game_object.h"

using engine::BoneWeight;
using engine::Transform;

SkinUtil::MergedSkin SkinUtil::MergeSkins(const std::vector<SkinPart>& parts) {
  MergedSkin out;
  out.bone_map.reserve(100);
  std::vector<engine::Matrix4x4> bindposes;
  bindposes.reserve(100);
  size_t total = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& mesh = parts[i].skin ? parts[i].skin->sharedMesh() : nullptr;
    if (!mesh) throw std::runtime_error("skin " + std::to_string(i) + " has no mesh");
    total += size_t(mesh->vertexCount());
  }
  std::vector<BoneWeight> weights(total);
  std::vector<engine::Vector2> uvs(total);
  std::vector<engine::CombineInstance> combine;
  combine.reserve(parts.size());
  std::vector<int> slots;
  size_t offset = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const engine::SkinnedMeshRenderer& skin = *parts[i].skin;
    const auto& mesh = skin.sharedMesh();
    combine.push_back({mesh, 0, engine::Matrix4x4::identity});
    const auto& bones = skin.bones();
    const auto& poses = mesh->bindposes();
    slots.assign(bones.size(), 0);
    for (size_t j = 0; j < bones.size(); ++j) {
      const Transform* bone = bones[j].Get();
      if (!bone)
        throw std::runtime_error("skin " + std::to_string(i) + " bone " + std::to_string(j) + " is missing");
      auto [it, added] = out.bone_map.try_emplace(bone->name(), int(out.slot_names.size()));
      if (added) {
        if (j >= poses.size())
          throw std::runtime_error("skin " + std::to_string(i) + " has no bind pose for bone " +
                                   bone->name());
        out.slot_names.push_back(bone->name());
        bindposes.push_back(poses[j]);
      }
      slots[j] = it->second;
    }
    auto slot = [&](int index) {
      if (index < 0 || size_t(index) >= slots.size())
        throw std::runtime_error("skin " + std::to_string(i) + " weighs bone " + std::to_string(index) +
                                 " of " + std::to_string(slots.size()));
      return slots[size_t(index)];
    };
    const auto& src_weights = mesh->boneWeights();
    const auto& src_uv = mesh->uv();
    const engine::Vector2 scale = parts[i].uv_scale;
    const engine::Vector2 shift = parts[i].uv_shift;
    const size_t n = size_t(mesh->vertexCount());
    for (size_t k = 0; k < n; ++k) {
      if (k < src_weights.size()) {
        BoneWeight w = src_weights[k];
        w.boneIndex0 = slot(w.boneIndex0);
        w.boneIndex1 = slot(w.boneIndex1);
        w.boneIndex2 = slot(w.boneIndex2);
        w.boneIndex3 = slot(w.boneIndex3);
        weights[offset + k] = w;
      }
      const engine::Vector2 uv = k < src_uv.size() ? src_uv[k] : engine::Vector2(0, 0);
      uvs[offset + k] = engine::Vector2(uv.x * scale.x + shift.x, uv.y * scale.y + shift.y);
    }
    offset += n;
  }
  out.mesh = std::make_shared<engine::Mesh>();
  if (!out.mesh->CombineMeshes(combine, true, false))
    throw std::runtime_error("the part meshes do not combine");
  out.mesh->SetBoneWeights(std::move(weights));
  out.mesh->SetBindposes(std::move(bindposes));
  out.mesh->SetUVs(std::move(uvs));
  out.mesh->RecalculateBounds();
  out.mesh->UploadMeshData(true);
  return out;
}

std::unordered_map<std::string, Transform*> SkinUtil::GetBoneMap(Transform* root_bone) {
  std::unordered_map<std::string, Transform*> map;
  ForEachBelow(root_bone, [&](Transform* t) { map[t->name()] = t; });
  return map;
}

void SkinUtil::ConnectToNewSkeleton(engine::SkinnedMeshRenderer* skin,
                                    const std::unordered_map<std::string, Transform*>& bone_map) {
  if (!skin) throw std::runtime_error("SkinUtil.ConnectToNewSkeleton: no skin");
  const Transform* old_root = skin->rootBone();
  auto root = old_root ? bone_map.find(old_root->name()) : bone_map.end();
  if (root == bone_map.end())
    throw std::runtime_error("SkinUtil.ConnectToNewSkeleton: the new skeleton has no root bone " +
                             (old_root ? old_root->name() : std::string("(none)")));
  std::vector<engine::Ref<Transform>> bones;
  bones.reserve(skin->bones().size());
  for (const auto& b : skin->bones()) {
    const Transform* t = b.Get();
    auto it = t ? bone_map.find(t->name()) : bone_map.end();
    bones.emplace_back(it == bone_map.end() ? nullptr : it->second);
  }
  skin->SetBones(std::move(bones));
  skin->SetRootBone(root->second);
}
