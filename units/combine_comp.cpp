/*
 * Merges a unit's part meshes into one skinned mesh with a single material, by gathering the
 * parts' textures as blocks of a shared atlas. CheckMaterialExist has to run first, because it
 * creates the rects_ map that records the blocks this object holds. Combine then calls
 * CombineMaterial, which finds or draws the blocks and writes them to uv_to, and CombineSkin,
 * which turns uv_to into texture coordinates and binds the merged mesh to the unit's bones.
 * OnDestroy walks the same map to hand the blocks back.
 */
#include "units/combine_comp.h"

#include <stdexcept>

#include "assets/shader_mgr.h"
#include "engine/core/debug.h"
#include "engine/math/mathf.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture_2d.h"
#include "units/skin_util.h"

namespace GameUnit {

using engine::Rect;

std::shared_ptr<RTBlockMgr> CombineComp::rt_block_mgr_;

namespace {
bool Empty(const Rect& r) {
  return r.width <= 0 || r.height <= 0;
}
}  // namespace

// The manager is made again when its render texture is gone, not just on first use. A texture
// limit of 1 gives a side of 1024 >> 1 = 512.
std::shared_ptr<RTBlockMgr> CombineComp::GetRTBlockMgr() {
  if (!rt_block_mgr_ || !rt_block_mgr_->rt())
    rt_block_mgr_ = RTBlockMgr::AddMgr(RTBlockMgr::MgrType::GameUnit,
                                       1024 >> engine::QualitySettings::masterTextureLimit());
  return rt_block_mgr_;
}

std::vector<bool> CombineComp::CheckMaterialExist(const std::vector<std::string>& mat_paths) {
  if (!rects_) rects_.emplace();
  auto atlas = GetRTBlockMgr();
  std::vector<bool> out;
  out.reserve(mat_paths.size());
  for (const std::string& path : mat_paths) {
    // A path already in rects_ must not reach GetBlock again: that takes a reference, and
    // OnDestroy releases each name once however often it was listed.
    if (rects_->count(path)) {
      out.push_back(true);
      continue;
    }
    const Rect r = atlas->GetBlock(path);
    if (!Empty(r)) (*rects_)[path] = r;
    out.push_back(!Empty(r));
  }
  return out;
}

Rect CombineComp::_RectMultRect(const Rect& rect1, const Rect& rect2) {
  using engine::Mathf::Clamp01;
  auto x = [&](float t) { return rect1.x + rect1.width * Clamp01(t); };
  auto y = [&](float t) { return rect1.y + rect1.height * Clamp01(t); };
  const float x0 = x(rect2.x), y0 = y(rect2.y), x1 = x(rect2.x + rect2.width), y1 = y(rect2.y + rect2.height);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Needs rects_ to exist, which Combine checks. If a part throws, the blocks stored before it stay
// in rects_, where OnDestroy still finds them.
std::shared_ptr<engine::Material> CombineComp::CombineMaterial(std::vector<Part>& parts,
                                                               Face::FacePlayer* face_player) {
  auto atlas = GetRTBlockMgr();
  const int limit = engine::QualitySettings::masterTextureLimit();
  auto draw = std::make_shared<engine::Material>(ShaderMgr::FindShader("Game/Unit/NewFace"));
  for (Part& part : parts) {
    if (auto it = rects_->find(part.mat_path); it != rects_->end()) {
      part.uv_to = it->second;
      continue;
    }
    if (const Rect r = atlas->GetBlock(part.mat_path); !Empty(r)) {
      (*rects_)[part.mat_path] = r;
      part.uv_to = r;
      continue;
    }
    std::shared_ptr<engine::Material> src =
        part.mat ? part.mat : (part.skin ? part.skin->sharedMaterial() : nullptr);
    auto tex = src ? std::dynamic_pointer_cast<engine::Texture2D>(src->mainTexture()) : nullptr;
    if (!tex)
      throw std::runtime_error("CombineComp: part " + part.mat_path +
                               " has no material with a 2D main texture");
    if (part.type == "head") {
      if (!face_player)
        throw std::runtime_error("CombineComp: the head part " + part.mat_path + " needs a face player");
      // The hash keeps the faces of different players apart. As the block is stored under this
      // longer name, the lookups by plain path above do not find it.
      const std::string name = part.mat_path + std::to_string(face_player->GetHashCode());
      const Rect r = atlas->NewBlock(name, tex->width() / (face_tex_rate << limit));
      part.uv_to = r;
      if (Empty(r)) continue;
      (*rects_)[name] = r;
      face_player->SetBaseTex(src->mainTexture(), part.uv_from);
      face_player->AddRT("CombineSkin", atlas->rt(), true, r);
      face_player->Render(*face_player->GetRenderTarget("CombineSkin"));
    } else {
      // The limit shrinks block and atlas alike: a texture 512 wide asks for 512 / 8 = 64 at limit
      // 0 and 512 / 16 = 32 at limit 1.
      const Rect r = atlas->NewBlock(part.mat_path, tex->width() / (tex_rate << limit));
      part.uv_to = r;
      if (Empty(r)) continue;
      (*rects_)[part.mat_path] = r;
      draw->SetMainTexture(tex);
      atlas->RenderBlock(r, draw.get());
    }
  }
  auto out = std::make_shared<engine::Material>(ShaderMgr::FindShader("Game/Unit/GameUnit"));
  out->SetMainTexture(atlas->rt());
  out->SetInt("_Cull", 0);
  return out;
}

engine::GameObject* CombineComp::CombineSkin(engine::GameObject* base_obj, const std::vector<Part>& parts,
                                             std::shared_ptr<engine::Material> material) {
  std::vector<SkinUtil::SkinPart> skins;
  for (const Part& part : parts) {
    if (!part.skin) throw std::runtime_error("CombineComp: part " + part.mat_path + " has no skin");
    // The length is squared, so the tolerance is 0.1: an offset of 0.2 gives 0.04 and is logged.
    if (part.skin->transform()->localPosition().sqrMagnitude() > 0.01f)
      engine::Debug::LogError("combine skin error: skin(" + part.skin->name() + ") position is not zero!");
    const Rect r = _RectMultRect(part.uv_to, part.uv_from);
    skins.push_back({part.skin, engine::Vector2(r.width, r.height), engine::Vector2(r.x, r.y)});
  }
  SkinUtil::MergedSkin merged = SkinUtil::MergeSkins(skins);
  engine::GameObject* skin_go = engine::GameObject::Create("skin");
  skin_go->transform()->SetParent(base_obj->transform(), false);
  auto* renderer = skin_go->AddComponent<engine::SkinnedMeshRenderer>();
  renderer->SetSharedMesh(merged.mesh);
  engine::Transform* root = base_obj->transform()->Find("b_Root/b_Center");
  std::vector<engine::Ref<engine::Transform>> bones(merged.slot_names.size());
  // A working copy of the name-to-slot map. Erasing a name once it is bound makes the first match
  // win, and what remains after the walk is the set of bones the skeleton lacks.
  auto left = merged.bone_map;
  SkinUtil::ForEachBelow(root, [&](engine::Transform* t) {
    auto it = left.find(t->name());
    if (it == left.end()) return;
    bones[size_t(it->second)] = t;
    left.erase(it);
  });
  for (const std::string& name : merged.slot_names)
    if (left.count(name)) engine::Debug::LogError("combine skin error: bone(" + name + ") is not matched!");
  renderer->SetBones(std::move(bones));
  renderer->SetRootBone(root);
  renderer->SetLocalBounds(engine::Bounds(engine::Vector3(0, 0, 0), merged.mesh->bounds().size()));
  renderer->SetSharedMaterial(std::move(material));
  skin_go->SetActive(true);
  return skin_go;
}

engine::GameObject* CombineComp::Combine(engine::GameObject* base_obj, std::vector<Part>& parts,
                                         Face::FacePlayer* face_player) {
  if (!rects_) throw std::runtime_error("CombineComp.Combine: CheckMaterialExist first");
  if (!base_obj || base_obj->IsDestroyed()) throw std::runtime_error("CombineComp.Combine: base_obj is nil");
  // The material comes first because CombineMaterial fills the uv_to that CombineSkin reads from
  // the same parts.
  auto material = CombineMaterial(parts, face_player);
  return CombineSkin(base_obj, parts, std::move(material));
}

// Blocks are released even when base_obj is null or already destroyed; only removing the "skin"
// child needs a live object.
void CombineComp::OnDestroy(engine::GameObject* base_obj) {
  if (rects_) {
    auto atlas = GetRTBlockMgr();
    for (const auto& [name, rect] : *rects_) atlas->ReleaseBlock(name);
    // Forgotten: a second call must not release the blocks again.
    rects_->clear();
  }
  if (base_obj && !base_obj->IsDestroyed())
    if (engine::Transform* skin = base_obj->transform()->Find("skin"))
      engine::Object::Destroy(skin->gameObject());
}

}  // namespace GameUnit
