/*
 * Keeps a tree of nodes and shows its expanded part as a scrolled list, with row objects only near
 * the view. Nodes carry two separate relations, a weak parent link and an owning child list, and
 * both are checked for loops before a link is made. In the view, Init stores the roots, Flatten
 * lists the nodes to show, Place gives them positions, and UpdatePos binds or pools rows as the
 * content scrolls. Selecting a node toggles it and rebuilds that list. Row objects are pooled per
 * template and reused.
 */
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

namespace {

using Step = UITreeNodeData::Step;

std::string NodeName(const UITreeNodeData& n) { return "node " + std::to_string(n.id); }

}  // namespace

UITreeNodeData::~UITreeNodeData() {
  if (auto p = parent_.lock()) --p->parented_by_;
  // A child this list alone holds gives up its own children here, before it drops, so its destructor
  // has nothing left to free: a chain of any depth is freed by this loop, not by nested destructors.
  std::vector<Ptr> drop = std::move(child_);
  while (!drop.empty()) {
    Ptr c = std::move(drop.back());
    drop.pop_back();
    if (!c) continue;
    --c->listed_in_;
    // A count of 1 means this loop holds the last reference. The children are moved out, not
    // copied, so their own counts stay true, and their listed_in_ drops when they are popped in
    // turn.
    if (c.use_count() == 1) {
      for (auto& g : c->child_) drop.push_back(std::move(g));
      c->child_.clear();
    }
  }
}

// Throws if putting the lowers under upper would close a loop, by parent links or by child lists.
// Both are searched because SetParent and SetChild each change only one of them. Callers run it
// before changing anything, so a refusal leaves the tree as it was. Null entries are skipped.
void UITreeNodeData::CheckBelow(const char* op, const UITreeNodeData& upper, std::span<const Ptr> lowers) {
  auto refuse = [op](const std::string& why) {
    throw std::invalid_argument(std::string(op) + ": " + why + "; the tree would loop");
  };
  bool some_parent = false, some_below = false;
  for (const Ptr& c : lowers) {
    if (!c) continue;
    if (c.get() == &upper) refuse(NodeName(upper) + " cannot be linked below itself");
    some_parent = some_parent || c->parented_by_ > 0;
    some_below = some_below || !c->child_.empty();
  }
  // An ancestor of upper is some node's parent: with none among the lowers, the chain is not walked.
  if (some_parent) {
    // One walk up marks the ancestors, then each lower needs a single comparison. With B the
    // parent of C, making C the parent of B marks B on the way up from C and is refused.
    const std::uint64_t mark = NewMark();
    for (Ptr a = upper.parent_.lock(); a; a = a->parent_.lock()) {
      ++walk_steps_;
      a->mark_ = mark;
    }
    for (const Ptr& c : lowers)
      if (c && c->mark_ == mark) refuse(NodeName(*c) + " is an ancestor of " + NodeName(upper));
  }
  // Upper can be below a lower only when some child list holds it.
  if (some_below && upper.listed_in_ > 0) {
    // The lowers share one mark, so a subtree reachable from several of them is searched once.
    const std::uint64_t mark = NewMark();
    for (const Ptr& c : lowers) {
      if (!c) continue;
      bool found = false;
      PreOrderMarked(std::span<const Ptr>(&c, 1), mark, [&](const Ptr& n) {
        found = n.get() == &upper;
        return found ? Step::kStop : Step::kInto;
      });
      if (found) refuse(NodeName(upper) + " is already below " + NodeName(*c));
    }
  }
}

// Does no loop check; callers run CheckBelow first. parented_by_ counts the nodes naming this one
// as parent, and CheckBelow relies on it to skip its walk, so the link and the count change
// together.
void UITreeNodeData::LinkParent(const Ptr& p) {
  if (auto old = parent_.lock()) --old->parented_by_;
  parent_ = p;
  if (p) ++p->parented_by_;
}

// Changes only the parent link; the child list of p is not touched. Null detaches the node and
// needs no check.
void UITreeNodeData::SetParent(const Ptr& p) {
  if (p) {
    const Ptr self = shared_from_this();
    CheckBelow("UITreeNodeData.parent", *p, std::span<const Ptr>(&self, 1));
  }
  LinkParent(p);
}

// Changes only the list, not the parent links of the children. listed_in_ counts entries, so a
// node listed twice adds 2, and a node in both the old and the new list comes out right.
void UITreeNodeData::SetChild(std::vector<Ptr> list) {
  CheckBelow("UITreeNodeData.child", *this, list);
  for (auto& c : list)
    if (c) ++c->listed_in_;
  for (auto& c : child_)
    if (c) --c->listed_in_;
  child_.swap(list);  // the old list drops here; a subtree it alone held is freed by its own loop
}

void UITreeNodeData::SetIndex(int index_) {
  const Ptr self = shared_from_this();
  PreOrder(std::span<const Ptr>(&self, 1), [index_](const Ptr& n) {
    n->index = index_;
    return Step::kInto;
  });
}

