/*
 * Runs each host component type's own registration, then the GUI event binders', in one call.
 */
#include "host/host_registration.h"

#include "host/ambient_sound.h"
#include "host/game_event_input.h"
#include "host/gui_event_binders.h"
#include "host/int_value.h"

void RegisterHostTypes() {
  IntValue::RegisterType();
  AmbientSound::RegisterType();
  GameEventInput::RegisterType();
  RegisterGuiEventBinders();
}
