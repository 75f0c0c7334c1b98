#include "tween/tween_registration.h"

#include "engine/core/component.h"
#include "tween/ui_tween_alpha.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_event_binders.h"
#include "tween/ui_tween_parallel.h"
#include "tween/ui_tween_position.h"
#include "tween/ui_tween_scale.h"

void RegisterTweenTypes() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<UITweenAlpha>("UITweenAlpha");
  ComponentRegistry::Register<UITweenAnimation>("UITweenAnimation");
  ComponentRegistry::Register<UITweenParallel>("UITweenParallel");
  ComponentRegistry::Register<UITweenPosition>("UITweenPosition");
  ComponentRegistry::Register<UITweenScale>("UITweenScale");
  RegisterTweenUIEventBinders();
}
