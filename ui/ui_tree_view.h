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
//
// Links come from hostile data. A node's ancestors are its `parent` chain and its descendants what its
// `child` lists reach; no write may make a node its own ancestor or descendant, nor make the two nodes
// it links each other's ancestor and descendant. AddChild and the `parent` and `child` setters refuse
// such a write with std::invalid_argument and change nothing. The check is O(1) when a tree is built
// top-down or bottom-up; otherwise it walks the upper node's ancestors and what is hung under it. Walks
// over the nodes (SetIndex, SetExpand, the view's flattening and search, the free) are loops, not
// recursions, and visit each node once: a node listed twice, or in two lists, counts at its first place
// in pre-order.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/scroll_rect.h"
#include "engine/math/vector2.h"

class UITreeNodeData : public std::enable_shared_from_this<UITreeNodeData> {
 public:
  using Ptr = std::shared_ptr<UITreeNodeData>;
  UITreeNodeData(int id_, int level_) : id(id_), level(level_) {}
  // Frees the subtree it alone holds with a loop, whatever its depth.
  ~UITreeNodeData();
  UITreeNodeData(const UITreeNodeData&) = delete;
  UITreeNodeData& operator=(const UITreeNodeData&) = delete;

  int id = 0;
  int level = 0;
  int index = 0;
  bool is_expand = false;
  float pos = 0;
  float height = 0;
  bool is_select = false;

  Ptr parent() const { return parent_.lock(); }
  const std::vector<Ptr>& child() const { return child_; }
  // Null unlinks. Refused: this node, a node below it, or a node that has this one among its ancestors.
  void SetParent(const Ptr& p);
  // Replaces the child list (the children's parents stay as they are); null entries are kept and skipped
  // by the walks. Refused: a list holding this node, one of its ancestors, or a node this one is below.
  void SetChild(std::vector<Ptr> list);

  // Sets index on this node and its whole subtree.
  void SetIndex(int index_);
  // SetIndex(i) on each roots[i] in order (null entries skipped), in one walk.
  static void SetIndexes(std::span<const Ptr> roots);
  // Appends c and makes this its parent; null, this node, one of its ancestors or a node it is below is
  // refused (std::invalid_argument): the tree would loop.
  void AddChild(const Ptr& c);
  // Removes c from the children; c keeps its parent.
  void RemoveChild(const Ptr& c);
  int GetChildCount() const { return static_cast<int>(child_.size()); }
  // Expanding opens the parent chain first; collapsing closes the subtree first. A leaf stays collapsed.
  void SetExpand(bool is_expand_);
  Ptr GetRootNode();

  // What a walk does after visiting a node: go into its children, pass over them, or end the walk.
  enum class Step { kInto, kOver, kStop };
  // Visits the roots and the nodes below them in pre-order, each node once. `visit(const Ptr&)` returns a
  // Step; it must not relink nodes or start another walk.
  template <class F>
  static void PreOrder(std::span<const Ptr> roots, F&& visit);
  // Nodes stepped over by walks and link checks since the start: linear work shows as a count.
  static std::uint64_t WalkSteps() { return walk_steps_; }

 private:
  static std::uint64_t NewMark() { return ++marks_; }
  template <class F>
  static void PreOrderMarked(std::span<const Ptr> roots, std::uint64_t mark, F&& visit);
  // Refuses listing `lowers` under `upper` when a rule above would break (op names the call).
  static void CheckBelow(const char* op, const UITreeNodeData& upper, std::span<const Ptr> lowers);
  void LinkParent(const Ptr& p);

  std::weak_ptr<UITreeNodeData> parent_;
  std::vector<Ptr> child_;
  // How many live nodes have this one as parent, and how many child-list entries hold it: with none,
  // no parent chain passes through it and no child list leads to it, which spares most checks a walk.
  std::size_t parented_by_ = 0;
  std::size_t listed_in_ = 0;
  std::uint64_t mark_ = 0;  // the last walk that visited this node
  static inline std::uint64_t marks_ = 0;
  static inline std::uint64_t walk_steps_ = 0;
};

template <class F>
void UITreeNodeData::PreOrder(std::span<const Ptr> roots, F&& visit) {
  PreOrderMarked(roots, NewMark(), visit);
}

template <class F>
void UITreeNodeData::PreOrderMarked(std::span<const Ptr> roots, std::uint64_t mark, F&& visit) {
  // Pointers into the child lists, which the walk does not change; a node is marked when it is taken,
  // which gives the recursive pre-order.
  std::vector<const Ptr*> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    if (*it) stack.push_back(&*it);
  while (!stack.empty()) {
    const Ptr& n = *stack.back();
    stack.pop_back();
    ++walk_steps_;
    if (n->mark_ == mark) continue;
    n->mark_ = mark;
    const Step s = visit(n);
    if (s == Step::kStop) return;
    if (s == Step::kOver) continue;
    for (auto it = n->child_.rbegin(); it != n->child_.rend(); ++it)
      if (*it && (*it)->mark_ != mark) stack.push_back(&*it);
  }
}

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
  // The expanded part below the roots in pre-order; a level without a row template is an error.
  std::vector<Node> Flatten(std::span<const Node> roots) const;
  // Lays the rows out after the visible list's end.
  void Place(const std::vector<Node>& rows);
};
