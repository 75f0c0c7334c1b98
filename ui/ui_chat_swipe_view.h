#pragma once
// UIChatSwipeView (least form): UpdateChat(1) when a drag ends more than 10 units past the bottom
// end (only when the content is taller than the view), UpdateChat(2) past the top end.
#include <functional>

#include "engine/core/behaviour.h"

class UIChatSwipeView : public engine::Behaviour {
 public:
  static constexpr float kPullDistance = 10.0f;
  std::function<void(int)> UpdateChat;

  // `past_top` / `past_bottom`: how far the content was pulled past each end when the drag ended.
  void EndDrag(float past_top, float past_bottom, bool content_taller_than_view) {
    if (!UpdateChat) return;
    if (past_bottom > kPullDistance && content_taller_than_view) {
      UpdateChat(1);
    } else if (past_top > kPullDistance) {
      UpdateChat(2);
    }
  }
};
