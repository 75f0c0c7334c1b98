// World streaming: the members' after-update work over a large world, the chunks' physics step when
// nothing streams, and a set of chunks streamed in and out, each against the plain work it stands for.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/resources.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "world/karea_area.h"
#include "world/karea_chunk.h"

namespace {

using engine::Bounds;
using engine::Vector3;
using namespace KAREA;

constexpr int kSide = 40;  // 40 x 25 = 1,000 areas, 10 x 10 each, each with 3 x 3 regions
constexpr int kAreas = 1000;
constexpr int kMembers = 4;
constexpr int kSteps = 64;  // member positions per iteration

struct World {
  engine::FrameLoop loop;
  std::vector<KAREA_Area*> areas;
  std::vector<KAREA_DynamicMember*> members;
  World() {
    for (int i = 0; i < kAreas; ++i) {
      const Vector3 c(10.0f * float(i % kSide) + 5, 0, 10.0f * float(i / kSide) + 5);
      engine::GameObject* go = engine::GameObject::Create("Area");
      go->transform()->SetPosition(c);
      auto* a = go->AddComponent<KAREA_Area>();
      a->bounds_update_mode_ = BoundsUpdateModes::Static;
      a->_total_bounds_ = Bounds(c, {10, 10, 10});
      for (int r = 0; r < 9; ++r) a->regions_.push_back(AreaRegion(Vector3(float(r % 3 - 1) * 3.4f, 0, float(r / 3 - 1) * 3.4f), {3.3f, 10, 3.3f}));
      a->ForceUpdate();
      areas.push_back(a);
    }
    for (int m = 0; m < kMembers; ++m) {
      engine::GameObject* go = engine::GameObject::Create("Member");
      auto* member = go->AddComponent<KAREA_DynamicMember>();
      member->_total_bounds_ = Bounds({}, {2, 2, 2});
      member->IntersectChanged().Add([](auto, auto, auto, auto) {});
      members.push_back(member);
    }
  }
  // Member m at step s: walking diagonally at its own offset, about one region a step.
  static Vector3 At(int m, int s) { return Vector3(20.0f + 3.0f * float(s) + 40.0f * float(m), 0, 30.0f + 2.0f * float(s) + 25.0f * float(m)); }
};

void BM_MembersOverAreas(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s)
      for (int m = 0; m < kMembers; ++m) {
        w.members[size_t(m)]->transform()->SetPosition(World::At(m, s));
        w.members[size_t(m)]->LateUpdate();
      }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kMembers * kAreas);
}
BENCHMARK(BM_MembersOverAreas);

// The same box tests in a plain loop: every area against the member's box, then the regions of the
// areas it touches.
void BM_PlainAreaBoxTests(benchmark::State& state) {
  World w;
  std::vector<const Bounds*> boxes;
  std::vector<std::vector<Bounds>> regions;
  for (KAREA_Area* a : w.areas) {
    boxes.push_back(&a->TotalBounds());
    regions.emplace_back();
    for (const AreaRegion& r : a->regions_) regions.back().push_back(r.TotalBounds());
  }
  int64_t hits = 0;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s)
      for (int m = 0; m < kMembers; ++m) {
        const Bounds b(World::At(m, s), {2, 2, 2});
        for (size_t i = 0; i < boxes.size(); ++i) {
          if (!boxes[i]->Intersects(b)) continue;
          ++hits;
          for (const Bounds& r : regions[i]) hits += r.Intersects(b);
        }
      }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kMembers * kAreas);
}
BENCHMARK(BM_PlainAreaBoxTests);

constexpr int kChunks = 1000;

struct Chunks {
  engine::FrameLoop loop;
  std::vector<KAREA_Chunk*> chunks;
  Chunks() {
    for (int i = 0; i < kChunks; ++i) {
      // Chunks alone: an area's after-update work is the members' benchmark's, not the physics step's.
      engine::GameObject* go = engine::GameObject::Create("Chunk");
      chunks.push_back(go->AddComponent<KAREA_Chunk>());
    }
    loop.Step(0.02f);  // Start runs; from now on each Step of the fixed length is one fixed step
  }
};

