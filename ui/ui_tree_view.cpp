#include "ui/ui_tree_view.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/core/object.h"
#include "engine/gui/selectable.h"
#include "engine/math/mathf.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

void UITreeNodeData::SetIndex(int index_) {
  index = index_;
  for (auto& c : child)
    if (c) c->SetIndex(index_);
}

void UITreeNodeData::AddChild(const std::shared_ptr<UITreeNodeData>& c) {
  if (!c) throw std::invalid_argument("UITreeNodeData.AddChild: the child is nil");
  for (auto n = shared_from_this(); n; n = n->parent.lock())
    if (n == c)
      throw std::invalid_argument("UITreeNodeData.AddChild: node " + std::to_string(c->id) +
                                  " is this node or one of its ancestors");
  c->parent = weak_from_this();
  child.push_back(c);
}

void UITreeNodeData::RemoveChild(const std::shared_ptr<UITreeNodeData>& c) {
  auto it = std::find(child.begin(), child.end(), c);
  if (it != child.end()) child.erase(it);
}

void UITreeNodeData::SetExpand(bool is_expand_) {
  if (is_expand_) {
    if (auto p = parent.lock()) p->SetExpand(true);
  } else {
    for (auto& c : child)
      if (c) c->SetExpand(false);
  }
  if (!child.empty()) is_expand = is_expand_;
}

std::shared_ptr<UITreeNodeData> UITreeNodeData::GetRootNode() {
  auto n = shared_from_this();
  while (auto p = n->parent.lock()) n = p;
  return n;
}

void UITreeView::ReadTemplates() {
  cell_height.clear();
  for (auto& t : level_tree_node_) {
    GameObject* go = t.Get();
    auto* rt = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
    cell_height.push_back(rt ? rt->sizeDelta().y : 0.0f);
    if (go) go->SetActive(false);
  }
}

void UITreeView::SetLevelTreeNode(std::vector<engine::Ref<GameObject>> templates) {
  level_tree_node_ = std::move(templates);
  ReadTemplates();
}

void UITreeView::_Init() {
  auto* sr = gameObject()->GetComponent<engine::ScrollRect>();
  _scroll_rect_ = sr;
  _view_rect_ = dynamic_cast<RectTransform*>(transform());
  if (_view_rect_) _view_height_ = _view_rect_->sizeDelta().y;
  ReadTemplates();
  if (!sr) return;  // tried again by Init, once the scroll view is there
  _content_ = sr->content();
  sr->onValueChanged.Clear();
  engine::Ref<UITreeView> self(this);
  sr->onValueChanged.Add([self](Vector2 p) {
    if (UITreeView* v = self.Get()) v->UpdatePos(p);
  });
  is_init_ = true;
}

void UITreeView::Init(const std::vector<Node>& arr) {
  if (!is_init_) {
    _Init();
  } else {
    // Designer values may have arrived after the component woke.
    ReadTemplates();
    if (_scroll_rect_) _content_ = _scroll_rect_->content();
    if (_view_rect_) _view_height_ = _view_rect_->sizeDelta().y;
  }
  _data_.clear();
  for (size_t i = 0; i < arr.size(); ++i) {
    if (!arr[i]) continue;
    arr[i]->SetIndex(static_cast<int>(i));
    _data_.push_back(arr[i]);
  }
  UpdateTreeView();
}

void UITreeView::Flatten(const Node& node, std::vector<Node>& out) const {
  if (node->level < 0 || node->level >= static_cast<int>(cell_height.size()))
    throw std::out_of_range("UITreeView: node " + std::to_string(node->id) + " has level " +
                            std::to_string(node->level) + ", which has no row template (there are " +
                            std::to_string(cell_height.size()) + ")");
  out.push_back(node);
  if (!node->is_expand) return;
  for (auto& c : node->child)
    if (c) Flatten(c, out);
}

void UITreeView::InitQueue(const Node& node_data) {
  node_data->pos = _content_height_;
  node_data->height = cell_height[node_data->level];
  _content_height_ += cell_height[node_data->level] + cell_padding_;
  _visible_data_list_.push_back(node_data);
  if (!node_data->is_expand) return;
  for (auto& c : node_data->child)
    if (c) InitQueue(c);
}

