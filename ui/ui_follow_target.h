#pragma once
// Interface elements that stay attached to objects of the 3D scene, seen through the scene's main camera
// (GameSceneMgr::mainCamera):
//   UIFollowTarget       a label placed in world space at its target's depth, scaled to a constant size on
//                        screen, fading in over ANIM_TIME; or placed by a UIInfoAvoid instead.
//   UIInfoAvoid          places its UIFollowTarget labels so that their screen rectangles (three times as
//                        wide as high) do not overlap: nearer-to-centre labels first, the others pushed away
//                        from their centre in steps of interval_offset pixels.
//   GridIndex            the uniform grid over screen rectangles the avoider tests against.
//   UIFollowTarget2D     an element of a screen-space canvas following a target through a world camera
//                        and the interface camera "/UICamera".
//   UIFollowTargetWorld  an element of a world-space canvas at a fixed world offset from its target.
//   UIInfoSort           re-orders its children every interval so that the nearer ones draw on top.
//   UIAdaptPos           shifts an element by the size of a main rectangle between two reference sizes.
//
//   label->SetTarget(unit->transform(), Vector2(0, 40));
//   avoider->AddItem(label, centre);   // from now on the avoider places it, in every OnGUI pass
#include <array>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/canvas_group.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"

class GridIndex {
 public:
  GridIndex() = default;
  GridIndex(float grid_size, int row_count);

  void Reset();
  // A key already present logs "InstertRect: contains key K" and inserts nothing.
  void InstertRect(int key, float xmin, float ymin, float xmax, float ymax);
  // Touching edges count as overlap.
  bool IsRectOverlap(float xmin, float ymin, float xmax, float ymax) const;
  int GetCellCoord(float val) const;

  float grid_size = 10;
  int row_count = 10;
  // Reset empties each cell's list but keeps it (and its capacity): the avoider resets every pass.
  std::unordered_map<long long, std::vector<int>> cell_dict;
  std::unordered_map<int, std::array<float, 4>> rect_dict;  // xmin, ymin, xmax, ymax

 private:
  long long CellKey(int x, int y) const { return static_cast<long long>(x) + static_cast<long long>(y) * row_count; }
};

class UIFollowTarget : public engine::Behaviour {
 public:
  static constexpr float ANIM_TIME = 0.4f;

  void SetTarget(engine::Transform* target, engine::Vector2 offset);
  void SetAlpha(float alpha);
  void SetAvoidScreenPos(engine::Vector3 screen_pos);
  engine::Transform* GetTargetPoint() const { return target_point.Get(); }
  engine::Canvas* GetCanvas() const { return canvas.Get(); }

  void Awake() override { _Init(); }
  void OnEnable() override;
  void Update() override;
  void OnGUI() override;

  float canvasScale() const;  // the canvas's scale factor, 1 without a canvas
  float curTime() const { return cur_time_; }
  float alpha() const { return alpha_; }

  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::CanvasGroup> canvas_group;
  engine::Ref<engine::Transform> target_point;
  engine::Vector2 offset;
  engine::Ref<engine::RectTransform> rect_comp;
  bool is_avoid_overlap = false;
  engine::Vector3 center_pos;
  float center_dist = 0;

 private:
  void _Init();
  void FollowTarget();
  // Steps 4-6 of the placement: scale to one screen height's world length at the point's depth.
  void ApplyScale(engine::Camera* cam, engine::Vector3 s);

  bool is_init = false;
  float cur_time_ = 0;
  float alpha_ = 1;
};

class UIInfoAvoid : public engine::Behaviour {
 public:
  UIInfoAvoid();

  void AddItem(UIFollowTarget* item, engine::Vector3 center_pos);
  void RemoveItem(UIFollowTarget* item);

  void OnGUI() override { UpdateItemPos(); }
  void UpdateItemPos();

  int guid = 0;
  float interval_offset = 20;
  GridIndex grid_index;
  std::vector<engine::Ref<UIFollowTarget>> item_set;  // each once; destroyed labels dropped at the next pass
  std::vector<UIFollowTarget*> item_list;

 private:
  engine::Vector3 GetItemScreenPoint(UIFollowTarget* item);
  engine::Vector2 GetItemOffset(float xmin, float ymin, float xmax, float ymax, engine::Vector2 dir);
  engine::Vector2 _GetItemOffset(float xmin, float ymin, float xmax, float ymax, engine::Vector2 dir, int index);
};

class UIFollowTarget2D : public engine::Behaviour {
 public:
  static constexpr float ANIM_TIME = 0.4f;

  void SetTarget(engine::Transform* target, engine::Vector2 offset, engine::Camera* camera);
  void SetMainCamera(engine::Camera* camera) { main_camera = camera; }
  engine::CanvasGroup* GetCanvasGroup();

  void OnEnable() override;
  void Update() override;
  void LateUpdate() override;

  engine::Ref<engine::CanvasGroup> canvas_group_;
  engine::Ref<engine::Transform> target_point_;
  engine::Vector2 offset_;
  engine::Ref<engine::Camera> ui_camera_;
  engine::Ref<engine::Camera> main_camera;
  engine::Ref<engine::RectTransform> parent_rect_;
  engine::Ref<engine::RectTransform> rect_;
  float cur_time_ = 0;

 private:
  void FollowTarget();
};

class UIFollowTargetWorld : public engine::Behaviour {
 public:
  void SetTarget(engine::Transform* target, engine::Vector3 offset);

  void OnEnable() override;
  void LateUpdate() override;

  engine::Ref<engine::Transform> target_point_;
  engine::Vector3 offset_;
  engine::Ref<engine::RectTransform> rect_;
  engine::Vector3 last_pos;

 private:
  void FollowTarget(bool force);
};

class UIInfoSort : public engine::Behaviour {
 public:
  void Awake() override { cur_time_ = interval_time_; }
  void Update() override;

  float interval_time_ = 0.5f;
  float cur_time_ = 0;
  std::vector<engine::Transform*> trans_list;
  std::map<engine::Transform*, engine::Vector3> pos_dic_;
};

class UIAdaptPos : public engine::Behaviour, public engine::TransformCallbacks {
 public:
  enum class XOffset { Left = -1, None = 0, Right = 1 };
  enum class YOffset { Down = -1, None = 0, Up = 1 };

  void ResetRect();
  void OnRectTransformDimensionsChange() override { ResetRect(); }

  engine::Vector2 min_rect{1920, 1080};
  engine::Vector2 max_rect{2436, 1125};
  XOffset x_offset = XOffset::None;
  YOffset y_offset = YOffset::None;
  engine::Vector2 origin_pos{0, 0};
  engine::Ref<engine::RectTransform> main_rect;
  engine::Ref<engine::RectTransform> _rect;
  float max_delta = 0.04f;
};
