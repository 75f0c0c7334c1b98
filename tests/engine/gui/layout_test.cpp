// Layout groups, elements and fitters: sizes and places as their flags say.
#include <gtest/gtest.h>

#include <functional>

#include "engine/gui/content_size_fitter.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/layout_group.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using gui_test::GuiFixture;

struct Placed {
  float from_top, height, width;
};

std::vector<Placed> Measure(GameObject* parent) {
  std::vector<Placed> out;
  // The corners are used as 0 bottom-left, 1 top-left and 2 top-right, so index 1 gives the top
  // edge from which the children are measured downwards.
  const float top = dynamic_cast<RectTransform*>(parent->transform())->GetWorldCorners()[1].y;
  for (int i = 0; i < parent->transform()->childCount(); ++i) {
    auto* rt = dynamic_cast<RectTransform*>(parent->transform()->GetChild(i));
    const auto c = rt->GetWorldCorners();
    // World corners include the scale, so a child of height 40 scaled by 2 measures 80. Children
    // that the layout ignores are measured too.
    out.push_back({top - c[1].y, c[1].y - c[0].y, c[2].x - c[1].x});
  }
  return out;
}

struct VCase {
  const char* what;
  std::function<void(VerticalLayoutGroup*, GameObject* parent)> setup;
  // One entry per child in sibling order, whatever order the group places them in.
  std::vector<float> tops, heights;
  float width;
};

TEST(VerticalLayoutGroup, EachFlagSizesAndPlacesTheChildren) {
  using V = VerticalLayoutGroup;
  // The parent is 300 x 300, and each child starts at 30 x 30 with a minimum height of 10 and a
  // preferred size of 50 x 40. With no flag changed, the 120 preferred leave a surplus of 180, or
  // 60 for each child, which gives heights of 100. Padding of 3 on the left leaves a width of 297,
  // and 5 at the top moves the first child down.
  const VCase cases[] = {
      {"preferred sizes", [](V* g, GameObject*) { g->SetChildForceExpandHeight(false); }, {0, 40, 80}, {40, 40, 40}, 300},
      {"spacing", [](V* g, GameObject*) { g->SetChildForceExpandHeight(false); g->SetSpacing(10); }, {0, 50, 100}, {40, 40, 40}, 300},
      {"padding", [](V* g, GameObject*) { g->SetChildForceExpandHeight(false); g->SetPadding({3, 0, 5, 0}); }, {5, 45, 85}, {40, 40, 40}, 297},
      {"force expand shares the surplus", [](V*, GameObject*) {}, {0, 100, 200}, {100, 100, 100}, 300},
      {"no control keeps the current size", [](V* g, GameObject*) {
         // Without control the preferred 40 is not applied and the child's own 30 is both kept and
         // used for stacking.
         g->SetChildControlHeight(false);
         g->SetChildForceExpandHeight(false);
       }, {0, 30, 60}, {30, 30, 30}, 300},
      {"no control with expand: the space grows, the child does not", [](V* g, GameObject*) { g->SetChildControlHeight(false); },
       {0, 100, 200}, {30, 30, 30}, 300},
      {"alignment offsets the block", [](V* g, GameObject*) {
         g->SetChildForceExpandHeight(false);
         // The three children fill 120 of the 300, so a block resting on the bottom edge starts
         // 180 from the top.
         g->SetChildAlignment(TextAnchor::LowerLeft);
       }, {180, 220, 260}, {40, 40, 40}, 300},
      {"reverse arrangement", [](V* g, GameObject*) {
         g->SetChildForceExpandHeight(false);
         // The last sibling is placed first, so the tops run 80, 40, 0 while the results stay in
         // sibling order.
         g->SetReverseArrangement(true);
       }, {80, 40, 0}, {40, 40, 40}, 300},
      {"between min and preferred", [](V* g, GameObject* p) {
         g->SetChildForceExpandHeight(false);
         // A height of 75 lies halfway between the minimum total of 30 and the preferred total of
         // 120, so each child gets 10 + 0.5 x (40 - 10) = 25.
         dynamic_cast<RectTransform*>(p->transform())->SetSizeDelta(Vector2(300, 75));
       }, {0, 25, 50}, {25, 25, 25}, 300},
      {"child scale counts", [](V* g, GameObject* p) {
         g->SetChildForceExpandHeight(false);
         g->SetChildScaleHeight(true);
         // The first child takes 40 x 2 = 80 of the column, so the second starts at 80 and not at
         // 40.
         p->transform()->GetChild(0)->SetLocalScale(Vector3(1, 2, 1));
       }, {0, 80, 120}, {80, 40, 40}, 300},
      {"width without expand takes the preferred width", [](V* g, GameObject*) {
         g->SetChildForceExpandHeight(false);
         // The children fall back from the full 300 to their preferred width of 50.
         g->SetChildForceExpandWidth(false);
       }, {0, 40, 80}, {40, 40, 40}, 50},
      {"ignored child", [](V* g, GameObject* p) {
         g->SetChildForceExpandHeight(false);
         // Its box of height 30 still stands on the parent's bottom edge, so its top is 300 - 30 =
         // 270, and the third child moves up to 40 as if it were not there.
         p->transform()->GetChild(1)->GetComponent<LayoutElement>()->SetIgnoreLayout(true);
       }, {0, 270, 40}, {40, 30, 40}, 300},  // the ignored one stays where it was put
  };
  for (const auto& c : cases) {
    GuiFixture f;
    GameObject* parent = f.Box("List", 0, 0, 300, 300);
    auto* g = parent->AddComponent<VerticalLayoutGroup>();
    for (int i = 0; i < 3; ++i) {
      GameObject* child = f.Box("Item" + std::to_string(i), 0, 0, 30, 30, parent->transform());
      auto* e = child->AddComponent<LayoutElement>();
      e->SetMinHeight(10);
      e->SetPreferredHeight(40);
      e->SetPreferredWidth(50);
    }
    // The setup runs once the children exist, because some cases change a child's scale or
    // element.
    c.setup(g, parent);
    f.loop.Step(0.0f);
    const auto placed = Measure(parent);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(placed[i].from_top, c.tops[i], 1e-3f) << c.what << " child " << i;
      EXPECT_NEAR(placed[i].height, c.heights[i], 1e-3f) << c.what << " child " << i;
      // The ignored child keeps its own width of 30, so the shared expected width does not hold
      // for it.
      if (i != 1 || std::string(c.what) != "ignored child") EXPECT_NEAR(placed[i].width, c.width, 1e-3f) << c.what;
    }
  }
}

