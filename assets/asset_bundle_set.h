// AssetBundleSet: one bundle catalogue, the bundles kept at one location.
//
// A catalogue is four files in its directory `path_`:
//   "_AssetBundleSet.txt"         the set: every bundle of one data version (name, MD5, size, priority)
//   "_AssetBundleState.txt"       the state: MD5s of the bundle files present at this location
//   "_AssetBundleSetVersion.txt"  the version: data version, MD5 of the set file, build time [, URL]
//   the manifest bundle           named after the platform, holding "AssetBundleManifest"
// and the bundle files themselves at path_ + "data/" + MD5[0..2] + "/" + MD5 + ".abd" (a 32-byte
// prefix, then the engine bundle; `size_` and the MD5 cover the bundle only).
//
//   AssetBundleSet set(AssetBundleConst::external_path());
//   if (set.ReadVersion() && set.ReadSet()) set.ReadState();
//   std::string file = set.GetFilePath("ui.login.abd");
//   set.AddState(md5);                              // a downloaded file is now present
//
// File formats (all integers little-endian; text = 7-bit-group length prefix + UTF-8, see
// catalogue_io.h): the set file is records (text name, text md5, int size, int priority) up to the
// end of the file, written sorted by name in byte order; the state file is MD5 texts up to the end;
// the version file is three "\n"-ended lines (decimal version, MD5, time).
//
// Readers: ReadSet, ReadState and ReadVersion take the given bytes, or read their file through
// _ReadFile (a path with "://" through the engine's blocking request, else the file system). A
// missing file, a file that ends inside a record, or an MD5 text that is not exactly 32 hexadecimal
// digits (it would become a file path) is a read error: logged with the path, false, and the
// catalogue stays as it was. The state file alone keeps the whole records before a torn tail. ReadVersion accepts a byte-order mark, "\r\n" and blank padding around
// each line; its first line must be a decimal 32-bit integer.
//
// Writers: WriteSet, WriteState and WriteVersion write a temporary file beside the target and
// rename it over the old one, so a crash never leaves a truncated catalogue. File system errors
// (missing directory, full disk) throw std::runtime_error naming the operation and the path.
// AddState appends one record and flushes it at once; its writer stays open (shared with other
// writers) until WriteState, CloseStateWriter or destruction.
//
// Names not in the catalogue: GetFilePath and LoadAssetBundle log their error line and throw
// std::runtime_error; GetMD5 and GetSize answer "" and 0. Main thread only; not copyable.
//
// A set made by a script holds its folder as the scripts' folders rule judged it (SetJudgedFolder):
// every file of the set is then opened beneath that folder, never by the text of path_ (see there).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "assets/bundle_list.h"
#include "engine/lua/script_path.h"

namespace engine {
class AssetBundle;
class AssetBundleManifest;
}  // namespace engine

namespace AssetBundles {

class PackRandom;

class AssetBundleSet {
 public:
  using AssetBundleInfo = AssetBundles::AssetBundleInfo;

  // `platform` none: AssetBundleConst::GetPlatformName().
  explicit AssetBundleSet(std::string path, std::optional<std::string> platform = std::nullopt);
  ~AssetBundleSet();
  AssetBundleSet(const AssetBundleSet&) = delete;
  AssetBundleSet& operator=(const AssetBundleSet&) = delete;

  // --- fields (the scripts read and write them) ---
  std::string path_;
  std::string platform_;
  std::int32_t svn_version_ = 0;
  std::string md5_;
  std::string time_;
  std::string url_;
  std::shared_ptr<engine::AssetBundleManifest> manifest_;
  BundleList list_;
  std::unordered_set<std::string> file_state_;
  bool is_zip_ = false;
  std::string zip_path_;
  // Why the last ReadSet, ReadState or ReadVersion of this set failed (empty after one that read).
  std::string read_error_;
  // Why the last ReadVersion failed (empty after one that read): the version fields are then another
  // version's, whatever the set read since.
  std::string version_error_;

