// What writing one line costs (engine::PrintableLogText, which every written line passes): a 4 MB line of
// "a=1&" pairs, the shape that once made the masking quadratic, against a plain 4 MB line of letters.
#include "engine/core/log_text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr size_t kLineBytes = 4u << 20;

std::string Repeated(const std::string& unit) {
  std::string line;
  line.reserve(kLineBytes + unit.size());
  while (line.size() < kLineBytes) line += unit;
  return line;
}

void Run(benchmark::State& st, const std::string& line) {
  for (auto _ : st) {
    std::string written = engine::PrintableLogText(line);
    benchmark::DoNotOptimize(written.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(line.size()));
}

void BM_LogLineOfPairs(benchmark::State& st) { Run(st, Repeated("a=1&")); }
void BM_LogLinePlain(benchmark::State& st) { Run(st, Repeated("abcd")); }

BENCHMARK(BM_LogLineOfPairs);
BENCHMARK(BM_LogLinePlain);

}  // namespace
