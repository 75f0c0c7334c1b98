/*
 * Checks that a chat pane reports a pull past either end of its content when the drag ends, with 1
 * for the far end and 2 for the start. The tests place the content by hand and call the drag
 * handlers directly, after Init has looked up the content below the pane.
 */
#include "ui/ui_chat_swipe_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::TopLeft;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

TEST(UIChatSwipeView, ReportsPullsPastEitherEndByMoreThanTen) {
  engine::FrameLoop loop;
  // Pane 300 high; y is the content's anchored y, H its height. Pulled up past the end: y - (H - 300) > 10,
  // only when H > 300; pulled down past the start: y < -10.
  struct Case {
    float height, y;
    std::vector<int> want;
  };
  // For height 500 the far end lies at y = 200, so 211 overshoots by 11 and reports, while 210
  // overshoots by exactly 10 and does not. Content no taller than the pane has no far end to pull
  // past.
  for (const Case& c : {Case{500, 211, {1}}, Case{500, 210, {}}, Case{500, 100, {}}, Case{500, -11, {2}},
                        Case{500, -10, {}}, Case{300, 50, {}}, Case{200, 50, {}}, Case{200, -10.5f, {2}}}) {
    GameObject* pane = GameObject::Create("Chat");
    TopLeft(pane, Vector2(200, 300));
    GameObject* view = GameObject::Create("View", pane->transform());
    TopLeft(view, Vector2(200, 300));
    RectTransform* content = TopLeft(GameObject::Create("ChatGroup", view->transform()), Vector2(200, c.height));
    auto* chat = pane->AddComponent<UIChatSwipeView>();
    std::vector<int> seen;
    chat->UpdateChat = [&](int end) { seen.push_back(end); };
    ASSERT_TRUE(chat->Init());
    EXPECT_EQ(chat->content(), content);
    content->SetAnchoredPosition(Vector2(0, c.y));
    engine::PointerEventData e;
    chat->OnBeginDrag(e);
    chat->OnDrag(e);
    EXPECT_TRUE(seen.empty()) << "begin-drag and drag report nothing";
    chat->OnEndDrag(e);
    EXPECT_EQ(seen, c.want) << "H " << c.height << " y " << c.y;
    // The callback refers to this round's seen, so the pane goes before the next round.
    engine::Object::DestroyImmediate(pane);
  }
}

TEST(UIChatSwipeView, APaneWithoutItsChatGroupReportsNothing) {
  engine::FrameLoop loop;
  GameObject* pane = GameObject::Create("Chat");
  TopLeft(pane, Vector2(200, 300));
  auto* chat = pane->AddComponent<UIChatSwipeView>();
  int reports = 0;
  chat->UpdateChat = [&](int) { ++reports; };
  // Init fails without the content, yet ending a drag must still be harmless.
  EXPECT_FALSE(chat->Init());
  engine::PointerEventData e;
  chat->OnEndDrag(e);
  EXPECT_EQ(reports, 0);
}

}  // namespace
