// CombineComp (GameUnit): builds a unit from part meshes on its skeleton, placing each part's texture as
// a block of the shared unit atlas (RTBlockMgr, kind GameUnit) so that units wearing the same part
// materials share their blocks; the face part is drawn into the atlas by the unit's face player.
//
//   CombineComp comp;
//   std::vector<bool> placed = comp.CheckMaterialExist(paths);   // takes the blocks already there
//   GameObject* skin = comp.Combine(unit, parts, &face_player);  // the new "skin" child of unit
//   ...
//   comp.OnDestroy(unit);                                         // gives its blocks back
//
// Blocks: a plain part's block is named by its material path and sized texture width / (8 << the
// master texture limit); the face ("head") part's block by the path followed by the face player's
// hash code, drawn anew by every Combine (the atlas gives the replaced block's cell back). Each block
// the combiner stores in rects_ holds one reference; a block the atlas could not place is not stored
// (its part gets the empty rectangle and draws nothing), so a later combine tries again. OnDestroy
// releases each stored block once and forgets them all: a second call releases nothing, and a later
// CheckMaterialExist takes references afresh.
//
// The atlas has side 1024 >> the master texture limit, registered on first use and kept (made again if
// destroyed). The merged mesh has one bone slot per distinct bone name (SkinUtil::MergeSkins), all parts
// included; its bones are looked up below "b_Root/b_Center" of the unit, first match by name wins.
// Logged, the combine going on: "combine skin error: skin(<name>) position is not zero!" for a part
// mesh off its parent's origin, "combine skin error: bone(<name>) is not matched!" for each bone the
// skeleton lacks. Throws std::runtime_error for a Combine before CheckMaterialExist, a part to place
// without a 2D main texture, or a head part without a face player. Main thread only; no script sees it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/rect.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "units/face_player.h"
#include "units/rt_block_mgr.h"

namespace GameUnit {

class CombineComp {
 public:
  static constexpr int tex_rate = 8;
  static constexpr int face_tex_rate = 8;

  struct Part {
    int id = 0;
    std::string type;  // "head" marks the face part
    engine::SkinnedMeshRenderer* skin = nullptr;
    std::string mat_path;
    std::shared_ptr<engine::Material> mat;  // empty: the renderer's shared material
    engine::Rect uv_from{0, 0, 1, 1};
    engine::Rect uv_to;  // output: the part's block in the atlas
  };

  static std::shared_ptr<RTBlockMgr> GetRTBlockMgr();

  std::vector<bool> CheckMaterialExist(const std::vector<std::string>& mat_paths);
  engine::GameObject* Combine(engine::GameObject* base_obj, std::vector<Part>& parts,
                              Face::FacePlayer* face_player);
  void OnDestroy(engine::GameObject* base_obj);

  std::shared_ptr<engine::Material> CombineMaterial(std::vector<Part>& parts, Face::FacePlayer* face_player);
  engine::GameObject* CombineSkin(engine::GameObject* base_obj, const std::vector<Part>& parts,
                                  std::shared_ptr<engine::Material> material);
  // rect2 with its corners (each clamped to 0..1) mapped into rect1.
  static engine::Rect _RectMultRect(const engine::Rect& rect1, const engine::Rect& rect2);

  const std::optional<std::unordered_map<std::string, engine::Rect>>& rects() const { return rects_; }

 private:
  static std::shared_ptr<RTBlockMgr> rt_block_mgr_;
  std::optional<std::unordered_map<std::string, engine::Rect>> rects_;
};

}  // namespace GameUnit
