/*
 * Runs a tree view inside a real scroll view and checks which rows are bound, where they sit and
 * which events come out. Each test builds a view with Make, hands it root nodes through Init, then
 * selects, clicks or scrolls and reads the view's lists and the queued events. Nodes are shared
 * pointers, so the tests see expansion, position and index change on the very objects they passed
 * in. The event manager is one shared instance whose queue is emptied by reading it, so a test
 * drains it before the step it wants to observe. The tests on very long chains count node visits
 * instead of measuring time.
 */
#include "ui/ui_tree_view.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "host/game_event_mgr.h"
#include "tests/ui/ui_list_test_support.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using namespace ui_list_test;
using M = GameEventMgr;
using Node = std::shared_ptr<UITreeNodeData>;

// Children are built before their parent, so a whole tree can be written as one nested expression.
// The level is given by hand and not derived from the depth; it picks the row template.
Node N(int id, int level, std::vector<Node> children = {}) {
  auto n = std::make_shared<UITreeNodeData>(id, level);
  for (auto& c : children) n->AddChild(c);
  return n;
}

// A 300-wide scroll view of view_h pixels; one row template per level height, each row a button.
class UITreeViewTest : public ::testing::Test {
 protected:
  // Types are registered before any component is added. The event queue outlives a single test, so
  // it is emptied here, or events of an earlier test would be counted in this one.
  void SetUp() override {
    registration::RegisterAllTypes();
    M::GetInstance()->GetAllEvents();
  }
  // The position of a height in the list is the level it serves, so {40, 30} covers levels 0 and 1
  // and no others. Templates and padding are in place before the caller runs Init, which lays out
  // rows from both.
  UITreeView* Make(float view_h, std::vector<float> heights, int padding = 0) {
    GameObject* root = Box("tree", 300, view_h);
    // The content starts with no height; the view sets it from its rows, as the padding test
    // checks.
    content_ = Box("content", 300, 0, root->transform());
    auto* sr = root->AddComponent<engine::ScrollRect>();
    sr->SetContent(Rect(content_));
    sr->SetHorizontal(false);
    auto* v = root->AddComponent<UITreeView>();
    std::vector<engine::Ref<GameObject>> templates;
    for (size_t i = 0; i < heights.size(); ++i) {
      GameObject* t = Box("row" + std::to_string(i), 300, heights[i], root->transform());
      // Clicks reach the view through this button; the auto-select test presses it on a bound row.
      t->AddComponent<engine::Button>();
      templates.push_back(t);
    }
    v->SetLevelTreeNode(templates);
    v->cell_padding_ = padding;
    M::GetInstance()->RegisterUIEvent(root, M::ET_UITreeViewChange);
    M::GetInstance()->RegisterUIEvent(root, M::ET_UITreeViewSelect);
    return v;
  }
  // A change event carries the row's instance id at 0 and the node at 1; a select event carries
  // the node at 0. The node travels as the shared pointer itself, so comparing it tests identity.
  // A wrong index or type throws and fails the test.
  static Node NodeOf(const GameEvent& e, size_t i) {
    return std::any_cast<Node>(std::get<GameEventUserData>(e.params_.at(i)).value);
  }
  // The keys of the active dictionary are indexes into the visible list, which is how a bound row
  // is traced back to its node.
  static std::vector<int> BoundIds(const UITreeView& v) {
    std::vector<int> out;
    for (auto& [k, row] : v._active_node_go_dict_) out.push_back(v._visible_data_list_[k]->id);
    return out;
  }
  // Reading the events also removes them, so each call gives only the rows bound since the
  // previous read.
  static std::vector<int> ChangeIds() {
    std::vector<int> out;
    for (auto& e : Events(M::ET_UITreeViewChange)) out.push_back(NodeOf(e, 1)->id);
    return out;
  }

  engine::FrameLoop loop_;
  // Null until Make has run. Tests scroll by moving this object.
  GameObject* content_ = nullptr;
};

// Each row takes 40 + 5 = 45: the second starts at 45 and the content is 2 * 45 = 90, so the last
// row has its padding too. The stored height stays 40, without the padding.
TEST_F(UITreeViewTest, RowsStackWithThePaddingAfterEachOne) {
  auto* v = Make(300, {40}, 5);
  Node a = N(1, 0), b = N(2, 0);
  v->Init({a, b});
  EXPECT_FLOAT_EQ(a->pos, 0);
  EXPECT_FLOAT_EQ(b->pos, 45);
  EXPECT_FLOAT_EQ(b->height, 40);
  EXPECT_FLOAT_EQ(v->_content_height_, 90);
  EXPECT_FLOAT_EQ(Rect(content_)->sizeDelta().y, 90);
  EXPECT_EQ(b->index, 1);
  auto e = Events(M::ET_UITreeViewChange);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(NodeOf(e[1], 1), b);  // the very record the caller holds
  EXPECT_EQ(ObjParam(e[1], 0), v->_active_node_go_dict_.at(1).instanceID());
  // Rows hang from the content's top edge and y grows upwards, so position 45 in the list becomes
  // -45 on screen.
  EXPECT_FLOAT_EQ(Rect(v->_active_node_go_dict_.at(1).Get())->anchoredPosition().y, -45);
}