// Sets both relations at once. The single CheckBelow covers them, which is why LinkParent is
// called directly and not SetParent.
void UITreeNodeData::AddChild(const Ptr& c) {
  if (!c) throw std::invalid_argument("UITreeNodeData.AddChild: the child is nil");
  CheckBelow("UITreeNodeData.AddChild", *this, std::span<const Ptr>(&c, 1));
  c->LinkParent(shared_from_this());
  child_.push_back(c);
  ++c->listed_in_;
}

void UITreeNodeData::RemoveChild(const Ptr& c) {
  auto it = std::find(child_.begin(), child_.end(), c);
  if (it == child_.end()) return;
  // The node is moved out and used from here on, because c may refer to the very slot that erase
  // removes. Only the first matching entry goes, and the parent link stays.
  Ptr gone = std::move(*it);
  child_.erase(it);
  if (gone) --gone->listed_in_;
}

// Opening also opens the ancestors along the parent links, so the node can be seen; closing closes
// the whole subtree, so it does not reopen half expanded. Nodes without children keep their flag.
void UITreeNodeData::SetExpand(bool is_expand_) {
  if (is_expand_) {
    for (Ptr p = parent_.lock(); p; p = p->parent_.lock()) {
      ++walk_steps_;
      if (!p->child_.empty()) p->is_expand = true;
    }
  } else {
    const Ptr self = shared_from_this();
    PreOrder(std::span<const Ptr>(&self, 1), [](const Ptr& n) {
      if (!n->child_.empty()) n->is_expand = false;
      return Step::kInto;
    });
  }
  if (!child_.empty()) is_expand = is_expand_;
}

void UITreeNodeData::SetIndexes(std::span<const Ptr> roots) {
  // Root by root from the last, sharing one mark: a node is set at its first visit, by the last root
  // that reaches it, as SetIndex(i) in order would leave it.
  const std::uint64_t mark = NewMark();
  // The test comes before the decrement, so the unsigned counter stops at 0 without wrapping. A
  // node under roots 0 and 2 gets index 2.
  for (size_t i = roots.size(); i-- > 0;) {
    const int value = static_cast<int>(i);
    PreOrderMarked(roots.subspan(i, 1), mark, [value](const Ptr& n) {
      n->index = value;
      return Step::kInto;
    });
  }
}

// Follows parent links up; a node without a parent is its own root. The walk ends because
// CheckBelow refuses loops.
UITreeNodeData::Ptr UITreeNodeData::GetRootNode() {
  Ptr n = shared_from_this();
  while (Ptr p = n->parent_.lock()) {
    ++walk_steps_;
    n = std::move(p);
  }
  return n;
}

