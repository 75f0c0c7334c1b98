#pragma once
// UIChatSwipeView: tells the scripts when a chat pane was pulled more than 10 units past an end, so that
// they load older or newer messages. Init() finds the content, the child "View/ChatGroup". At the end of
// a drag, with y the content's anchored y, H its height and V the pane's own height:
//   UpdateChat(1) when H > V and y - (H - V) - 10 > 0 (pulled up past the end);
//   UpdateChat(2) when y + 10 < 0 (pulled down past the start).
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/event_system.h"

class UIChatSwipeView : public engine::Behaviour,
                        public engine::BeginDragHandler,
                        public engine::DragHandler,
                        public engine::EndDragHandler {
 public:
  static constexpr float kPullDistance = 10.0f;
  static constexpr const char* kContentPath = "View/ChatGroup";
  using UpdateChatDelegate = std::function<void(int)>;

  UIChatSwipeView() = default;
  UIChatSwipeView(const UIChatSwipeView& other) : Behaviour(other), BeginDragHandler(other), DragHandler(other), EndDragHandler(other) {}

  UpdateChatDelegate UpdateChat;

  // False (logged) when the pane has no "View/ChatGroup" rectangle.
  bool Init();
  void OnBeginDrag(engine::PointerEventData&) override {}
  void OnDrag(engine::PointerEventData&) override {}
  void OnEndDrag(engine::PointerEventData& e) override;
  engine::RectTransform* content() const { return content_.Get(); }

 private:
  engine::Ref<engine::RectTransform> content_;
};
