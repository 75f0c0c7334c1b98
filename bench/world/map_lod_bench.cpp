// The level-of-detail update of the map library over 10,000 entries and a moving check point, against a
// plain loop of the same distance tests over the float array the scene manager hands over; and a game's
// frame through the scene manager (its callbacks, its map of wanted levels, the level switches) over
// 3,334 objects of three levels, against a plain loop making the same tests and switches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/map_lod.h"
#include "engine/render/camera.h"
#include "world/game_scene_mgr.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kSteps = 64;  // check points along a line through the field, one update each

// Entries over a 1,000 x 1,000 field, reaching 20 to 120: a few hundred change at each step.
std::vector<float> Bounds() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 1000), reach(20, 120), height(0, 30);
  std::vector<float> b;
  b.reserve(kEntries * 4);
  for (int i = 0; i < kEntries; ++i) {
    b.push_back(pos(rng));
    b.push_back(height(rng));
    b.push_back(pos(rng));
    b.push_back(reach(rng));
  }
  return b;
}

float StepX(int s) { return 100.0f + 12.5f * float(s); }

void BM_MapLodMgrUpdate(benchmark::State& state) {
  const std::vector<float> bounds = Bounds();
  const intptr_t h = MapLodMgr_New();
  MapLodMgr_SetBounds(h, bounds.data(), kEntries);
  int64_t reported = 0;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      int32_t *add = nullptr, *rem = nullptr;
      int add_n = 0, rem_n = 0;
      MapLodMgr_Update(h, StepX(s), 10, 500, &add, &add_n, &rem, &rem_n);
      reported += add_n + rem_n;
      benchmark::DoNotOptimize(add);
      benchmark::DoNotOptimize(rem);
    }
  }
  benchmark::DoNotOptimize(reported);
  state.SetItemsProcessed(state.iterations() * kSteps * kEntries);
  MapLodMgr_Destroy(h);
}
BENCHMARK(BM_MapLodMgrUpdate);

// The baseline: the distance test of every entry at every step, straight from the array, counting the
// entries in reach (no state kept, nothing reported).
void BM_PlainDistanceLoop(benchmark::State& state) {
  const std::vector<float> bounds = Bounds();
  int64_t inside = 0;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      const float px = StepX(s), py = 10, pz = 500;
      int n = 0;
      for (int i = 0; i < kEntries; ++i) {
        const float* e = &bounds[size_t(i) * 4];
        const float dx = e[0] - px, dy = e[1] - py, dz = e[2] - pz;
        n += (dx * dx + dy * dy + dz * dz) <= e[3] * e[3];
      }
      inside += n;
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(inside);
  state.SetItemsProcessed(state.iterations() * kSteps * kEntries);
}
BENCHMARK(BM_PlainDistanceLoop);

// --- the scene manager's frame ---

constexpr int kObjects = 3334;  // three levels each: 10,002 entries
constexpr double kTan30 = 0.57735026918962576;
// Switch distances 20, 60 and 120 (max_radius tan 30, lodBias 1: the distance is 1 / ratio).
constexpr float kRatios[3] = {1.0f / 20, 1.0f / 60, 1.0f / 120};

struct LodObject {
  engine::Vector3 centre;
  engine::GameObject* levels[3];
};

// The objects over the same field, each level an inactive object of its own, created beforehand.
std::vector<LodObject> MakeObjects() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 1000), height(0, 30);
  std::vector<LodObject> out(kObjects);
  for (LodObject& o : out) {
    o.centre = engine::Vector3(pos(rng), height(rng), pos(rng));
    for (auto*& g : o.levels) {
      g = engine::GameObject::Create("Level");
      g->SetActive(false);
    }
  }
  return out;
}

// The camera at step s: its check point (2.5 / tan 30 ahead along +z) on the native benchmark's line.
engine::Vector3 CameraAt(int s) { return engine::Vector3(StepX(s), 10, 500 - float(2.5 / kTan30)); }

engine::Camera* MakeCamera() {
  engine::GameObject* go = engine::GameObject::Create("MainCamera");
  go->SetTag("MainCamera");
  auto* cam = go->AddComponent<engine::Camera>();
  cam->SetFieldOfView(60);
  return cam;
}

void BM_GameSceneMgrLodFrame(benchmark::State& state) {
  engine::FrameLoop loop;
  engine::Camera* cam = MakeCamera();
  std::vector<LodObject> objects = MakeObjects();
  auto mgr = std::make_shared<GameSceneMgr>();
  for (const LodObject& o : objects) {
    GameSceneMgr::LODLevelInfo info;
    info.is_has_lod = true;
    info.max_radius = float(kTan30);
    info.bounds_center_pos = o.centre;
    for (int l = 0; l < 3; ++l) {
      GameSceneMgr::InstanceInfo ins;
      ins.name = "Level";
      ins.screen_height_ratio = kRatios[l];
      ins.lod_level = l;
      ins.go = o.levels[l];
      info.instance_list.push_back(ins);
    }
    mgr->m_lod_info_list.push_back(std::move(info));
  }
  GameSceneMgr* m = mgr.get();
  engine::GameObject::Create("SceneMgr")->AddComponent(std::move(mgr));
  m->DoInitByLua();
  if (m->lodEntryCount() != size_t(kObjects) * 3) return state.SkipWithError("the entries were not made");
  int64_t active = 0;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      cam->transform()->SetPosition(CameraAt(s));
      m->Update();  // each step moves the check point 12.5: every frame updates
    }
    benchmark::ClobberMemory();
  }
  for (const LodObject& o : objects)
    for (auto* g : o.levels) active += g->activeSelf();
  if (active == 0) state.SkipWithError("no level was switched on");
  state.SetItemsProcessed(state.iterations() * kSteps * kObjects * 3);
}
BENCHMARK(BM_GameSceneMgrLodFrame);

// The same frame written out: the three distance tests of every object from plain arrays, the level it
// wants (its finest level in reach, none beyond the coarsest), and the same switches when that changes.
void BM_PlainLodSwitchLoop(benchmark::State& state) {
  engine::FrameLoop loop;
  engine::Camera* cam = MakeCamera();
  std::vector<LodObject> objects = MakeObjects();
  std::vector<float> reach2(size_t(kObjects) * 3);
  for (int i = 0; i < kObjects; ++i)
    for (int l = 0; l < 3; ++l) {
      const float r = float(kTan30 / kRatios[l] / kTan30);
      reach2[size_t(i) * 3 + size_t(l)] = r * r;
    }
  std::vector<int> level(kObjects, 3);
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      cam->transform()->SetPosition(CameraAt(s));
      const engine::Vector3 p = cam->transform()->position() + cam->transform()->forward() * float(2.5 / kTan30);
      for (int i = 0; i < kObjects; ++i) {
        const LodObject& o = objects[size_t(i)];
        const float dx = o.centre.x - p.x, dy = o.centre.y - p.y, dz = o.centre.z - p.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float* r = &reach2[size_t(i) * 3];
        const int want = d2 <= r[0] ? 0 : d2 <= r[1] ? 1 : d2 <= r[2] ? 2 : 3;
        int& cur = level[size_t(i)];
        if (want == cur) continue;
        if (want < 3) o.levels[want]->SetActive(true);
        if (cur < 3) o.levels[cur]->SetActive(false);
        cur = want;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kObjects * 3);
}
BENCHMARK(BM_PlainLodSwitchLoop);

}  // namespace
