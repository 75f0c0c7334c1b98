#include "timeline/timeline_player.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"

TEST(TimelinePlayer, RaisesPlayStartAndPlayFinishWithoutTag) {
  engine::FrameLoop loop;
  GameEventMgr::GetInstance()->GetAllEvents();
  auto* player = engine::GameObject::Create("cut")->AddComponent<TL::TimelinePlayer>();
  player->duration_ = 0.5f;
  player->Play();
  TL::RaiseTimelineEvent("UnitTurn", {int32_t(7), engine::Quaternion(0, 0, 0, 1), 0.3f});
  loop.RunFrames(10, 0.1f);
  auto e = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 3u);
  for (const auto& ev : e) {
    EXPECT_EQ(ev.event_type_, GameEventMgr::ET_Timeline);
    EXPECT_FALSE(ev.HasTag());
  }
  EXPECT_EQ(std::get<std::string>(e[0].params_[0]), "PlayStart");
  EXPECT_EQ(std::get<std::string>(e[1].params_[0]), "UnitTurn");
  EXPECT_EQ(std::get<int32_t>(e[1].params_[1]), 7);
  EXPECT_EQ(std::get<std::string>(e[2].params_[0]), "PlayFinish");
  EXPECT_FALSE(player->playing());
}
