// The cutscene player's step on a long timeline: 10,000 unit-move nodes in one track, 50 of them in each
// frame's window (a node every 10 ms, each 467 ms long, frames of 1/30 s), posting the moves that begin
// in the window; against a plain loop of the same three window tests over the same nodes. The step's
// allocations beyond those of posting the same events directly are counted too (the goal: none).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"
#include "timeline/timeline.h"
#include "timeline/timeline_nodes.h"
#include "timeline/timeline_player.h"

namespace {

constexpr int kNodes = 10000;
constexpr float kGap = 0.01f;
constexpr float kStep = 1.0f / 30;
constexpr float kLength = 0.5f - kStep;  // (length + step) / gap = 50 nodes in a window
constexpr float kAt = 50.0f;             // where each measured window starts

struct Cutscene {
  Cutscene() {
    timeline = std::make_shared<TL::Timeline>();
    timeline->length_ = 1000;
    auto group = std::make_shared<TL::UnitGroup>();
    track = std::make_shared<TL::UnitMoveTrack>();
    for (int i = 0; i < kNodes; ++i) {
      auto n = std::make_shared<TL::UnitMoveNode>();
      n->begin_time_ = static_cast<float>(i) * kGap;
      n->end_time_ = n->begin_time_ + kLength;
      track->nodes_.push_back(std::move(n));
    }
    group->tracks_.push_back(track);
    timeline->groups_.push_back(group);
    player = timeline->Play();
    loop.Step(kStep);
    GameEventMgr::GetInstance()->GetAllEvents();
  }
  engine::FrameLoop loop;
  std::shared_ptr<TL::Timeline> timeline;
  std::shared_ptr<TL::UnitMoveTrack> track;
  TL::TimelinePlayer* player = nullptr;
};

void BM_TimelinePlayerStep(benchmark::State& state) {
  Cutscene c;
  long step_allocs = 0, direct_allocs = 0;
  size_t events = 0;
  for (auto _ : state) {
    c.player->time_ = kAt;
    long before = bench::Allocations();
    c.loop.Step(kStep);
    step_allocs += bench::Allocations() - before;
    state.PauseTiming();
    auto posted = GameEventMgr::GetInstance()->GetAllEvents();
    events += posted.size();
    // The same events posted directly, for the allocations they cost by themselves.
    before = bench::Allocations();
    for (size_t i = 0; i < posted.size(); ++i)
      TL::RaiseTimelineEvent("UnitMove", {int32_t(0), engine::Vector3(), engine::Quaternion(), 0.0f, false});
    direct_allocs += bench::Allocations() - before;
    GameEventMgr::GetInstance()->GetAllEvents();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["events_per_step"] = static_cast<double>(events) / n;
  state.counters["extra_allocs_per_step"] = static_cast<double>(step_allocs - direct_allocs) / n;
}
BENCHMARK(BM_TimelinePlayerStep)->Unit(benchmark::kMicrosecond);

void BM_PlainWindowLoop(benchmark::State& state) {
  Cutscene c;
  for (auto _ : state) {
    const float from = kAt, to = kAt + kStep;
    int calls = 0;
    for (const auto& node : c.track->nodes_) {
      const TL::BaseNode* n = node.get();
      if (!n || n->IsDestroyed()) continue;
      calls += from <= n->begin_time_ && n->begin_time_ < to;
      calls += (from > n->begin_time_ ? from : n->begin_time_) <= (to < n->end_time_ ? to : n->end_time_);
      calls += from <= n->end_time_ && n->end_time_ < to;
    }
    benchmark::DoNotOptimize(calls);
  }
}
BENCHMARK(BM_PlainWindowLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
