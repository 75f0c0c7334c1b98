#pragma once
// UIGuideMask: the tutorial mask. An interface graphic covering its rectangle that cuts see-through holes
// over chosen interface objects: a pointer inside a hole passes to what lies beneath, anywhere else the
// mask takes it, shown or not. Each hole reports one kind of interaction with its object (click, drag
// start or press) as event 130, tag = the instance id of the mask's object, parameters (target, type).
//
//   mask->SetIsShowGraphic(true);                              // the picture: a half-size render texture
//   mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent); // overlay canvas: no camera
//
// The picture is painted with "Game/UI/UISolidColor" (vertex colour, unblended): one quad in the mask
// colour (the graphic's colour), then a transparent (0, 0, 0, 0) quad over each hole, the hole's corners
// taken to the screen through the hole's camera and back into the mask through its canvas's camera. It is
// painted again when a hole is added or removed, the colour changes or the graphic's geometry is rebuilt;
// RemoveAllMaskGo leaves the old holes in the picture until then, though the hit test already ignores them.
// The graphic draws in opaque white over the picture while shown and in (0, 0, 0, 0) while hidden.
//
// AddMaskGo refuses a target whose camera does not fit the mask canvas's render mode (a camera for an
// overlay canvas, none for a screen-space-camera canvas; world-space canvases take either) with
// "UIGo And MaskPanel Render Mode Different-->Can't Mask". One hole per object: adding it again replaces
// the old hole. An unknown type logs "UIGuideMask Can't find event type-->N" and keeps a hole that
// reports nothing. A hole whose target died is skipped by the hit test and the painting.
//
// Painting leaves the active render target and the sRGB-write switch as it found them. Disabling drops
// the picture and every hole; the picture comes back when isShowGraphic is next set to true. Copies start
// with no holes and no picture.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/event_trigger.h"
#include "engine/gui/graphic.h"
#include "engine/math/vector3.h"

namespace engine {
class Camera;
class Material;
class RenderTexture;
}  // namespace engine

class UIGuideMask : public engine::Graphic {
 public:
  static constexpr int kClickEvent = 1, kDragEvent = 2, kPressEvent = 3;
  static constexpr const char* kShaderName = "Game/UI/UISolidColor";

  struct MaskItem {
    engine::Ref<engine::GameObject> target;
    engine::Ref<engine::RectTransform> rect_cmp;  // none for a target without a rectangle: no see-through area
    engine::Ref<engine::Camera> camera;           // none for an overlay canvas
    engine::Ref<engine::EventTrigger> event_trigger;
    int event_type = 0;
  };

  UIGuideMask() = default;
  UIGuideMask(const UIGuideMask& other) : engine::Graphic(other), m_is_show_grphic(other.m_is_show_grphic) {}

  void AddMaskGo(engine::GameObject* ui_go, engine::Camera* render_camera, int evt_type);
  void RemoveMaskGo(engine::GameObject* ui_go);
  void RemoveAllMaskGo();
  // Raises event 130 for `target` when it has a hole reporting `evt_type` (what the holes' triggers call).
  void OnTargetEvent(engine::GameObject* target, int evt_type);

  bool isShowGraphic() const { return m_is_show_grphic; }
  void SetIsShowGraphic(bool show);
  engine::Color maskColor() const { return color(); }
  void SetMaskColor(const engine::Color& c);

  const std::vector<MaskItem>& mask_item_list() const { return mask_item_list_; }
  const std::shared_ptr<engine::RenderTexture>& cur_image_tex() const { return cur_image_tex_; }
  const std::shared_ptr<engine::Material>& mask_mat() const { return mask_mat_; }

  // Repaints the picture; nothing without a texture and a material.
  void UpdateMaskImageTex();

  bool Raycast(engine::Vector2 screen_pos, const engine::Camera* eventCamera) const override;
  void OnDisable() override;

  bool m_is_show_grphic = false;  // designer value; the picture is made when isShowGraphic is set

  // The full quad in the picture's 0..1 space.
  static const std::array<engine::Vector3, 4> mask_panel_vertex;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  std::shared_ptr<engine::Texture> OwnTexture() const override;

 private:
  void AddEventListener(MaskItem& item, int evt_type);
  void CheckTexture();
  void ReleaseTexture();
  // The camera the mask's canvas renders through; none for an overlay canvas or no canvas.
  const engine::Camera* CanvasCamera() const;

  std::vector<MaskItem> mask_item_list_;
  std::shared_ptr<engine::RenderTexture> cur_image_tex_;
  std::shared_ptr<engine::Material> mask_mat_;
  std::array<engine::Vector3, 4> item_four_corner{};
};
