// The packed form of the inner set: AssetBundleSet::Pack and AssetBundleSet::ReadPack.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_set.h"
#include "assets/asset_log.h"
#include "assets/catalogue_io.h"
#include "assets/encrypt_util.h"
#include "assets/pack_random.h"

namespace AssetBundles {
namespace {

// An empty `dir` gives the bare name, relative to the working directory, where adding a slash
// would point at the root; "out" and "a.ast" give "out/a.ast".
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Binary mode keeps the bytes exact, which the offsets and length prefixes of the index depend on.
// An empty file gives an empty string, not an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("AssetBundleSet.Pack: cannot read " + path + ": " + std::strerror(errno));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size test has to come first: `substr(32)` throws on a name shorter than 32 characters. As
// the 32 leading characters must be hexadecimal digits, no separator or ".." can get into the path
// built from the name.
bool IsPackName(std::string_view name) {
  return name.size() == 36 && name.substr(32) == ".ast" && IsMD5Text(name.substr(0, 32));
}

// Being `[[noreturn]]`, a call ends the failing branch, so the code after a check can rely on the
// value it checked.
[[noreturn]] void PackIndexError(const std::string& what) {
  std::string line = "AssetBundleSet.ReadPack: " + what;
  LogError(line);
  throw std::runtime_error(line);
}

}  // namespace

void AssetBundleSet::Pack(const std::string& output_directory) {
  PackRandom random;
  Pack(output_directory, random);
}

void AssetBundleSet::Pack(const std::string& output_directory, PackRandom& random) {
  // The state's order: our state set has none, so take it sorted to keep seeded output stable.
  std::vector<std::string> md5s(file_state_.begin(), file_state_.end());
  std::sort(md5s.begin(), md5s.end());

  // The order of the draws is part of the seeded result: pack count, shuffle, pack names,
  // distribution, fillers, scrambling, index name. An added, dropped or moved draw changes the
  // output of a given seed from there on.
  const int n = random.Next(5, 30);
  LogInfo("pack_file_count: " + std::to_string(n));

  const int count = static_cast<int>(md5s.size());
  for (int i = 0; i < count; ++i) {
    int j = random.Next(0, count - 1);
    if (j != i) std::swap(md5s[static_cast<std::size_t>(i)], md5s[static_cast<std::size_t>(j)]);
  }

  std::vector<std::string> pack_names;
  std::vector<std::vector<std::string>> items(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pack_names.push_back(_RandomMD5(random, 16) + ".ast");
  // The first n items fill one pack each; the rest never go to the last pack.
  for (int i = 0; i < count; ++i) {
    int pack = i < n ? i : random.Next(0, n - 1);
    items[static_cast<std::size_t>(pack)].push_back(md5s[static_cast<std::size_t>(i)]);
  }

  // Runs parallel to `items`: `offsets[i][k]` is where the bundle `items[i][k]` starts in pack i.
  std::vector<std::vector<std::int32_t>> offsets(static_cast<std::size_t>(n));
  // With fewer MD5s than n, the packs left over are still created, as empty files, and the index
  // lists them with zero items.
  for (int i = 0; i < n; ++i) {
    std::string pack_path = Join(output_directory, pack_names[static_cast<std::size_t>(i)]);
    LogInfo("pack: " + std::to_string(i) + " " + pack_path);
    std::ofstream out(pack_path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("AssetBundleSet.Pack: cannot create " + pack_path + ": " + std::strerror(errno));
    std::int64_t position = 0;
    for (const std::string& md5 : items[static_cast<std::size_t>(i)]) {
      // Filler goes before each bundle, so even the first one starts past 0. With a filler of 150,
      // a bundle of 1000 bytes and a filler of 200, the recorded offsets are 150 and 1350.
      std::string filler(static_cast<std::size_t>(random.Next(120, 300)), '\0');
      random.NextBytes(reinterpret_cast<std::uint8_t*>(filler.data()), filler.size());
      out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
      position += static_cast<std::int64_t>(filler.size());
      // The index stores offsets as 32-bit integers, so this test must stand before the narrowing
      // cast below. It limits where a bundle starts, not where the pack ends.
      if (position > 0x7fffffff) throw std::runtime_error("AssetBundleSet.Pack: pack file over 2 GiB: " + pack_path);
      offsets[static_cast<std::size_t>(i)].push_back(static_cast<std::int32_t>(position));
      // `path_` must end in its separator here, as no Join adds one.
      std::string bundle = ReadWhole(path_ + GetFileRelativePath(md5));
      out.write(bundle.data(), static_cast<std::streamsize>(bundle.size()));
      position += static_cast<std::int64_t>(bundle.size());
    }
    // A stream that failed stays failed, so this one test after the flush covers the writes of the
    // whole loop.
    if (!out.flush()) throw std::runtime_error("AssetBundleSet.Pack: cannot write " + pack_path);
  }

  // ReadPack takes the fields back in this same order: version, set and state, each behind its
  // length, then the pack table. Change both sides together.
  CatalogueWriter index;
  for (const char* name : {AssetBundleConst::set_version_filename, AssetBundleConst::set_filename,
                           AssetBundleConst::state_filename}) {
    // The catalogue files come from disk, while the packed bundles come from `file_state_`. The
    // state file must therefore agree with memory: ReadPack refuses an index whose state lists an
    // MD5 that no pack holds.
    std::string bytes = ReadWhole(Join(path_, name));
    index.WriteInt(static_cast<std::int32_t>(bytes.size()));
    index.WriteBytes(bytes);
  }
  index.WriteInt(n);
  for (int i = 0; i < n; ++i) {
    index.WriteText(pack_names[static_cast<std::size_t>(i)]);
    const auto& list = items[static_cast<std::size_t>(i)];
    index.WriteInt(static_cast<std::int32_t>(list.size()));
    for (std::size_t k = 0; k < list.size(); ++k) {
      index.WriteText(list[k]);
      index.WriteInt(offsets[static_cast<std::size_t>(i)][k]);
    }
  }
  std::string scrambled = EncryptUtil::RandomEncrypt(index.bytes(), random);
  std::string index_path = Join(output_directory, _RandomMD5(random, 16) + ".txt");
  std::ofstream out(index_path, std::ios::binary | std::ios::trunc);
  out.write(scrambled.data(), static_cast<std::streamsize>(scrambled.size()));
  if (!out.flush()) throw std::runtime_error("AssetBundleSet.Pack: cannot write " + index_path);
}

// Only length and ending are tested, not the 32 leading characters. The catalogue files also end
// in ".txt" but are shorter (the longest name has 26 characters), so they don't match.
bool AssetBundleSet::IsPackIndexName(std::string_view file_name) {
  return file_name.size() == 36 && file_name.ends_with(".txt");
}

std::optional<std::string> AssetBundleSet::FindPackIndex(const std::string& directory) {
  std::vector<std::string> candidates;
  std::error_code ec;
  // With the error code passed, a directory that cannot be opened gives an empty range, and the
  // answer is none instead of an exception.
  for (const auto& item : std::filesystem::directory_iterator(directory, ec)) {
    std::string file = item.path().filename().string();
    if (item.is_regular_file() && IsPackIndexName(file)) candidates.push_back(file);
  }
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() > 1) {
    // Directory order is unspecified; sorting keeps the message the same from run to run.
    std::sort(candidates.begin(), candidates.end());
    std::string names;
    for (const std::string& c : candidates) names += (names.empty() ? "" : ", ") + c;
    std::string line = "AssetBundleSet.FindPackIndex: " + directory + " holds " + std::to_string(candidates.size()) +
                       " pack indexes (" + names +
                       "), so several shipped sets: keep the one of the build to run (bundletool shipset --pack "
                       "into that folder leaves only its own)";
    LogError(line);
    throw std::runtime_error(line);
  }
  return (std::filesystem::path(directory) / candidates.front()).string();
}

bool AssetBundleSet::ReadPack(std::string_view scrambled, std::vector<std::string>* pack_files) {
  // The catalogue files inside are no files of path_: their readers' lines name the index.
  struct Origin {
    std::string& slot;
    // Runs on every way out, the throws of PackIndexError included, so later reads of this set
    // don't log the index as their source.
    ~Origin() { slot.clear(); }
  } origin{bytes_origin_};
  bytes_origin_ = "the pack index";
  // Declared outside the `try` so that it outlives the reader and the views taken from it.
  std::string block;
  try {
    block = EncryptUtil::Decrypt(scrambled);
  } catch (const std::exception& e) {
    PackIndexError(std::string("not a pack index: ") + e.what());
  }
  CatalogueReader reader(block);
  auto take_file = [&](const char* what) {
    std::int32_t length = 0;
    std::string_view bytes;
    if (!reader.ReadInt(&length)) PackIndexError(std::string(what) + " length: " + reader.error());
    // Tested before the cast, since -1 as a `size_t` would become a huge length.
    if (length < 0) PackIndexError(std::string(what) + " length is negative");
    if (!reader.ReadBytes(static_cast<std::size_t>(length), &bytes))
      PackIndexError(std::string(what) + " file: " + reader.error());
    return bytes;
  };
  std::string_view version = take_file("version");
  std::string_view set = take_file("set");
  std::string_view state = take_file("state");
  // All three files are cut out before the first is parsed, so an index that ends inside them
  // leaves the set unchanged. From here on the set's own fields are replaced, and a later throw
  // does not restore them.
  if (!ReadVersion(version)) PackIndexError("the version file inside does not read");
  if (!ReadSet(set)) PackIndexError("the set file inside does not read");
  // ReadState answers true for a torn tail, so the flag is tested as well: inside an index a
  // partial state is an error.
  if (!ReadState(state) || state_torn_) PackIndexError("the state file inside does not read");

  std::int32_t pack_count = 0;
  if (!reader.ReadInt(&pack_count) || pack_count < 0) PackIndexError("bad pack count: " + reader.error());
  std::unordered_map<std::string, std::pair<std::string, std::int32_t>> place;  // MD5 -> pack, offset
  for (std::int32_t i = 0; i < pack_count; ++i) {
    std::string_view name;
    std::int32_t items = 0;
    if (!reader.ReadText(&name) || !reader.ReadInt(&items)) PackIndexError("pack table: " + reader.error());
    // The name becomes a path: only the pack file form is taken.
    if (!IsPackName(name)) PackIndexError("bad pack file name in the pack table");
    if (items < 0) PackIndexError("negative item count");
    // Names are appended as they are read, so after a throw the caller's list holds those met so
    // far.
    if (pack_files) pack_files->emplace_back(name);
    for (std::int32_t k = 0; k < items; ++k) {
      std::string_view md5;
      std::int32_t offset = 0;
      if (!reader.ReadText(&md5) || !reader.ReadInt(&offset)) PackIndexError("pack items: " + reader.error());
      if (offset < 0) PackIndexError("negative offset in pack " + std::string(name));
      // An MD5 listed twice keeps its last place.
      place[std::string(md5)] = {std::string(name), offset};
    }
  }
  // Checked before the first SetPack, so no entry gets a pack unless the whole state is covered.
  // ReadState only adds, so MD5s the set held before this call need a pack too.
  for (const std::string& md5 : file_state_)
    if (!place.count(md5)) PackIndexError("no pack holds " + md5 + " of the state");
  // The names are collected first so that SetPack does not change `list_` while it is being
  // iterated.
  std::vector<std::string_view> names;
  for (const AssetBundleInfo& e : list_)
    if (file_state_.count(std::string(e.md5_))) names.push_back(e.name_);
  for (std::string_view name : names) {
    // The lookup finds an existing place, because the check above covered each MD5 of the state.
    // Entries outside the state are not touched.
    const auto& p = place[std::string(list_.Find(name)->md5_)];
    list_.SetPack(name, p.first, p.second);
  }
  return true;
}

}  // namespace AssetBundles