TEST(LayoutElement, HighestPriorityWithAValueWinsAndNaNIsNotSet) {
  GuiFixture f;
  GameObject* go = f.Box("A", 0, 0, 10, 10);
  auto* a = go->AddComponent<LayoutElement>();
  auto* b = go->AddComponent<LayoutElement>();
  a->SetPreferredWidth(20);
  b->SetPreferredWidth(70);
  // With equal priorities the two values would compete; the higher priority settles it for b even
  // where a has a value of its own.
  b->SetLayoutPriority(2);
  auto* rt = dynamic_cast<RectTransform*>(go->transform());
  EXPECT_EQ(LayoutUtility::GetPreferredWidth(rt), 70);
  b->SetPreferredWidth(std::nanf(""));
  // NaN is stored as -1, the mark for "not set", so the search goes on to a, the element of lower
  // priority.
  EXPECT_EQ(b->preferredWidth(), -1);
  EXPECT_EQ(LayoutUtility::GetPreferredWidth(rt), 20);
  a->SetMinWidth(30);
  EXPECT_EQ(LayoutUtility::GetPreferredWidth(rt), 30) << "preferred is never below min";
  // Neither element sets a flexible width, and the result is then 0, not the -1 that marks a
  // missing value.
  EXPECT_EQ(LayoutUtility::GetFlexibleWidth(rt), 0);
}

