#pragma once
// Interface graphics that build their own geometry, and the interface camera's fog switch.
//
// UIPolygon: a radar chart. SetValue({v1, ..., vn}, is_anim) puts corner i on the ray at
// (360 / n in whole degrees) * i + rot_ degrees from +x, at radius_ * vi from the centre (the pivot);
// radius_ is half the rect's width. With is_anim the values grow from 0 over ANIM_TIME (frame time).
// Triangles fan from the centre vertex. No values (an empty list) draws nothing.
//
//   poly->SetValue({1, 1, 1, 1}, false);   // corners (R, 0), (0, R), (-R, 0), (0, -R)
//
// UIWireFrame: strokes the edges of a drawing (vertex_list points, index_list pairs of point indexes)
// with a band `width` wide on each side, walking each face of the drawing once. Sharp corners are
// mitred, the others (and free ends) rounded with 2 pi / angle_interp_count steps. Bad input logs one
// error and builds nothing: "index out of range:<position>" (an index below 0 or not below the point
// count, or the unpaired last entry of an odd-length list), "index repeat:<position>" (an edge from a
// point to itself), "index loop:" (a walk meeting a used half-edge). Each rebuild logs its loops, corners
// and counts. The texture is m_Texture, else the material's main texture, else white.
//
// UIEmpty: no geometry; a target for pointer hits only.
//
// UICamera: on the interface camera's object; fog is off while that camera renders and restored after.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/gui/graphic.h"
#include "engine/math/vector2.h"
#include "engine/render/camera.h"

namespace engine {
class Texture;
}

class UIPolygon : public engine::Graphic {
 public:
  static constexpr float ANIM_TIME = 0.2f;

  UIPolygon() = default;
  UIPolygon(const UIPolygon& other) = default;

  int sides_ = 0;
  int rot_ = 0;  // degrees; designer value
  float radius_ = 0.0f;
  std::vector<float> cur_list;
  std::vector<float> target_list;
  bool is_play_anim_ = false;
  float cur_time_ = 0.0f;

  void SetValue(std::vector<float> list, bool is_anim);
  void Update() override;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
};

class UIWireFrame : public engine::MaskableGraphic {
 public:
  UIWireFrame() = default;
  UIWireFrame(const UIWireFrame& other) = default;

  std::shared_ptr<engine::Texture> m_Texture;
  float width = 0.25f;
  int angle_interp_count = 16;
  std::vector<engine::Vector2> vertex_list;
  std::vector<int> index_list;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  std::shared_ptr<engine::Texture> OwnTexture() const override;

 private:
  // Work arrays, rebuilt by every geometry pass.
  std::vector<int> edge_start, sorted_edge, index_2_edge;
  std::vector<float> edge_angle;
  std::vector<bool> edge_used;
  std::vector<engine::Vector2> out_pos;
  std::vector<engine::UIVertex> out_verts;
  std::vector<int> out_indices;
  bool Build();
};

class UIEmpty : public engine::Graphic {
 public:
  UIEmpty() = default;
  UIEmpty(const UIEmpty& other) = default;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
};

class UICamera : public engine::Behaviour, public engine::RenderCallbacks {
 public:
  UICamera() = default;
  UICamera(const UICamera& other) = default;

  bool enable_fog = false;  // the fog setting saved before rendering

  void OnPreRender() override;
  void OnPostRender() override;
};
