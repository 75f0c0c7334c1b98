#include "ui/ui_layout_extensions.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gui/layout_element.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::GameObject;
using engine::LayoutRebuilder;
using engine::LayoutUtility;
using engine::RectTransform;
using engine::TextAnchor;
using engine::Vector2;

class LayoutExtensionsTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  RectTransform* Rect(GameObject* go) { return go->GetComponent<RectTransform>(); }
};

struct Size {
  float w, h;
};
struct Place {
  float x, y;  // anchored position under the group's top-left corner (children pivoted bottom-left)
};

struct MultiRowCase {
  const char* what;
  MultiRowLayoutGroup::Corner corner;
  TextAnchor alignment;
  float row_alignment;
  std::vector<Size> children;
  std::vector<int> row_counts;
  std::vector<Place> want;
};

// A 300 x 400 group, no padding, spacing 10, the children's sizes their own: a row holds 310 of space and
// each 100-wide child needs 110, so two fit and the third starts a row. Rows are as high as their tallest
// child; y = -(row start) - (row height - rowAlignment x (row height - child height)) ... computed by hand.
TEST_F(LayoutExtensionsTest, MultiRowLayoutGroupWrapsChildrenIntoRows) {
  using C = MultiRowLayoutGroup::Corner;
  const std::vector<Size> five(5, Size{100, 50});
  const MultiRowCase cases[] = {
      {"upper left", C::UpperLeft, TextAnchor::UpperLeft, 1, five, {2, 2, 1},
       {{0, -50}, {110, -50}, {0, -100}, {110, -100}, {0, -150}}},
      // Right to left, the block pushed right by the surplus (90 in a full row, 200 in the last).
      {"upper right", C::UpperRight, TextAnchor::UpperRight, 1, five, {2, 2, 1},
       {{200, -50}, {90, -50}, {200, -100}, {90, -100}, {200, -150}}},
      // Rows from the bottom up, the 150-high block at the bottom of 400: the first row ends at -400.
      {"lower left", C::LowerLeft, TextAnchor::LowerLeft, 1, five, {2, 2, 1},
       {{0, -400}, {110, -400}, {0, -350}, {110, -350}, {0, -300}}},
      {"a wide child alone", C::UpperLeft, TextAnchor::UpperLeft, 1, {{100, 50}, {350, 50}, {100, 50}, {100, 50}},
       {1, 1, 2}, {{0, -50}, {0, -100}, {0, -150}, {110, -150}}},
      // A 30-high child in a 50-high row: at the row's bottom (alignment 1) or top (0).
      {"row alignment 1", C::UpperLeft, TextAnchor::UpperLeft, 1, {{100, 50}, {100, 30}}, {2}, {{0, -50}, {110, -50}}},
      {"row alignment 0", C::UpperLeft, TextAnchor::UpperLeft, 0, {{100, 50}, {100, 30}}, {2}, {{0, -50}, {110, -30}}},
  };
  for (const MultiRowCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* go = Box("Group", 0, 0, 300, 400);
    auto* group = go->AddComponent<MultiRowLayoutGroup>();
    group->SetSpacing(10);
    group->SetChildControlWidth(false);
    group->SetChildControlHeight(false);
    group->SetChildForceExpandWidth(false);
    group->SetChildForceExpandHeight(false);
    group->SetStartCorner(c.corner);
    group->SetChildAlignment(c.alignment);
    group->SetRowAlignment(c.row_alignment);
    std::vector<RectTransform*> kids;
    for (const Size& s : c.children) kids.push_back(Rect(Box("Child", 0, 0, s.w, s.h, go->transform())));
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
    ASSERT_EQ(group->rows().size(), c.row_counts.size());
    for (size_t r = 0; r < c.row_counts.size(); ++r) EXPECT_EQ(group->rows()[r].count, c.row_counts[r]) << "row " << r;
    for (size_t i = 0; i < kids.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FLOAT_EQ(kids[i]->anchoredPosition().x, c.want[i].x);
      EXPECT_FLOAT_EQ(kids[i]->anchoredPosition().y, c.want[i].y);
      EXPECT_FLOAT_EQ(kids[i]->sizeDelta().x, c.children[i].w) << "control width off keeps the size";
    }
    engine::Object::DestroyImmediate(go);
  }
}

TEST_F(LayoutExtensionsTest, MultiRowLayoutGroupReportsOneRowWideAndItsRowsHigh) {
  GameObject* go = Box("Group", 0, 0, 300, 400);
  auto* group = go->AddComponent<MultiRowLayoutGroup>();
  group->SetPadding({5, 5, 2, 2});
  group->SetSpacing(10);
  group->SetRowSpacing(4);
  group->SetChildControlWidth(false);
  group->SetChildControlHeight(false);
  group->SetChildForceExpandWidth(false);
  group->SetChildForceExpandHeight(false);
  for (int i = 0; i < 5; ++i) Box("Child", 0, 0, 100, 50, go->transform());
  LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
  // Rows of 290: two children (220) each, three rows.
  EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(Rect(go)), 100);            // max(10, 100)
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(Rect(go)), 550);      // 10 + 500 + 4 x 10
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(Rect(go)), 162);     // 4 - 4 + 3 x (50 + 4)
  EXPECT_EQ(group->rows().size(), 3u);
  auto* empty = Box("Empty", 0, 0, 300, 400)->AddComponent<MultiRowLayoutGroup>();
  LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(empty->gameObject()));
  EXPECT_EQ(LayoutUtility::GetPreferredWidth(Rect(empty->gameObject())), 0);
  EXPECT_EQ(LayoutUtility::GetPreferredHeight(Rect(empty->gameObject())), 0);
}

