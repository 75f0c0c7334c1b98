#include "assets/asset_bundle_data_base.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_log.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/core/application.h"
#include "engine/web/web_request.h"
#include "host/native_app_utils.h"

namespace AssetBundles {
namespace {

namespace fs = std::filesystem;

void EnsureDirectory(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("AssetBundleDataBase: cannot create " + dir + ": " + ec.message());
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// A set without a manifest bundle has no dependencies (logged by the catalogue).
bool ReadManifestOf(AssetBundleSet& set) {
  try {
    return set.ReadManifest();
  } catch (const std::exception&) {
    return false;
  }
}

// The shipped set's manifest: one that is listed but does not read is a shipped bundle that failed (the
// game would run without its dependencies), told to the failure hook like any other.
void ReadShippedManifest(AssetBundleSet& set) {
  if (ReadManifestOf(set) || !set.list_.Contains(set.platform_)) return;
  LogError("AssetBundleDataBase: the shipped manifest bundle " + set.platform_ + " cannot be read");
  if (AssetBundleManager::on_bundle_failed) AssetBundleManager::on_bundle_failed(set.platform_, true);
}

void Finish(AssetBundleLoadOpt& op, std::shared_ptr<engine::AssetBundle> bundle) {
  op._asset_bundle = std::move(bundle);
  op._pct = 1.0f;
}

// The catalogue files whose absence the set reads log as errors although nothing is wrong: a packed
// package set has no loose version file, a first start has no catalogue in the data folder, and the
// state files appear only once a bundle is downloaded or verified.
struct ExpectedMisses {
  bool packed_inner = false;
  bool first_start = false;
  std::vector<std::string> state_files;
  std::string data_folder;
};

ExpectedMisses LookForExpectedMisses(bool packed_inner, const std::string& external_path) {
  ExpectedMisses m;
  m.packed_inner = packed_inner;
  m.first_start = !NativeAppUtils::IsFileExists(external_path + AssetBundleConst::set_version_filename);
  for (const std::string& dir : {external_path, AssetBundleConst::download_path()})
    if (!NativeAppUtils::IsFileExists(dir + AssetBundleConst::state_filename))
      m.state_files.push_back(dir + AssetBundleConst::state_filename);
  m.data_folder = engine::Application::persistentDataPath();
  return m;
}

void ReportExpectedMisses(const ExpectedMisses& m) {
  std::vector<std::string> why;
  if (m.first_start)
    why.push_back("first start: no catalogue in the data folder " + m.data_folder + " yet (written now)");
  if (m.packed_inner) why.push_back("the package's set is packed, so it has no loose version file");
  if (!m.state_files.empty())
    why.push_back("no bundle downloaded or verified yet, so no state file (" + std::to_string(m.state_files.size()) +
                  " missing)");
  if (why.empty()) return;
  std::string line = "AssetBundleDataBase: the error lines above about missing catalogue files are expected: ";
  for (size_t i = 0; i < why.size(); ++i) line += (i ? "; " : "") + why[i];
  LogInfo(line);
}

// A data folder that keeps a set of the shipped version but other contents: the game was rebuilt
// without raising its data version, and the data folder's set (taken as a patched one) wins.
void ReportStaleExternalSet(const AssetBundleSet& inner, const AssetBundleSet& ext) {
  if (ext.svn_version_ != inner.svn_version_ || ext.md5_ == inner.md5_) return;
  std::vector<std::string> differ;
  size_t count = 0;
  constexpr size_t kNamed = 5;
  auto note = [&](std::string_view name, const char* how) {
    if (++count <= kNamed) differ.push_back(std::string(name) + " (" + how + ")");
  };
  for (const AssetBundleInfo& e : inner.list_) {
    const AssetBundleInfo* other = ext.list_.Find(e.name_);
    if (!other) note(e.name_, "only shipped");
    else if (std::string_view(other->md5_) != std::string_view(e.md5_)) note(e.name_, "other contents");
  }
  for (const AssetBundleInfo& e : ext.list_)
    if (!inner.list_.Contains(e.name_)) note(e.name_, "only in the data folder");
  std::string names;
  for (size_t i = 0; i < differ.size(); ++i) names += (i ? ", " : "") + differ[i];
  if (count > differ.size()) names += " and " + std::to_string(count - differ.size()) + " more";
  LogError("AssetBundleDataBase: the data folder " + ext.path_ + " holds a set of data version " +
           std::to_string(ext.svn_version_) + " (set MD5 " + ext.md5_ + ") that differs from the shipped set of the same version (set MD5 " +
           inner.md5_ + ")" + (names.empty() ? std::string() : ": " + names) +
           "; the data folder's set is used, as a patch of that version would be: a rebuilt game needs a higher "
           "data version (bundletool shipset --version), or start with an empty data folder");
}

// The data folder's catalogue as start-up copies the shipped one there: the shipped version file over the
// shipped list as the writer writes it. Its set MD5 is the one the package's build recorded, which a package
// whose set file was written otherwise need not match; it is the shipped set all the same.
bool IsShippedCopy(const AssetBundleSet& inner, const AssetBundleSet& ext, std::string_view set_bytes) {
  return ext.svn_version_ == inner.svn_version_ && ext.md5_ == inner.md5_ &&
         set_bytes == inner.SetFileBytes();
}

}  // namespace

AssetBundleDataBase::AssetBundleDataBase() = default;

AssetBundleDataBase::~AssetBundleDataBase() = default;

engine::Routine AssetBundleDataBase::CoInit() {
  _CoInitABSet();
  co_return;
}

void AssetBundleDataBase::_CoInitABSet() {
  const std::string platform = AssetBundleConst::GetPlatformName();

  // Inner set: loose in the package, else packed in the streaming-assets folder.
  sInnerSet = std::make_shared<AssetBundleSet>(AssetBundleConst::inner_path(), platform);
  const bool packed_inner = !sInnerSet->ReadVersion();
  if (!packed_inner) {
    sInnerSet->ReadSet();
    sInnerSet->ReadState();
    ReadShippedManifest(*sInnerSet);
  } else {
    _LoadInnerFromPack();
  }
  LogInfo("inner version:" + std::to_string(sInnerSet->svn_version_) + ":" + sInnerSet->path_);
  inner_by_md5_.clear();
  for (const AssetBundleInfo& e : sInnerSet->list_)
    if (sInnerSet->GetState(e.md5_)) inner_by_md5_.emplace(std::string(e.md5_), std::string(e.name_));

  // External set: the data folder's set when start-up can run it, else the shipped one (below).
  sDownloadSet.reset();
  sExternalSet = std::make_shared<AssetBundleSet>(AssetBundleConst::external_path(), platform);
  AssetBundleSet& ext = *sExternalSet;
  const ExpectedMisses misses = LookForExpectedMisses(packed_inner, ext.path_);
  const std::string language = AssetBundleManager::lang_variant;
  _DecideTrial();
  std::optional<StartupFault> fault = _ReadDataFolderSet();
  // Start-up writes nothing it needs in order to run: what it cannot write (a full disk, a folder it may
  // not write) is said in one line below, and a later start writes it.
  std::vector<std::string> unwritten;
  auto try_write = [&](const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception& e) {
      unwritten.push_back(e.what());
    }
  };
  // What did read of a damaged state file stays; the rest is fetched again.
  if (state_unreadable_) try_write([&] { ext.WriteState(); });
  bool fresh = false;
  auto take_shipped = [&] {
    // A start that runs from memory leaves the data folder's catalogue to the start that can mend it.
    if (!memory_run_)
      try_write([&] {
        EnsureDirectory(ext.path_);
        sInnerSet->WriteVersion(ext.path_);
        sInnerSet->WriteSet(ext.path_);
      });
    // Taken from memory, whether or not the copies were written.
    ext.ReadVersion(sInnerSet->VersionFileText());
    ext.ReadSet(sInnerSet->SetFileBytes());  // the state stays: files recorded by MD5 are still good
    fresh = true;
  };
  auto cannot_start = [&](const StartupFault& f) {
    LogError("AssetBundleDataBase: the data folder's set cannot start: " + f.file + " " + f.why +
             "; the shipped set (data version " + std::to_string(sInnerSet->svn_version_) +
             ") is used instead");
  };
  if (fault) cannot_start(*fault);
  if (!ext_kept_ || fault) take_shipped();
  // A data folder's file that fails leaves the state (fetched again by the next pass). A bad copy of a
  // file the package has gives way to the package's; any other fault gives way to the shipped set. Each
  // round drops a file or switches to the shipped set, or ends; a fault of the package's own files is the
  // shipped set's, which start-up reports.
  std::vector<std::string> dropped;
  for (std::size_t round = 0; round <= ext.file_state_.size() + 1; ++round) {
    fault = _CheckCanStart(ext, language);
    if (!fault || (fresh && fault->bad_md5s.empty())) break;
    const bool copies = !fault->bad_md5s.empty() &&
                        std::all_of(fault->bad_md5s.begin(), fault->bad_md5s.end(),
                                    [&](const std::string& md5) { return inner_by_md5_.contains(md5); });
    if (copies)
      LogError("AssetBundleDataBase: the data folder's copy of a shipped bundle cannot start: " +
               fault->file + " " + fault->why + "; the package's file is used");
    else
      cannot_start(*fault);
    try_write([&] { _ForgetBadFiles(*fault); });
    dropped.insert(dropped.end(), fault->bad_md5s.begin(), fault->bad_md5s.end());
    if (!copies && !fresh) take_shipped();
  }
  bool own_manifest = false;
  if (!fresh && ext.list_.Contains(platform)) {
    std::string manifest_file = ext.GetFilePath(platform);
    own_manifest = NativeAppUtils::IsFileExists(manifest_file) && ReadManifestOf(ext);
  }
  if (!own_manifest) ext.manifest_ = sInnerSet->manifest_;
  LogInfo("External version:" + std::to_string(ext.svn_version_) + ":" + ext.path_);
  if (!fresh) ReportStaleExternalSet(*sInnerSet, ext);
  if (trial_start_ && (ext.svn_version_ != trial_.trial->version || ext.md5_ != trial_.trial->md5)) {
    // Start-up could not run the version on trial (said above): the next start gives it up.
    OnStartupRan("start-up could not run its catalogue (the shipped set ran)");
  }

