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
  static FrameLoop* hooked = nullptr;
  static std::weak_ptr<int> alive;
  FrameLoop* loop = FrameLoop::Current();
  if (!loop || (loop == hooked && !alive.expired())) return;
  // A new loop starts from a clean engine: graphs of an earlier loop go with it.
  if (hooked) Graphs().clear();
  auto token = std::make_shared<int>(0);
  alive = token;
  hooked = loop;
  loop->AddHook(LoopPhase::Animation, [token] { AnimationPass(); });
}

}  // namespace engine::detail
