// Tween engine throughput: a frame of 64,000 running float tweens against a plain loop that eases as many
// floats directly, and starting 64,000 tweens (with the allocations counted once capacity has grown).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "tween/ease_manager.h"
#include "tween/tween_manager.h"
#include "tween/tween_setting_extensions.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Every allocation of the process goes through here, so a timed region can count its own.
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const size_t a = static_cast<size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace Tweening;

constexpr int kTweens = 64000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kDuration = 1.0f;
constexpr Ease kEase = Ease::OutQuad;

// ns per tween: the timed loop's wall time over iterations × tweens (timing pauses excluded).
class PerTweenClock {
 public:
  void Start() { t0_ = std::chrono::steady_clock::now(); }
  void Stop() { total_ += std::chrono::steady_clock::now() - t0_; }
  double NsPerTween(const benchmark::State& state) const {
    return std::chrono::duration<double, std::nano>(total_).count() / (static_cast<double>(state.iterations()) * kTweens);
  }

 private:
  std::chrono::steady_clock::time_point t0_;
  std::chrono::steady_clock::duration total_{};
};

struct Engine {
  engine::FrameLoop loop;
  engine::GameObject* target = engine::GameObject::Create("Target");
  std::vector<float> values = std::vector<float>(kTweens);

  TweenPtr<FloatTweener> Start(int i) {
    float* v = &values[static_cast<size_t>(i)];
    auto t = TweenManager::To([v] { return *v; }, [v](float x) { *v = x; }, 100.0f, kDuration);
    t->target_ = target;
    return t;
  }
};

void BM_UpdateFloatTweens(benchmark::State& state) {
  Engine e;
  for (int i = 0; i < kTweens; ++i) {
    auto t = e.Start(i);
    TweenSettingExtensions::SetEase(TweenSettingExtensions::SetLoops(t.get(), -1), kEase);
  }
  PerTweenClock clock;
  clock.Start();
  for (auto _ : state) {
    TweenManager::UpdateTweens(UpdateType::Normal, kFrame);
    benchmark::DoNotOptimize(e.values.data());
    benchmark::ClobberMemory();
  }
  clock.Stop();
  state.counters["ns_per_tween"] = clock.NsPerTween(state);
  TweenManager::ClearAll();
}
BENCHMARK(BM_UpdateFloatTweens)->Unit(benchmark::kMicrosecond);

// The limit: the same easing and looping done on plain arrays.
void BM_PlainEaseLoop(benchmark::State& state) {
  std::vector<float> start(kTweens, 0.0f), change(kTweens, 100.0f), elapsed(kTweens, 0.0f), out(kTweens);
  const EaseFunction no_custom_ease;
  PerTweenClock clock;
  clock.Start();
  for (auto _ : state) {
    for (int i = 0; i < kTweens; ++i) {
      float t = elapsed[i] + kFrame;
      if (t >= kDuration) t -= kDuration;
      elapsed[i] = t;
      out[i] = start[i] + change[i] * EaseManager::Evaluate(kEase, t, kDuration, 1.70158f, 0.0f, no_custom_ease);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  clock.Stop();
  state.counters["ns_per_tween"] = clock.NsPerTween(state);
}
BENCHMARK(BM_PlainEaseLoop)->Unit(benchmark::kMicrosecond);

void BM_StartFloatTweens(benchmark::State& state) {
  Engine e;
  std::vector<TweenPtr<FloatTweener>> started;
  started.reserve(kTweens);
  auto kill_all = [&] {
    for (auto& t : started) TweenSettingExtensions::Kill(t.get());
    started.clear();
  };
  // Grow the capacity and the tween free lists once.
  for (int i = 0; i < kTweens; ++i) started.push_back(e.Start(i));
  kill_all();
  long allocations = 0;
  PerTweenClock clock;
  for (auto _ : state) {
    clock.Start();
    const long before = g_allocations.load(std::memory_order_relaxed);
    for (int i = 0; i < kTweens; ++i) started.push_back(e.Start(i));
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    clock.Stop();
    state.PauseTiming();
    kill_all();
    state.ResumeTiming();
  }
  state.counters["ns_per_tween"] = clock.NsPerTween(state);
  state.counters["allocs_per_tween"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kTweens);
  TweenManager::ClearAll();
}
BENCHMARK(BM_StartFloatTweens)->Unit(benchmark::kMicrosecond);

}  // namespace