void BM_IdleChunksFixedStep(benchmark::State& state) {
  Chunks c;
  for (auto _ : state) {
    c.loop.Step(engine::Time::fixedDeltaTime());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_IdleChunksFixedStep);

void BM_PlainVirtualFixedCalls(benchmark::State& state) {
  Chunks c;
  std::vector<engine::Behaviour*> list(c.chunks.begin(), c.chunks.end());
  benchmark::DoNotOptimize(list.data());
  for (auto _ : state) {
    for (engine::Behaviour* b : list) b->FixedUpdate();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_PlainVirtualFixedCalls);

// --- streaming chunks in and out ---

constexpr int kStreamed = 16;       // chunks, one scene each
constexpr int kContent = 64;        // objects under each scene's root
constexpr int kBuildSteps = 4;      // builder steps of each scene load
constexpr int kFrameLimit = 1000;   // a cycle that needs more frames is an error

std::string ChunkScene(int i) { return "K" + std::to_string(i); }
std::string ChunkRoot(int i) { return "K" + std::to_string(i) + "Root"; }

// Scenes K0..K15, each a root named K<i>Root with 64 children, built in four steps.
void AddChunkScenes() {
  auto source = std::make_shared<engine::MemorySceneSource>();
  for (int i = 0; i < kStreamed; ++i)
    source->Add(ChunkScene(i), [i](engine::Scene scene, int step) {
      engine::GameObject* root = step == 0 ? engine::GameObject::Create(ChunkRoot(i)) : scene.GetRootGameObjects()[0];
      for (int c = 0; c < kContent / kBuildSteps; ++c) engine::GameObject::Create("Piece", root->transform());
    }, kBuildSteps);
  engine::SceneManager::AddSceneSource(source);
}

// Frames of the fixed length until done() holds; false past the limit.
template <class Done>
bool FramesUntil(engine::FrameLoop& loop, Done done, int* frames) {
  for (int i = 0; i < kFrameLimit; ++i) {
    if (done()) return true;
    loop.Step(engine::Time::fixedDeltaTime());
    ++*frames;
  }
  return done();
}

// Each iteration: every chunk referenced (its load starts; activation one at a time, in order), frames until
// all are active; every reference given back and the unload pass run, frames until all are unloaded, their
// scenes gone and the unused assets freed.
void BM_StreamChunksInAndOut(benchmark::State& state) {
  engine::FrameLoop loop;
  AddChunkScenes();
  std::vector<KAREA_Chunk*> chunks;
  for (int i = 0; i < kStreamed; ++i) {
    auto* c = engine::GameObject::Create("Area" + std::to_string(i))->AddComponent<KAREA_Chunk>();
    c->scene_path_ = ChunkScene(i);
    c->chunk_root_name_ = ChunkRoot(i);
    chunks.push_back(c);
  }
  loop.Step(engine::Time::fixedDeltaTime());
  int frames = 0;
  for (auto _ : state) {
    for (KAREA_Chunk* c : chunks) c->AddReference();
    if (!FramesUntil(loop, [&] { for (KAREA_Chunk* c : chunks) if (!c->IsLoaded()) return false; return true; }, &frames))
      return state.SkipWithError("the chunks did not load");
    for (KAREA_Chunk* c : chunks) c->RemoveReference();
    KAREA_Chunk::TriggerUnloadChunk();
    if (!FramesUntil(loop, [&] {
          for (KAREA_Chunk* c : chunks) if (!c->IsUnloaded()) return false;
          return engine::SceneManager::sceneCount() == 1 && !KAREA_Chunk::RequestDeferredUnload();
        }, &frames))
      return state.SkipWithError("the chunks did not unload");
  }
  state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_StreamChunksInAndOut)->Unit(benchmark::kMillisecond);

// The same scenes loaded directly: additive loads with activation held, activated one at a time in the order
// they started once built, each root found by name and switched on; then every scene unloaded and the unused
// assets freed once.
void BM_LoadChunkScenesDirectly(benchmark::State& state) {
  engine::FrameLoop loop;
  AddChunkScenes();
  for (int i = 0; i < kStreamed; ++i) engine::GameObject::Create("Area" + std::to_string(i));
  loop.Step(engine::Time::fixedDeltaTime());
  int frames = 0;
  for (auto _ : state) {
    std::deque<std::shared_ptr<engine::AsyncOperation>> queue;
    std::vector<int> order;
    for (int i = 0; i < kStreamed; ++i) {
      auto op = engine::SceneManager::LoadSceneAsync(ChunkScene(i), engine::LoadSceneMode::Additive);
      op->SetAllowSceneActivation(false);
      queue.push_back(op);
      order.push_back(i);
    }
    size_t next = 0;
    int found = 0;
    bool activating = false;
    const bool loaded = FramesUntil(loop, [&] {
      if (activating && queue.front()->isDone()) {
        queue.pop_front();
        activating = false;
        if (engine::GameObject* root = engine::GameObject::Find(ChunkRoot(order[next++]))) {
          if (!root->activeSelf()) root->SetActive(true);
          ++found;
        }
      }
      if (!activating && !queue.empty() && queue.front()->progress() >= 0.9f) {
        queue.front()->SetAllowSceneActivation(true);
        activating = true;
      }
      return queue.empty();
    }, &frames);
    if (!loaded || found != kStreamed) return state.SkipWithError("the scenes did not load");
    for (int i = 0; i < kStreamed; ++i) engine::SceneManager::UnloadSceneAsync(ChunkScene(i));
    loop.Step(engine::Time::fixedDeltaTime());
    ++frames;
    engine::Resources::UnloadUnusedAssets();
    if (!FramesUntil(loop, [&] { return engine::SceneManager::sceneCount() == 1; }, &frames))
      return state.SkipWithError("the scenes did not unload");
  }
  state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_LoadChunkScenesDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
