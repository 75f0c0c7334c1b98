// The loading manager's hot paths: a request for an asset that is already loaded, against a plain hash
// map lookup of the same key; the once-a-second unload pass with 100,000 loaded assets, against a plain
// scan of as many records for the due ones; and the bytes of a loaded asset's record.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_bundle_data_base.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_bundle_set.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_format.h"
#include "engine/core/application.h"
#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/engine_registration.h"

namespace {

namespace fs = std::filesystem;
using AssetBundles::AssetBundleManager;

class RoutineHost final : public engine::Behaviour {};

// A package holding one bundle "ui.bench.abd" of `count` text assets "A0".."A<count-1>", and the
// loading manager started on it.
class Game {
 public:
  explicit Game(int count) {
    engine::RegisterEngineTypes();
    char tmpl[] = "/tmp/fw_bench_mgr_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    const std::string inner = root_ + "/package/assets/Android/";
    fs::create_directories(inner);
    engine::BundleFileWriter writer("ui.bench.abd");
    for (int i = 0; i < count; ++i) writer.AddAsset("A" + std::to_string(i), "TextAsset", {uint8_t(i)});
    std::vector<uint8_t> bundle;
    std::string error;
    writer.Finish(&bundle, &error);
    const std::string staged = root_ + "/staged.bin";
    std::ofstream(staged, std::ios::binary)
        << std::string(32, 'P') << std::string(bundle.begin(), bundle.end());
    std::string md5 = AssetBundles::AssetBundleDataBase::_CalcFileMD5(staged, 32);
    AssetBundles::AssetBundleSet set(inner, "Android");
    fs::create_directories(fs::path(inner + AssetBundles::AssetBundleSet::GetFileRelativePath(md5)).parent_path());
    fs::rename(staged, inner + AssetBundles::AssetBundleSet::GetFileRelativePath(md5));
    set.Add("ui.bench.abd", md5, static_cast<int>(bundle.size()), 0);
    set.file_state_.insert(md5);
    set.WriteSet();
    set.WriteState();
    set.GenerateVersion(1, "bench");
    set.WriteVersion();

    loop_ = std::make_unique<engine::FrameLoop>();
    engine::Application::SetDataPath(root_ + "/package");
    engine::Application::SetPersistentDataPath(root_ + "/data");
    engine::Application::SetStreamingAssetsPath(root_ + "/streaming");
    AssetBundleManager::_log_detail = false;
    auto* host = engine::GameObject::Create("BenchRoutines")->AddComponent<RoutineHost>();
    host->StartCoroutine(AssetBundleManager::Initialize());
    for (int i = 0; i < 10 && !AssetBundleManager::IsInitialized(); ++i) Frame(0.01f);
  }
  ~Game() {
    AssetBundleManager::ResetForTests();
    loop_.reset();
    engine::AssetBundle::UnloadAllAssetBundles(true);
    fs::remove_all(root_);
  }
  void Frame(float dt) {
    loop_->Step(dt);
    AssetBundleManager::Update();
  }

