/*
 * Checks the events an AmbientSound queues when it is enabled and disabled within one frame: both
 * must arrive, in that order, the first with the full sound settings and the second with only the
 * instance id.
 */
#include "host/ambient_sound.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/core/transform.h"
#include "host/game_event_mgr.h"
#include "tests/host/host_test_support.h"

TEST(AmbientSound, EnableAndDisableInOneFrameLeaveTwoEventsInOrder) {
  engine::FrameLoop loop;
  // Empties the shared queue first, so the count below covers this test alone.
  GameEventMgr::GetInstance()->GetAllEvents();
  auto* go = engine::GameObject::Create("sound", nullptr, false);
  go->transform()->SetPosition(engine::Vector3(1, 2, 3));
  auto* s = go->AddComponent<AmbientSound>();
  s->sound_id_ = 12;
  s->volume_ = 80;
  s->min_distance_ = 1;
  s->max_distance_ = 30;
  go->SetActive(true);
  s->SetEnabled(false);
  auto e = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 2u);
  const std::string id = std::to_string(s->GetInstanceID());
  EXPECT_EQ(Describe(e[0]), "852 none [b:true, i:" + id + ", i:12, i:80, f:1, f:30, v3:(1,2,3)]");
  EXPECT_EQ(Describe(e[1]), "852 none [b:false, i:" + id + "]");
}