// Opening a node closes the open nodes under other roots, at every depth, but leaves its own
// ancestors alone. The view is 1000 high so that all the rows fit and scrolling plays no part.
TEST_F(UITreeViewTest, OpeningABranchClosesOnlyTheOtherRootsBranches) {
  auto* v = Make(1000, {40, 30, 20});
  Node a1a = N(111, 2), a1 = N(11, 1, {a1a}), a = N(1, 0, {a1});
  Node b1 = N(21, 1), b = N(2, 0, {b1});
  v->Init({a, b});
  v->SelectNode(a);
  v->SelectNode(a1);  // inside its own tree: a stays open
  EXPECT_TRUE(a->is_expand);
  EXPECT_TRUE(a1->is_expand);
  v->SelectNode(b);
  EXPECT_TRUE(b->is_expand);
  EXPECT_FALSE(a->is_expand);
  EXPECT_FALSE(a1->is_expand);
  // Drops the three selections made so far, so that the count of one below belongs to the next
  // call alone.
  M::GetInstance()->GetAllEvents();
  v->SelectNode(b);  // an open node closes, and is still reported
  EXPECT_FALSE(b->is_expand);
  auto sel = Events(M::ET_UITreeViewSelect);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(NodeOf(sel[0], 0), b);
  // Closing a node does not clear the selection: b is still the current node.
  EXPECT_EQ(v->GetCurNodeData(), b);
}

TEST_F(UITreeViewTest, SelectingALeafOpensItsAncestorsAndKeepsItALeaf) {
  auto* v = Make(1000, {40, 30, 20}, 5);
  Node a1a = N(111, 2), a1 = N(11, 1, {a1a}), a = N(1, 0, {a1});
  Node b = N(2, 0);
  v->Init({a, b});
  // Node 111 lies under two closed nodes at this point, so the search by id must cover the whole
  // tree and not just the visible rows.
  v->SelectNodeById(111);
  EXPECT_FALSE(a1a->is_expand);
  EXPECT_TRUE(a1->is_expand);
  EXPECT_TRUE(a->is_expand);
  // 0, 0 + 45, 45 + 35, 80 + 25; content 105 + 45.
  const std::vector<float> pos = {0, 45, 80, 105};
  // Stops the test here if the count is off, since the loop below indexes the list by position.
  ASSERT_EQ(v->_visible_data_list_.size(), 4u);
  for (size_t i = 0; i < pos.size(); ++i) EXPECT_FLOAT_EQ(v->_visible_data_list_[i]->pos, pos[i]) << i;
  // Heights 40 + 30 + 20 + 40 = 130, plus four paddings of 5, make 150.
  EXPECT_FLOAT_EQ(v->_content_height_, 150);
  // The ancestors are opened on the way but not marked as selected; the mark belongs to the chosen
  // node alone.
  EXPECT_TRUE(a1a->is_select);
  EXPECT_FALSE(a->is_select);
  v->SelectNodeById(999);  // no such node
  EXPECT_EQ(v->GetCurNodeData(), a1a);
}

// The click lands on the parent's row, yet the selection ends on its first child. The child has no
// children and so stays closed, while its sibling 12 becomes visible because the parent opened.
TEST_F(UITreeViewTest, ClickingARowWithAutoSelectChildSelectsItsFirstChild) {
  auto* v = Make(1000, {40, 30});
  v->is_auto_select_child_ = true;
  Node a1 = N(11, 1), a2 = N(12, 1), a = N(1, 0, {a1, a2});
  v->Init({a});
  v->_active_node_go_dict_.at(0)->GetComponent<engine::Button>()->Press();
  EXPECT_EQ(v->GetCurNodeData(), a1);
  EXPECT_TRUE(a->is_expand);  // opened as the child's parent
  EXPECT_FALSE(a1->is_expand);
  EXPECT_EQ(BoundIds(*v), (std::vector<int>{1, 11, 12}));
  // The rebuild took the listeners off the pooled rows: one per bound row now.
  for (auto& [k, row] : v->_active_node_go_dict_) EXPECT_EQ(row->GetComponent<engine::Button>()->onClick.size(), 1u);
}

