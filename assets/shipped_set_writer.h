// ShippedSetWriter: turns a folder of built engine bundles into a shipped bundle set (build side;
// the library behind "bundletool shipset", for tests and tools).
//
//   ShippedSetWriter::Options o;
//   o.bundles_dir = "built";  o.output_dir = "game/assets/Android";  o.version = 3;  o.time = "...";
//   o.pack_dir = "game/packed";  o.seed = 7;          // optional: the packed form too
//   std::string error;
//   if (!ShippedSetWriter::Write(o, &error)) ... error says which input and why ...
//
// The loose form (output_dir, also the patch server's layout): each bundle file of bundles_dir
// becomes output_dir + "data/" + MD5[0..2] + "/" + MD5 + ".abd", a 32-byte prefix followed by the
// bundle unchanged, where MD5 is the bundle's own MD5 in upper case; then the set file (every
// bundle: name, MD5, size, priority), the state file (the shipped bundles) and the version file
// (version, MD5 of the set file, time) are written with AssetBundleSet's own writers. A bundle named
// in `left_out` is listed in the set but not shipped: no file, not in the state.
//
// Prefix (32 bytes): "FWBP", format 1 (int32), the bundle's length (int64), the 16 MD5 digest
// bytes, all little-endian. Loaders only skip it.
//
// Priorities: the longest prefix of `priorities` that a bundle name starts with gives its download
// priority, else `default_priority`.
//
// The packed form (pack_dir, when set) is AssetBundleSet::Pack of the loose form with a PackRandom
// seeded by `seed` (the clock when none), so a seed gives the same bytes every time. It replaces what
// earlier packs wrote into pack_dir (each pack index there and the pack files its table names; other
// files stay), so the folder holds exactly one set. A file there named like a pack index (36
// characters ending ".txt") that does not read as one refuses the write before anything is written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace AssetBundles {

class ShippedSetWriter {
 public:
  struct Options {
    std::string bundles_dir;  // every regular file here is a bundle, named after its file
    std::string output_dir;
    std::string platform = "Android";
    std::int32_t version = 1;
    std::string time;
    std::map<std::string, std::int32_t> priorities;  // name prefix -> priority
    std::int32_t default_priority = 0;
    std::set<std::string> left_out;
    std::string pack_dir;  // empty: no packed form
    std::optional<std::uint64_t> seed;
  };

  static bool Write(const Options& options, std::string* error);
  // The 32-byte prefix of a bundle file.
  static std::string FilePrefix(const std::string& bundle, const std::string& md5_digest);
};

}  // namespace AssetBundles
