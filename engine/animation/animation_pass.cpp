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
  // Callbacks may create and destroy graphs, which shifts the list: each graph carries the pass that
  // evaluated it, and the walk starts over whenever the list moved, so every live graph runs once.
  static uint64_t passes = 0;
  uint64_t pass = ++passes;
  auto& graphs = Graphs();
  for (size_t i = 0; i < graphs.size();) {
    std::shared_ptr<GraphData> g = graphs[i];
    if (g->pass == pass || g->internal || !g->playing || g->mode == DirectorUpdateMode::Manual) {
      ++i;
      continue;
    }
    g->pass = pass;
    g->Evaluate(g->mode == DirectorUpdateMode::UnscaledGameTime ? Time::unscaledDeltaTime() : Time::deltaTime(), true);
    i = i < graphs.size() && graphs[i] == g ? i + 1 : 0;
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
