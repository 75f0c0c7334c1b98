#include "host/int_value.h"

void IntValue::RegisterType() { engine::ComponentRegistry::Register<IntValue>("IntValue"); }
