/*
 * Merges skinned parts into one mesh and one texture, then mounts the result on a skeleton. Init
 * resolves the parts into a job; Update drives it, the skin step leaving the mesh, bone map and
 * centre bone name in the owner, the texture step the base material and baked texture. Apply needs
 * the results of both steps and looks bones up by name, so the target skeleton may be a different
 * object from the parts.
 */
#include "units/model_combine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "assets/shader_mgr.h"
#include "engine/core/transform.h"
#include "engine/math/rect.h"
#include "engine/render/graphics.h"
#include "units/skin_util.h"

using engine::GameObject;
using engine::Material;
using engine::Mesh;
using engine::RenderTexture;
using engine::SkinnedMeshRenderer;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

namespace {

// Marks a material whose main texture is already baked: Apply sets it on its result, and the
// texture step copies such a part instead of combining it with its area texture.
constexpr const char* kCombineKeyword = "GAME_UNIT_COMBINE_TEX";

std::string PartText(size_t i) {
  return std::to_string(i);
}

double Now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool ModelCombine::CombineProcess::IsFace(int i) const {
  return std::find(face_index.begin(), face_index.end(), i) != face_index.end();
}

void ModelCombine::Init(const std::vector<GameObject*>& objs, const std::vector<std::string>& model_names,
                        std::vector<Vector4> uv_from, std::vector<Vector4> uv_to,
                        std::vector<std::shared_ptr<Material>> mats, const std::vector<int>& face_index) {
  // Built aside and installed at the end, so a throw below leaves the previous job untouched.
  auto job = std::make_unique<CombineProcess>();
  job->parent = this;
  job->face_index = face_index;
  // A short list is padded with nulls, which the loop fills with the part's shared material; face
  // parts go through the same checks as the others.
  mats.resize(objs.size());
  for (size_t i = 0; i < objs.size(); ++i) {
    GameObject* obj = objs[i];
    if (!obj || obj->IsDestroyed()) throw std::runtime_error("parts " + PartText(i) + " obj is nil");
    if (i >= model_names.size()) throw std::runtime_error("parts " + PartText(i) + " name is nil");
    const std::string& name = model_names[i];
    Transform* child = obj->transform()->Find(name);
    if (!child) throw std::runtime_error("can't find skin " + name + " in " + obj->name());
    auto* skin = child->gameObject()->GetComponent<SkinnedMeshRenderer>();
    if (!skin) throw std::runtime_error("no skin in " + name + " " + obj->name());
    // A zero-sized source area would turn the uv mapping into a division by zero.
    if (i < uv_from.size() && (uv_from[i].z == 0 || uv_from[i].w == 0))
      throw std::runtime_error("parts " + PartText(i) + " uv_from has zero width or height");
    job->skins.push_back(skin);
    if (!mats[i]) mats[i] = skin->sharedMaterial();
  }
  job->uv_from = std::move(uv_from);
  job->uv_to = std::move(uv_to);
  job->mats = std::move(mats);
  process_ = std::move(job);
}

ModelCombine::StepResult ModelCombine::CombineProcess::Step() {
  switch (state) {
    case 0:
      return SkinStep();
    case 1:
      return TextureStep();
    default:
      state = 3;
      return StepResult::kDone;
  }
}

ModelCombine::StepResult ModelCombine::CombineProcess::SkinStep() {
  if (uv_from.size() < skins.size() || uv_to.size() < skins.size())
    throw std::runtime_error("ModelCombine: " + std::to_string(skins.size()) + " parts but " +
                             std::to_string(std::min(uv_from.size(), uv_to.size())) + " uv rectangles");
  std::vector<SkinUtil::SkinPart> parts;
  std::string root_name;
  for (size_t i = 0; i < skins.size(); ++i) {
    if (IsFace(int(i))) continue;
    // The reference is weak and frames may pass after Init, so the part can be gone by now.
    SkinnedMeshRenderer* skin = skins[i].Get();
    if (!skin) throw std::runtime_error("ModelCombine: skin " + std::to_string(i) + " was destroyed");
    const Vector4 from = uv_from[i], to = uv_to[i];
    // Maps uv_from onto uv_to as uv * scale + offset. With from (0.5, 0, 0.5, 1) and to (0, 0.5,
    // 0.5, 0.5) the scale is (1, 0.5) and the offset (-0.5, 0.5), so (0.75, 1) lands on (0.25, 1).
    const Vector2 scale(to.z / from.z, to.w / from.w);
    parts.push_back({skin, scale, Vector2(to.x - from.x * scale.x, to.y - from.y * scale.y)});
    Transform* root = skin->rootBone();
    if (!root) throw std::runtime_error("ModelCombine: skin " + std::to_string(i) + " has no root bone");
    // The last non-face part's root wins; it serves as the centre when the merged bones lack
    // b_Spine.
    root_name = root->name();
  }
  SkinUtil::MergedSkin merged = SkinUtil::MergeSkins(parts);
  parent->mesh_ = std::move(merged.mesh);
  parent->bone_map_ = std::move(merged.bone_map);
  parent->center_bone_name_ = parent->bone_map_.count("b_Spine") ? "b_Spine" : root_name;
  state = 1;
  return StepResult::kContinue;
}

ModelCombine::StepResult ModelCombine::CombineProcess::TextureStep() {
  // Checked before the target is taken and made active, so this throw leaves no render state
  // changed.
  for (size_t i = 0; i < skins.size(); ++i)
    if (!IsFace(int(i)) && !mats[i])
      throw std::runtime_error("ModelCombine: part " + std::to_string(i) + " has no material");
  const auto previous = RenderTexture::active();
  rt = RenderTexture::GetTemporary(tex_size, tex_size, 0, engine::RenderTextureFormat::ARGB32);
  RenderTexture::SetActive(rt);
  // A pooled target comes back with its old pixels; they must not reach the bake.
  engine::GL::Clear(false, true, engine::Color(0, 0, 0, 0));
  auto copy_mat = std::make_shared<Material>(ShaderMgr::FindShader("Game/Utility/copy"));
  auto combine_mat = std::make_shared<Material>(ShaderMgr::FindShader("Game/Unit/CombineUnitTex"));
  auto quad = std::make_shared<Mesh>();
  for (size_t i = 0; i < skins.size(); ++i) {
    if (IsFace(int(i))) continue;
    const Vector4 to = uv_to[i], from = uv_from[i];
    // The corners are the part's uv_to area and the coordinates its uv_from area: a uv_to width of
    // 0.5 covers 64 of the 128 pixels.
    quad->SetVertices({Vector3(to.x, to.y, 0), Vector3(to.x + to.z, to.y, 0), Vector3(to.x, to.y + to.w, 0),
                       Vector3(to.x + to.z, to.y + to.w, 0)});
    quad->SetUVs({Vector2(from.x, from.y), Vector2(from.x + from.z, from.y), Vector2(from.x, from.y + from.w),
                  Vector2(from.x + from.z, from.y + from.w)});
    quad->SetTriangles({0, 1, 2, 2, 1, 3});
    const std::shared_ptr<Material>& part_mat = mats[i];
    // Ends as the last non-face part's material, which Apply uses as the base of the combined
    // skin.
    parent->mat_ = part_mat;
    auto source = std::dynamic_pointer_cast<engine::Texture2D>(part_mat->mainTexture());
    Material* draw = nullptr;
    if (part_mat->IsKeywordEnabled(kCombineKeyword)) {
      draw = copy_mat.get();
      draw->SetMainTexture(source);
    } else {
      draw = combine_mat.get();
      draw->SetMainTexture(source);
      draw->SetTexture("_AreaTex", part_mat->GetTexture("_AreaTex"));
    }
    draw->SetVector("_uv_param", Vector4(0, 0, 1, 1));
    draw->SetPass(0);
    engine::Graphics::DrawMeshNow(quad, engine::Matrix4x4::identity);
  }
  RenderTexture::SetActive(rt);
  auto tex = std::make_shared<engine::Texture2D>(tex_size, tex_size, engine::TextureFormat::ARGB32, true);
  tex->SetWrapMode(engine::TextureWrapMode::Clamp);
  tex->ReadPixels(engine::Rect(0, 0, tex_size, tex_size), 0, 0);
  // Builds the mip levels and gives up the CPU copy, so the pixels cannot be read back afterwards.
  tex->Apply(true, true);
  // Put back before rt returns to the pool, so a released target is not left active.
  RenderTexture::SetActive(previous);
  RenderTexture::ReleaseTemporary(rt);
  rt.reset();
  parent->tex_ = std::move(tex);
  engine::Object::DestroyImmediate(copy_mat.get());
  engine::Object::DestroyImmediate(combine_mat.get());
  engine::Object::DestroyImmediate(quad.get());
  state = 2;
  return StepResult::kYield;
}

double ModelCombine::Update(float max_time, bool& is_finish) {
  const double deadline = Now() + double(max_time);
  is_finish = false;
  // Without a job the loop is skipped and is_finish stays false, also in calls after the finishing
  // one, so the caller has to stop at the first true. With a job, at least one step runs per call
  // even on a budget of 0.
  while (process_) {
    const StepResult r = process_->Step();
    if (r == StepResult::kDone) {
      process_.reset();
      is_finish = true;
      break;
    }
    if (r == StepResult::kYield || Now() > deadline) break;
  }
  return deadline - Now();
}

GameObject* ModelCombine::Apply(GameObject* base_obj, const std::string& root_bone_name) {
  if (!mesh_) throw std::runtime_error("ModelCombine.Apply: nothing combined yet");
  if (!tex_ || !mat_) throw std::runtime_error("ModelCombine.Apply: the texture is not baked yet");
  if (!base_obj || base_obj->IsDestroyed()) throw std::runtime_error("ModelCombine.Apply: base_obj is nil");
  Transform* root = base_obj->transform()->Find(root_bone_name);
  if (!root) throw std::runtime_error("ModelCombine.Apply: no " + root_bone_name + " in " + base_obj->name());
  Transform* holder = root->parent();
  if (!holder) throw std::runtime_error("ModelCombine.Apply: " + root_bone_name + " has no parent");
  GameObject* skin_go = nullptr;
  SkinnedMeshRenderer* skin = nullptr;
  for (int i = 0; i < holder->childCount(); ++i) {
    Transform* c = holder->GetChild(i);
    // The object of an earlier Apply is reused, so repeated calls do not pile up skins.
    if (c->name() != "skin") continue;
    skin_go = c->gameObject();
    skin = skin_go->GetComponent<SkinnedMeshRenderer>();
    if (!skin) throw std::runtime_error("ModelCombine.Apply: the skin object has no skinned mesh renderer");
    break;
  }
  // The slots follow the bone map's indices; a bone missing below root leaves its slot empty.
  std::vector<engine::Ref<Transform>> bones(bone_map_.size());
  Transform* center = nullptr;
  SkinUtil::ForEachBelow(root, [&](Transform* t) {
    auto it = bone_map_.find(t->name());
    if (it != bone_map_.end()) bones[size_t(it->second)] = t;
    if (t->name() == center_bone_name_) center = t;
  });
  if (!center)
    throw std::runtime_error("ModelCombine.Apply: no bone " + center_bone_name_ + " under " + root_bone_name);
  // Created after the last check, so a failed Apply adds nothing to the skeleton.
  if (!skin_go) {
    skin_go = GameObject::Create("skin");
    skin_go->transform()->SetParent(holder, false);
    skin = skin_go->AddComponent<SkinnedMeshRenderer>();
  }
  skin->SetSharedMesh(mesh_);
  skin->SetBones(std::move(bones));
  skin->SetRootBone(center);
  // Extents are half sizes, so they are doubled for the bounds after passing from the skin's space
  // through world space into root's.
  const Vector3 world = skin_go->transform()->TransformVector(mesh_->bounds().extents);
  skin->SetLocalBounds(engine::Bounds(Vector3(0, 0, 0), root->InverseTransformVector(world) * 2.0f));
  skin->SetSharedMaterial(mat_);
  // material() gives the renderer its own copy, so the baked texture and the keyword do not reach
  // the part's material.
  const std::shared_ptr<Material> own = skin->material();
  own->SetMainTexture(tex_);
  own->EnableKeyword(kCombineKeyword);
  skin_go->SetActive(true);
  return skin_go;
}

// Drops a running job as well; Apply throws until a new job has run both steps.
void ModelCombine::Release() {
  process_.reset();
  mesh_.reset();
  mat_.reset();
  bone_map_.clear();
  tex_.reset();
}
