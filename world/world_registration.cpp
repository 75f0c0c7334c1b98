#include "world/world_registration.h"

void RegisterWorldTypes() {}
