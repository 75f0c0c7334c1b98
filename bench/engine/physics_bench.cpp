// Physics queries through our layer against Bullet's own calls on the same world.
//
// Rays: 10,000 static boxes on a 100 x 100 grid (layers 0 and 1), hit by 10,000 rays per iteration:
// three in four straight down onto distinct boxes (ground probes, with a mask), one in four sideways
// along a row (the nearest of many). Moves: 1,000 boxes moved each iteration, then one ray.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/physics.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"

namespace {

using engine::Vector3;

constexpr int kSide = 100;
constexpr int kRays = 10000;
constexpr float kSpacing = 2.0f;
constexpr float kReach = 100.0f;

// The index runs along x first and then along z, with the height cycling through seven steps from
// 0 to 1.5. Box 250 is column 50 of row 2 at height step 5, so it stands at (100, 1.25, 4). Both
// worlds and the rays take their positions from here, which keeps them in agreement.
Vector3 BoxPosition(int i) {
  return {(i % kSide) * kSpacing, (i % 7) * 0.25f, (i / kSide) * kSpacing};
}

struct RayCase {
  Vector3 origin, direction;
  int mask;
};

// The list is the same on each run. A sideways ray takes only its row and height from its target
// box: it starts at x = -5, before the first column, and reports whichever box it meets first.
std::vector<RayCase> Rays() {
  std::vector<RayCase> rays;
  rays.reserve(kRays);
  for (int i = 0; i < kRays; ++i) {
    // 7919 shares no factor with 10,000, so the 10,000 indices give each box once: 0, 7919, 5838
    // and so on. The largest product, about 79 million, still fits an int.
    const int box = (i * 7919) % (kSide * kSide);  // distinct targets, scattered
    const Vector3 p = BoxPosition(box);
    // The offsets of 0.2 and 0.1 keep the ray off the box's centre but still above it. Even rays
    // see layer 0 only and odd ones both layers, so some miss on purpose: ray 2 aims at box 5838,
    // a multiple of 3 and so on layer 1, and its mask 0b01 passes it by.
    if (i % 4 != 3)
      rays.push_back({{p.x + 0.2f, 20.0f, p.z - 0.1f}, Vector3::down, i % 2 ? 0b11 : 0b01});
    else
      rays.push_back({{-5.0f, p.y, p.z + 0.1f}, Vector3::right, -1});
  }
  return rays;
}

// Bullet's own world with the same boxes.
struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  explicit BulletWorld(int count) {
    shape.setMargin(0.0f);
    for (int i = 0; i < count; ++i) {
      auto o = std::make_unique<btCollisionObject>();
      // The one shape serves all the boxes, so its size and margin hold for each of them.
      o->setCollisionShape(&shape);
      const Vector3 p = BoxPosition(i);
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      // Layer 1 for every third box, as in our scene: the mask is the filter.
      world.addCollisionObject(o.get(), i % 3 == 0 ? 2 : 1, -1);
      objects.push_back(std::move(o));
    }
  }
};

struct OurWorld {
  engine::FrameLoop loop;
  std::vector<engine::Transform*> transforms;
  explicit OurWorld(int count) {
    transforms.reserve(count);
    for (int i = 0; i < count; ++i) {
      engine::GameObject* go = engine::GameObject::Create("Box");
      // Layers 1 and 0 are bits 2 and 1 of a ray's mask, the same values BulletWorld gives its
      // boxes as groups. The two rules must change together, or the same rays would hit different
      // boxes.
      go->SetLayer(i % 3 == 0 ? 1 : 0);
      go->transform()->SetPosition(BoxPosition(i));
      go->AddComponent<engine::BoxCollider>();
      // Kept in creation order, so that transforms[i] is the box at BoxPosition(i); the move
      // benchmark relies on it.
      transforms.push_back(go->transform());
    }
    engine::Physics::Raycast(Vector3::zero, Vector3::forward);  // the first query places everything
  }
};

void BM_Raycast10kBoxes(benchmark::State& state) {
  OurWorld world(kSide * kSide);
  const std::vector<RayCase> rays = Rays();
  int hits = 0;
  for (auto _ : state) {
    for (const RayCase& r : rays) {
      engine::RaycastHit hit;
      hits += engine::Physics::Raycast(r.origin, r.direction, &hit, kReach, r.mask);
      benchmark::DoNotOptimize(hit.point);
    }
  }
  benchmark::DoNotOptimize(hits);
  // The same rays are cast each iteration, so this is the number of hits in one pass over them.
  // The Bullet benchmark reports it too, and the times compare like with like only if the two
  // agree.
  state.counters["hits_per_iteration"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycast10kBoxes)->Unit(benchmark::kMillisecond);

void BM_BulletRayTest10kBoxes(benchmark::State& state) {
  BulletWorld world(kSide * kSide);
  const std::vector<RayCase> rays = Rays();
  int hits = 0;
  for (auto _ : state) {
    for (const RayCase& r : rays) {
      const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
      // Bullet takes an end point where our Raycast takes a direction and a length, so the reach
      // is multiplied in here.
      const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * kReach;
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      cb.m_collisionFilterMask = r.mask;
      // Bullet's filter checks group against mask both ways. With -1 here and as each box's own
      // mask, the second check lets everything through and r.mask alone decides.
      cb.m_collisionFilterGroup = -1;
      world.world.rayTest(from, to, cb);
      hits += cb.hasHit();
      benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits_per_iteration"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BulletRayTest10kBoxes)->Unit(benchmark::kMillisecond);

constexpr int kMoving = 1000;

void BM_Move1000CollidersAndQuery(benchmark::State& state) {
  OurWorld world(kMoving);
  float t = 0.0f;
  for (auto _ : state) {
    // Grows across iterations, so the boxes are given new heights each time and not the ones they
    // already have.
    t += 0.01f;
    for (int i = 0; i < kMoving; ++i) {
      const Vector3 p = BoxPosition(i);
      world.transforms[i]->SetPosition({p.x, p.y + t, p.z});
    }
    engine::RaycastHit hit;
    // Queried inside the timed loop, so that work the moves leave for the next query is counted as
    // well.
    benchmark::DoNotOptimize(engine::Physics::Raycast(Vector3{0.1f, 50, 0.1f}, Vector3::down, &hit, kReach));
  }
  state.SetItemsProcessed(state.iterations() * kMoving);
}
BENCHMARK(BM_Move1000CollidersAndQuery)->Unit(benchmark::kMicrosecond);

void BM_BulletMove1000AndRayTest(benchmark::State& state) {
  BulletWorld world(kMoving);
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    for (int i = 0; i < kMoving; ++i) {
      const Vector3 p = BoxPosition(i);
      world.objects[i]->getWorldTransform().setOrigin(btVector3(p.x, p.y + t, p.z));
      // The origin was written straight into the object, which leaves its bounds in the broadphase
      // as they were. rayTest searches those bounds, so without this it would look for the box at
      // its old place.
      world.world.updateSingleAabb(world.objects[i].get());
    }
    const btVector3 from(0.1f, 50, 0.1f), to(0.1f, 50 - kReach, 0.1f);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    world.world.rayTest(from, to, cb);
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  state.SetItemsProcessed(state.iterations() * kMoving);
}
BENCHMARK(BM_BulletMove1000AndRayTest)->Unit(benchmark::kMicrosecond);

}  // namespace
