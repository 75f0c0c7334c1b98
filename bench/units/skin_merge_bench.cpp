// The combiners' skin step (SkinUtil::MergeSkins: bone slots by name, the merged mesh, remapped weights
// and texture coordinates, bounds) over 6 parts of 4,000 vertices and 60 bones each, against a plain
// loop that copies and remaps the same arrays (positions, triangles, bone weights through a slot table,
// texture coordinates) into arrays of its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "units/skin_util.h"

namespace {

using engine::BoneWeight;
using engine::Vector2;
using engine::Vector3;

constexpr int kParts = 6, kVertices = 4000, kBones = 60;

struct Parts {
  engine::FrameLoop loop;
  std::vector<SkinUtil::SkinPart> parts;

  Parts() {
    // A game that has run a while has freed large blocks, and the allocator then keeps blocks of these
    // sizes in its heap instead of mapping fresh zeroed pages for each. Without this, whichever of the two
    // benchmarks runs first decides whether the other pays those page faults every iteration.
    {
      std::vector<char> warm(size_t(8) << 20);
      benchmark::DoNotOptimize(warm.data());
    }
    for (int p = 0; p < kParts; ++p) {
      engine::GameObject* go = engine::GameObject::Create("part" + std::to_string(p));
      std::vector<engine::Ref<engine::Transform>> bones;
      // Each part has 60 bones; a third of their names are shared with the other parts.
      for (int b = 0; b < kBones; ++b) {
        const std::string name = b < kBones / 3 ? "b_Shared" + std::to_string(b) : "b_" + std::to_string(p) + "_" + std::to_string(b);
        bones.emplace_back(engine::GameObject::Create(name, go->transform())->transform());
      }
      auto mesh = std::make_shared<engine::Mesh>();
      std::vector<Vector3> v(kVertices);
      std::vector<Vector2> uv(kVertices);
      std::vector<BoneWeight> w(kVertices);
      std::vector<int> tris;
      for (int k = 0; k < kVertices; ++k) {
        v[size_t(k)] = Vector3(float(k % 63), float(k / 63), float(p));
        uv[size_t(k)] = Vector2(float(k % 63) / 63, float(k / 63) / 64);
        w[size_t(k)] = BoneWeight{k % kBones, (k + 1) % kBones, (k + 7) % kBones, (k + 13) % kBones, 0.4f, 0.3f, 0.2f, 0.1f};
      }
      for (int k = 0; k + 2 < kVertices; k += 3) tris.insert(tris.end(), {k, k + 1, k + 2});
      mesh->SetVertices(v);
      mesh->SetUVs(uv);
      mesh->SetTriangles(tris);
      mesh->SetBoneWeights(w);
      mesh->SetBindposes(std::vector<engine::Matrix4x4>(kBones, engine::Matrix4x4::identity));
      auto* skin = go->AddComponent<engine::SkinnedMeshRenderer>();
      skin->SetSharedMesh(mesh);
      skin->SetBones(bones);
      parts.push_back({skin, Vector2(0.5f, 0.5f), Vector2(0.25f, 0.25f)});
    }
  }
};

void BM_MergeSkins(benchmark::State& state) {
  Parts p;
  for (auto _ : state) benchmark::DoNotOptimize(SkinUtil::MergeSkins(p.parts));
  state.SetItemsProcessed(state.iterations() * kParts * kVertices);
}
BENCHMARK(BM_MergeSkins)->Unit(benchmark::kMicrosecond);

void BM_CopyAndRemapArrays(benchmark::State& state) {
  Parts p;
  std::vector<int> slots(kBones);
  for (auto _ : state) {
    std::vector<Vector3> v;
    std::vector<int> tris;
    std::vector<BoneWeight> w(size_t(kParts) * kVertices);
    std::vector<Vector2> uv(size_t(kParts) * kVertices);
    size_t offset = 0;
    for (const auto& part : p.parts) {
      const engine::Mesh& m = *part.skin->sharedMesh();
      for (int j = 0; j < kBones; ++j) slots[size_t(j)] = j;
      v.insert(v.end(), m.vertices().begin(), m.vertices().end());
      for (int i : m.GetTriangles(0)) tris.push_back(i + int(offset));
      for (size_t k = 0; k < size_t(m.vertexCount()); ++k) {
        BoneWeight b = m.boneWeights()[k];
        b.boneIndex0 = slots[size_t(b.boneIndex0)];
        b.boneIndex1 = slots[size_t(b.boneIndex1)];
        b.boneIndex2 = slots[size_t(b.boneIndex2)];
        b.boneIndex3 = slots[size_t(b.boneIndex3)];
        w[offset + k] = b;
        const Vector2 t = m.uv()[k];
        uv[offset + k] = Vector2(t.x * part.uv_scale.x + part.uv_shift.x, t.y * part.uv_scale.y + part.uv_shift.y);
      }
      offset += size_t(m.vertexCount());
    }
    benchmark::DoNotOptimize(v.data());
    benchmark::DoNotOptimize(tris.data());
    benchmark::DoNotOptimize(w.data());
    benchmark::DoNotOptimize(uv.data());
  }
  state.SetItemsProcessed(state.iterations() * kParts * kVertices);
}
BENCHMARK(BM_CopyAndRemapArrays)->Unit(benchmark::kMicrosecond);

}  // namespace