// Ten rows of 40 in a view of 100. A row is bound while its top lies between one row height above
// the window and the window's lower edge.
TEST_F(UITreeViewTest, ARowScrolledOutByMoreThanItsHeightIsPooledAndBindsAgainOnReturn) {
  auto* v = Make(100, {40});
  std::vector<Node> roots;
  for (int i = 0; i < 10; ++i) roots.push_back(N(i, 0));
  v->Init(roots);
  EXPECT_EQ(BoundIds(*v), (std::vector<int>{0, 1, 2}));  // tops 0, 40, 80 within 0..100
  EXPECT_EQ(ChangeIds(), (std::vector<int>{0, 1, 2}));
  // Kept before scrolling, because entry 0 leaves the dictionary when its row goes to the pool.
  GameObject* first = v->_active_node_go_dict_.at(0).Get();
  auto* sr = v->gameObject()->GetComponent<engine::ScrollRect>();
  // A positive y moves the content up, which scrolls down by 90. The position is set by hand, so
  // the notification is raised by hand as well.
  Rect(content_)->SetAnchoredPosition(Vector2(0, 90));
  sr->onValueChanged.Invoke(Vector2());  // the scroll view's notification is the view's UpdatePos
  // Window 50..190: rows 0 and 1 are more than a row out; row 2 (80) stays.
  EXPECT_EQ(BoundIds(*v), (std::vector<int>{2, 3, 4}));
  auto e = Events(M::ET_UITreeViewChange);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(ObjParam(e[0], 0), first->GetInstanceID());  // pooled row reused
  Rect(content_)->SetAnchoredPosition(Vector2(0, 0));
  sr->onValueChanged.Invoke(Vector2());
  EXPECT_EQ(BoundIds(*v), (std::vector<int>{0, 1, 2}));
  // Row 2 stayed bound through both scrolls and is not reported again; only rows 0 and 1 had to be
  // bound anew.
  EXPECT_EQ(ChangeIds(), (std::vector<int>{0, 1}));
}

// The node of level 3 sits directly under a root, while there are templates for levels 0 and 1
// only. Init succeeds because that node is still hidden; the error comes when opening its parent
// would show it.
TEST_F(UITreeViewTest, ALevelWithoutARowTemplateIsAnErrorThatLeavesTheViewAsItWas) {
  auto* v = Make(300, {40, 30});
  Node deep = N(7, 3), a = N(1, 0, {deep});
  Node b = N(2, 0);
  v->Init({a, b});
  // Removes the events from Init, so the empty check at the end speaks only of the failed
  // selection.
  M::GetInstance()->GetAllEvents();
  try {
    v->SelectNode(a);
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("node 7"), std::string::npos) << what;
    EXPECT_NE(what.find("level 3"), std::string::npos) << what;
  }
  // Both old rows are still bound and no change event went out, so the missing template was
  // noticed before the rows were touched.
  EXPECT_EQ(BoundIds(*v), (std::vector<int>{1, 2}));
  EXPECT_TRUE(Events(M::ET_UITreeViewChange).empty());
}

// Opening the root makes the content exactly as tall as the view. The scrollable distance is then
// zero, and dividing by it would give a position that is not a number.
TEST_F(UITreeViewTest, ContentNoTallerThanTheViewStaysAtTheTopOnSelection) {
  auto* v = Make(70, {40, 30});
  Node a1 = N(11, 1), a = N(1, 0, {a1});
  v->Init({a});
  std::vector<std::string> errors;
  // The listener writes to a local vector, so it has to be removed before that vector goes out of
  // scope.
  int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) errors.push_back(text);
      });
  v->SelectNode(a);  // content 40 + 30 = the view's 70: 1 - 0 / 0 is no position
  engine::Application::logMessageReceived().Remove(token);
  // The message part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_FLOAT_EQ(v->_content_height_, 70);
  EXPECT_TRUE(std::isfinite(Rect(content_)->anchoredPosition().y));
  EXPECT_FLOAT_EQ(Rect(content_)->anchoredPosition().y, 0);
}

