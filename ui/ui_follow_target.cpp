#include "ui/ui_follow_target.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/math/mathf.h"
#include "world/game_scene_mgr.h"

using engine::Camera;
using engine::CanvasGroup;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace {

// The label's width on screen over its height.
constexpr float kAvoidRectAspect = 3.0f;
// A push that has not found a free place after this many steps gives up (the label stays unpushed).
constexpr int kMaxPushSteps = 1000;

CanvasGroup* FindOrAddGroup(engine::Component* self) {
  CanvasGroup* g = self->gameObject()->GetComponent<CanvasGroup>();
  return g ? g : self->gameObject()->AddComponent<CanvasGroup>();
}

}  // namespace

// ---------------------------------------------------------------------------------------------- GridIndex

GridIndex::GridIndex(float size, int rows) : grid_size(size), row_count(rows) {}

void GridIndex::Reset() {
  for (auto& cell : cell_dict) cell.second.clear();
  rect_dict.clear();
}

int GridIndex::GetCellCoord(float val) const { return static_cast<int>(std::floor(val / grid_size)); }

void GridIndex::InstertRect(int key, float xmin, float ymin, float xmax, float ymax) {
  if (rect_dict.count(key)) {
    engine::Debug::LogError("InstertRect: contains key " + std::to_string(key));
    return;
  }
  const int x0 = GetCellCoord(xmin), x1 = GetCellCoord(xmax), y0 = GetCellCoord(ymin), y1 = GetCellCoord(ymax);
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) cell_dict[CellKey(x, y)].push_back(key);
  rect_dict[key] = {xmin, ymin, xmax, ymax};
}

bool GridIndex::IsRectOverlap(float xmin, float ymin, float xmax, float ymax) const {
  // A rectangle listed in several cells may be met again; the bound test is pure, so meeting it twice
  // gives the same answer, and costs less than remembering which were tested.
  const int x0 = GetCellCoord(xmin), x1 = GetCellCoord(xmax), y0 = GetCellCoord(ymin), y1 = GetCellCoord(ymax);
  for (int x = x0; x <= x1; ++x) {
    for (int y = y0; y <= y1; ++y) {
      auto cell = cell_dict.find(CellKey(x, y));
      if (cell == cell_dict.end()) continue;
      for (int key : cell->second) {
        const std::array<float, 4>& r = rect_dict.at(key);
        if (xmin <= r[2] && ymin <= r[3] && xmax >= r[0] && ymax >= r[1]) return true;
      }
    }
  }
  return false;
}

// ----------------------------------------------------------------------------------------- UIFollowTarget

void UIFollowTarget::_Init() {
  if (is_init) return;
  is_init = true;
  if (!rect_comp) rect_comp = gameObject()->GetComponent<engine::RectTransform>();
  if (!canvas_group) canvas_group = FindOrAddGroup(this);
}

float UIFollowTarget::canvasScale() const { return canvas ? canvas->scaleFactor() : 1.0f; }

void UIFollowTarget::OnEnable() {
  _Init();
  cur_time_ = ANIM_TIME;
  if (canvas_group) canvas_group->SetAlpha(0);
  if (target_point) FollowTarget();
}

void UIFollowTarget::Update() {
  if (cur_time_ <= 0) return;
  cur_time_ = std::max(0.0f, cur_time_ - engine::Time::deltaTime());
  if (canvas_group) canvas_group->SetAlpha(alpha_ * (ANIM_TIME - cur_time_) / ANIM_TIME);
}

void UIFollowTarget::OnGUI() {
  if (target_point && GameSceneMgr::mainCamera()) FollowTarget();
}

void UIFollowTarget::SetTarget(Transform* target, Vector2 off) {
  if (!target) return;
  _Init();
  target_point = target;
  offset = off;
  FollowTarget();
}

void UIFollowTarget::SetAlpha(float alpha) {
  alpha_ = engine::Mathf::Clamp01(alpha);
  if (cur_time_ == 0 && canvas_group) canvas_group->SetAlpha(alpha_);
}

void UIFollowTarget::ApplyScale(Camera* cam, Vector3 s) {
  const Vector3 up = cam->ScreenToWorldPoint(Vector3(s.x, s.y + static_cast<float>(engine::Screen::height()), s.z));
  const float fov = cam->fieldOfView();
  const float k = fov > 0 ? 60.0f / fov : 60.0f;
  const float len = Vector3::Distance(transform()->position(), up) * k;
  transform()->SetLocalScale(Vector3(len, len, len));
}

void UIFollowTarget::FollowTarget() {
  if (is_avoid_overlap) return;
  Camera* cam = GameSceneMgr::mainCamera();
  Transform* target = target_point.Get();
  if (!cam || !target) return;
  Vector3 s = cam->WorldToScreenPoint(target->position());
  const float f = canvasScale();
  s.x += offset.x * f;
  s.y += offset.y * f;
  transform()->SetPosition(cam->ScreenToWorldPoint(s));
  ApplyScale(cam, s);
}