void UITreeView::ReadTemplates() {
  cell_height.clear();
  for (auto& t : level_tree_node_) {
    GameObject* go = t.Get();
    auto* rt = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
    // One entry per level even where the template is missing, so that cell_height and
    // level_tree_node_ stay aligned by level.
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
  // Cleared before adding, so a repeated _Init does not leave two listeners. This drops listeners
  // others have put on the scroll view as well.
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
  // Indexes follow the positions in arr, nulls included: with a null between two roots, they get 0
  // and 2.
  UITreeNodeData::SetIndexes(arr);
  for (const Node& n : arr)
    if (n) _data_.push_back(n);
  UpdateTreeView();
}

// Lists the rows to show from top to bottom. A collapsed node is listed and its descendants passed
// over, so their levels are not checked until they are shown.
std::vector<UITreeView::Node> UITreeView::Flatten(std::span<const Node> roots) const {
  std::vector<Node> out;
  UITreeNodeData::PreOrder(roots, [&](const Node& node) {
    if (node->level < 0 || node->level >= static_cast<int>(cell_height.size()))
      throw std::out_of_range("UITreeView: node " + std::to_string(node->id) + " has level " +
                              std::to_string(node->level) + ", which has no row template (there are " +
                              std::to_string(cell_height.size()) + ")");
    out.push_back(node);
    return node->is_expand ? UITreeNodeData::Step::kInto : UITreeNodeData::Step::kOver;
  });
  return out;
}

// Appends rows at the running height. With heights of 40 and a padding of 5 the rows start at 0,
// 45 and 90, and the content ends at 135, with the padding after the last row. The levels must
// have passed Flatten, since they index cell_height unchecked.
void UITreeView::Place(const std::vector<Node>& rows) {
  for (const Node& node : rows) {
    node->pos = _content_height_;
    node->height = cell_height[node->level];
    _content_height_ += cell_height[node->level] + cell_padding_;
    _visible_data_list_.push_back(node);
  }
}

void UITreeView::InitQueue(const Node& node_data) {
  if (node_data) Place(Flatten(std::span<const Node>(&node_data, 1)));
}

void UITreeView::UpdateTreeView() {
  // Checked before anything changes, so a bad level leaves the view as it was.
  const std::vector<Node> rows = Flatten(_data_);
  // Called without removal, because erasing from the map inside this loop would break the
  // iteration; it is cleared right after.
  for (auto& [k, row] : _active_node_go_dict_) DelTreeNode(k, false);
  _active_node_go_dict_.clear();
  _visible_data_list_.clear();
  _content_height_ = 0;
  Place(rows);
  if (_content_) {
    Vector2 size = _content_->sizeDelta();
    _content_->SetSizeDelta(Vector2(size.x, _content_height_));
  }
  auto& sel = _cur_select_node_data_;
  if (is_one_open_ && sel && sel->is_expand && _scroll_rect_) {
    // Content not taller than the view has nowhere to scroll: it stays at the top (1 - pos / 0 is no
    // position).
    const float hidden = _content_height_ - _view_height_;
    // 1 is the top and 0 the bottom: content of 1000 in a view of 400 hides 600, so a node at 150
    // gives 1 - 0.25 = 0.75. The content size has to be set before this.
    const float v = hidden > 0 ? engine::Mathf::Clamp01(1 - sel->pos / hidden) : 1.0f;
    _scroll_rect_->SetVerticalNormalizedPosition(v);
  }
  // The rows were all pooled above, so they have to be bound again even if the scroll position did
  // not change.
  UpdatePos();
}

// Ignores the scroll value and reads the content's position, so it can also be called outside a
// scroll event. A row is bound while any part of it touches the view: scrolled by 100 with a view
// of 400, a row 40 high is bound from 60 to 500, both ends included.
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
  // Pools are kept by template and not by level, so levels that share a template share rows, and a
  // row is not reused for a different one.
  const int key = temp->GetInstanceID();
  GameObject* row = nullptr;
  auto& pool = _unactive_node_go_dict_[key];
  while (!row && !pool.empty()) {
    row = pool.front().Get();
    pool.pop_front();
  }
  if (!row) {
    row = engine::Object::Instantiate(temp);
    // DelTreeNode finds the right pool through this entry when the row is given back.
    _node_go_id_dict_[row->GetInstanceID()] = key;
    if (_content_) row->transform()->SetParent(_content_.Get(), false);
  }
  if (auto* rt = dynamic_cast<RectTransform*>(row->transform())) rt->SetAnchoredPosition(Vector2(0, -node->pos));
  // Worked out at each binding and before the callback, so OnViewChange can draw the selection
  // from the node.
  node->is_select = node == _cur_select_node_data_;
  _active_node_go_dict_[index] = row;
  if (OnViewChange) OnViewChange(row, node);
  row->SetActive(true);
  if (auto* button = row->GetComponent<engine::Button>()) {
    engine::Ref<UITreeView> self(this);
    // Held weakly, so a button does not keep a removed node alive; a click on such a row does
    // nothing.
    std::weak_ptr<UITreeNodeData> weak = node;
    button->onClick.Add([self, weak] {
      UITreeView* v = self.Get();
      Node n = weak.lock();
      if (!v || !n) return;
      if (v->is_auto_select_child_ && !n->child().empty())
        v->SelectNode(n->child().front());
      else
        v->SelectNode(n);
    });
  }
}

// Gives the row back to its template's pool. Its click listeners are cleared because AddTreeNode
// adds a new one at each binding, and an old one would still select the former node. Pass remove
// as false while iterating over the map.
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

// Acts as a toggle: selecting an open node closes it. The callback runs after the flags change and
// before the rebuild, so changes it makes to the tree show up at once.
void UITreeView::SelectNode(const Node& node_data) {
  if (!node_data) return;
  _cur_select_node_data_ = node_data;
  const bool e = node_data->is_expand;
  if (!e && is_one_open_) {
    // Compares root indexes, so only nodes under other roots are closed: opening a node under root
    // 2 closes roots 0 and 1 but leaves its own branch as it is.
    for (auto& v : _visible_data_list_)
      if (v->is_expand && v->index != node_data->index) v->SetExpand(false);
  }
  node_data->SetExpand(!e);
  if (OnSelectNode) OnSelectNode(node_data);
  UpdateTreeView();
}

namespace {

// The first node with the id in pre-order over the roots in order.
UITreeView::Node FindById(int id, std::span<const UITreeView::Node> roots) {
  UITreeView::Node found;
  UITreeNodeData::PreOrder(roots, [&](const UITreeView::Node& n) {
    if (n->id != id) return UITreeNodeData::Step::kInto;
    found = n;
    return UITreeNodeData::Step::kStop;
  });
  return found;
}

}  // namespace

// Searches data itself and everything below it, collapsed or not, and returns null when the id is
// not found.
UITreeView::Node UITreeView::GetNodeById(int id, const Node& data) const {
  return FindById(id, std::span<const Node>(&data, 1));
}

void UITreeView::SelectNodeById(int id) {
  // One walk over all roots: a subtree shared by several is searched once.
  if (Node found = FindById(id, _data_)) SelectNode(found);
}

// Calls OnViewChange again for the bound rows without a rebuild, so positions, heights and
// is_select stay as they are. The size test covers a callback that shortened the list.
void UITreeView::UpdateTreeNode() {
  if (!OnViewChange) return;
  const auto bound = _active_node_go_dict_;  // a callback may rebuild the view
  for (auto& [k, row] : bound)
    if (GameObject* go = row.Get(); go && k < static_cast<int>(_visible_data_list_.size()))
      OnViewChange(go, _visible_data_list_[k]);
}
