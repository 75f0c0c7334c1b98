// 64 files of 1 MiB from nginx on loopback: the downloader (8 at a time) against the curl tool
// fetching the same files 8 at a time. Both write the files to disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "assets/asset_bundle_downloader.h"
#include "tests/engine/web/nginx_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 64;
constexpr std::size_t kFileSize = 1 << 20;

// Both benchmarks share one set of served files and one output folder. The paths are char arrays
// because mkdtemp replaces the X's in place, so it needs writable memory.
struct Site {
  std::string root, out;
  std::unique_ptr<test_http::NginxServer> nginx;
  Site() {
    char a[] = "/tmp/fw_bench_www_XXXXXX", b[] = "/tmp/fw_bench_out_XXXXXX";
    root = ::mkdtemp(a);
    out = ::mkdtemp(b);
    std::string body(kFileSize, '\0');
    for (int f = 0; f < kFiles; ++f) {
      // The file number shifts the pattern, so no two files are alike: byte 1 is 131 in file 0 and
      // 132 in file 1.
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + f) & 0xff);
      fs::create_directories(root + "/data");
      std::ofstream(root + "/data/f" + std::to_string(f) + ".abd", std::ios::binary) << body;
    }
    nginx = std::make_unique<test_http::NginxServer>(root);
  }
  ~Site() {
    // The server goes first, so its root folder is not deleted while it still runs.
    nginx.reset();
    fs::remove_all(root);
    fs::remove_all(out);
  }
  std::string Url(int f) const { return nginx->Url("/data/f" + std::to_string(f) + ".abd"); }
  std::string Save(int f) const { return out + "/f" + std::to_string(f) + ".abd"; }
  void Clean() const {
    // Removing a path that does not exist is no error, so this also works before the first
    // download.
    for (int f = 0; f < kFiles; ++f) fs::remove(Save(f));
  }
};

Site& TheSite() {
  // Built on first use and kept until exit, so writing the files and starting nginx fall outside
  // the timed loops.
  static Site site;
  return site;
}

void BM_Downloader64x1MiB(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.nginx->ok()) return state.SkipWithError(site.nginx->failure().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    site.Clean();
    state.ResumeTiming();
    AssetBundles::AssetBundleDownloader downloader;
    // The callback captures these by reference, so they must outlive the wait loop below. It
    // counts a failed file as done too, so a failure is reported afterwards and does not keep the
    // loop waiting.
    int done = 0, failed = 0;
    for (int f = 0; f < kFiles; ++f)
      downloader.Download(site.Url(f), site.Save(f), 100, [&](const auto& d) { ++done, failed += d->failed; },
                          static_cast<int>(kFileSize));
    while (done < kFiles) {
      engine::WebClient::Wait(1);
      downloader.Update();
    }
    if (failed) state.SkipWithError("a download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
// Real time, since much of the work happens in the server and in waiting, which this thread's CPU
// time leaves out.
BENCHMARK(BM_Downloader64x1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlTool64x1MiB(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.nginx->ok()) return state.SkipWithError(site.nginx->failure().c_str());
  // With --fail an HTTP error gives a non-zero exit status, which the loop checks; otherwise an
  // error page would pass for a file.
  std::string cmd = "curl --silent --no-progress-meter --fail --parallel --parallel-max 8";
  for (int f = 0; f < kFiles; ++f) cmd += " -o " + site.Save(f) + " " + site.Url(f);
  for (auto _ : state) {
    state.PauseTiming();
    site.Clean();
    state.ResumeTiming();
    // The time includes starting a shell and the curl process, once per pass of 64 files.
    if (std::system((cmd + " 2>/dev/null").c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_CurlTool64x1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
