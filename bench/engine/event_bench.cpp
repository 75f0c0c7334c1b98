// Removing 80,000 handlers of one event one by one, oldest first (as unregistering every registration of
// a code does), against adding them and clearing the event at once.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/event.h"

namespace {

constexpr int kHandlers = 80000;

// Each iteration adds kHandlers handlers, then `empty` takes them all away again.
template <class Empty>
void AddThen(benchmark::State& state, Empty empty) {
  engine::Event<int> e;
  std::vector<int> tokens;
  tokens.reserve(kHandlers);
  int sink = 0;
  for (auto _ : state) {
    tokens.clear();
    for (int i = 0; i < kHandlers; ++i) tokens.push_back(e.Add([&sink, i](int v) { sink += v + i; }));
    empty(e, tokens);
    benchmark::DoNotOptimize(e.size());
  }
  benchmark::DoNotOptimize(sink);
}

void BM_EventAddThenRemoveEach(benchmark::State& state) {
  AddThen(state, [](engine::Event<int>& e, const std::vector<int>& tokens) {
    for (int t : tokens) e.Remove(t);
  });
}
BENCHMARK(BM_EventAddThenRemoveEach)->Unit(benchmark::kMillisecond);

void BM_EventAddThenClear(benchmark::State& state) {
  AddThen(state, [](engine::Event<int>& e, const std::vector<int>&) { e.Clear(); });
}
BENCHMARK(BM_EventAddThenClear)->Unit(benchmark::kMillisecond);

}  // namespace