// The chain is deep enough that a recursive walk could exhaust the stack. Every node is given
// level 0, so the single template of height 10 serves them all.
TEST_F(UITreeViewTest, AHundredThousandLevelsAreBuiltShownAndClosedInLinearSteps) {
  constexpr int n = 100000;
  auto* v = Make(100, {10});
  // The counter is shared by all nodes and keeps growing, so only the difference from this point
  // is used.
  const std::uint64_t before = UITreeNodeData::WalkSteps();
  Node root = N(0, 0), leaf = root;
  for (int i = 1; i < n; ++i) {  // top-down: each new level goes under the deepest one
    Node c = N(i, 0);
    leaf->AddChild(c);
    leaf = c;
  }
  leaf->SetExpand(true);  // opens every ancestor; the leaf itself stays a leaf
  v->Init({root});
  ASSERT_EQ(v->_visible_data_list_.size(), static_cast<size_t>(n));
  // The last row starts at 999990. Every running sum is a whole number below 2^24, which a float
  // holds exactly.
  EXPECT_FLOAT_EQ(leaf->pos, 10.0f * (n - 1));
  EXPECT_FLOAT_EQ(v->_content_height_, 10.0f * n);
  // Eleven rows and not ten: a top that lies exactly on the lower edge, at 100, still counts as
  // visible.
  EXPECT_EQ(BoundIds(*v), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // tops 0..100
  EXPECT_EQ(leaf->GetRootNode(), root);
  v->SelectNode(root);  // open: closes with its whole subtree
  EXPECT_EQ(v->_visible_data_list_.size(), 1u);
  EXPECT_FALSE(leaf->parent()->is_expand);
  // Building, opening, flattening, indexing, finding the root and closing each step over the chain once:
  // about 5 n, where checking every ancestor on each AddChild alone would be n^2 / 2.
  EXPECT_LE(UITreeNodeData::WalkSteps() - before, 8ull * n);
}

// Builds the chain once by adding below the deepest node and once by putting a new root above the
// whole chain, so neither order may cost a walk along the chain for each link.
TEST(UITreeNodeData, AHundredThousandLevelChainIsBuiltIndexedAndFreedInLinearSteps) {
  constexpr int n = 100000;
  for (bool top_down : {true, false}) {
    const std::uint64_t before = UITreeNodeData::WalkSteps();
    // Weak references declared outside the block, so they can tell afterwards whether both ends of
    // the chain were freed.
    std::weak_ptr<UITreeNodeData> deepest, shallowest;
    {
      Node top = N(0, 0), bottom = top;
      for (int i = 1; i < n; ++i) {
        Node c = N(i, 0);
        if (top_down) {
          bottom->AddChild(c);
          bottom = c;
        } else {
          c->AddChild(top);
          top = c;
        }
      }
      top->SetIndex(7);
      EXPECT_EQ(bottom->index, 7) << top_down;
      deepest = bottom;
      shallowest = top;
    }
    // The last outside reference held the top; the chain went with it, freed by a loop.
    EXPECT_TRUE(deepest.expired()) << top_down;
    EXPECT_TRUE(shallowest.expired()) << top_down;
    // The count includes building, indexing and release together, which may add up to no more than
    // two visits per node.
    EXPECT_LE(UITreeNodeData::WalkSteps() - before, 2ull * n) << top_down;
  }
}

// The same child may be added twice without an error, but it gets one row, where it first appears.
TEST_F(UITreeViewTest, ANodeListedTwiceIsShownOnceAtItsFirstPlace) {
  auto* v = Make(1000, {10});
  Node b = N(2, 0), c = N(3, 0), a = N(1, 0, {b, c});
  a->AddChild(b);
  a->SetExpand(true);
  v->Init({a});
  EXPECT_EQ(BoundIds(*v), (std::vector<int>{1, 2, 3}));
  // Forty levels that each list the next one twice: 2^40 places, forty nodes.
  Node top = N(100, 0);
  for (int i = 1; i < 40; ++i) {
    Node up = N(100 + i, 0);
    up->AddChild(top);
    up->AddChild(top);
    // Set directly on the field, so every level is open without a call to SetExpand while
    // building.
    up->is_expand = true;
    top = up;
  }
  const std::uint64_t before = UITreeNodeData::WalkSteps();
  v->Init({top});
  EXPECT_EQ(v->_visible_data_list_.size(), 40u);
  top->SetExpand(false);
  // The limit is 40 * 2 * 4 = 320 steps, about four passes over the links. A walk that entered a
  // node once per path would need around 2^40.
  EXPECT_LE(UITreeNodeData::WalkSteps() - before, 40u * 2 * 4);
}

// An ancestor, the node itself and null are all refused as children with the same exception type.
TEST(UITreeNodeData, LinksRefuseLoopsAndSetIndexReachesTheSubtree) {
  Node c = N(3, 2), b = N(2, 1, {c}), a = N(1, 0, {b});
  EXPECT_EQ(c->GetRootNode(), a);
  EXPECT_THROW(c->AddChild(a), std::invalid_argument);
  EXPECT_THROW(b->AddChild(b), std::invalid_argument);
  EXPECT_THROW(a->AddChild(nullptr), std::invalid_argument);
  a->SetIndex(4);
  EXPECT_EQ(c->index, 4);
  // Removal cuts only the link downwards. The child still names its old parent, so opening the
  // child reaches that parent, which has no children left and stays closed.
  a->RemoveChild(b);
  EXPECT_EQ(a->GetChildCount(), 0);
  EXPECT_EQ(b->parent(), a);  // keeps its parent
  b->SetExpand(true);
  EXPECT_TRUE(b->is_expand);
  EXPECT_FALSE(a->is_expand);  // a leaf now: it does not open
  b->SetExpand(false);
  EXPECT_FALSE(c->is_expand);
}

}  // namespace