void UITreeView::UpdateTreeView() {
  // Checked before anything changes, so a bad level leaves the view as it was.
  std::vector<Node> check;
  for (auto& root : _data_) Flatten(root, check);
  for (auto& [k, row] : _active_node_go_dict_) DelTreeNode(k, false);
  _active_node_go_dict_.clear();
  _visible_data_list_.clear();
  _content_height_ = 0;
  for (auto& root : _data_) InitQueue(root);
  if (_content_) {
    Vector2 size = _content_->sizeDelta();
    _content_->SetSizeDelta(Vector2(size.x, _content_height_));
  }
  auto& sel = _cur_select_node_data_;
  if (is_one_open_ && sel && sel->is_expand && _scroll_rect_) {
    // Content not taller than the view has nowhere to scroll: it stays at the top (1 - pos / 0 is no
    // position).
    const float hidden = _content_height_ - _view_height_;
    const float v = hidden > 0 ? engine::Mathf::Clamp01(1 - sel->pos / hidden) : 1.0f;
    _scroll_rect_->SetVerticalNormalizedPosition(v);
  }
  UpdatePos();
}

void UITreeView::UpdatePos(Vector2) {
  const float a = _content_ ? _content_->anchoredPosition().y : 0.0f;
  const float b = _view_height_;
  for (int k = 0; k < static_cast<int>(_visible_data_list_.size()); ++k) {
    const float p = _visible_data_list_[k]->pos, h = _visible_data_list_[k]->height;
    const bool bound = _active_node_go_dict_.count(k) > 0;
    if ((p > a + b || p < a - h) && bound)
      DelTreeNode(k, true);
    else if (a - h <= p && p <= a + b && !bound)
      AddTreeNode(k);
  }
}

void UITreeView::AddTreeNode(int index) {
  Node node = _visible_data_list_.at(index);
  GameObject* temp = level_tree_node_.at(node->level).Get();
  if (!temp) return;
  const int key = temp->GetInstanceID();
  GameObject* row = nullptr;
  auto& pool = _unactive_node_go_dict_[key];
  while (!row && !pool.empty()) {
    row = pool.front().Get();
    pool.pop_front();
  }
  if (!row) {
    row = engine::Object::Instantiate(temp);
    _node_go_id_dict_[row->GetInstanceID()] = key;
    if (_content_) row->transform()->SetParent(_content_.Get(), false);
  }
  if (auto* rt = dynamic_cast<RectTransform*>(row->transform())) rt->SetAnchoredPosition(Vector2(0, -node->pos));
  node->is_select = node == _cur_select_node_data_;
  _active_node_go_dict_[index] = row;
  if (OnViewChange) OnViewChange(row, node);
  row->SetActive(true);
  if (auto* button = row->GetComponent<engine::Button>()) {
    engine::Ref<UITreeView> self(this);
    std::weak_ptr<UITreeNodeData> weak = node;
    button->onClick.Add([self, weak] {
      UITreeView* v = self.Get();
      Node n = weak.lock();
      if (!v || !n) return;
      if (v->is_auto_select_child_ && !n->child.empty())
        v->SelectNode(n->child.front());
      else
        v->SelectNode(n);
    });
  }
}

void UITreeView::DelTreeNode(int index, bool remove) {
  auto it = _active_node_go_dict_.find(index);
  if (it == _active_node_go_dict_.end()) return;
  if (GameObject* row = it->second.Get()) {
    if (auto* button = row->GetComponent<engine::Button>()) button->onClick.Clear();
    _unactive_node_go_dict_[_node_go_id_dict_[row->GetInstanceID()]].push_back(row);
    row->SetActive(false);
  }
  if (remove) _active_node_go_dict_.erase(it);
}

void UITreeView::SelectNode(const Node& node_data) {
  if (!node_data) return;
  _cur_select_node_data_ = node_data;
  const bool e = node_data->is_expand;
  if (!e && is_one_open_) {
    for (auto& v : _visible_data_list_)
      if (v->is_expand && v->index != node_data->index) v->SetExpand(false);
  }
  node_data->SetExpand(!e);
  if (OnSelectNode) OnSelectNode(node_data);
  UpdateTreeView();
}

UITreeView::Node UITreeView::GetNodeById(int id, const Node& data) const {
  if (!data) return nullptr;
  if (data->id == id) return data;
  for (auto& c : data->child)
    if (Node found = GetNodeById(id, c)) return found;
  return nullptr;
}

void UITreeView::SelectNodeById(int id) {
  for (auto& root : _data_)
    if (Node found = GetNodeById(id, root)) {
      SelectNode(found);
      return;
    }
}

void UITreeView::UpdateTreeNode() {
  if (!OnViewChange) return;
  const auto bound = _active_node_go_dict_;  // a callback may rebuild the view
  for (auto& [k, row] : bound)
    if (GameObject* go = row.Get(); go && k < static_cast<int>(_visible_data_list_.size()))
      OnViewChange(go, _visible_data_list_[k]);
}