void UIFollowTarget::SetAvoidScreenPos(Vector3 screen_pos) {
  Camera* cam = GameSceneMgr::mainCamera();
  if (!cam) return;
  Vector3 w = cam->ScreenToWorldPoint(screen_pos);
  if (Transform* target = target_point.Get()) w.y = std::max(w.y, target->position().y);
  transform()->SetPosition(w);
  ApplyScale(cam, screen_pos);
}

// -------------------------------------------------------------------------------------------- UIInfoAvoid

UIInfoAvoid::UIInfoAvoid() : grid_index(40, engine::Screen::width() / 40) {}

void UIInfoAvoid::AddItem(UIFollowTarget* item, Vector3 centre) {
  if (!item) return;
  item->center_pos = centre;
  item->is_avoid_overlap = true;
  item->center_dist = Vector3::Distance(centre, item->transform()->position());
  for (const auto& r : item_set)
    if (r.Get() == item) return;
  item_set.emplace_back(item);
}

void UIInfoAvoid::RemoveItem(UIFollowTarget* item) {
  auto it = std::find_if(item_set.begin(), item_set.end(), [item](const auto& r) { return item && r.Get() == item; });
  if (it == item_set.end()) return;
  item->is_avoid_overlap = false;
  item_set.erase(it);
}

void UIInfoAvoid::UpdateItemPos() {
  item_set.erase(std::remove_if(item_set.begin(), item_set.end(), [](const auto& r) { return !r; }), item_set.end());
  Camera* cam = GameSceneMgr::mainCamera();
  if (item_set.empty() || !cam) return;
  guid = 0;
  grid_index.Reset();
  item_list.clear();
  for (const auto& r : item_set) {
    UIFollowTarget* item = r.Get();
    if (item->gameObject()->activeInHierarchy() && item->GetTargetPoint()) item_list.push_back(item);
  }
  std::stable_sort(item_list.begin(), item_list.end(),
                   [](const UIFollowTarget* a, const UIFollowTarget* b) { return a->center_dist < b->center_dist; });
  for (UIFollowTarget* item : item_list) item->SetAvoidScreenPos(GetItemScreenPoint(item));
}

Vector3 UIInfoAvoid::GetItemScreenPoint(UIFollowTarget* item) {
  Camera* cam = GameSceneMgr::mainCamera();
  const Vector3 target = item->GetTargetPoint()->position();
  const float f = item->canvasScale();
  Vector3 s = cam->WorldToScreenPoint(target);
  s.x += item->offset.x * f;
  s.y += item->offset.y * f;
  const float h = item->rect_comp ? item->rect_comp->sizeDelta().y : 0.0f;
  Vector3 d = target - item->center_pos;
  d.y = 0;
  d = cam->transform()->InverseTransformDirection(d);
  d.x *= kAvoidRectAspect;
  d = d.normalized();
  const Vector2 o = GetItemOffset(s.x, s.y, s.x + kAvoidRectAspect * h * f, s.y + h * f, Vector2(d.x, d.z));
  return Vector3(s.x + o.x, s.y + o.y, s.z);
}

Vector2 UIInfoAvoid::GetItemOffset(float xmin, float ymin, float xmax, float ymax, Vector2 dir) {
  if (!grid_index.IsRectOverlap(xmin, ymin, xmax, ymax)) {
    grid_index.InstertRect(guid++, xmin, ymin, xmax, ymax);
    return Vector2(0, 0);
  }
  return _GetItemOffset(xmin, ymin, xmax, ymax, dir, 1);
}

// A loop, not recursion: a push stops (label unpushed) at a zero direction, once the candidate has left
// the screen, or after kMaxPushSteps.
Vector2 UIInfoAvoid::_GetItemOffset(float xmin, float ymin, float xmax, float ymax, Vector2 dir, int index) {
  if (dir.x == 0 && dir.y == 0) return Vector2(0, 0);
  const float sw = static_cast<float>(engine::Screen::width());
  const float sh = static_cast<float>(engine::Screen::height());
  for (; index <= kMaxPushSteps; ++index) {
    const Vector2 o(dir.x * index * interval_offset, dir.y * index * interval_offset);
    const float x0 = xmin + o.x, y0 = ymin + o.y, x1 = xmax + o.x, y1 = ymax + o.y;
    if (x1 < 0 || y1 < 0 || x0 > sw || y0 > sh) break;
    if (!grid_index.IsRectOverlap(x0, y0, x1, y1)) {
      grid_index.InstertRect(guid++, x0, y0, x1, y1);
      return o;
    }
  }
  return Vector2(0, 0);
}

// --------------------------------------------------------------------------------------- UIFollowTarget2D