TEST(GridLayoutGroup, FillsFromTheStartCornerAlongTheStartAxis) {
  struct Case {
    const char* what;
    std::function<void(GridLayoutGroup*)> setup;
    std::vector<Vector2> top_lefts;  // from the parent's top-left, x right, y down
  };
  // Cells are 50 x 50 without spacing, so a width of 120 holds two columns and leaves 20 over.
  // From the upper right the fill starts at x 50 and not at 70, because the block of two columns
  // stays at the left. With three fixed rows on the vertical axis the fourth child opens the
  // second column.
  const Case cases[] = {
      {"flexible: two columns fit in 120", [](GridLayoutGroup*) {}, {{0, 0}, {50, 0}, {0, 50}, {50, 50}, {0, 100}}},
      {"upper right corner", [](GridLayoutGroup* g) { g->SetStartCorner(GridLayoutGroup::Corner::UpperRight); },
       {{50, 0}, {0, 0}, {50, 50}, {0, 50}, {50, 100}}},
      {"vertical axis with three fixed rows", [](GridLayoutGroup* g) {
         g->SetStartAxis(GridLayoutGroup::Axis::Vertical);
         g->SetConstraint(GridLayoutGroup::Constraint::FixedRowCount);
         g->SetConstraintCount(3);
       }, {{0, 0}, {0, 50}, {0, 100}, {50, 0}, {50, 50}}},
      {"count 0 refused", [](GridLayoutGroup* g) {
         g->SetConstraint(GridLayoutGroup::Constraint::FixedColumnCount);
         // The refused count leaves the earlier one in force, so the result equals the flexible
         // grid with two columns.
         g->SetConstraintCount(0);  // keeps 2
       }, {{0, 0}, {50, 0}, {0, 50}, {50, 50}, {0, 100}}},
  };
  for (const auto& c : cases) {
    GuiFixture f;
    GameObject* parent = f.Box("Grid", 0, 0, 120, 300);
    auto* g = parent->AddComponent<GridLayoutGroup>();
    g->SetCellSize(Vector2(50, 50));
    for (int i = 0; i < 5; ++i) f.Box("C" + std::to_string(i), 0, 0, 10, 10, parent->transform());
    c.setup(g);
    f.loop.Step(0.0f);
    for (int i = 0; i < 5; ++i) {
      const auto corners = dynamic_cast<RectTransform*>(parent->transform()->GetChild(i))->GetWorldCorners();
      EXPECT_NEAR(corners[1].x, c.top_lefts[i].x, 1e-3f) << c.what << " " << i;
      // The parent stands on the screen's bottom edge and is 300 high, so 300 minus the world y is
      // the distance from its top.
      EXPECT_NEAR(300 - corners[1].y, c.top_lefts[i].y, 1e-3f) << c.what << " " << i;
      // The children were made 10 wide, so this shows that the cell size replaces their own.
      EXPECT_NEAR(corners[2].x - corners[1].x, 50, 1e-3f);
    }
  }
}

TEST(ContentSizeFitter, SizesItsRectToTheGroupsPreferredSizeAndFollowsNewChildren) {
  GuiFixture f;
  GameObject* parent = f.Box("List", 0, 0, 100, 10);
  auto* g = parent->AddComponent<VerticalLayoutGroup>();
  g->SetSpacing(5);
  // The last two values are the top and bottom padding, the 2 and the 3 in the sums below.
  g->SetPadding({0, 0, 2, 3});
  parent->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  auto add = [&] { f.Box("Item", 0, 0, 30, 30, parent->transform())->AddComponent<LayoutElement>()->SetPreferredHeight(20); };
  add();
  add();
  f.loop.Step(0.0f);
  auto* rt = dynamic_cast<RectTransform*>(parent->transform());
  // The rect began at a height of 10, so the 50 comes from the children, the one gap and the
  // padding.
  EXPECT_FLOAT_EQ(rt->rect().height, 2 + 20 + 5 + 20 + 3);
  add();
  // No rebuild is asked for here: adding the child must itself bring one in the next frame.
  f.loop.Step(0.0f);
  EXPECT_FLOAT_EQ(rt->rect().height, 2 + 20 + 5 + 20 + 5 + 20 + 3);
  LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  // A further rebuild with nothing changed has to arrive at the same 75.
  EXPECT_FLOAT_EQ(rt->rect().height, 75);
}

// A source whose preferred height follows its current width, as wrapped text does; not one of the
// toolkit's own types.
class WidthDependent : public Behaviour, public LayoutElementSource {
 public:
  float area = 2000;
  float minWidth() const override { return -1; }
  float preferredWidth() const override { return -1; }
  float flexibleWidth() const override { return -1; }
  float minHeight() const override { return -1; }
  // The answer depends on the width at the moment of the call, so it is right only once the
  // horizontal placement has been done. A width of zero gives 0 instead of a division by zero.
  float preferredHeight() const override {
    const float w = dynamic_cast<RectTransform*>(transform())->rect().width;
    return w > 0 ? area / w : 0;
  }
  float flexibleHeight() const override { return -1; }
  // Above 0, so that its height is preferred to that of a source with the default priority on the
  // same object.
  int layoutPriority() const override { return 1; }
};

