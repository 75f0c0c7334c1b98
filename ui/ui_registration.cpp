#include "ui/ui_registration.h"

#include "ui/ui_event_binders.h"

void RegisterUiTypes() {
  RegisterUIEventBinders();
}
