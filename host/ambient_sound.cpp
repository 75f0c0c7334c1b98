/*
 * Reports enabling and disabling of a placed sound as events, and registers the class with its
 * four settings by name.
 */
#include "host/ambient_sound.h"

#include "engine/content/component_fields.h"
#include "engine/core/transform.h"
#include "host/game_event_mgr.h"

void AmbientSound::OnEnable() {
  // The instance id goes out with both events, so a listener can match them; the position is the
  // one at enabling.
  GameEventMgr::GetInstance()->GenerateEvent(
      GameEventMgr::ET_PlaySound, {},
      {true, int32_t(GetInstanceID()), sound_id_, volume_, min_distance_, max_distance_, transform()->position()});
}

void AmbientSound::OnDisable() {
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_PlaySound, {}, {false, int32_t(GetInstanceID())});
}

void AmbientSound::RegisterType() {
  engine::ComponentRegistry::Register<AmbientSound>("AmbientSound");
  engine::ComponentFields::Register<AmbientSound>("AmbientSound")
      .Field("sound_id_", &AmbientSound::sound_id_)
      .Field("volume_", &AmbientSound::volume_)
      .Field("min_distance_", &AmbientSound::min_distance_)
      .Field("max_distance_", &AmbientSound::max_distance_);
}
