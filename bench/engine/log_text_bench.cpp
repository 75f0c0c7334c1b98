// What writing one line costs (engine::PrintableLogText, which every written line passes): a 4 MB line of
// "a=1&" pairs, the shape that once made the masking quadratic, against a 4 MB line of ordinary words of
// the same density (and a plain 4 MB line of letters); and an ordinary short line of game text against a
// plain copy of it.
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

// Distinct ordinary lines of game text, 30 to 80 bytes, more than the written forms kept for a second
// sink, so that each is masked: chat, script errors in Lua's forms, labels of game text, JSON without
// secrets, the client's own lines; many hold words that the rules look at ("key", "pass", "session",
// "sign", "token", quotes, colons, brackets, paths).
std::vector<std::string> ShortLines() {
  const char* formats[] = {
      "[World] Aria: anyone up for the dragon raid? #",
      "[Guild] Bo: need 2 more for the key dungeon run, ping me ",
      "player typed: good game, well played ",
      "game/scenario.lua:12: attempt to index a nil value (field 'hero') #",
      "[string \"pass_check\"]:1: unexpected symbol near '=' #",
      "game/ui/login.lua:40: bad argument #1 to 'GetKey' (number expected) #",
      "Session: 3 of 5 complete, wave ",
      "Key: press E to interact with door ",
      "Sign: 'Beware of the dog' on tile ",
      "{\"session_length_s\":1834,\"deaths\":2,\"run\":",
      "SDKMgr CallSDK: TestZelto Test1 {\"level\":3,\"lang\":\"zh-CN\",\"n\":",
      "token_count: 12, keys_in_order: PASS, case ",
      "AssetBundleManager: loaded ui_main.abd in ",
      "level 3 cleared in ",
      "Material.SetPass: pass 2 is not a pass of \"UI/Default\" #",
      "quest 'The Lost Key' accepted, step ",
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 512; ++i) lines.push_back(formats[i % 16] + std::to_string(i) + (i % 16 == 9 ? "}" : ""));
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