  // Download set: the version the patch passes work towards.
  sDownloadSet = std::make_shared<AssetBundleSet>(AssetBundleConst::download_path(), platform);
  AssetBundleSet& dl = *sDownloadSet;
  const bool copy_version = fresh || !dl.ReadVersion();
  if (copy_version || !dl.ReadSet()) {
    if (!memory_run_)
      try_write([&] {
        EnsureDirectory(dl.path_);
        if (copy_version) ext.WriteVersion(dl.path_);
        ext.WriteSet(dl.path_);
      });
    if (copy_version) dl.ReadVersion(ext.VersionFileText());
    dl.ReadSet(ext.SetFileBytes());
  }
  dl.ReadState();
  bool staged_bad = false;
  for (const std::string& md5 : dropped) staged_bad = dl.file_state_.erase(md5) > 0 || staged_bad;
  if (staged_bad) try_write([&] { dl.WriteState(); });
  LogInfo("Download version:" + std::to_string(dl.svn_version_) + ":" + dl.path_);
  ReportExpectedMisses(misses);
  if (!unwritten.empty())
    LogError(
        "AssetBundleDataBase: start-up could not write the data folder (" + unwritten.front() +
        (unwritten.size() > 1 ? "; and " + std::to_string(unwritten.size() - 1) + " more" : std::string()) +
        "); the game runs on what it read, and a later start writes it");
}

std::optional<AssetBundleDataBase::StartupFault> AssetBundleDataBase::_ReadDataFolderSet() {
  AssetBundleSet& ext = *sExternalSet;
  ext_kept_ = false;
  state_unreadable_ = false;
  const std::string version_file = ext.path_ + AssetBundleConst::set_version_filename;
  const std::string set_file = ext.path_ + AssetBundleConst::set_filename;
  const std::string state_file = ext.path_ + AssetBundleConst::state_filename;
  auto read_state = [&] {
    if (NativeAppUtils::IsFileExists(state_file) && !ext.ReadState()) state_unreadable_ = true;
  };
  if (memory_run_ && memory_version_.empty()) {
    read_state();  // the shipped set, from memory
    return std::nullopt;
  }
  if (!memory_run_ && !NativeAppUtils::IsFileExists(version_file)) {
    read_state();
    // No catalogue at all is a first start; a set without its version is a damaged catalogue.
    if (NativeAppUtils::IsFileExists(set_file)) return StartupFault{version_file, "is missing", {}};
    return std::nullopt;
  }
  if (!(memory_run_ ? ext.ReadVersion(memory_version_) : ext.ReadVersion())) {
    StartupFault fault{version_file, "does not read (" + ext.read_error_ + ")", {}};
    read_state();
    return fault;
  }
  // However the data folder came to name it, a version given up never runs again.
  if (std::string why = trial_.GivenUpWhy({ext.svn_version_, ext.md5_}); !why.empty()) {
    read_state();
    return StartupFault{version_file,
                        "names data version " + std::to_string(ext.svn_version_) + " (set MD5 " + ext.md5_ +
                            "), which was given up (" + why + ")",
                        {}};
  }
  // An older data version than the package's is an application update: the shipped set, no fault.
  if (ext.svn_version_ < sInnerSet->svn_version_) {
    read_state();
    return std::nullopt;
  }
  std::optional<StartupFault> fault;
  auto bytes = memory_run_ ? std::optional<std::string>(memory_set_) : AssetBundleSet::_ReadFile(set_file);
  if (!bytes)
    fault = StartupFault{set_file, "is missing or unreadable", {}};
  else if (bytes->empty())
    fault = StartupFault{set_file, "is empty", {}};
  else if (std::string md5 = AssetBundleSet::MD5Text(*bytes);
           md5 != ext.md5_ && !IsShippedCopy(*sInnerSet, ext, *bytes))
    fault = StartupFault{set_file,
                         "has MD5 " + md5 + ", not the " + ext.md5_ + " that " +
                             AssetBundleConst::set_version_filename + " records",
                         {}};
  else if (!ext.ReadSet(*bytes))
    fault = StartupFault{set_file, "does not read (" + ext.read_error_ + ")", {}};
  read_state();
  if (fault) return fault;
  if (state_unreadable_) return StartupFault{state_file, "does not read (" + ext.read_error_ + ")", {}};
  ext_kept_ = true;
  return std::nullopt;
}

void AssetBundleDataBase::_LoadInnerFromPack() {
  LogInfo("_LoadInnerFromPack");
  const std::string dir = engine::Application::streamingAssetsPath();
  const auto index = AssetBundleSet::FindPackIndex(dir);
  if (!index) {
    std::string line = "AssetBundleDataBase _LoadInnerFromPack: no inner set (no version file in the package, no pack index in " + dir + ")";
    LogError(line);
    throw std::runtime_error(line);
  }
  auto bytes = AssetBundleSet::_ReadFile(*index);
  if (!bytes) throw std::runtime_error("AssetBundleDataBase _LoadInnerFromPack: cannot read " + *index);
  sInnerSet = std::make_shared<AssetBundleSet>(dir, AssetBundleConst::GetPlatformName());
  try {
    sInnerSet->ReadPack(*bytes);
  } catch (const std::exception& e) {
    throw std::runtime_error("AssetBundleDataBase _LoadInnerFromPack: the pack index " + *index +
                             " does not read: " + e.what());
  }
  ReadShippedManifest(*sInnerSet);
  LogInfo("_LoadInnerFromPack finish");
}

void AssetBundleDataBase::Update() {
  downloader.Update();
  _StepVerify();
  _RetryTrialRecord();
}

std::shared_ptr<engine::AssetBundle> AssetBundleDataBase::_LoadAssetBundleFromFile(AssetBundleSet& set,
                                                                                  const std::string& name) {
  return set.LoadAssetBundle(name);
}

std::shared_ptr<engine::AssetBundle> AssetBundleDataBase::LoadFromInner(const std::string& md5) {
  // By MD5, not by name: the inner entry of the same name may be another version of the bundle.
  auto it = inner_by_md5_.find(md5);
  if (it == inner_by_md5_.end() || !sInnerSet) return nullptr;
  try {
    return sInnerSet->LoadAssetBundle(it->second);
  } catch (const std::exception&) {
    return nullptr;  // logged by the catalogue
  }
}

bool AssetBundleDataBase::IsShipped(const std::string& name) const {
  if (!sExternalSet || !sInnerSet) return false;
  const AssetBundleInfo* entry = sExternalSet->list_.Find(name);
  return entry && !sExternalSet->GetState(entry->md5_) && sInnerSet->GetState(entry->md5_);
}

AssetBundleDownloader::Verify AssetBundleDataBase::VerifierFor(const std::string& md5, std::int32_t size,
                                                             std::string_view name) const {
  const std::int64_t prefix = AssetBundleConst::file_offset();
  return [md5, size, prefix, name = std::string(name)](const std::string& file, std::string* why) {
    std::int64_t length = NativeAppUtils::GetFileSize(file);
    if (length != std::int64_t{size} + prefix) {
      *why = "length " + std::to_string(length) + " differs from the catalogue's " + std::to_string(std::int64_t{size} + prefix);
      return false;
    }
    std::string got = _CalcFileMD5(file, prefix);
    if (!EqualsNoCase(got, md5)) {
      *why = "MD5 " + got + " differs from the catalogue's " + md5;
      return false;
    }
    if (name.empty()) return true;
    // A record pointing at another good bundle's file would be loaded under a name it does not carry.
    auto local = engine::WebRequest::LocalPath(file);
    auto bundle = local ? engine::AssetBundle::InspectFileChecked(*local, static_cast<std::uint64_t>(prefix)) : nullptr;
    if (!bundle) {
      *why = "is no readable bundle (it does not open, or its content fails its CRC)";
      return false;
    }
    const std::string carried = bundle->bundleName();
    bundle->Unload(true);
    if (!EqualsNoCase(carried, name)) {
      *why = "is the bundle " + carried + ", not " + name + " that its record names";
      return false;
    }
    return true;
  };
}

std::shared_ptr<AssetBundleLoadOpt> AssetBundleDataBase::LoadAssetBundle(const std::string& name, int priority) {
  auto op = std::make_shared<AssetBundleLoadOpt>();
  op->priority = priority;
  if (!sExternalSet) {
    LogError("AssetBundleDataBase LoadAssetBundle before start-up: " + name);
    Finish(*op, nullptr);
    return op;
  }
  const AssetBundleInfo* entry = sExternalSet->list_.Find(name);
  if (!entry) {
    Finish(*op, nullptr);  // not a bundle of the version in use
    return op;
  }
  const std::string md5(entry->md5_);
  const std::int32_t size = entry->size_;
  const std::string relative = AssetBundleSet::GetFileRelativePath(*entry);

  std::shared_ptr<engine::AssetBundle> bundle;
  if (sExternalSet->GetState(md5)) {
    try {
      bundle = sExternalSet->LoadAssetBundle(name);
    } catch (const std::exception&) {
    }
  }
  if (!bundle && sInnerSet && sInnerSet->GetState(md5)) bundle = LoadFromInner(md5);
  if (bundle) {
    Finish(*op, bundle);
    return op;
  }

  if (!download_url) {
    LogError("AssetBundleDataBase LoadAssetBundle: no download URL for " + name);
    Finish(*op, nullptr);
    return op;
  }
  const std::string url = *download_url + relative;
  std::weak_ptr<AssetBundleLoadOpt> weak = op;
  waiting_loads_.push_back(weak);
  if (auto running = downloader.GetDownload(url)) {
    op->download_info = running;
    downloader.AddCallback(running, [this, weak, name, md5](const std::shared_ptr<DownloadInfo>& info) {
      OnBundleDownloaded(weak, name, md5, info, false);
    });
    downloader.AddPriority(running, priority);
    return op;
  }
  auto info = downloader.Download(
      url, sExternalSet->path_ + relative, priority,
      [this, weak, name, md5](const std::shared_ptr<DownloadInfo>& d) { OnBundleDownloaded(weak, name, md5, d, true); },
      AssetBundleConst::FileLength(size), VerifierFor(md5, size, name));
  if (!op->IsDone()) op->download_info = info;
  return op;
}

void AssetBundleDataBase::OnBundleDownloaded(const std::weak_ptr<AssetBundleLoadOpt>& weak, const std::string& name,
                                             const std::string& md5, const std::shared_ptr<DownloadInfo>& info,
                                             bool add_state) {
  std::shared_ptr<AssetBundleLoadOpt> op = weak.lock();
  std::shared_ptr<engine::AssetBundle> bundle;
  if (info->failed) {
    LogError("AssetBundleDataBase LoadAssetBundle download failed: " + name + " " + info->url + " : " + info->error);
  } else if (sExternalSet) {
    // The downloader checked length and MD5 before it moved the file in place.
    if (add_state) {
      try {
        sExternalSet->AddState(md5);
      } catch (const std::exception& e) {
        // The file is in place: it loads now, and the next request finds it and records it.
        LogError("AssetBundleDataBase LoadAssetBundle: " + name + " is not recorded: " + e.what());
      }
    }
    // A joined download may be a patch pass's, saved in the download folder: the bundle is taken from
    // where the pass put it (the external folder once a switch has moved it there).
    const bool elsewhere = !add_state && info->save_path && NativeAppUtils::IsFileExists(*info->save_path) &&
                           *info->save_path != sExternalSet->path_ + AssetBundleSet::GetFileRelativePath(md5);
    if (elsewhere) {
      if (auto local = engine::WebRequest::LocalPath(*info->save_path))
        bundle = engine::AssetBundle::LoadFromFileChecked(*local, static_cast<std::uint64_t>(AssetBundleConst::file_offset()));
      if (!bundle) LogError("LoadAssetBundle failed: " + *info->save_path + " (bundle " + name + ")");
    } else if (sExternalSet->list_.Contains(name) && NativeAppUtils::IsFileExists(sExternalSet->GetFilePath(name))) {
      try {
        bundle = sExternalSet->LoadAssetBundle(name);
      } catch (const std::exception&) {
      }
    }
  }
  if (op && !op->IsDone()) {
    op->download_info.reset();
    Finish(*op, bundle);
  }
  std::erase_if(waiting_loads_, [&](const std::weak_ptr<AssetBundleLoadOpt>& w) {
    auto p = w.lock();
    return !p || p->IsDone();
  });
}

void AssetBundleDataBase::AddLoadPriority(const std::shared_ptr<AssetBundleLoadOpt>& opt, int priority) {
  if (!opt || opt->IsDone() || !opt->download_info || priority >= opt->download_info->priority) return;
  opt->priority = priority;
  downloader.AddPriority(opt->download_info, priority);
}

std::vector<std::string> AssetBundleDataBase::GetAllDependencies(const std::string& name) const {
  const AssetBundleSet* set = sExternalSet ? sExternalSet.get() : sInnerSet.get();
  if (!set || !set->manifest_) return {};
  return set->manifest_->GetAllDependencies(name);
}

void AssetBundleDataBase::CancelDownloads() {
  downloader.ClearAll();
  std::vector<std::weak_ptr<AssetBundleLoadOpt>> waiting;
  waiting.swap(waiting_loads_);
  for (const auto& w : waiting) {
    auto op = w.lock();
    if (!op || op->IsDone()) continue;
    LogError("AssetBundleDataBase download cancelled: " +
             (op->download_info ? op->download_info->url : std::string("(no download)")));
    op->download_info.reset();
    Finish(*op, nullptr);
  }
}

void AssetBundleDataBase::ClearAll() {
  CancelDownloads();
  if (verify_routine_) {
    LogWarning("VeritySet stopped by ClearAll" +
               (verify_queue_.empty() ? std::string()
                                      : ", with " + std::to_string(verify_queue_.size()) + " queued"));
    verify_routine_.reset();
  }
  verify_queue_.clear();
  if (sExternalSet) sExternalSet->CloseStateWriter();
  if (sDownloadSet) sDownloadSet->CloseStateWriter();
  sInnerSet.reset();
  sExternalSet.reset();
  sDownloadSet.reset();
  inner_by_md5_.clear();
}

std::string AssetBundleDataBase::_CalcFileMD5(const std::string& path, std::int64_t offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(offset);
  if (!in) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    std::streamsize n = in.gcount();
    if (n > 0) EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

}  // namespace AssetBundles
