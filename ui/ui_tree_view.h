#pragma once
// UITreeView: a tree of UITreeNodeData shown as a vertical list in the scroll view on the same object. The
// expanded part is flattened in pre-order; each row's height comes from its level's row template; only
// rows inside the window have objects, taken from per-template pools.
//   OnViewChange(row, node)  each time a row object is bound to a node (every rebuild binds anew)
//   OnSelectNode(node)       when a node is selected (after its expanded state flipped)
// Clicking a row selects it (with is_auto_select_child_, its first child); with is_one_open_, opening a
// node closes the open nodes of the other root branches. A node whose level has no row template is an
// error (std::out_of_range naming the node and level) and leaves the view as it was.
//
// UITreeNodeData is a record the scripts build and link; the view reads it and writes the layout
// fields. Scripts and events share each record (std::shared_ptr): the node of an event is the script's
// own. A child holds its parent weakly, so a tree is freed with its last outside reference.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/scroll_rect.h"
#include "engine/math/vector2.h"

class UITreeNodeData : public std::enable_shared_from_this<UITreeNodeData> {
 public:
  UITreeNodeData(int id_, int level_) : id(id_), level(level_) {}
  int id = 0;
  int level = 0;
  int index = 0;
  std::weak_ptr<UITreeNodeData> parent;
  std::vector<std::shared_ptr<UITreeNodeData>> child;
  bool is_expand = false;
  float pos = 0;
  float height = 0;
  bool is_select = false;

  // Sets index on this node and its whole subtree.
  void SetIndex(int index_);
  // Appends c and makes this its parent; null, this node or one of its ancestors is refused
  // (std::invalid_argument): the tree would loop.
  void AddChild(const std::shared_ptr<UITreeNodeData>& c);
  // Removes c from the children; c keeps its parent.
  void RemoveChild(const std::shared_ptr<UITreeNodeData>& c);
  int GetChildCount() const { return static_cast<int>(child.size()); }
  // Expanding opens the parent chain first; collapsing closes the subtree first. A leaf stays collapsed.
  void SetExpand(bool is_expand_);
  std::shared_ptr<UITreeNodeData> GetRootNode();
};

class UITreeView : public engine::Behaviour {
 public:
  using Node = std::shared_ptr<UITreeNodeData>;
  std::function<void(engine::GameObject*, Node)> OnViewChange;
  std::function<void(Node)> OnSelectNode;
  int cell_padding_ = 0;
  bool is_one_open_ = true;
  bool is_auto_select_child_ = false;
  std::vector<engine::Ref<engine::GameObject>> level_tree_node_;
  std::vector<float> cell_height;
  float _content_height_ = 0;
  float _view_height_ = 0;
  engine::Ref<engine::RectTransform> _content_;
  engine::Ref<engine::RectTransform> _view_rect_;
  engine::Ref<engine::ScrollRect> _scroll_rect_;
  Node _cur_select_node_data_;
  bool is_init_ = false;
  std::map<int, int> _node_go_id_dict_;  // row object instance id -> its template's instance id
  std::map<int, std::deque<engine::Ref<engine::GameObject>>> _unactive_node_go_dict_;
  std::map<int, engine::Ref<engine::GameObject>> _active_node_go_dict_;
  std::vector<Node> _visible_data_list_;
  std::vector<Node> _data_;

  void Awake() override { _Init(); }

  void Init(const std::vector<Node>& arr);
  Node GetCurNodeData() const { return _cur_select_node_data_; }
  void SelectNodeById(int id);
  void SelectNode(const Node& node_data);
  void UpdatePos(engine::Vector2 pos = {});
  void UpdateTreeView();
  void UpdateTreeNode();
  // Sets the row templates (one per level): their heights are read again and they are hidden.
  void SetLevelTreeNode(std::vector<engine::Ref<engine::GameObject>> templates);

  void _Init();
  Node GetNodeById(int id, const Node& data) const;
  void InitQueue(const Node& node_data);
  void AddTreeNode(int index);
  void DelTreeNode(int index, bool remove);

 private:
  void ReadTemplates();
  void Flatten(const Node& node, std::vector<Node>& out) const;
};
