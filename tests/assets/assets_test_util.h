// Small helpers shared by the asset pipeline's tests: a temporary folder and whole-file I/O.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/lua/script_path.h"

namespace assets_test {

namespace fs = std::filesystem;

class TempDir {
 public:
  // Inside a bare state's own temporary folder, so that the scripts of a test may use it.
  TempDir() {
    std::string tmpl = engine::lua::BareTemporaryFolder() + "/fw_assets_XXXXXX";
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  // The folder as a catalogue directory: ends in "/".
  std::string dir() const { return path_.string() + "/"; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string Fixture(const std::string& relative) { return ReadAll(fs::path(FRAMEWORK_TEST_DATA_DIR) / relative); }

}  // namespace assets_test

#include <openssl/evp.h>

#include <vector>

#include "assets/asset_bundle_set.h"

namespace assets_test {

inline std::string UpperMD5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

struct LooseBundle {
  std::string name;
  std::string bundle;   // the engine bundle's bytes (any bytes where nothing loads them)
  bool in_state = true;
  int priority = 0;
};

// Writes a loose catalogue into `dir` (ending in "/"): bundle files (a 32-byte prefix + bundle)
// under data/, the set, state and version files. Returns the set as written.
inline void WriteLooseSet(const std::string& dir, const std::vector<LooseBundle>& bundles, int version = 1) {
  AssetBundles::AssetBundleSet set(dir, "Android");
  for (const auto& b : bundles) {
    std::string md5 = UpperMD5(b.bundle);
    std::string prefix(32, '\0');
    for (int i = 0; i < 32; ++i) prefix[static_cast<std::size_t>(i)] = static_cast<char>('P' + i % 8);
    WriteAll(dir + AssetBundles::AssetBundleSet::GetFileRelativePath(md5), prefix + b.bundle);
    set.Add(b.name, md5, static_cast<int>(b.bundle.size()), b.priority);
    if (b.in_state) set.file_state_.insert(md5);
  }
  fs::create_directories(dir);
  set.WriteSet();
  set.WriteState();
  set.GenerateVersion(version, "2024-01-01 00:00:00");
  set.WriteVersion();
}

}  // namespace assets_test
