// The Animation phase of the frame: graphs, then animators, then legacy components.
#include <memory>

#include "engine/animation/animator.h"
#include "engine/animation/detail/animation_lists.h"
#include "engine/animation/detail/graph_data.h"
#include "engine/core/frame_loop.h"
#include "engine/core/time.h"

namespace engine::detail {

ComponentList<Animator>& AnimatorList() {
  static ComponentList<Animator> list;
  return list;
}

ComponentList<Animation>& AnimationList() {
  static ComponentList<Animation> list;
  return list;
}

namespace {

void AnimationPass() {
  auto& graphs = Graphs();
  for (size_t i = 0; i < graphs.size(); ++i) {
    std::shared_ptr<GraphData> g = graphs[i];
    if (g->internal || !g->playing || g->mode == DirectorUpdateMode::Manual) continue;
    g->Evaluate(g->mode == DirectorUpdateMode::UnscaledGameTime ? Time::unscaledDeltaTime() : Time::deltaTime(), true);
  }
  AnimatorList().ForEach([](Animator* a) { a->FrameStep(); });
  AnimationList().ForEach([](Animation* a) { a->FrameStep(); });
}

}  // namespace

void HookAnimationPhase() {
  static bool hooked_before = false;
  if (!FrameLoop::AddHookOnce(LoopPhase::Animation, &AnimationPass)) return;
  // A new loop starts from a clean engine: graphs of an earlier loop go with it.
  if (hooked_before) Graphs().clear();
  hooked_before = true;
}

}  // namespace engine::detail
