#include "tween/tween_registration.h"

#include "tween/ui_tween_event_binders.h"

void RegisterTweenTypes() {
  RegisterTweenUIEventBinders();
}
