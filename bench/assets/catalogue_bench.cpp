// Reading a set file of 100,000 records, against reading its bytes alone. The baseline reads the
// bytes exactly as the reader must have them (AssetBundleSet::_ReadFile, one read into an owned
// buffer); the reader then checks every record and indexes the names. Entries are made when first
// used: BM_ReadSetFileVisitAll shows the read followed by a visit of every entry, as the bundle
// database's start-up does for the inner set.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_set.h"

namespace {

const std::string& SetDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fw_bench_set_XXXXXX";
    std::string d = std::string(::mkdtemp(tmpl)) + "/";
    AssetBundles::AssetBundleSet set(d, "Android");
    char md5[33];
    for (int i = 0; i < 100000; ++i) {
      std::snprintf(md5, sizeof md5, "%08X%08X%08X%08X", i * 2654435761u, i, ~i, i * 7);
      // Names as the resource facade makes them: dotted folders, a file, ".abd" or ".ast".
      std::string name = (i % 3 == 0 ? "unit.role_" : i % 3 == 1 ? "ui.prefab.panel_" : "effect.skill.fx_") +
                         std::to_string(i) + (i % 2 ? ".abd" : ".ast");
      set.Add(name, md5, i * 10, i % 100);
    }
    set.WriteSet();
    std::atexit([] { std::filesystem::remove_all(SetDir()); });
    return d;
  }();
  return dir;
}

void BM_ReadSetFile(benchmark::State& state) {
  const std::string& dir = SetDir();
  for (auto _ : state) {
    AssetBundles::AssetBundleSet set(dir, "Android");
    if (!set.ReadSet() || set.list_.size() != 100000) state.SkipWithError("set file did not read");
    benchmark::DoNotOptimize(set.list_.size());
  }
}
BENCHMARK(BM_ReadSetFile)->Unit(benchmark::kMillisecond);

void BM_ReadSetFileVisitAll(benchmark::State& state) {
  const std::string& dir = SetDir();
  for (auto _ : state) {
    AssetBundles::AssetBundleSet set(dir, "Android");
    if (!set.ReadSet()) state.SkipWithError("set file did not read");
    std::int64_t total = 0;
    for (const auto& e : set.list_) total += e.size_;
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadSetFileVisitAll)->Unit(benchmark::kMillisecond);

void BM_ReadSetFileBytes(benchmark::State& state) {
  const std::string path = SetDir() + AssetBundles::AssetBundleConst::set_filename;
  for (auto _ : state) {
    auto bytes = AssetBundles::AssetBundleSet::_ReadFile(path);
    benchmark::DoNotOptimize(bytes->data());
  }
}
BENCHMARK(BM_ReadSetFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace
