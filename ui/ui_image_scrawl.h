#pragma once
// UIImageScrawl: a finger-painting canvas. While `isUpdate` is on, every frame the primary pointer (touch 0,
// or mouse button 0) is held inside the object's rectangle, a brush texture is stamped into the canvas's
// render texture along the pointer's path, one stamp per screen pixel travelled.
//
//   scrawl->SetBrushTex(brush);  scrawl->SetIsUpdate(true);   // the scripts paint from now on
//   scrawl->GetTextureCoverage(nullptr);                      // painted share of the whole canvas, 0..1
//   scrawl->GetTextureCoverage(shape);                        // painted share of a shape centred on it
//
// The canvas is floor(width) x floor(height) pixels of the rectangle, made when the component is enabled
// (and by SetScrawlTexToGo), cleared to (0, 0, 0, 0), shown by a raw image on the object; disabling
// destroys it. A stroke: its first frame stamps once at the pointer; a later frame stamps at 0, 1, 2, ...
// pixels from the last point while that is less than the distance travelled (not at the new point
// itself); holding still (distance <= 0.0001) stamps nothing and keeps the stroke. Releasing the pointer,
// leaving the mask collider (the first hit of a ray from the main camera, at most 100 units) or setting
// `isUpdate` false ends it. Stamps draw the brush mesh with the material of "Game/UI/UIScrawl" into the
// canvas; the render target and sRGB writing the caller had are restored after each draw.
//
// A pixel counts as painted when its alpha, as a float of 0..1, is greater than 0.8 compared in double
// precision: an alpha byte of 204 counts, 203 does not. Coverage of a shape: the shape's pixels above the
// same threshold, placed with the shape centred on the canvas (corner truncated), and of those only the
// ones that fall inside the canvas; the share of them painted. A shape with none is 0 / 0, a NaN.
//
// Faults mended: without a brush texture nothing is stamped and one line is logged (until a brush is set);
// a shape larger than the canvas counts only its part inside; no canvas (never enabled) reads 0, logged.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture.h"

class UIImageScrawl : public engine::Behaviour {
 public:
  static constexpr const char* kShaderName = "Game/UI/UIScrawl";
  static constexpr float kMaskRayLength = 100.0f;

  UIImageScrawl() = default;
  // A copy keeps the designer values and makes its own canvas when enabled.
  UIImageScrawl(const UIImageScrawl& other)
      : engine::Behaviour(other), brush_tex(other.brush_tex), brush_scale(other.brush_scale), is_update(other.is_update) {}

  // Designer values.
  std::shared_ptr<engine::Texture> brush_tex;
  float brush_scale = 1.0f;
  bool is_update = false;

  // --- the scripts' surface ---
  void ClearScrawlCanvas();
  // The collider on `collider_go` gates painting (none there: no gate, logged).
  void SetScrawlMaskColliderGo(engine::GameObject* collider_go);
  void RemoveMaskColliderGo() { m_mask_collider = nullptr; }
  // Shows the canvas (live, or a snapshot copy) on `render_go`'s raw image, else as its renderer's main
  // texture with "_ZOffset" 0.01. Throws on a missing object.
  void SetScrawlTexToGo(engine::GameObject* render_go, bool is_copy_scrawl);
  float GetTextureCoverage(const engine::Texture* texture);

  bool isUpdate() const { return is_update; }
  void SetIsUpdate(bool v);
  const std::shared_ptr<engine::Texture>& brushTex() const { return brush_tex; }
  void SetBrushTex(std::shared_ptr<engine::Texture> t);
  float brushScale() const { return brush_scale; }
  void SetBrushScale(float s) { brush_scale = s; }
  bool isScrawlSuccess() const { return is_scrawl_success; }

  // --- for tests and tools ---
  const std::shared_ptr<engine::RenderTexture>& canvasTexture() const { return canvas_render_tex; }
  engine::Vector3 lastScreenPos() const { return last_screen_pos; }
  // Canvas positions (0..1) of the stamps drawn so far; off unless turned on (tests).
  void RecordStamps(bool on) {
    record_stamps_ = on;
    stamps_.clear();
  }
  const std::vector<engine::Vector2>& stamps() const { return stamps_; }

  void CheckInit();
  bool IsScrawlWithInMaskGo(engine::Vector2 screen_pos) const;
  bool GetCanvasRectNormalLocalPos(engine::Vector2 screen_pos, engine::Vector2* ret_pos) const;
  void UpdateCanvasScrawlTex(engine::Vector2 normal_local_pos);

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void ReleaseCanvas();
  bool ReadCanvas(std::vector<uint8_t>* rgba) const;

  engine::Ref<engine::Canvas> canvas_cmp;
  engine::Ref<engine::Collider> m_mask_collider;
  engine::Ref<engine::RectTransform> canvas_rect_cmp;
  std::shared_ptr<engine::RenderTexture> canvas_render_tex;
  std::shared_ptr<engine::Material> cur_mat;
  std::shared_ptr<engine::Mesh> brush_mesh;
  engine::Vector3 last_screen_pos{0, 0, -1};
  bool is_scrawl_success = false;
  bool told_no_brush_ = false;
  std::vector<engine::Vector3> brush_vertex_list = std::vector<engine::Vector3>(4);
  bool record_stamps_ = false;
  std::vector<engine::Vector2> stamps_;
};