CanvasGroup* UIFollowTarget2D::GetCanvasGroup() {
  if (!canvas_group_) canvas_group_ = FindOrAddGroup(this);
  return canvas_group_.Get();
}

void UIFollowTarget2D::SetTarget(Transform* target, Vector2 offset, Camera* camera) {
  if (!target) return;
  target_point_ = target;
  offset_ = offset;
  engine::GameObject* ui = engine::GameObject::Find("UICamera");
  ui_camera_ = ui && !ui->transform()->parent() ? ui->GetComponent<Camera>() : nullptr;
  main_camera = camera;
  rect_ = gameObject()->GetComponent<engine::RectTransform>();
  Transform* parent = transform()->parent();
  parent_rect_ = parent ? parent->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
  FollowTarget();
}

void UIFollowTarget2D::FollowTarget() {
  Transform* target = target_point_.Get();
  Camera* cam = main_camera.Get();
  engine::RectTransform* parent = parent_rect_.Get();
  if (!target || !cam || !parent) return;
  const Vector3 s = cam->WorldToScreenPoint(target->position());
  Vector2 p;
  if (s.z >= 0 &&
      engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(parent, Vector2(s.x, s.y), ui_camera_.Get(), &p))
    transform()->SetLocalPosition(Vector3(p.x + offset_.x, p.y + offset_.y, 0));
}

void UIFollowTarget2D::OnEnable() {
  GetCanvasGroup()->SetAlpha(0);
  cur_time_ = ANIM_TIME;
  if (target_point_) FollowTarget();
}

void UIFollowTarget2D::Update() {
  if (cur_time_ <= 0) return;
  cur_time_ = std::max(0.0f, cur_time_ - engine::Time::deltaTime());
  GetCanvasGroup()->SetAlpha((ANIM_TIME - cur_time_) / ANIM_TIME);
}

void UIFollowTarget2D::LateUpdate() {
  if (target_point_ && main_camera) FollowTarget();
}

// ------------------------------------------------------------------------------------ UIFollowTargetWorld

void UIFollowTargetWorld::SetTarget(Transform* target, Vector3 offset) {
  if (!target) return;
  target_point_ = target;
  offset_ = offset;
  rect_ = gameObject()->GetComponent<engine::RectTransform>();
  FollowTarget(true);
}

void UIFollowTargetWorld::FollowTarget(bool force) {
  Transform* target = target_point_.Get();
  if (!target) return;
  const Vector3 p = target->position() + offset_;
  if (!force && Vector3::SqrMagnitude(p - last_pos) < 1e-10f) return;
  transform()->SetPosition(p);
  last_pos = p;
}

void UIFollowTargetWorld::OnEnable() {
  if (target_point_) FollowTarget(true);
}

void UIFollowTargetWorld::LateUpdate() {
  if (target_point_) FollowTarget(false);
}

// ------------------------------------------------------------------------------------------- UIInfoSort

void UIInfoSort::Update() {
  if (cur_time_ > 0) {
    cur_time_ -= engine::Time::deltaTime();
    return;
  }
  cur_time_ = interval_time_;
  Camera* cam = GameSceneMgr::mainCamera();
  if (!cam) return;
  Transform* self = transform();
  for (int i = 0; i < self->childCount(); ++i) {
    Transform* child = self->GetChild(i);
    if (!child->gameObject()->activeSelf()) continue;
    trans_list.push_back(child);
    pos_dic_[child] = cam->WorldToScreenPoint(child->position());
  }
  std::stable_sort(trans_list.begin(), trans_list.end(),
                   [this](Transform* a, Transform* b) { return pos_dic_[a].z > pos_dic_[b].z; });
  for (Transform* t : trans_list) t->SetAsLastSibling();
  trans_list.clear();
  pos_dic_.clear();
}

// ------------------------------------------------------------------------------------------- UIAdaptPos

namespace {

// The shift along one axis; a degenerate reference range gives none.
float AdaptShift(float size, float lo, float hi, float max_delta, int sign) {
  const float v = engine::Mathf::Clamp(size, lo, hi);
  const float frac = hi > lo ? (v - lo) / (hi - lo) : 0.0f;
  return ((v - lo) * 0.5f - v * max_delta * frac) * static_cast<float>(sign);
}

}  // namespace

void UIAdaptPos::ResetRect() {
  engine::RectTransform* main = main_rect.Get();
  if (!main) return;
  const engine::Rect r = main->rect();
  const float dx = AdaptShift(r.width, min_rect.x, max_rect.x, max_delta, static_cast<int>(x_offset));
  const float dy = AdaptShift(r.height, min_rect.y, max_rect.y, max_delta, static_cast<int>(y_offset));
  _rect = gameObject()->GetComponent<engine::RectTransform>();
  if (_rect) _rect->SetAnchoredPosition(Vector2(dx + origin_pos.x, dy + origin_pos.y));
}
