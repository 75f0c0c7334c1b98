#include "units/game_unit_controller.h"

#include <cstdint>
#include <utility>

#include "engine/animation/animator.h"
#include "host/game_event_mgr.h"

void GameUnitController::OnCustomAnimEvent(const engine::AnimationEvent& e) {
  if (e.animatorClipInfo.weight < 0.5f) return;
  auto* animator = gameObject()->GetComponent<engine::Animator>();
  const bool same = animator && animator->GetCurrentAnimatorStateInfo(0) == e.animatorStateInfo;
  if (same != (e.floatParameter != 0)) return;
  const auto& state = e.animatorStateInfo;
  // Tags are ints, texts or doubles: a guid past the int range goes as a double.
  GameEventValue tag = unit_guid >= INT32_MIN && unit_guid <= INT32_MAX ? GameEventValue(int32_t(unit_guid))
                                                                          : GameEventValue(double(unit_guid));
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_AnimEvent, std::move(tag),
                                             {int32_t(e.intParameter), state.speed * state.speedMultiplier});
}
