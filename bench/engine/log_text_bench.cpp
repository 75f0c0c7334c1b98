// What writing one line costs (engine::PrintableLogText, which every written line passes): a 4 MB line of
// "a=1&" pairs, the shape that once made the masking quadratic, against a 4 MB line of ordinary words of
// the same density (and a plain 4 MB line of letters); and an ordinary short line of the client's own
// against a plain copy of it.
#include "engine/core/log_text.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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
// Ordinary words of the pairs' density: what the pairs line is judged against (one long word of letters
// is passed over faster than any text with words).
void BM_LogLineOfWords(benchmark::State& st) { Run(st, Repeated("a 1 ")); }

// Distinct lines, more than the written forms kept for a second sink, so that each is masked.
std::vector<std::string> ShortLines() {
  const char* formats[] = {"AssetBundleManager: loaded ui_main.abd in ", "level 3 cleared in ",
                           "game/scenario.lua:12: attempt to index a nil value (field 'hero') #",
                           "Material.SetPass: pass 2 is not a pass of \"UI/Default\" #"};
  std::vector<std::string> lines;
  for (int i = 0; i < 512; ++i) lines.push_back(formats[i % 4] + std::to_string(i) + " ms");
  return lines;
}

void BM_LogLineShort(benchmark::State& st) {
  const std::vector<std::string> lines = ShortLines();
  size_t i = 0;
  for (auto _ : st) {
    std::string written = engine::PrintableLogText(lines[i++ % lines.size()]);
    benchmark::DoNotOptimize(written.data());
  }
}

void BM_LogLineShortCopy(benchmark::State& st) {
  const std::vector<std::string> lines = ShortLines();
  size_t i = 0;
  for (auto _ : st) {
    std::string written = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(written.data());
  }
}

BENCHMARK(BM_LogLineOfPairs);
BENCHMARK(BM_LogLinePlain);
BENCHMARK(BM_LogLineOfWords);
BENCHMARK(BM_LogLineShort);
BENCHMARK(BM_LogLineShortCopy);

}  // namespace
