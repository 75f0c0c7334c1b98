/*
 * Measures at the end of a drag how far the content lies past either end of the pane and reports
 * it.
 */
#include "ui/ui_chat_swipe_view.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

bool UIChatSwipeView::Init() {
  engine::Transform* t = transform()->Find(kContentPath);
  content_ = t ? t->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
  if (!content_.Get()) {
    engine::Debug::LogError("UIChatSwipeView.Init: '" + gameObject()->name() + "' has no rectangle child View/ChatGroup");
    return false;
  }
  return true;
}

void UIChatSwipeView::OnEndDrag(engine::PointerEventData&) {
  engine::RectTransform* c = content_.Get();
  auto* own = gameObject()->GetComponent<engine::RectTransform>();
  if (!c || !own) return;
  // All three are read before the first report, so messages it adds cannot set off the second.
  // With h = 500, v = 300 and y = 215, 215 - 200 - 10 = 5 gives UpdateChat(1); y = -12 gives
  // UpdateChat(2).
  const float y = c->anchoredPosition().y, h = c->rect().height, v = own->rect().height;
  engine::Ref<UIChatSwipeView> self(this);
  if (h > v && y - (h - v) - kPullDistance > 0 && UpdateChat) UpdateChat(1);
  if (!self) return;  // the report destroyed the pane
  if (y + kPullDistance < 0 && UpdateChat) UpdateChat(2);
}
