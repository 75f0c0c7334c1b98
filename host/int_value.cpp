/*
 * Registers the component type, then its one field under the same type name.
 */
#include "host/int_value.h"

#include "engine/content/component_fields.h"

void IntValue::RegisterType() {
  engine::ComponentRegistry::Register<IntValue>("IntValue");
  engine::ComponentFields::Register<IntValue>("IntValue").Field("value", &IntValue::value);
}
