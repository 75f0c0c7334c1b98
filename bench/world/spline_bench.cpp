// Bezier lookups: GetPos (the segment walk, the table interpolation and one curve evaluation) against
// one CalculateBezier, over a curve of four bent segments and 1,000 fractions spread along it.
#include <benchmark/benchmark.h>

#include <vector>

#include "world/bezier_curve.h"

namespace {

using engine::Vector3;

constexpr int kLookups = 1000;

BezierCurve Curve() {
  BezierCurve c;
  c.AddNode(0);
  c.AddNode(1);
  c.AddNode(1);
  c.AddNode(2);
  c.AddNode(3);
  const Vector3 at[] = {{0, 0, 0}, {10, 2, 5}, {20, -1, 0}, {30, 3, -6}, {40, 0, 0}};
  for (int i = 0; i < c.count(); ++i) c.nodes_[i].pos = at[i];
  for (int i = 0; i < c.count(); ++i) c.RelaxNode(i);
  return c;
}

std::vector<float> Fractions() {
  std::vector<float> f(kLookups);
  for (int i = 0; i < kLookups; ++i) f[i] = static_cast<float>((i * 617) % kLookups) / kLookups;
  return f;
}

void BM_BezierGetPos(benchmark::State& state) {
  const BezierCurve c = Curve();
  const std::vector<float> f = Fractions();
  for (auto _ : state) {
    for (float p : f) benchmark::DoNotOptimize(c.GetPos(p));
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_BezierGetPos);

void BM_CalculateBezier(benchmark::State& state) {
  const BezierCurve c = Curve();
  const std::vector<float> f = Fractions();
  const BezierNode& a = c.nodes_[1];
  const BezierNode& b = c.nodes_[2];
  for (auto _ : state) {
    for (float t : f) benchmark::DoNotOptimize(BezierCurve::CalculateBezier(t, a, b));
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_CalculateBezier);

}  // namespace
