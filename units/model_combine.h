// ModelCombine: assembles a unit from part objects (each holding, under a named child, a skinned part
// mesh with its own material) into one skinned mesh and one baked 128 x 128 texture, in steps that the
// scripts spread over frames.
//
//   auto mc = std::make_shared<ModelCombine>();
//   mc->Init(objs, names, uv_from, uv_to, mats, face_index);   // throws the set-up errors below
//   bool done = false;
//   while (!done) mc->Update(0.002f, done);                    // once a frame; at least two calls
//   GameObject* skin = mc->Apply(skeleton, "b_Root");          // the "skin" child of b_Root's parent
//   mc->Release();                                             // drops the results, destroys nothing
//
// Steps: 0 skin (merges the non-face parts' meshes; bones by name, first met first), 1 texture (bakes
// each non-face part's uv_from area of its main texture into its uv_to area of the baked texture),
// 2 finish. A step is never cut short: the budget is checked only between steps, and the texture step
// always ends a call, so the finish comes in a later call. Parts listed in face_index are skipped by
// both steps.
//
// Ownership: the combined mesh and baked texture belong to whatever renderer Apply gives them to;
// Release only forgets them. The texture step's two drawing materials and its quad are destroyed when
// it ends, and its temporary target goes back to the pool.
//
// Failures throw std::runtime_error with the message the scripts see: the set-up errors ("parts {i}
// obj is nil", "parts {i} name is nil", "can't find skin {name} in {obj}", "no skin in {name} {obj}",
// "parts {i} uv_from has zero width or height"), a skin step with uv lists shorter than the parts or a
// part without a root bone, a texture step with a part that has no material, and an Apply that cannot
// place the skin. A failed step leaves the job at that step.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/vector4.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"

class ModelCombine {
 public:
  static constexpr int tex_size = 128;

  // What Update's steps answer: the loop goes on while time is left, ends this call, or ends the job.
  enum class StepResult { kContinue, kYield, kDone };

  struct CombineProcess {
    ModelCombine* parent = nullptr;
    int state = 0;  // 0 skin, 1 texture, 2 finish, 3 done
    std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skins;
    std::vector<engine::Vector4> uv_from, uv_to;
    std::vector<std::shared_ptr<engine::Material>> mats;
    std::vector<int> face_index;
    std::shared_ptr<engine::RenderTexture> rt;

    bool IsFace(int i) const;
    StepResult Step();
    StepResult SkinStep();
    StepResult TextureStep();
  };

  ModelCombine() = default;
  ModelCombine(const ModelCombine&) = delete;
  ModelCombine& operator=(const ModelCombine&) = delete;

  // `objs`, `model_names`, `mats` and the uv lists have one entry per part; a null object or material
  // is "missing"; `face_index` holds 0-based part indices, negative entries meaning none.
  void Init(const std::vector<engine::GameObject*>& objs, const std::vector<std::string>& model_names,
            std::vector<engine::Vector4> uv_from, std::vector<engine::Vector4> uv_to,
            std::vector<std::shared_ptr<engine::Material>> mats, const std::vector<int>& face_index);
  // Runs steps until the budget (seconds) is spent, a step yields or the job ends; returns the seconds
  // left (negative when overrun).
  double Update(float max_time, bool& is_finish);
  engine::GameObject* Apply(engine::GameObject* base_obj, const std::string& root_bone_name);
  void Release();

  bool HasJob() const { return process_ != nullptr; }
  int state() const { return process_ ? process_->state : 3; }
  const std::shared_ptr<engine::Mesh>& mesh() const { return mesh_; }
  const std::shared_ptr<engine::Material>& material() const { return mat_; }
  const std::shared_ptr<engine::Texture2D>& texture() const { return tex_; }
  const std::unordered_map<std::string, int>& bone_map() const { return bone_map_; }
  const std::string& center_bone_name() const { return center_bone_name_; }

 private:
  std::unique_ptr<CombineProcess> process_;
  std::shared_ptr<engine::Mesh> mesh_;
  std::shared_ptr<engine::Material> mat_;
  std::unordered_map<std::string, int> bone_map_;
  std::string center_bone_name_;
  std::shared_ptr<engine::Texture2D> tex_;
};
