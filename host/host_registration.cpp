#include "host/host_registration.h"

#include "host/ambient_sound.h"
#include "host/int_value.h"

void RegisterHostTypes() {
  IntValue::RegisterType();
  AmbientSound::RegisterType();
}
