// Material keywords: enabling 100,000 distinct keywords on one material (each call looks the keyword
// up before adding it), against a plain loop adding the same strings to a hash set and a list.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"

namespace {

using namespace engine;

constexpr int kKeywords = 100000;

std::vector<std::string> Keywords() {
  std::vector<std::string> k;
  k.reserve(kKeywords);
  for (int i = 0; i < kKeywords; ++i) k.push_back("_KEYWORD_" + std::to_string(i));
  return k;
}

void BM_EnableKeywords100k(benchmark::State& state) {
  FrameLoop loop;
  auto shader = Shader::Create("Bench/Keywords");
  const auto keywords = Keywords();
  for (auto _ : state) {
    Material m(shader);
    for (const auto& k : keywords) m.EnableKeyword(k);
    benchmark::DoNotOptimize(m.shaderKeywords().size());
  }
  state.SetItemsProcessed(state.iterations() * kKeywords);
}
BENCHMARK(BM_EnableKeywords100k)->Unit(benchmark::kMillisecond);

void BM_PlainKeywordSet100k(benchmark::State& state) {
  const auto keywords = Keywords();
  for (auto _ : state) {
    std::unordered_set<std::string> set;
    std::vector<std::string> list;
    for (const auto& k : keywords)
      if (set.insert(k).second) list.push_back(k);
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeywords);
}
BENCHMARK(BM_PlainKeywordSet100k)->Unit(benchmark::kMillisecond);

}  // namespace