TEST_F(LayoutExtensionsTest, HorizontalLayoutGroupWithMaxReportsAndSpreadsWithinItsMaximum) {
  struct Case {
    float preferred;        // of each of three children (flexible 1 each by force-expand)
    float reported;         // the group's preferred width
    std::vector<float> x;   // positions; empty: not checked
    float size;             // each child's width
  } cases[] = {
      // 300 preferred, 500 available of 800: 200 surplus shared, 66.67 each.
      {100, 300, {0, 500.0f / 3, 1000.0f / 3}, 500.0f / 3},
      {200, 500, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred);
    GameObject* go = Box("Group", 0, 0, 800, 100);
    auto* group = go->AddComponent<HorizontalLayoutGroupWithMax>();
    EXPECT_EQ(group->maxWidth(), 500);
    std::vector<RectTransform*> kids;
    for (int i = 0; i < 3; ++i) {
      GameObject* k = Box("Child", 0, 0, 10, 10, go->transform());
      k->AddComponent<engine::LayoutElement>()->SetPreferredWidth(c.preferred);
      kids.push_back(Rect(k));
    }
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(Rect(go)), c.reported);
    for (size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_NEAR(kids[i]->anchoredPosition().x, c.x[i], 1e-3f) << i;
      EXPECT_NEAR(kids[i]->sizeDelta().x, c.size, 1e-3f) << i;
    }
    engine::Object::DestroyImmediate(go);
  }
  // Vertical: capped on its own axis the same way.
  GameObject* go = Box("Column", 0, 0, 100, 900);
  auto* column = go->AddComponent<VerticalLayoutGroupWithMax>();
  column->SetMaxHeight(300);
  for (int i = 0; i < 4; ++i) Box("Child", 0, 0, 10, 10, go->transform())->AddComponent<engine::LayoutElement>()->SetPreferredHeight(100);
  LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(Rect(go)), 300);
}

TEST_F(LayoutExtensionsTest, LayoutElementByChildReportsTheChildsValuesPlusDeltas) {
  using T = LayoutElementByChild::ValueType;
  using E = LayoutElementByChild;
  struct Case {
    const char* what;
    T type;
    float delta;
    float reported;  // the element's own preferred width
    float layout;    // what the toolkit reads for the object
  } cases[] = {
      {"mirrors the child", T::PreferredWidth, 0, 80, 80},
      {"child plus delta", T::PreferredWidth, 15, 95, 95},
      {"another value of the child", T::MinWidth, 0, 30, 30},
      {"custom", T::Custom, 120, 120, 120},
      {"none", T::None, 120, -1, 30},  // not set: the preferred size falls back to the minimum
  };
  GameObject* go = Box("Holder", 0, 0, 10, 10);
  auto* holder = go->AddComponent<E>();
  auto* content = Box("Content", 0, 0, 10, 10, go->transform())->AddComponent<engine::LayoutElement>();
  content->SetMinWidth(30);
  content->SetPreferredWidth(80);
  holder->SetChild(Rect(content->gameObject()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    holder->SetType(E::kPreferredWidth, c.type);
    holder->SetDelta(E::kPreferredWidth, c.delta);
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
    EXPECT_FLOAT_EQ(holder->preferredWidth(), c.reported);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(Rect(go)), c.layout);
  }
  EXPECT_FLOAT_EQ(holder->minWidth(), 30);
  EXPECT_FLOAT_EQ(holder->_GetValue(T::Custom, 7), 7);
}

TEST_F(LayoutExtensionsTest, SliderWithRangeLimitClampsEveryChangeToItsRange) {
  GameObject* go = Hit("Slider", 0, 0, 200, 20);
  auto* slider = go->AddComponent<SliderWithRangeLimit>();
  std::vector<float> heard;
  slider->onValueChanged.Add([&](float v) { heard.push_back(v); });
  slider->SetUseLimit(true);
  slider->SetLimitRangeMax(0.8f);
  slider->SetLimitRangeMin(0.2f);  // re-applies 0: now 0.2
  EXPECT_FLOAT_EQ(slider->value(), 0.2f);
  Touch(0, 199.9f, 10, engine::TouchPhase::Began);  // a press at the right end asks for about 1
  Touch(0, 199.9f, 10, engine::TouchPhase::Ended);
  EXPECT_FLOAT_EQ(slider->value(), 0.8f);
  heard.clear();
  slider->SetLimitRangeMax(0.5f);
  EXPECT_FLOAT_EQ(slider->value(), 0.5f);
  EXPECT_EQ(heard, (std::vector<float>{0.5f}));
  slider->SetValue(0.1f);
  EXPECT_FLOAT_EQ(slider->value(), 0.2f);
  slider->SetUseLimit(false);
  slider->SetValue(1);
  EXPECT_FLOAT_EQ(slider->value(), 1);
  slider->SetUseLimit(true);
  EXPECT_FLOAT_EQ(slider->value(), 1) << "switching the limit on does not re-apply it";
}

}  // namespace
