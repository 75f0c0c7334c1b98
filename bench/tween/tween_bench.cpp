// Tween engine throughput on the paths games take: a frame of 64,000 running tweens (float tweens made with To,
// fades of canvas groups, local moves of transforms), each tween with its own target and the tweens in 64
// different phases, against plain loops that make the same eased writes through the same setters; starting
// 64,000 tweens (allocations counted once capacity has grown); and the bytes a live tween holds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include <malloc.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas_group.h"
#include "tween/ease_manager.h"
#include "tween/tween_extensions.h"
#include "tween/tween_manager.h"
#include "tween/tween_memory.h"
#include "tween/tween_setting_extensions.h"

namespace {

std::atomic<long> g_allocations{0};
std::atomic<long> g_live_bytes{0};  // heap bytes allocated through new and not yet deleted

void* Counted(void* p) {
  if (!p) throw std::bad_alloc();
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_live_bytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void Uncounted(void* p) {
  if (p) g_live_bytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

// Every allocation of the process goes through here, so a timed region can count its own and its bytes.
void* operator new(size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align) {
  const size_t a = static_cast<size_t>(align);
  return Counted(std::aligned_alloc(a, (size + a - 1) / a * a));
}
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }

// For the binary's other files (tween_allocations.h).
long TweenBenchAllocations() { return g_allocations.load(std::memory_order_relaxed); }

namespace {

using namespace Tweening;

constexpr int kTweens = 64000;
constexpr int kPhases = 64;  // tweens are started in 64 batches a frame apart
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

// 64,000 scene objects, each the target of one tween.
struct Engine {
  engine::FrameLoop loop;
  std::vector<engine::GameObject*> objects;
  std::vector<float> values = std::vector<float>(kTweens);

  Engine() {
    objects.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) objects.push_back(engine::GameObject::Create("Target"));
  }
  ~Engine() { TweenManager::ClearAll(); }

  TweenPtr<FloatTweener> Float(int i) {
    float* v = &values[static_cast<size_t>(i)];
    auto t = TweenManager::To([v] { return *v; }, [v](float x) { *v = x; }, 100.0f, kDuration);
    t->target_ = objects[static_cast<size_t>(i)];
    return t;
  }
  // Starts `make(i)` for every object, a batch a frame, with infinite loops and the benchmark's ease.
  template <class Make>
  void StartInPhases(Make make) {
    const int batch = kTweens / kPhases;
    for (int i = 0; i < kTweens; ++i) {
      auto t = make(i);
      TweenSettingExtensions::SetEase(TweenSettingExtensions::SetLoops(t.get(), -1), kEase);
      if ((i + 1) % batch == 0) TweenManager::UpdateTweens(UpdateType::Normal, kFrame);
    }
  }
  // The elapsed time of object i's tween once StartInPhases is done: what the plain loops start from.
  static float PhaseOf(int i) {
    const int batch = kTweens / kPhases;
    return static_cast<float>(kPhases - i / batch) * kFrame;
  }
};

template <class Written>
void RunPasses(benchmark::State& state, Written written) {
  PerTweenClock clock;
  clock.Start();
  for (auto _ : state) {
    TweenManager::UpdateTweens(UpdateType::Normal, kFrame);
    written();
    benchmark::ClobberMemory();
  }
  clock.Stop();
  state.counters["ns_per_tween"] = clock.NsPerTween(state);
}

// The plain loops below are the limits: they make the same eased writes as the tweens, through the same
// setters, from plain arrays of start, change and elapsed time (the least state a loop needs), in the same
// phases, and with the same ease through the same public ease function; they keep nothing else.
struct PlainState {
  std::vector<float> elapsed = std::vector<float>(kTweens);
  PlainState() {
    for (int i = 0; i < kTweens; ++i) elapsed[static_cast<size_t>(i)] = Engine::PhaseOf(i);
  }
  [[gnu::always_inline]] float Step(int i) {
    float t = elapsed[static_cast<size_t>(i)] + kFrame;
    if (t >= kDuration) t -= kDuration;
    elapsed[static_cast<size_t>(i)] = t;
    return EaseManager::Evaluate(kEase, t, kDuration, 1.70158f, 0.0f, no_custom_ease);
  }
  const EaseFunction no_custom_ease;
};

template <class Write>
void RunPlain(benchmark::State& state, Write write) {
  PlainState p;
  PerTweenClock clock;
  clock.Start();
  for (auto _ : state) {
    for (int i = 0; i < kTweens; ++i) write(i, p.Step(i));
    benchmark::ClobberMemory();
  }
  clock.Stop();
  state.counters["ns_per_tween"] = clock.NsPerTween(state);
}

// --- float tweens made with To: a float of the caller's each, its own target object ---

void BM_UpdateFloatTweens(benchmark::State& state) {
  Engine e;
  e.StartInPhases([&](int i) { return e.Float(i); });
  RunPasses(state, [&] { benchmark::DoNotOptimize(e.values.data()); });
}
BENCHMARK(BM_UpdateFloatTweens)->Unit(benchmark::kMicrosecond);

// A float tween made with To writes through the caller's setter closure, a TweenSetter called indirectly; the
// plain loop writes through the same kind of closure, one per float, so both pay the same call per write.
void BM_PlainEaseLoop(benchmark::State& state) {
  std::vector<float> start(kTweens, 0.0f), change(kTweens, 100.0f), out(kTweens);
  std::vector<TweenSetter<float>> setters;
  setters.reserve(kTweens);
  for (float& v : out) setters.emplace_back([p = &v](float x) { *p = x; });
  RunPlain(state, [&](int i, float f) {
    setters[static_cast<size_t>(i)](start[static_cast<size_t>(i)] + change[static_cast<size_t>(i)] * f);
  });
  benchmark::DoNotOptimize(out.data());
}
BENCHMARK(BM_PlainEaseLoop)->Unit(benchmark::kMicrosecond);

// --- FadeTween on 64,000 canvas groups ---

struct Groups : Engine {
  std::vector<engine::CanvasGroup*> groups;
  Groups() {
    groups.reserve(kTweens);
    for (auto* go : objects) groups.push_back(go->AddComponent<engine::CanvasGroup>());
  }
};

void BM_UpdateFadeTweens(benchmark::State& state) {
  Groups g;
  g.StartInPhases([&](int i) { return TweenExtensions::FadeTween(g.groups[static_cast<size_t>(i)], 0.0f, kDuration); });
  RunPasses(state, [] {});
}
BENCHMARK(BM_UpdateFadeTweens)->Unit(benchmark::kMicrosecond);

void BM_PlainFadeLoop(benchmark::State& state) {
  Groups g;
  std::vector<float> start(kTweens, 1.0f), change(kTweens, -1.0f);
  RunPlain(state, [&](int i, float f) {
    g.groups[static_cast<size_t>(i)]->SetAlpha(start[static_cast<size_t>(i)] + change[static_cast<size_t>(i)] * f);
  });
}
BENCHMARK(BM_PlainFadeLoop)->Unit(benchmark::kMicrosecond);

// --- LocalMoveTween on 64,000 transforms, each its own scene object ---

struct Movers : Engine {
  std::vector<engine::Transform*> transforms;
  Movers() {
    transforms.reserve(kTweens);
    for (auto* go : objects) transforms.push_back(go->transform());
  }
};

const engine::Vector3 kMoveTo(4.0f, 2.0f, -1.0f);

void BM_UpdateLocalMoveTweens(benchmark::State& state) {
  Movers m;
  m.StartInPhases(
      [&](int i) { return TweenExtensions::LocalMoveTween(m.transforms[static_cast<size_t>(i)], kMoveTo, kDuration); });
  RunPasses(state, [] {});
}
BENCHMARK(BM_UpdateLocalMoveTweens)->Unit(benchmark::kMicrosecond);

void BM_PlainLocalMoveLoop(benchmark::State& state) {
  Movers m;
  std::vector<engine::Vector3> start(kTweens), change(kTweens, kMoveTo);
  RunPlain(state, [&](int i, float f) {
    m.transforms[static_cast<size_t>(i)]->SetLocalPosition(start[static_cast<size_t>(i)] + change[static_cast<size_t>(i)] * f);
  });
}
BENCHMARK(BM_PlainLocalMoveLoop)->Unit(benchmark::kMicrosecond);

void BM_StartFloatTweens(benchmark::State& state) {
  Engine e;
  std::vector<TweenPtr<FloatTweener>> started;
  started.reserve(kTweens);
  auto kill_all = [&] {
    for (auto& t : started) TweenSettingExtensions::Kill(t.get());
    started.clear();
  };
  // Grow the capacity and the tween free lists once.
  for (int i = 0; i < kTweens; ++i) started.push_back(e.Float(i));
  kill_all();
  long allocations = 0;
  PerTweenClock clock;
  for (auto _ : state) {
    clock.Start();
    const long before = g_allocations.load(std::memory_order_relaxed);
    for (int i = 0; i < kTweens; ++i) started.push_back(e.Float(i));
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

// Bytes a live tween holds: what its start took from the heap and from the tween free lists, plus its two
// slots in the manager's arrays (grown beforehand, so the arrays' doubling is left out).
long OwnBytes() {
  return g_live_bytes.load(std::memory_order_relaxed) - static_cast<long>(TweenMemory::SlabBytes()) +
         static_cast<long>(TweenMemory::LiveBytes());
}

template <class Make>
void LiveTweenBytes(benchmark::State& state, Engine& e, Make make) {
  constexpr int kLive = 4000;
  for (int i = 0; i < kLive; ++i) make(i);  // grows the arrays and the free lists
  TweenManager::ClearAll();
  double per_tween = 0;
  for (auto _ : state) {
    const long before = OwnBytes();
    std::vector<TweenPtr<Tween>> live;
    live.reserve(kLive);
    const long reserved = OwnBytes();
    for (int i = 0; i < kLive; ++i) live.emplace_back(make(i));
    per_tween = static_cast<double>(OwnBytes() - reserved) / kLive + 2 * sizeof(void*);
    benchmark::DoNotOptimize(before);
    live.clear();
    TweenManager::ClearAll();
  }
  state.counters["bytes_per_tween"] = per_tween;
  (void)e;
}

void BM_LiveFloatTweenBytes(benchmark::State& state) {
  Engine e;
  LiveTweenBytes(state, e, [&](int i) { return TweenPtr<Tween>(e.Float(i).get()); });
}
BENCHMARK(BM_LiveFloatTweenBytes)->Iterations(3);

void BM_LiveFadeTweenBytes(benchmark::State& state) {
  Groups g;
  LiveTweenBytes(state, g, [&](int i) {
    return TweenPtr<Tween>(TweenExtensions::FadeTween(g.groups[static_cast<size_t>(i)], 0.0f, kDuration).get());
  });
}
BENCHMARK(BM_LiveFadeTweenBytes)->Iterations(3);

void BM_LiveLocalMoveTweenBytes(benchmark::State& state) {
  Movers m;
  LiveTweenBytes(state, m, [&](int i) {
    return TweenPtr<Tween>(TweenExtensions::LocalMoveTween(m.transforms[static_cast<size_t>(i)], kMoveTo, kDuration).get());
  });
}
BENCHMARK(BM_LiveLocalMoveTweenBytes)->Iterations(3);

}  // namespace