  // --- a set made by a script ---
  // The set's folder as the scripts' folders rule judged it (engine/lua/script_path.h); path_ becomes its
  // text, which then only shows it. From then on every file of the set (its catalogue files, its bundle
  // files, the pack files its entries name) is read, written and loaded beneath that folder: a name that
  // would lead out of it (a pack name "../x" or "/x") is refused with engine::lua::PathRefused naming the
  // cause, and the client's own files (its catalogues, ScriptFolders::own) are not written (PathRefused).
  // A text target given to a writer of such a set is refused too (std::logic_error).
  void SetJudgedFolder(engine::lua::WritePath folder);
  const engine::lua::WritePath* judged_folder() const { return judged_ ? &*judged_ : nullptr; }

  // --- set file ---
  // Replaces list_ by the file's records (a repeated name: the last record wins).
  bool ReadSet();
  bool ReadSet(std::string_view bytes);
  // target none or empty: path_. The directory must exist.
  void WriteSet(const std::optional<std::string>& target = std::nullopt) const;
  // Into a judged folder (a script's writer target).
  void WriteSet(const engine::lua::WritePath& target) const;
  // The bytes WriteSet writes: a list not changed since it was read from a set file gives that file's
  // bytes back (in any record order), so their MD5 is the one its version file records; a changed
  // list is written sorted by name.
  std::string SetFileBytes() const;
  // MD5 of `bytes` as 32 upper-case hexadecimal digits.
  static std::string MD5Text(std::string_view bytes);

  // --- state file ---
  // Adds the file's MD5s to file_state_ (members already there stay). A file that ends inside a record
  // (a crash mid-append) keeps the records before it (logged, true); the next AddState then rewrites
  // the file whole.
  bool ReadState();
  bool ReadState(std::string_view bytes);
  // Closes the append writer, then writes file_state_ (sorted) as a new state file.
  void WriteState(const std::optional<std::string>& target = std::nullopt);
  void WriteState(const engine::lua::WritePath& target);
  // Adds to file_state_ and appends one record to path_'s state file at once (even when the MD5
  // was there already: the file then holds it twice, which readers fold). Throws
  // std::invalid_argument for a text that is not an MD5 and std::runtime_error when the file
  // cannot be opened or written.
  void AddState(const std::string& md5);
  bool GetState(std::string_view md5) const;
  void CloseStateWriter();
  bool HasStateWriter() const { return state_writer_ != nullptr; }

  // --- version file ---
  bool ReadVersion();
  bool ReadVersion(std::string_view bytes);
  // target none: path_; an empty text is used as it is (the bare file name, relative to the
  // working directory).
  void WriteVersion(const std::optional<std::string>& target = std::nullopt) const;
  void WriteVersion(const engine::lua::WritePath& target) const;
  // The bytes WriteVersion writes.
  std::string VersionFileText() const;
  // md5_ = MD5 of path_'s set file (32 upper-case digits); sets svn_version_ and time_; writes
  // nothing. Throws std::runtime_error when the set file cannot be read.
  void GenerateVersion(std::int32_t version, std::string time);

  void ReadZipHead() { is_zip_ = false; }

  // --- manifest and loading ---
  // Loads the manifest bundle (named after `platform`, else platform_) with LoadAssetBundle, takes
  // its "AssetBundleManifest" and unloads the bundle (the manifest object stays). False when the
  // bundle does not load or its manifest asset does not (logged); throws like LoadAssetBundle when the
  // name is not in the set.
  bool ReadManifest(const std::optional<std::string>& platform = std::nullopt);
  // Takes the manifest from an already loaded manifest bundle (which stays loaded). Always true.
  bool ReadManifest(const std::shared_ptr<engine::AssetBundle>& bundle);
  // Loads the bundle synchronously from its file at GetBundleLocation (package URLs are read as the
  // files they name), checked against the CRC-32 of its header. Unknown name: logs "LoadAssetBundle
  // not in set: " and throws; a file the engine cannot load or that is damaged: logs "LoadAssetBundle
  // failed: ", the path and the bundle name, and gives none.
  std::shared_ptr<engine::AssetBundle> LoadAssetBundle(std::string_view name) const;