// Runs a hook from its horizontal placement, once.
class Meddler : public Behaviour, public LayoutController {
 public:
  std::function<void()> hook;
  void SetLayoutHorizontal() override {
    // The hook is taken out before it runs, since it may start a rebuild that comes back to this
    // method. Setting the member to null is needed because a function that was moved from has an
    // unspecified value.
    if (auto h = std::move(hook)) {
      hook = nullptr;
      h();
    }
  }
  void SetLayoutVertical() override {}
};

class DimensionCounter : public Behaviour, public TransformCallbacks {
 public:
  int changes = 0;
  // Counts calls and not sizes, so setting a value twice or setting it unchanged would show up.
  void OnRectTransformDimensionsChange() override { ++changes; }
};

RectTransform* RectOf(GameObject* go) { return dynamic_cast<RectTransform*>(go->transform()); }

TEST(LayoutRebuilder, VerticalValuesAreReadAfterTheHorizontalPlacementInNestedGroups) {
  GuiFixture f;
  GameObject* list = f.Box("List", 0, 0, 200, 400);
  auto* v = list->AddComponent<VerticalLayoutGroup>();
  v->SetChildForceExpandHeight(false);
  v->SetSpacing(5);
  std::vector<GameObject*> cells;
  for (int i = 0; i < 2; ++i) {
    GameObject* row = f.Box("Row" + std::to_string(i), 0, 0, 10, 10, list->transform());
    auto* h = row->AddComponent<HorizontalLayoutGroup>();
    h->SetChildForceExpandHeight(false);
    // Ten on the left and ten on the right, so a cell is 20 narrower than its list.
    h->SetPadding({10, 10, 0, 0});
    cells.push_back(f.Box("Cell", 0, 0, 10, 10, row->transform()));
    cells.back()->AddComponent<WidthDependent>();
  }
  f.loop.Step(0.0f);
  // Each cell is 200 - 20 wide, so 2000 / 180 high, and its row takes that height.
  const float h200 = 2000.0f / 180;
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(RectOf(cells[static_cast<size_t>(i)])->rect().width, 180);
    EXPECT_FLOAT_EQ(RectOf(cells[static_cast<size_t>(i)])->rect().height, h200);
  }
  // The second row starts below the first row's height and the spacing of 5, so the height found
  // in the nested group has reached the outer one.
  EXPECT_FLOAT_EQ(Measure(list)[1].from_top, h200 + 5);
  RectOf(list)->SetSizeDelta(Vector2(120, 400));
  // The other cell hangs under a different row, so it can only change if the rebuild climbs from
  // this leaf to the outer list.
  LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(cells[0]));  // from a leaf: the root is the list
  // The list is now 120 wide, which leaves 100 for a cell and gives a height of 20. A height read
  // before the new width was set would still be about 11.1.
  const float h120 = 2000.0f / 100;
  EXPECT_FLOAT_EQ(RectOf(cells[1])->rect().height, h120);
  EXPECT_FLOAT_EQ(Measure(list)[0].height, h120);
  EXPECT_FLOAT_EQ(Measure(list)[1].from_top, h120 + 5);
}

TEST(LayoutRebuilder, ARebuildRaisesDimensionChangesOnlyWhereASizeChanged) {
  GuiFixture f;
  GameObject* list = f.Box("List", 0, 0, 200, 400);
  list->AddComponent<VerticalLayoutGroup>()->SetChildForceExpandHeight(false);
  std::vector<DimensionCounter*> counters;
  for (int i = 0; i < 3; ++i) {
    GameObject* c = f.Box("Item", 0, 0, 10, 10, list->transform());
    c->AddComponent<LayoutElement>()->SetPreferredHeight(30);
    counters.push_back(c->AddComponent<DimensionCounter>());
  }
  f.loop.Step(0.0f);
  // The first layout changes sizes as a matter of course, so its calls are cleared away.
  for (auto* c : counters) c->changes = 0;
  LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(list));
  for (auto* c : counters) EXPECT_EQ(c->changes, 0) << "nothing changed, nothing is set";
  RectOf(list)->SetSizeDelta(Vector2(250, 400));
  LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(list));
  // Only the width goes from 200 to 250 while the height stays at 30, and one changed side may
  // raise one call, not one for each axis.
  for (auto* c : counters) EXPECT_EQ(c->changes, 1) << "the width, once";
}

