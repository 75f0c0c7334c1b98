// The unit controller's animation events: which clip events reach the event queue, with what tag and
// parameters. The animator without a controller reports the default state record on layer 0, which an
// event carrying the same record matches.
#include "units/game_unit_controller.h"

#include <gtest/gtest.h>

#include <variant>

#include "apps/registration/registration.h"
#include "engine/animation/animation_bindings.h"
#include "engine/animation/animator.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "host/game_event_mgr.h"

namespace {

using engine::AnimationEvent;

TEST(GameUnitController, PassesClipEventsOfEnoughWeightFromTheStateTheFloatParameterNames) {
  registration::RegisterAllTypes();
  engine::FrameLoop loop;
  engine::AnimatorStateInfo current;  // the animator's layer 0 record: no controller, the default one
  engine::AnimatorStateInfo other;
  other.normalizedTime = 0.25f;
  other.speed = 2;
  other.speedMultiplier = 1.5f;
  const struct {
    const char* what;
    float weight, float_param;
    bool from_current, passes;
  } cases[] = {
      {"weight below 0.5", 0.49f, 1, true, false},
      {"weight 0.5 from the current state", 0.5f, 1, true, true},
      {"float 1 from another state", 1, 1, false, false},
      {"float 0 from another state", 1, 0, false, true},
      {"float 0 from the current state", 1, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::GameObject* go = engine::GameObject::Create("Unit");
    go->AddComponent<engine::Animator>();
    auto* unit = static_cast<GameUnitController*>(go->AddComponent("GameUnitController"));
    ASSERT_NE(unit, nullptr);
    unit->unit_guid = 1001;
    GameEventMgr::GetInstance()->GetAllEvents();
    AnimationEvent e(0.3f, "OnCustomAnimEvent");
    e.intParameter = 7;
    e.floatParameter = c.float_param;
    e.animatorClipInfo.weight = c.weight;
    e.animatorStateInfo = c.from_current ? current : other;
    // Through the handler table, as the animator dispatches it.
    EXPECT_EQ(engine::AnimationEventHandlers::Dispatch(*go, e), 1);
    auto events = GameEventMgr::GetInstance()->GetAllEvents();
    ASSERT_EQ(events.size(), c.passes ? 1u : 0u);
    if (c.passes) {
      EXPECT_EQ(events[0].event_type_, GameEventMgr::ET_AnimEvent);
      EXPECT_EQ(std::get<int32_t>(events[0].event_tag_), 1001);
      ASSERT_EQ(events[0].params_.size(), 2u);
      EXPECT_EQ(std::get<int32_t>(events[0].params_[0]), 7);
      const float speed = c.from_current ? 1.0f : 3.0f;  // speed x multiplier of the event's state
      EXPECT_EQ(std::get<float>(events[0].params_[1]), speed);
    }
    engine::Object::DestroyImmediate(go);
  }
}

}  // namespace