  // --- entries ---
  // Adds an entry or overwrites MD5, size and priority of the entry of that name. Throws
  // std::invalid_argument when `md5` is not 32 hexadecimal digits.
  void Add(std::string_view name, std::string_view md5, std::int32_t size, std::int32_t priority);
  std::string GetMD5(std::string_view name) const;
  std::int32_t GetSize(std::string_view name) const;
  // The full path of the bundle's file: path_ + relative path, or path_ joined with the pack name
  // for a packed entry. Throws (after logging "GetFilePath not in set: ") for an unknown name.
  std::string GetFilePath(std::string_view name) const;
  // The file (or pack file) to open and the offset of the engine bundle inside it.
  std::pair<std::string, std::int64_t> GetBundleLocation(std::string_view name) const;
  static std::string GetFileRelativePath(const AssetBundleInfo& info);
  static std::string GetFileRelativePath(std::string_view md5);

  // --- packed inner set (asset_bundle_set_pack.cpp) ---
  // Writes the pack files and the scrambled pack index of this set (its loose files under path_,
  // the bundles listed in its state) into `output_directory`. The generator decides the pack
  // count, the shuffle, the fillers, the names and the scrambling, so a seeded one gives
  // reproducible output; without one the clock seeds it. Throws std::runtime_error when a file
  // cannot be read or written (files written so far stay).
  void Pack(const std::string& output_directory);
  void Pack(const std::string& output_directory, PackRandom& random);
  // Fills this set from a scrambled pack index: version, set and state, then the pack name and
  // offset of each entry whose MD5 is in the state. Throws std::runtime_error naming the fault for
  // an index that is cut short, not scrambled, lists a bad pack name, or misses an MD5 of the state.
  // Returns true otherwise. `pack_files` set: receives the name of every pack file of the table.
  bool ReadPack(std::string_view scrambled, std::vector<std::string>* pack_files = nullptr);
  // The pack index of a packed inner set in `directory`: the path of its file (named by 32 characters
  // and ".txt"), or none when the folder holds none. A folder of several holds several sets, and which
  // one a reader took would depend on their random names: throws std::runtime_error naming them.
  static std::optional<std::string> FindPackIndex(const std::string& directory);
  // Whether a file name has the form of a pack index (36 characters ending ".txt").
  static bool IsPackIndexName(std::string_view file_name);

  // Writes `bytes` to a temporary file of its own beside `path` and renames it over `path`; throws
  // std::runtime_error "AssetBundleSet.<operation>: ..." naming the path.
  static void WriteFileReplacing(const std::string& path, std::string_view bytes, const char* operation);
  // Reads a whole file or "://" location; none (logged "_ReadFile fail:...") when it cannot.
  static std::optional<std::string> _ReadFile(const std::string& path);

 private:
  std::string Dir(const std::optional<std::string>& target) const;
  // A catalogue file `name` of the set's own folder (judged_, else path_): its bytes, or none (logged as
  // _ReadFile logs); *shown is its path for log lines.
  std::optional<std::string> ReadCatalogue(const char* name, std::string* shown) const;
  // Writes the catalogue file `name` replacing it, into `into` when given, else into the set's own folder
  // (judged_ beneath it, else path_); a text `dir` of a judged set is refused.
  void WriteCatalogue(const engine::lua::WritePath* into, const std::optional<std::string>& dir, const char* name,
                      std::string_view bytes, const char* operation) const;
  // The entry's file relative to the folder (its loose path, or its pack's name) and the bundle's offset
  // in it; logs and throws like GetBundleLocation for an unknown name.
  std::pair<std::string, std::int64_t> RelativeLocation(std::string_view name) const;

  std::optional<engine::lua::WritePath> judged_;
  // Where the bytes given to a reader came from, for its log lines: empty means its own file under path_.
  std::string Origin(const char* file_name) const;

  std::string bytes_origin_;
  std::FILE* state_writer_ = nullptr;
  bool state_torn_ = false;  // the state file read ends in a torn record: the next write rewrites it
};

}  // namespace AssetBundles
