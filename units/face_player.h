// FacePlayer (GameUnit::Face): plays a FaceAsset's animations in layers, composes the current cell of
// every part into one frame and draws it into render targets (whole render textures, a rectangle of a
// shared one such as an atlas block, or 2D textures).
//
//   FacePlayer player;
//   player.SetFaceAsset(face);                       // initialises the face
//   player.configs() = {...};                        // one FaceConfig per part index: the drawn materials
//   player.SetBaseTex(skin_tex, uv_rect);            // the base picture, "Game/Unit/NewFace"
//   player.CreateRT("main", 256, false);             // or AddRT / AddTex / CreateTex
//   player.PlayAnim("idle", 1, 0, 0);                // layer 0, all parts
//   player.PlayAnim("talk", 1, 0, 1, {{"mouth"}});   // layer 1, the mouth only
//   player.UpdateAnims(dt);                          // each frame: steps, recomposes and redraws
//   player.OnDestroy();                              // releases the textures it created
//
// Layers: a state per layer, kept in ascending layer order; for each part the highest layer whose mask
// has that part gives its cell (masks cover any number of parts). A frame steps when the time into it is
// strictly greater than its duration. A non-looping state run past its end shows its last frame and
// stops playing; the other layers still advance, and the frame is composed in that same update.
// Stopped states keep contributing their frame; a part no state covers keeps its last cell.
//
// Targets: non-static targets are redrawn whenever the composed frame changes; static ones only by
// Render(true), always with the default frame (the first frame of the first animation named "idle";
// without one nothing is drawn). Drawing into a render texture switches the engine's sRGB write to the
// texture's flag for that frame and restores it after. A 2D-texture target is drawn through a
// temporary target (cleared first) and read back into the texture's rectangle, then applied.
//
// Errors: an unknown animation logs "can't find face anim: <name> in <face>" and changes nothing; an
// animation without frames, a missing config or sprite for a drawn part, or a sprite whose sheet index
// has a material but no sheet, throw std::runtime_error. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture_2d.h"
#include "units/face_asset.h"

namespace GameUnit::Face {

struct FaceConfig {
  std::vector<std::shared_ptr<engine::Material>> mats;  // the material drawn for each sheet index
  engine::Rect rect{0, 0, 1, 1};
  float rot = 0;
  engine::Color color{1, 1, 1, 1};
  engine::Color color2{1, 1, 1, 1};
};

// Which parts a layer covers: all, or the listed part indices.
struct FacePartMask {
  bool all = true;
  std::set<int> parts;
  bool Has(int part) const { return all || parts.count(part) > 0; }
};

struct FaceAnimState {
  std::string anim_name;
  std::shared_ptr<FaceAnim> anim;
  float speed = 1;
  bool is_playing = false;
  float time = 0;  // seconds into the current frame
  int frame_index = 0;
  int layer = 0;
  FacePartMask part_mask;
  const FaceFrame& frame() const { return anim->frames[size_t(frame_index)]; }
};

struct RenderTarget {
  std::string name;
  std::shared_ptr<engine::RenderTexture> rt;
  std::shared_ptr<engine::Texture2D> tex;
  engine::Rect rect{0, 0, 1, 1};
  int size = 0;  // a render texture of this side is made on first drawing when rt is empty
  bool is_static = false;
  bool auto_release = false;
};

class FacePlayer {
 public:
  static constexpr float base_eyeball_scale = 0.2f;

  FacePlayer();
  ~FacePlayer() = default;
  FacePlayer(const FacePlayer&) = delete;
  FacePlayer& operator=(const FacePlayer&) = delete;

  // Unique per player in the process (the part-skin combiner names face blocks by it).
  int GetHashCode() const { return hash_code_; }

  void SetFaceAsset(std::shared_ptr<FaceAsset> face);
  const std::shared_ptr<FaceAsset>& face() const { return face_; }
  std::vector<FaceConfig>& configs() { return configs_; }
  void SetBaseTex(std::shared_ptr<engine::Texture> tex, const engine::Rect& rect);
  const std::shared_ptr<engine::Material>& base_mat() const { return base_mat_; }

  void PlayAnim(const std::string& anim_name, float speed, float start_time, int layer,
                const std::optional<std::vector<std::string>>& part_filter = std::nullopt);
  void StopAnim(int layer);
  void UpdateAnims(float delta_time);
  const std::vector<FaceAnimState>& anim_states() const { return anim_states_; }
  // The composed frame; null before the first composition.
  const FaceFrame* frame() const { return frame_.get(); }

  void AddTex(const std::string& name, std::shared_ptr<engine::Texture2D> tex, bool is_static,
              const engine::Rect& rect);
  void AddRT(const std::string& name, std::shared_ptr<engine::RenderTexture> rt, bool is_static,
             const engine::Rect& rect);
  void CreateTex(const std::string& name, int size, bool is_static);
  void CreateRT(const std::string& name, int size, bool is_static);
  RenderTarget* GetRenderTarget(const std::string& name);
  void RemoveRenderTarget(const std::string& name);
  void RemoveAllRenderTarget();
  void OnDestroy() { RemoveAllRenderTarget(); }

  void Render(bool update_static);
  void Render(RenderTarget& target);
  void RenderFrame(RenderTarget& target, const FaceFrame& frame);
  void RenderFrame(const std::shared_ptr<engine::RenderTexture>& rt, const engine::Rect& rect,
                   const FaceFrame& frame);
  void RenderFrame(const std::shared_ptr<engine::Texture2D>& tex, const engine::Rect& rect,
                   const FaceFrame& frame);

  const engine::Vector3& eyeBallOffset() const { return eye_ball_offset_; }
  void SetEyeBallOffset(const engine::Vector3& v);

 private:
  void Compose();
  void AddTarget(RenderTarget target);
  const FaceFrame* DefaultFrame() const;
  void DrawParts(const engine::Matrix4x4& base, const FaceFrame& frame);

  int hash_code_;
  std::shared_ptr<FaceAsset> face_;
  std::shared_ptr<engine::Material> base_mat_;
  std::vector<FaceConfig> configs_;
  std::vector<RenderTarget> render_targets_;
  std::vector<FaceAnimState> anim_states_;
  bool anim_updated_ = true;
  std::unique_ptr<FaceFrame> frame_;
  engine::Vector3 eye_ball_offset_{0, 0, 0};
};

}  // namespace GameUnit::Face
