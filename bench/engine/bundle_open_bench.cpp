// Opening a bundle of 10,000 assets and loading one by name, against reading the same file's bytes. The
// open is the client's: checked against the bundle's CRC, which reads the whole file at its first open
// only, so a later open reads the header and the index and should cost well under reading the file. (The
// settle time before a checked file is remembered is cut to nothing: the client's files are older.)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_format.h"
#include "engine/content/text_asset.h"
#include "engine/engine_registration.h"

namespace {

constexpr int kAssets = 10000;
constexpr size_t kPayload = 1024;

const std::string& BundlePath() {
  static const std::string path = [] {
    engine::RegisterEngineTypes();
    engine::BundleFileWriter w("bench.many.abd");
    for (int i = 0; i < kAssets; ++i) {
      std::vector<uint8_t> payload(kPayload, uint8_t('a' + i % 26));
      w.AddAsset("Asset_" + std::to_string(i), "TextAsset", std::move(payload));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    w.Finish(&bytes, &error);
    auto p = std::filesystem::temp_directory_path() / "bundle_open_bench.abd";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    engine::AssetBundle::SetCheckedFileSettleSeconds(0);
    return p.string();
  }();
  return path;
}

void BM_BundleOpenAndLoadOne(benchmark::State& state) {
  const std::string& path = BundlePath();
  for (auto _ : state) {
    auto bundle = engine::AssetBundle::LoadFromFileChecked(path);
    auto text = bundle->LoadAsset<engine::TextAsset>("Asset_5000");
    benchmark::DoNotOptimize(text->bytes().data());
    bundle->Unload(true);
  }
}
BENCHMARK(BM_BundleOpenAndLoadOne)->Unit(benchmark::kMicrosecond);

void BM_BundleReadWholeFile(benchmark::State& state) {
  const std::string& path = BundlePath();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_BundleReadWholeFile)->Unit(benchmark::kMicrosecond);

}  // namespace
