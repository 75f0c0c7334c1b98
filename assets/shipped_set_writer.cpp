/*
 * Builds a shipped set from a folder of bundle files and, when a pack folder is given, packs it
 * there. Write first collects the outputs of earlier packs, then hashes and lists each bundle and
 * stores it behind a 32-byte prefix at a path derived from its MD5. The set, state and version
 * files follow, and the old packs are removed last, just before the new ones are made. Failures,
 * including standard exceptions, return false with the reason in error.
 */
#include "assets/shipped_set_writer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "assets/asset_bundle_set.h"
#include "assets/pack_random.h"

namespace AssetBundles {
namespace {

namespace fs = std::filesystem;

// The unsigned char matters: a plain char can be negative from 0x80 up and would index before the
// table. 0xAF gives 10 and 15, so "AF".
std::string UpperHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Gives the raw digest bytes, 16 for MD5; UpperHex turns them into the text used in the list and
// paths, while FilePrefix stores them raw.
std::string Digest(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), n);
}

// An empty folder stays empty, since adding a slash would turn the current folder into the root.
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// What earlier packs wrote into `dir`: each pack index there and the pack files its table names. A
// file named like a pack index that does not read as one is not ours to remove: the folder is refused.
bool EarlierPackOutputs(const std::string& dir, const std::string& platform, std::vector<fs::path>* outputs,
                        std::string* error) {
  std::error_code ec;
  // A pack folder that does not exist yet has nothing to clear. The error_code form keeps this
  // test from throwing.
  if (!fs::is_directory(dir, ec)) return true;
  for (const auto& item : fs::directory_iterator(dir)) {
    const std::string file = item.path().filename().string();
    if (!AssetBundleSet::IsPackIndexName(file)) continue;
    std::vector<std::string> packs;
    std::string why;
    if (!item.is_regular_file()) {
      why = "not a file";
    } else if (auto bytes = AssetBundleSet::_ReadFile(item.path().string())) {
      try {
        // This set serves only to parse the index and collect its pack names; an exception here
        // becomes the reason for refusing the folder.
        AssetBundleSet earlier(dir, platform);
        earlier.ReadPack(*bytes, &packs);
      } catch (const std::exception& e) {
        why = e.what();
      }
    } else {
      why = "it cannot be read";
    }
    if (!why.empty()) {
      *error = "the pack folder " + dir + " holds " + file +
               ", named like a pack index but not one that an earlier pack wrote (" + why +
               "): move it out of the folder (or delete it), then pack again";
      return false;
    }
    outputs->push_back(item.path());
    // Packs that the index names but that are no longer there are skipped. Nothing is deleted
    // here; Write does that later.
    for (const std::string& pack : packs)
      if (fs::is_regular_file(fs::path(dir) / pack, ec)) outputs->push_back(fs::path(dir) / pack);
  }
  return true;
}

}  // namespace

// Lays out the tag in 4 bytes, the number 1 in 4, the bundle size in 8 and the digest in 16, which
// makes 32, so the final resize pads only when the digest is shorter. Numbers go lowest byte
// first: a size of 300 (0x12C) starts with 2C 01.
std::string ShippedSetWriter::FilePrefix(const std::string& bundle, const std::string& md5_digest) {
  std::string prefix = "FWBP";
  auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) prefix.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(1, 4);
  put(bundle.size(), 8);
  prefix += md5_digest.substr(0, 16);
  prefix.resize(32, '\0');
  return prefix;
}

bool ShippedSetWriter::Write(const Options& options, std::string* error) {
  try {
    // The folder a client runs holds one set: what earlier packs wrote there goes before the new one.
    std::vector<fs::path> earlier;
    // Checked before anything is written, so a refused pack folder leaves the output folder
    // untouched.
    if (!options.pack_dir.empty() && !EarlierPackOutputs(options.pack_dir, options.platform, &earlier, error))
      return false;
    std::string out = WithSlash(options.output_dir);
    fs::create_directories(out);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(options.bundles_dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes bundles enter the set in the same
    // order on each run.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
      *error = "no bundle files in " + options.bundles_dir;
      return false;
    }
    AssetBundleSet set(out, options.platform);
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      std::string bundle = bytes.str();
      // The set takes the size as a signed 32-bit number, so 0x7fffffff bytes is the largest
      // bundle accepted.
      if (!in || bundle.size() > 0x7fffffffu) {
        *error = "cannot read " + file.string();
        return false;
      }
      std::string name = file.filename().string();
      std::string digest = Digest(bundle);
      std::string md5 = UpperHex(digest);
      std::int32_t priority = options.default_priority;
      std::size_t best = 0;
      // The longest matching prefix wins, whatever the order: with "a" at 1 and "ab" at 2, "abc"
      // gets 2. An empty prefix matches each name and so replaces the default priority.
      for (const auto& [prefix, p] : options.priorities)
        if (name.rfind(prefix, 0) == 0 && prefix.size() >= best) best = prefix.size(), priority = p;
      set.Add(name, md5, static_cast<std::int32_t>(bundle.size()), priority);
      // A left-out bundle stays in the list with its MD5 and size, but gets no file and no entry
      // in file_state_.
      if (options.left_out.count(name)) continue;
      fs::path target = out + AssetBundleSet::GetFileRelativePath(md5);
      fs::create_directories(target.parent_path());
      std::ofstream file_out(target, std::ios::binary | std::ios::trunc);
      std::string prefix = FilePrefix(bundle, digest);
      file_out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
      file_out.write(bundle.data(), static_cast<std::streamsize>(bundle.size()));
      // Flushing here makes a failed write visible while it can still be reported; the destructor
      // would swallow it.
      if (!file_out.flush()) {
        *error = "cannot write " + target.string();
        return false;
      }
      set.file_state_.insert(md5);
    }
    // Catches a left-out name that matches no bundle, before the set, state and version files are
    // written.
    for (const auto& name : options.left_out)
      if (!set.list_.Contains(name)) {
        *error = "left-out bundle " + name + " is not in " + options.bundles_dir;
        return false;
      }
    set.WriteSet();
    set.WriteState();
    set.GenerateVersion(options.version, options.time);
    set.WriteVersion();
    if (!options.pack_dir.empty()) {
      fs::create_directories(options.pack_dir);
      // Waiting until now keeps the earlier packs in place if a step above fails. It must come
      // before Pack, or a new file that reuses an old name would be deleted.
      for (const fs::path& file : earlier) fs::remove(file);
      PackRandom random = options.seed ? PackRandom(*options.seed) : PackRandom();
      set.Pack(options.pack_dir, random);
    }
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace AssetBundles
