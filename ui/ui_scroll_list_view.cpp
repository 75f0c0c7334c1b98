#include "ui/ui_scroll_list_view.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/object.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {

Vector2 SizeOf(const GameObject* go) {
  auto* rt = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
  return rt ? rt->sizeDelta() : Vector2();
}

}  // namespace

void UIScrollListView::RemoveAll() {
  std::vector<int> bound;
  for (auto& [index, go] : active_go_dict_) bound.push_back(index);
  for (int index : bound) RemoveGo(index);
  active_go_dict_.clear();
}

void UIScrollListView::BindRun(int first) {
  start_flag_index_ = end_flag_index_ = first;
  if (show_count_ < 1) return;
  AddNode(first, first);
  for (int i = 1; i < show_count_; ++i) {
    AddNode(first + i, first + i - 1);
    end_flag_index_ = first + i;
  }
}

void UIScrollListView::InitScrollListView(int total_count, int show_count) {
  // Every shown cell is an object made at once: a count past the cap is a script's mistake, not a list.
  if (total_count < 0 || show_count < 0 || show_count > kMaxShowCount)
    throw std::invalid_argument("UIScrollListView.InitScrollListView: counts " + std::to_string(total_count) + ", " +
                                std::to_string(show_count) + " are outside 0.." + std::to_string(kMaxShowCount) +
                                " shown");
  show_count_ = show_count;
  total_count_ = std::max(total_count, show_count);
  RemoveAll();
  cell_size_ = SizeOf(temp_.Get()) + Vector2(padding_left, padding_bottom_);
  view_size_ = SizeOf(gameObject());
  if (content_) content_->SetAnchoredPosition(Vector2(0, 0));
  BindRun(0);
}

void UIScrollListView::ResetScrollListView(int start_index) {
  RemoveAll();
  // One cell before the asked start, so the start shows below a partly visible head; a start of 0 has
  // no cell before it (binding index -1 would hand the scripts a cell that is not in the list). Held at 1
  // before the step back, so a start at the int minimum does not wrap.
  int a = show_count_ < total_count_ ? std::max(1, std::min(total_count_ - show_count_, start_index)) - 1 : 0;
  BindRun(a);
}

void UIScrollListView::RemoveGo(int index) {
  auto it = active_go_dict_.find(index);
  if (it == active_go_dict_.end()) return;
  if (GameObject* go = it->second.Get()) {
    go->SetActive(false);
    unactive_go_queue_.push_back(it->second);
  }
  active_go_dict_.erase(it);
}

Vector2 UIScrollListView::LocalOf(int index) const {
  auto it = active_go_dict_.find(index);
  GameObject* go = it == active_go_dict_.end() ? nullptr : it->second.Get();
  if (!go) return Vector2();
  Vector3 p = go->transform()->localPosition();
  return Vector2(p.x, p.y);
}

void UIScrollListView::AddNode(int index, int comparison_index) {
  GameObject* cell = nullptr;
  while (!cell && !unactive_go_queue_.empty()) {
    cell = unactive_go_queue_.front().Get();
    unactive_go_queue_.pop_front();
  }
  if (!cell) {
    if (!temp_) return;
    cell = engine::Object::Instantiate(temp_.Get());
  }
  if (content_) cell->transform()->SetParent(content_.Get(), true);
  Vector2 start;
  if (index != comparison_index) {
    Vector2 r = LocalOf(comparison_index);
    if (is_vertical_)
      start = Vector2(0, comparison_index < index ? r.y - cell_size_.y : r.y + cell_size_.y);
    else
      start = Vector2(comparison_index < index ? r.x + cell_size_.x : r.x - cell_size_.x, 0);
  }
  if (auto* rt = dynamic_cast<RectTransform*>(cell->transform())) rt->SetPivot(Vector2(0, 1));
  if (is_vertical_)
    cell->transform()->SetLocalPosition(Vector3(GetPositionX(start.y), start.y, 0));
  else
    cell->transform()->SetLocalPosition(Vector3(start.x, 0, 0));
  cell->transform()->SetLocalScale(Vector3(1, 1, 1));
  cell->SetActive(true);
  active_go_dict_[index] = cell;
  if (OnViewChange) OnViewChange(cell, index);
}

float UIScrollListView::GetPositionX(float val) const {
  float vh = view_size_.y;
  if (val < -vh || val > cell_size_.y || vh == 0) return 0;
  return offsetX_ * pos_x_curve_.Evaluate(-val / vh);
}

float UIScrollListView::GetPositionY(float val) const {
  float vw = view_size_.x;
  if (val < -cell_size_.x || val > vw || vw == 0) return 0;
  return offsetY_ * pos_y_curve_.Evaluate(val / vw);
}

void UIScrollListView::UpdateItemPosition(Vector2 delta) {
  if (active_go_dict_.empty()) return;
  const float w = cell_size_.x, h = cell_size_.y, vw = view_size_.x, vh = view_size_.y;
  Vector2 step = is_vertical_ ? Vector2(0, delta.y) : Vector2(delta.x, 0);
  Vector2 f = LocalOf(start_flag_index_) + step;
  Vector2 l = LocalOf(end_flag_index_) + step;
  // Tail: bind the next cell as the last one comes up, pool it once it is a cell below the view.
  if (is_vertical_) {
    if (end_flag_index_ < total_count_ - 1 && l.y > -(vh + 10)) {
      AddNode(end_flag_index_ + 1, end_flag_index_);
      ++end_flag_index_;
    } else if (l.y <= -vh - h && end_flag_index_ > show_count_) {
      RemoveGo(end_flag_index_--);
    }
  } else {
    if (end_flag_index_ < total_count_ - 1 && l.x < vw + 10) {
      AddNode(end_flag_index_ + 1, end_flag_index_);
      ++end_flag_index_;
    } else if (l.x > vw + w && end_flag_index_ > show_count_) {
      RemoveGo(end_flag_index_--);
    }
  }
  // Head: pool the first cell two cells above the view, bind the one before it when the first comes down.
  bool head_out = is_vertical_ ? f.y > 2 * h : f.x < -2 * w;
  bool head_in = is_vertical_ ? f.y <= 0 : f.x >= 0;
  if (head_out && total_count_ - 1 - start_flag_index_ > show_count_) {
    RemoveGo(start_flag_index_++);
  } else if (start_flag_index_ > 0 && head_in) {
    AddNode(start_flag_index_ - 1, start_flag_index_);
    --start_flag_index_;
  }
  bool covers = is_vertical_ ? (f.y >= 0 && l.y - h < -vh) : (f.x <= 0 && l.x + w > vw);
  if (!covers) return;
  for (auto& [index, ref] : active_go_dict_) {
    GameObject* go = ref.Get();
    if (!go) continue;
    Vector3 p = go->transform()->localPosition();
    if (is_vertical_) {
      float y = p.y + step.y;
      go->transform()->SetLocalPosition(Vector3(GetPositionX(y), y, 0));
    } else {
      float x = p.x + step.x;
      go->transform()->SetLocalPosition(Vector3(x, GetPositionY(x), 0));
    }
  }
}