 private:
  std::string root_;
  std::unique_ptr<engine::FrameLoop> loop_;
};

void BM_CachedLoadAssetAsyncHit(benchmark::State& state) {
  Game game(1);
  std::shared_ptr<engine::Object> got;
  AssetBundleManager::LoadAssetAsync("ui.bench.abd", "A0", "TextAsset", [&](const auto& o) { got = o; });
  for (int i = 0; i < 10 && !got; ++i) game.Frame(0.01f);
  if (!got) return state.SkipWithError("the asset did not load");
  const std::string bundle = "ui.bench.abd", asset = "A0";
  const engine::Object* seen = nullptr;
  for (auto _ : state) {
    AssetBundleManager::LoadAssetAsync(bundle, asset, "TextAsset", [&](const auto& o) { seen = o.get(); });
    benchmark::DoNotOptimize(seen);
  }
  if (seen != got.get()) state.SkipWithError("the hit did not call back");
}
BENCHMARK(BM_CachedLoadAssetAsyncHit);

// The same key in a plain hash map of records, and the same work on the record it finds.
void BM_PlainHashMapLookup(benchmark::State& state) {
  struct Record {
    int ref_count = 0;
    std::shared_ptr<engine::Object> asset = std::make_shared<engine::Object>();
  };
  std::unordered_map<std::string, std::shared_ptr<Record>> table;
  for (int i = 0; i < 64; ++i) table["ui.bench.abd&A" + std::to_string(i) + "&TextAsset"] = std::make_shared<Record>();
  const std::string key = "ui.bench.abd&A0&TextAsset";
  for (auto _ : state) {
    auto it = table.find(key);
    ++it->second->ref_count;
    benchmark::DoNotOptimize(it->second->asset.get());
  }
}
BENCHMARK(BM_PlainHashMapLookup);

// 100,000 loaded assets: half referenced, half released and cached; the pass runs in every measured
// Update (each frame is a whole second). The frame itself is not measured.
void BM_UnloadPass100kAssets(benchmark::State& state) {
  constexpr int kAssets = 100000;
  Game game(kAssets);
  std::vector<std::shared_ptr<engine::Object>> objects(kAssets);
  for (int i = 0; i < kAssets; ++i)
    AssetBundleManager::LoadAssetAsync("ui.bench.abd", "A" + std::to_string(i), "TextAsset",
                                       [&objects, i](const auto& o) { objects[i] = o; });
  for (int i = 0; i < 50 && AssetBundleManager::LoadedAssetCount() < kAssets; ++i) game.Frame(0.01f);
  if (AssetBundleManager::LoadedAssetCount() != kAssets) return state.SkipWithError("the assets did not load");
  // Released with a last use in the future: cached for the whole run, never due.
  for (int i = 0; i < kAssets; i += 2) AssetBundleManager::ReleaseAsset(objects[i].get(), 1e9);
  for (auto _ : state) {
    state.PauseTiming();
    engine::FrameLoop::Current()->Step(1.0f);
    state.ResumeTiming();
    AssetBundleManager::Update();
  }
  if (AssetBundleManager::LoadedAssetCount() != kAssets) state.SkipWithError("assets were unloaded");
}
BENCHMARK(BM_UnloadPass100kAssets)->Unit(benchmark::kMicrosecond);

// The same decision made plainly: every one of the 100,000 records (half referenced, half released with
// a last use in the future) looked at once a second for a count of 0 and a last use old enough.
void BM_PlainUnloadScan100k(benchmark::State& state) {
  constexpr int kAssets = 100000;
  struct Record {
    int ref_count;
    double last_use_time;
  };
  std::vector<Record> records(kAssets);
  for (int i = 0; i < kAssets; ++i) records[size_t(i)] = i % 2 ? Record{1, 0.0} : Record{0, 1e9};
  double now = 0;
  for (auto _ : state) {
    now += 1;
    int due = 0;
    for (const Record& r : records) due += r.ref_count <= 0 && now - r.last_use_time >= AssetBundleManager::kAssetCacheTime;
    benchmark::DoNotOptimize(due);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainUnloadScan100k)->Unit(benchmark::kMicrosecond);

// Bytes a loaded asset's record holds in the manager (its record, its keys, its places in the tables),
// counted by the allocator: loading 20,000 assets through the manager, less loading as many of the same
// kind straight from the bundle (the asset objects themselves, which are not the record's).
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_LoadedAssetRecordBytes(benchmark::State& state) {
  constexpr int kAssets = 20000;
  Game game(2 * kAssets + 1);
  std::vector<std::shared_ptr<engine::Object>> direct(kAssets + 1), managed(2 * kAssets + 1);
  AssetBundleManager::LoadAssetAsync("ui.bench.abd", "A0", "TextAsset", [&](const auto& o) { managed[0] = o; });
  for (int i = 0; i < 10 && !managed[0]; ++i) game.Frame(0.01f);
  auto bundles = engine::AssetBundle::GetAllLoadedAssetBundles();
  if (!managed[0] || bundles.size() != 1) return state.SkipWithError("the bundle did not load");
  std::vector<std::string> names(2 * kAssets + 1);
  for (int i = 0; i <= 2 * kAssets; ++i) names[static_cast<size_t>(i)] = "A" + std::to_string(i);
  double per_record = 0;
  for (auto _ : state) {
    const size_t before_direct = HeapInUse();
    for (int i = 1; i <= kAssets; ++i) direct[static_cast<size_t>(i)] = bundles[0]->LoadAsset(names[static_cast<size_t>(i)]);
    const size_t objects = HeapInUse() - before_direct;
    const size_t before = HeapInUse();
    for (int i = kAssets + 1; i <= 2 * kAssets; ++i) {
      AssetBundleManager::LoadAssetAsync("ui.bench.abd", names[static_cast<size_t>(i)], "TextAsset",
                                         [&managed, i](const auto& o) { managed[static_cast<size_t>(i)] = o; });
    }
    for (int i = 0; i < 50 && AssetBundleManager::LoadedAssetCount() < size_t{kAssets} + 1; ++i) game.Frame(0.01f);
    if (AssetBundleManager::LoadedAssetCount() != size_t{kAssets} + 1) return state.SkipWithError("the assets did not load");
    per_record = (static_cast<double>(HeapInUse() - before) - static_cast<double>(objects)) / kAssets;
  }
  state.counters["bytes_per_record"] = per_record;
}
BENCHMARK(BM_LoadedAssetRecordBytes)->Iterations(1);

}  // namespace