TEST(LayoutRebuilder, ChangesMadeDuringARebuildAreHonoured) {
  GuiFixture f;
  GameObject* list = f.Box("List", 0, 0, 200, 400);
  list->AddComponent<VerticalLayoutGroup>()->SetChildForceExpandHeight(false);
  // Placed on the list itself, so its hook runs in the middle of the list's rebuild, after the
  // horizontal inputs were read and before the vertical ones.
  auto* meddler = list->AddComponent<Meddler>();
  std::vector<GameObject*> items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(f.Box("Item" + std::to_string(i), 0, 0, 10, 10, list->transform()));
    items.back()->AddComponent<LayoutElement>()->SetPreferredHeight(40);
  }
  // A list of its own beside the first, so rebuilding it from the hook is a second rebuild with a
  // different root.
  GameObject* other = f.Box("Other", 300, 0, 100, 400);
  other->AddComponent<VerticalLayoutGroup>()->SetChildForceExpandHeight(false);
  GameObject* other_item = f.Box("OtherItem", 0, 0, 10, 10, other->transform());
  other_item->AddComponent<LayoutElement>()->SetPreferredHeight(25);
  f.loop.Step(0.0f);

  meddler->hook = [&] {
    items[2]->GetComponent<LayoutElement>()->SetPreferredHeight(60);  // read by this rebuild's vertical input
    // The child disappears while the outer rebuild is at work on the list. The pointer in `items`
    // is dead from here on and must not be used again.
    Object::DestroyImmediate(items[0]);
    other_item->GetComponent<LayoutElement>()->SetPreferredHeight(35);
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(other));  // a rebuild inside the rebuild
  };
  // A new width of 220 lets the check on items[1] show that the horizontal placement was carried
  // through despite the hook.
  RectOf(list)->SetSizeDelta(Vector2(220, 400));
  LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(list));
  EXPECT_FLOAT_EQ(RectOf(items[2])->rect().height, 60);
  EXPECT_FLOAT_EQ(RectOf(items[1])->rect().width, 220);
  // The inner rebuild must have read the new 35 and finished its own list before control returned
  // to the outer one.
  EXPECT_FLOAT_EQ(RectOf(other_item)->rect().height, 35);
  // Tops are checked only after another frame, when the list has been laid out without the
  // destroyed child: the remaining two stand at 0 and 40.
  f.loop.Step(0.0f);
  const auto placed = Measure(list);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_FLOAT_EQ(placed[0].from_top, 0);
  EXPECT_FLOAT_EQ(placed[1].from_top, 40);
  EXPECT_FLOAT_EQ(placed[1].height, 60);
}

