// FaceAsset (GameUnit::Face): the authored description of a unit's face: its parts (brows, eyes, mouth,
// ...), each drawn from a cell of a sprite sheet, and its sprite-sheet animations. FacePlayer plays it.
//
//   face->Init();                                  // once: sorts the animations, links parent parts
//   const FaceAnim* idle = face->GetAnim("idle");  // null when unknown
//
// Face coordinates: a square from -1 to 1 on both axes, x to the right, y downwards, centre (0, 0).
// A part's index in `parts` is its identity everywhere (a frame's sprite i belongs to part i).
//
// Init sorts `anims` stably by name in this order: letters compared without case first (ASCII), then,
// at the first place the names differ only in case, the lower-case letter first; so "Blink" < "blink2"
// and "idle" < "Idle" < "jump". A later animation of a name already mapped takes the name in
// `anim_map`. Later calls of Init do nothing.
//
// Source form (the "FaceAsset" asset type, JSON): {"parts": [{"name", "mats": [{"mat": {"$asset": ...},
// "x_count", "y_count"}], "rect": [x, y, w, h], "mirror", "rot", "is_eye", "is_feature", "eye_rect",
// "parent_name", "type": 0..3 or "normal" / "eye" / "eyeball" / "eyeball_light"}], "anims": [{"name",
// "is_loop", "duration", "frames": [{"duration", "sprites": [{"x", "y", "z", "mirror", "rect", "rot",
// "eye_rect"}]}]}], "base_tex": {"$asset": ...}, "base_rect": [x, y, w, h]}; every key may be left out
// (the defaults below).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/rect.h"
#include "engine/render/material.h"
#include "engine/render/texture_2d.h"

namespace GameUnit::Face {

enum class FacePartType : int { normal = 0, eye = 1, eyeball = 2, eyeball_light = 3 };

struct FacePartMat {
  std::shared_ptr<engine::Material> mat;  // authored; the player draws the config's materials
  int x_count = 4;
  int y_count = 4;
};

struct FacePart {
  std::string name;
  std::vector<FacePartMat> mats;
  engine::Rect rect{0, 0, 1, 1};  // position: centre in face coordinates; size: scale of the -1..1 quad
  bool mirror = false;
  float rot = 0;  // degrees about the view axis
  bool is_eye = false, is_feature = false;
  engine::Rect eye_rect{0, 0, 1, 1};
  std::string parent_name;
  FacePartType type = FacePartType::normal;
  std::vector<int> children;  // parts whose parent_name is this name; built by Init
};

struct FaceSprite {
  int x = 0, y = 0;  // cell column and row; negative hides the part
  int z = 0;         // sheet index into the part's mats and the config's mats
  bool mirror = false;
  engine::Rect rect{0, 0, 1, 1};
  float rot = 0;
  engine::Rect eye_rect{0, 0, 1, 1};

  // Copies x, y, z, mirror, rect and rot (not eye_rect).
  void CopyTo(FaceSprite& target) const;
};

struct FaceFrame {
  std::vector<FaceSprite> sprites;  // one per part index
  float duration = 0.1f;

  // Copies the duration and every sprite (FaceSprite::CopyTo), resizing the target's list.
  void CopyTo(FaceFrame& target) const;
};

struct FaceAnim {
  std::string name;
  bool is_loop = false;
  float duration = 0;
  std::vector<FaceFrame> frames;

  // The frame at `time`: looping animations take time modulo duration; the first frame at which the
  // remainder, after subtracting each frame's duration in turn, is 0 or less; past the end the last
  // frame; null without frames.
  const FaceFrame* GetFrame(float time) const;
};

class FaceAsset : public engine::Object {
 public:
  FaceAsset() = default;
  FaceAsset(const FaceAsset&) = default;

  std::vector<FacePart> parts;
  std::vector<std::shared_ptr<FaceAnim>> anims;
  std::shared_ptr<engine::Texture2D> base_tex;
  engine::Rect base_rect{0, 0, 1, 1};
  bool is_init = false;
  std::unordered_map<std::string, std::shared_ptr<FaceAnim>> anim_map;

  void Init();
  // The animation of that name (built into anim_map on first use); null when unknown.
  std::shared_ptr<FaceAnim> GetAnim(const std::string& name);

  // The order Init sorts by: true when a goes before b.
  static bool NameBefore(const std::string& a, const std::string& b);
  // Registers the "FaceAsset" asset type (units' registration entry calls it).
  static void RegisterAssetType();

 protected:
  std::shared_ptr<engine::Object> CloneObject() const override { return std::make_shared<FaceAsset>(*this); }

 private:
  void BuildMap();
};

}  // namespace GameUnit::Face
