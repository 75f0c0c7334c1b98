#pragma once
// UITreeView (least form): the two callback fields and the calls that fire them.
//   OnViewChange(node object, node data)  each time a node object is laid out for a visible node
//   OnSelectNode(node data)               when a node is selected (after its expanded state flips)
// UITreeNodeData is the record of one node, shared with the scripts by reference.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"

class UITreeNodeData {
 public:
  UITreeNodeData(int id_, int level_) : id(id_), level(level_) {}
  int id = 0;
  int level = 0;
  bool is_expand = false;
};

class UITreeView : public engine::Behaviour {
 public:
  std::function<void(engine::GameObject*, std::shared_ptr<UITreeNodeData>)> OnViewChange;
  std::function<void(std::shared_ptr<UITreeNodeData>)> OnSelectNode;

  void LayOutNode(engine::GameObject* node_go, const std::shared_ptr<UITreeNodeData>& data) {
    if (OnViewChange) OnViewChange(node_go, data);
  }
  void SelectNode(const std::shared_ptr<UITreeNodeData>& data) {
    if (!data) return;
    data->is_expand = !data->is_expand;
    if (OnSelectNode) OnSelectNode(data);
  }
};