// A rebuild keeps what it read of the tree for the next rebuild of the same root: each kind of change to
// the hierarchy between two rebuilds must be seen. Expected tops are the running sums of the preferred
// heights of the active children, in sibling order.
TEST(LayoutRebuilder, EachHierarchyChangeBetweenRebuildsIsSeen) {
  GuiFixture f;
  GameObject* list = f.Box("List", 0, 0, 200, 400);
  list->AddComponent<VerticalLayoutGroup>()->SetChildForceExpandHeight(false);
  GameObject* elsewhere = f.Box("Elsewhere", 300, 0, 100, 100);
  auto item = [&](const std::string& name, float h) {
    GameObject* go = f.Box(name, 0, 0, 10, 10, list->transform());
    // A negative height makes a child without a layout element, which adds nothing to the sums.
    if (h >= 0) go->AddComponent<LayoutElement>()->SetPreferredHeight(h);
    return go;
  };
  GameObject* a = item("A", 10);
  GameObject* b = item("B", 20);
  GameObject* c = item("C", 30);
  // These three are filled in by the steps below, so a step that uses one must come after the step
  // that creates it.
  GameObject* d = nullptr;
  GameObject* e = nullptr;
  GameObject* g = nullptr;
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::pair<std::string, float>> tops;  // active children in order, with their tops
  };
  // The steps build on one another and cannot be reordered. With all in place the heights are E 5,
  // C 30, A 10, B 20, D 40 and F 7, so F starts at 5 + 30 + 10 + 20 + 40 = 105.
  const std::vector<Step> steps = {
      {"nothing changed", [] {}, {{"A", 0}, {"B", 10}, {"C", 30}}},
      {"a child added", [&] { d = item("D", 40); }, {{"A", 0}, {"B", 10}, {"C", 30}, {"D", 60}}},
      {"a child deactivated", [&] { b->SetActive(false); }, {{"A", 0}, {"C", 10}, {"D", 40}}},
      {"and activated again", [&] { b->SetActive(true); }, {{"A", 0}, {"B", 10}, {"C", 30}, {"D", 60}}},
      {"a child moved first", [&] { c->transform()->SetSiblingIndex(0); }, {{"C", 0}, {"A", 30}, {"B", 40}, {"D", 60}}},
      {"a child without an element, first",
       [&] {
         // Without an element E has a height of 0, so C, which follows it, also starts at 0.
         e = item("E", -1);
         e->transform()->SetSiblingIndex(0);
       },
       {{"E", 0}, {"C", 0}, {"A", 30}, {"B", 40}, {"D", 60}}},
      {"an element added to it", [&] { e->AddComponent<LayoutElement>()->SetPreferredHeight(5); },
       {{"E", 0}, {"C", 5}, {"A", 35}, {"B", 45}, {"D", 65}}},
      {"an inactive child added",
       [&] {
         g = item("F", 7);
         // While inactive, the child takes no room and is left out of the expected list; its 7
         // counts only after the next step.
         g->SetActive(false);
       },
       {{"E", 0}, {"C", 5}, {"A", 35}, {"B", 45}, {"D", 65}}},
      {"and activated", [&] { g->SetActive(true); }, {{"E", 0}, {"C", 5}, {"A", 35}, {"B", 45}, {"D", 65}, {"F", 105}}},
      {"an element destroyed", [&] { Object::DestroyImmediate(a->GetComponent<LayoutElement>()); },
       {{"E", 0}, {"C", 5}, {"A", 35}, {"B", 35}, {"D", 55}, {"F", 95}}},
      {"a child moved out", [&] { b->transform()->SetParent(elsewhere->transform(), false); },
       {{"E", 0}, {"C", 5}, {"A", 35}, {"D", 35}, {"F", 75}}},
      {"and back in, last", [&] { b->transform()->SetParent(list->transform(), false); },
       {{"E", 0}, {"C", 5}, {"A", 35}, {"D", 35}, {"F", 75}, {"B", 82}}},
      {"a child destroyed at the frame's end",
       [&] {
         Object::Destroy(c);
         // The destruction is carried out at the end of a frame, so one has to run before the list
         // can be measured without C.
         f.loop.Step(0.0f);
       },
       {{"E", 0}, {"A", 5}, {"D", 5}, {"F", 45}, {"B", 52}}},
      {"a copy made into the list", [&] { Object::Instantiate(b, list->transform())->SetName("B2"); },
       {{"E", 0}, {"A", 5}, {"D", 5}, {"F", 45}, {"B", 52}, {"B2", 72}}},
  };
  for (const Step& step : steps) {
    step.change();
    // Switches the width between 200 and 201, so each rebuild starts from a root whose size really
    // changed. The tops do not depend on the width.
    RectOf(list)->SetSizeDelta(Vector2(RectOf(list)->sizeDelta().x == 200 ? 201 : 200, 400));
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(list));
    const float top = RectOf(list)->GetWorldCorners()[1].y;
    std::vector<std::pair<std::string, float>> got;
    for (int i = 0; i < list->transform()->childCount(); ++i) {
      Transform* t = list->transform()->GetChild(i);
      // Leaves out the children that the group should not place, so that `got` lines up with the
      // expected list.
      if (t->IsDestroyed() || !t->gameObject()->activeSelf()) continue;
      got.emplace_back(t->gameObject()->name(), top - RectOf(t->gameObject())->GetWorldCorners()[1].y);
    }
    // Stops the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(got.size(), step.tops.size()) << step.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, step.tops[i].first) << step.what;
      EXPECT_NEAR(got[i].second, step.tops[i].second, 1e-3) << step.what << ": " << got[i].first;
    }
  }
}

}  // namespace
}  // namespace engine
