#include "units/units_registration.h"

void RegisterUnitsTypes() {}
