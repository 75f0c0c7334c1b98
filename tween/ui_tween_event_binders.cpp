/*
 * Turns the completion of an interface tween into a GameEventMgr event. Binding puts a Completion
 * into the component's CompleteCallBack, which generates the event with the bound code and the
 * object's instance id; clearing empties the delegate again. The delegate holds one listener, so
 * binding replaces whatever was set before. Single makes the binder for one component type, while
 * the animation and parallel pair share a handwritten one.
 */
#include "tween/ui_tween_event_binders.h"

#include <cstdint>
#include <variant>

#include "host/game_event_mgr.h"
#include "tween/ui_tween_alpha.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_parallel.h"
#include "tween/ui_tween_position.h"
#include "tween/ui_tween_scale.h"

namespace {

using Go = engine::Ref<engine::GameObject>;

// The completion handlers hold the object's instance id (the event's tag) and the code: two ints, which the
// listener's copy on each call (tween/listener_call.h) keeps inside the function object, with no heap.
struct Completion {
  int32_t tag;
  int code;
  void operator()() const { GameEventMgr::GetInstance()->GenerateEvent(code, tag, {}); }
  // Serves a delegate that passes a track index, which becomes the event's only parameter; the
  // overload above sends none.
  void operator()(int track) const { GameEventMgr::GetInstance()->GenerateEvent(code, tag, {int32_t(track)}); }
};

// The id is read once, at binding, so the completion holds no reference to the object. Tag must
// yield an int32_t here, otherwise std::get throws.
Completion CompletionOf(const Go& go, int code) { return {std::get<int32_t>(ui_event_binding::Tag(go)), code}; }

template <class C>
UIEventBinder Single(const char* name) {
  return ui_event_binding::Field<C>(
      name, [](C& c, Go go, int code) { c.CompleteCallBack = CompletionOf(go, code); },
      [](C& c) { c.CompleteCallBack = nullptr; });
}

}  // namespace

void RegisterTweenUIEventBinders() {
  using M = GameEventMgr;
  UIEventBinder either;
  either.component = "UITweenAnimation or UITweenParallel";
  either.has = [](engine::GameObject& go) {
    return go.GetComponent<UITweenAnimation>() || go.GetComponent<UITweenParallel>();
  };
  either.bind = [](engine::GameObject& go, int code) -> std::function<void()> {
    Go ref(&go);
    // The animation wins when an object has both components. The clear function below must test in
    // the same order, or it would empty the wrong delegate.
    if (auto* a = go.GetComponent<UITweenAnimation>()) {
      a->CompleteCallBack = CompletionOf(ref, code);
    } else if (auto* p = go.GetComponent<UITweenParallel>()) {
      p->CompleteCallBack = CompletionOf(ref, code);
    }
    return nullptr;
  };
  either.clear = [](engine::GameObject& go, int) {
    if (auto* a = go.GetComponent<UITweenAnimation>()) {
      a->CompleteCallBack = nullptr;
    } else if (auto* p = go.GetComponent<UITweenParallel>()) {
      p->CompleteCallBack = nullptr;
    }
  };
  // Unregistering an object with neither component does nothing.
  either.unregister_needs_component = false;
  M::SetUIEventBinder(M::ET_UITweenComplete, std::move(either));
  M::SetUIEventBinder(M::ET_UITweenPositionComplete, Single<UITweenPosition>("UITweenPosition"));
  M::SetUIEventBinder(M::ET_UITweenScaleComplete, Single<UITweenScale>("UITweenScale"));
  M::SetUIEventBinder(M::ET_UITweenAlphaComplete, Single<UITweenAlpha>("UITweenAlpha"));
}
