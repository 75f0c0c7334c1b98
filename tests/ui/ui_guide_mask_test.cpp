#include "ui/ui_guide_mask.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"

TEST(UIGuideMask, MaskedTargetEventRaisesEvent130WithTheMaskObjectAsTag) {
  engine::FrameLoop loop;
  GameEventMgr::GetInstance()->GetAllEvents();
  auto* mask = engine::GameObject::Create("mask")->AddComponent<UIGuideMask>();
  auto* target = engine::GameObject::Create("button");
  mask->AddMaskGo(target, nullptr, 1);
  mask->OnTargetEvent(target, 2);  // another kind: nothing
  mask->OnTargetEvent(target, 1);
  auto e = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].event_type_, GameEventMgr::ET_UIGuideMask);
  EXPECT_EQ(std::get<int32_t>(e[0].event_tag_), mask->gameObject()->GetInstanceID());
  EXPECT_EQ(std::get<engine::Ref<engine::Object>>(e[0].params_[0]).instanceID(), target->GetInstanceID());
  EXPECT_EQ(std::get<int32_t>(e[0].params_[1]), 1);
}
