// The patch passes and the verification pass of AssetBundleDataBase.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_data_base.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_log.h"
#include "assets/catalogue_io.h"
#include "assets/data_files.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/text_asset.h"
#include "engine/web/web_request.h"
#include "host/native_app_utils.h"
#include "host/script_pack.h"

namespace AssetBundles {
namespace {

namespace fs = std::filesystem;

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

// The file of `md5` in `set`'s folder; none (logged) for a text that is no MD5, whose path could
// leave the folder ("../", "/"): state members reach here from scripts and files.
std::optional<std::string> BundleFileIn(const AssetBundleSet& set, std::string_view md5, const char* operation) {
  if (!IsMD5Text(md5)) {
    LogError(std::string(operation) + ": not an MD5, no file touched: " + std::string(md5));
    return std::nullopt;
  }
  return set.path_ + AssetBundleSet::GetFileRelativePath(md5);
}

void RemoveBundleFile(const AssetBundleSet& set, std::string_view md5, const char* operation) {
  auto path = BundleFileIn(set, md5, operation);
  if (!path) return;
  DataFiles::Remove(*path, operation);
}

// The language variant a start-up in `language` asks for, as the loading manager names it.
std::string StartupName(std::string name, const std::string& language) {
  if (name.find(AssetBundleConst::lang_abname) != std::string::npos && !name.ends_with(language))
    name += "." + language;
  return name;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::function<AssetBundleDataBase::StartupBundles()> AssetBundleDataBase::startup_bundles;

// One running pass: the countdown of its files and the caller's callback.
struct AssetBundleDataBase::PatchPass {
  std::string what;  // "DownloadMinPatch" or "DownloadOtherPatch"
  std::string language;
  std::uint64_t generation = 0;
  std::size_t remaining = 0;
  bool ended = false;
  bool switch_at_end = false;
  PatchCallback callback;
};

std::unordered_map<std::string, bool> AssetBundleDataBase::_StartupNeeds(const std::string& language) const {
  std::unordered_map<std::string, bool> needs;
  auto add = [&](std::string name, bool required) {
    name = StartupName(std::move(name), language);
    needs[name] = needs[name] || required;
  };
  // Without its own manifest a version runs on the shipped one: wanted, not required.
  add(AssetBundleConst::GetPlatformName(), false);
  if (startup_bundles) {
    StartupBundles bundles = startup_bundles();
    for (std::string& name : bundles.required) add(std::move(name), true);
    for (std::string& name : bundles.if_listed) add(std::move(name), false);
  }
  return needs;
}

std::vector<AssetBundleDataBase::PatchEntry> AssetBundleDataBase::_FilterPatch(const std::string& language,
                                                                               int priority_limit) const {
  std::vector<PatchEntry> out;
  if (!sDownloadSet || !sExternalSet || !sInnerSet) return out;
  const std::unordered_map<std::string, bool> needs = _StartupNeeds(language);
  std::unordered_set<std::string> seen;  // one file per MD5: two entries would ask for one URL
  for (const AssetBundleInfo& e : sDownloadSet->list_) {
    std::string_view name = e.name_;
    if (name.find(AssetBundleConst::lang_abname) != std::string_view::npos && !name.ends_with(language)) continue;
    // What start-up needs comes with every pass, whatever priority a catalogue gives it.
    if (e.priority_ > priority_limit && !needs.contains(std::string(name))) continue;
    if (sDownloadSet->GetState(e.md5_) || sExternalSet->GetState(e.md5_) || sInnerSet->GetState(e.md5_)) continue;
    if (!seen.insert(std::string(e.md5_)).second) continue;
    out.push_back({std::string(e.name_), std::string(e.md5_), e.size_, e.priority_});
  }
  return out;
}

std::int64_t AssetBundleDataBase::GetPatchSize(const std::string& language, int priority_limit) {
  std::int64_t total = 0;
  if (!sDownloadSet || !sExternalSet) {
    LogError("AssetBundleDataBase GetPatchSize before start-up");
    return 0;
  }
  for (const PatchEntry& e : _FilterPatch(language, priority_limit)) total += AssetBundleConst::FileLength(e.size);
  if (sDownloadSet->svn_version_ != sExternalSet->svn_version_ || sDownloadSet->md5_ != sExternalSet->md5_) total += 1;
  LogInfo("GetPatchSize " + language + " " + std::to_string(priority_limit) + " " + std::to_string(total));
  return total;
}

void AssetBundleDataBase::DownloadMinPatch(const std::string& language, int priority_limit, PatchCallback callback) {
  LogInfo("DownloadMinPatch " + language + " " + std::to_string(priority_limit));
  auto pass = std::make_shared<PatchPass>();
  pass->what = "DownloadMinPatch";
  pass->language = language;
  pass->generation = ++pass_generation_;
  pass->switch_at_end = true;
  pass->callback = std::move(callback);
  if (!_CancelRunningPass(pass)) return;
  CancelDownloads();
  if (!sDownloadSet || !sExternalSet) {
    LogError("DownloadMinPatch before start-up");
    if (pass->callback) pass->callback(false);
    return;
  }
  // A version to switch to is refused before anything is downloaded; the switch checks again (the
  // scripts may change the set meanwhile).
  if (std::string refusal = _RefuseSwitch(*sDownloadSet); !refusal.empty()) {
    LogError("DownloadMinPatch: " + refusal);
    if (pass->callback) pass->callback(false);
    return;
  }
  _RunPatchPass(pass, language, priority_limit, &AssetBundleDataBase::sDownloadSet);
}

bool AssetBundleDataBase::_CancelRunningPass(const std::shared_ptr<PatchPass>& next) {
  // Every call is answered once: the pass this one cancels is answered now, with false.
  std::shared_ptr<PatchPass> earlier = running_pass_.lock();
  running_pass_.reset();
  if (earlier && !earlier->ended) {
    LogError(earlier->what + " failed: cancelled by a later " + next->what);
    _FinishPatchPass(earlier, false);
  }
  // That answer may have started a pass of its own, which then is the later one.
  if (next->generation == pass_generation_) return true;
  LogError(next->what + " failed: cancelled by a later pass");
  _FinishPatchPass(next, false);
  return false;
}

void AssetBundleDataBase::_FinishPatchPass(const std::shared_ptr<PatchPass>& pass, bool ok) {
  if (pass->ended) return;
  pass->ended = true;
  if (ok && pass->switch_at_end) {
    // A file-system error of the switch reaches the pass's caller as a failure, not the downloader's guard.
    try {
      _OnDownloadMinPatch(pass->language);
    } catch (const std::exception& e) {
      LogError(std::string("_OnDownloadMinPatch error: ") + e.what());
      ok = false;
    }
  }
  if (pass->callback) pass->callback(ok);
}

void AssetBundleDataBase::_RunPatchPass(const std::shared_ptr<PatchPass>& pass, const std::string& language,
                                        int priority_limit, std::shared_ptr<AssetBundleSet> AssetBundleDataBase::*target) {
  running_pass_ = pass;
  std::vector<PatchEntry> list = _FilterPatch(language, priority_limit);
  std::stable_sort(list.begin(), list.end(), [](const PatchEntry& a, const PatchEntry& b) { return a.priority < b.priority; });
  pass->remaining = list.size();
  if (list.empty()) return _FinishPatchPass(pass, true);
  if (!download_url) {
    LogError(pass->what + ": no download URL");
    return _FinishPatchPass(pass, false);
  }
  for (const PatchEntry& e : list) {
    if (pass->ended) break;
    std::string relative = AssetBundleSet::GetFileRelativePath(e.md5);
    std::string url = *download_url + relative;
    // A queued download above max_priority is never promoted by a finish: the pass would never end.
    const std::int32_t priority = std::min(e.priority, AssetBundleConst::max_priority);
    auto info = downloader.Download(
        url, (this->*target)->path_ + relative, priority,
        [this, pass, e, target](const std::shared_ptr<DownloadInfo>& d) {
          // The target set is read when the file arrives: a clear in between leaves nothing to record into.
          // A pass that ended early still keeps what arrives for it, so the next one need not fetch it.
          const std::shared_ptr<AssetBundleSet>& set = this->*target;
          if (pass->generation != pass_generation_ || !set) return;
          if (d->failed) {
            if (!pass->ended) LogError(pass->what + " failed: " + e.name + " " + d->url + " : " + d->error);
            return _FinishPatchPass(pass, false);
          }
          try {
            set->AddState(e.md5);
          } catch (const std::exception& x) {
            // The file is there but not recorded: this pass cannot count it; the next one finds it at once.
            if (!pass->ended) LogError(pass->what + " failed: " + e.name + " cannot be recorded: " + x.what());
            return _FinishPatchPass(pass, false);
          }
          if (--pass->remaining == 0) _FinishPatchPass(pass, true);
        },
        AssetBundleConst::FileLength(e.size), VerifierFor(e.md5, e.size, e.name));
    if (!info) {
      LogError(pass->what + " cannot request " + url);
      return _FinishPatchPass(pass, false);
    }
  }
}

std::string AssetBundleDataBase::_RefuseSwitch(const AssetBundleSet& dl) const {
  if (!sExternalSet) return {};
  // A version file that did not read leaves another version's number over the list: an offer refused,
  // not a pass that downloads and switches to nothing.
  if (!dl.version_error_.empty())
    return "the download set's version file did not read (" + dl.version_error_ +
           "), the version in use stays";
  if (dl.svn_version_ == sExternalSet->svn_version_ && dl.md5_ == sExternalSet->md5_) return {};
  if (memory_run_ || record_unwritten_)
    return "this start could not record what it runs (see the line at start-up), the version in use stays "
           "until a start can";
  if (std::string shared = _SharedFiles(dl); !shared.empty())
    return "the download set names one bundle file under two names, the version in use stays: " + shared;
  if (std::string mismatch = _ListMismatch(dl); !mismatch.empty())
    return "the download set cannot be switched to, the version in use stays: " + mismatch;
  if (sInnerSet && dl.svn_version_ == sInnerSet->svn_version_ && dl.md5_ != sInnerSet->md5_)
    return "the download set is data version " + std::to_string(dl.svn_version_) + " (set MD5 " + dl.md5_ +
           "), the shipped data version with another set (set MD5 " + sInnerSet->md5_ +
           "): a new version needs a higher data version, the version in use stays";
  if (sInnerSet && dl.svn_version_ < sInnerSet->svn_version_)
    return "the download set's data version " + std::to_string(dl.svn_version_) +
           " is below the shipped data version " + std::to_string(sInnerSet->svn_version_) +
           ", the version in use stays";
  if (std::string why = trial_.GivenUpWhy({dl.svn_version_, dl.md5_}); !why.empty())
    return "data version " + std::to_string(dl.svn_version_) + " (set MD5 " + dl.md5_ +
           ") was given up, the version in use stays: " + why;
  return {};
}

void AssetBundleDataBase::_OnDownloadMinPatch(const std::string& language) {
  LogInfo("_OnDownloadMinPatch");
  CancelDownloads();
  AssetBundleSet& dl = *sDownloadSet;
  AssetBundleSet& ext = *sExternalSet;
  dl.CloseStateWriter();
  ext.CloseStateWriter();
  // What start-up could not run is never switched to. Checked before anything changes: a refused version
  // leaves the version in use as it was, loaded bundles and all.
  const bool switches = dl.svn_version_ != ext.svn_version_ || dl.md5_ != ext.md5_;
  if (switches) {
    if (std::string refusal = _RefuseSwitch(dl); !refusal.empty()) throw std::runtime_error(refusal);
    if (auto fault = _CheckCanStart(dl, language)) {
      // A file the version in use runs on is never the new version's fault: it stays.
      std::erase_if(fault->bad_md5s, [&](const std::string& md5) {
        for (const AssetBundleInfo& e : ext.list_)
          if (EqualsNoCase(e.md5_, md5)) return true;
        return false;
      });
      _ForgetBadFiles(*fault);
      throw std::runtime_error("the new version cannot start, the version in use stays: " + fault->file +
                               " " + fault->why);
    }
  }

  std::unordered_set<std::string> moved_into;  // folders whose new entries must last before the commit
  // Staging: the new version's files move into the external folder beside the version in use's (their
  // names are their MD5s), its catalogue files are written into the download folder, and the catalogue
  // files of the version in use are kept for a give-up. Until the commit below the version in use is the
  // old one, whole and serving: a failure or a kill here changes nothing it runs on.
  for (const AssetBundleInfo& e : dl.list_) {
    if (!dl.GetState(e.md5_) || ext.GetState(e.md5_) || (sInnerSet && sInnerSet->GetState(e.md5_))) continue;
    auto from = BundleFileIn(dl, e.md5_, "_OnDownloadMinPatch");
    auto to = BundleFileIn(ext, e.md5_, "_OnDownloadMinPatch");
    if (!from || !to) continue;
    if (!NativeAppUtils::IsFileExists(*from)) {
      // Moved by a run killed before it recorded the move: the file counts once it checks out.
      std::string why = "is in neither folder";
      if (NativeAppUtils::IsFileExists(*to) && VerifierFor(std::string(e.md5_), e.size_, e.name_)(*to, &why)) {
        LogInfo("_OnDownloadMinPatch found moved: " + std::string(e.name_));
        ext.AddState(std::string(e.md5_));
        continue;
      }
      // Recorded as staged but gone (start-up's check above found every file start-up needs): the new
      // version fetches it when it is first loaded.
      LogWarning("_OnDownloadMinPatch: the staged file of " + std::string(e.name_) + " " + why +
                 "; it is fetched when first loaded");
      continue;
    }
    StepPoint("move");
    DataFiles::MakeDirs(fs::path(*to).parent_path().string(), "_OnDownloadMinPatch");
    DataFiles::Move(*from, *to, "_OnDownloadMinPatch");
    moved_into.insert(fs::path(*to).parent_path().string());
    StepPoint("record");
    ext.AddState(std::string(e.md5_));
  }
  if (!switches) {
    AssetBundleManager::PrepareForUpdate();
    return;
  }
  ext.CloseStateWriter();
  StepPoint("stage");
  dl.WriteSet();
  dl.WriteVersion();
  _KeepVersionInUse();
  // The moves and the state last before the commit names them (the replacing writes sync their own).
  for (const std::string& dir : moved_into) DataFiles::SyncDir(dir, "_OnDownloadMinPatch");
  DataFiles::SyncDir(ext.path_, "_OnDownloadMinPatch");

  PatchTrial next = trial_;
  next.trial = PatchTrial::Version{dl.svn_version_, dl.md5_};
  next.starts = 0;
  next.failed.clear();
  next.restore = false;
  StepPoint("commit");
  next.Write(ext.path_);  // the one commit: from here on the new version is the one in use
  trial_ = std::move(next);

  LogInfo("_OnDownloadMinPatch update sExternalSet");
  // The catalogue files follow the commit; a start finishes what a failure or a kill left.
  try {
    StepPoint("set");
    dl.WriteSet(ext.path_);
    StepPoint("version");
    dl.WriteVersion(ext.path_);
  } catch (const std::exception& e) {
    LogError(std::string("_OnDownloadMinPatch: the switch is made; the next start writes what is left: ") +
             e.what());
  }
  ext.svn_version_ = dl.svn_version_;
  ext.md5_ = dl.md5_;
  ext.time_ = dl.time_;
  ext.url_ = dl.url_;
  ext.list_ = dl.list_;
  try {
    StepPoint("staged");
    dl.file_state_.clear();
    dl.WriteState();
  } catch (const std::exception& e) {
    LogError(std::string("_OnDownloadMinPatch: ") + e.what());
  }
  // The old version's files stay until the new one has run (a give-up runs them again); the sweep after
  // the first start that reaches the end of GameInit removes them.
  AssetBundleManager::PrepareForUpdate();
}

void AssetBundleDataBase::SweepUnused() {
  if (!sExternalSet) return;
  AssetBundleSet& ext = *sExternalSet;
  if (trial_.trial) return;  // the version that ran last may yet be needed
  if (record_unwritten_ || memory_run_) {
    // The record on disk may still name a version whose files this would remove.
    swept_pending_ = record_unwritten_;
    return;
  }
  // What a version still in play names stays: the one in use, the one the download set stages (unless it
  // was given up: its files go once the version in use has run), and every file staged or moved for a
  // switch (a kill between a move and the commit leaves it named only there). No sweep runs while a
  // version is on trial, so the version kept for a give-up needs no keeping here.
  std::unordered_set<std::string> listed;
  const bool staged_given_up =
      sDownloadSet && !trial_.GivenUpWhy({sDownloadSet->svn_version_, sDownloadSet->md5_}).empty();
  for (const AssetBundleSet* set : {sExternalSet.get(), staged_given_up ? nullptr : sDownloadSet.get()})
    if (set)
      for (const AssetBundleInfo& e : set->list_) listed.insert(UpperText(e.md5_));
  if (sDownloadSet && !staged_given_up)
    for (const std::string& md5 : sDownloadSet->file_state_) listed.insert(UpperText(md5));

  std::vector<std::string> unused;
  for (const std::string& md5 : ext.file_state_)
    if (!listed.count(UpperText(md5))) unused.push_back(md5);
  // Files no state holds: a move whose record a kill cut, or the rest of an earlier cut sweep.
  std::vector<fs::path> strays;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(ext.path_ + "data", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file(ec) || name.size() != 36 || !name.ends_with(".abd")) continue;
    const std::string md5 = name.substr(0, 32);
    if (IsMD5Text(md5) && !listed.count(UpperText(md5)) && !ext.file_state_.count(md5))
      strays.push_back(it->path());
  }
  for (const std::string& dir :
       {ext.path_, ext.path_ + PatchTrial::kept_folder, sDownloadSet ? sDownloadSet->path_ : ext.path_})
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with("_AssetBundle") && name.ends_with(".tmp")) strays.push_back(it->path());
    }
  if (unused.empty() && strays.empty()) return;
  try {
    for (const std::string& md5 : unused) ext.file_state_.erase(md5);
    // The state goes to disk before any file goes: a kill in between loses nothing still listed.
    if (!unused.empty()) {
      StepPoint("sweep state");
      ext.WriteState();
    }
    for (const std::string& md5 : unused) {
      StepPoint("sweep");
      RemoveBundleFile(ext, md5, "AssetBundleDataBase.SweepUnused");
    }
    for (const fs::path& path : strays) {
      StepPoint("sweep");
      fs::remove(path, ec);
    }
    LogInfo("AssetBundleDataBase: removed " + std::to_string(unused.size() + strays.size()) +
            " files that no version uses");
  } catch (const std::exception& e) {
    LogError(std::string("AssetBundleDataBase: the sweep of unused files stopped (a later start goes on): ") +
             e.what());
  }
}

std::string AssetBundleDataBase::_SharedFiles(const AssetBundleSet& set) {
  std::unordered_map<std::string, std::string_view> first_of;  // MD5 (upper case) -> first name
  std::string out;
  for (const AssetBundleInfo& e : set.list_) {
    std::string md5 = UpperText(e.md5_);
    auto [it, fresh] = first_of.emplace(md5, e.name_);
    if (fresh) continue;
    out += (out.empty() ? "" : "; ") + std::string(it->second) + " and " + std::string(e.name_) + " (MD5 " + md5 + ")";
  }
  return out;
}

std::string AssetBundleDataBase::_ListMismatch(const AssetBundleSet& set) {
  const std::string listed = AssetBundleSet::MD5Text(set.SetFileBytes());
  if (listed == set.md5_) return {};
  return "its list (set MD5 " + listed + ") is not the list its version " + std::to_string(set.svn_version_) +
         " names (set MD5 " + set.md5_ + ")" +
         (set.read_error_.empty() ? "" : ": its set file did not read (" + set.read_error_ + ")");
}

std::optional<AssetBundleDataBase::StartupFault> AssetBundleDataBase::_CheckCanStart(
    const AssetBundleSet& set, const std::string& language) const {
  if (!sExternalSet) return std::nullopt;
  const AssetBundleSet& ext = *sExternalSet;
  const std::string set_file = set.path_ + AssetBundleConst::set_filename;
  const std::string state_file = ext.path_ + AssetBundleConst::state_filename;
  const std::unordered_map<std::string, bool> needs_map = _StartupNeeds(language);
  std::vector<std::pair<std::string, bool>> needs(needs_map.begin(), needs_map.end());
  std::sort(needs.begin(), needs.end());
  std::vector<StartupAsset> reads;
  if (startup_bundles) reads = startup_bundles().reads;
  for (StartupAsset& r : reads) r.bundle = StartupName(r.bundle, language);

  // Where start-up takes each bundle's file from, as the source choice does.
  struct Place {
    std::string name, md5, path;
    std::int64_t offset = 0;
    bool in_data_folder = false;
    bool shipped = true;  // the package's own file of the package's own record
  };
  std::vector<Place> places;
  bool all_shipped = true;
  for (const auto& [name, required] : needs) {
    const AssetBundleInfo* e = set.list_.Find(name);
    if (!e) {
      if (required) return StartupFault{set_file, "lists no " + name, {}};
      // A preload the shipped set starts with is one the game's start-up expects (its shaders, say).
      if (sInnerSet && &set != sInnerSet.get() && sInnerSet->list_.Contains(name) &&
          name != AssetBundleConst::GetPlatformName())
        return StartupFault{set_file, "lists no " + name + ", which the shipped set starts with", {}};
      continue;
    }
    Place p{name, std::string(e->md5_), {}, AssetBundleConst::file_offset(), false, true};
    const std::string in_ext = ext.path_ + AssetBundleSet::GetFileRelativePath(p.md5);
    if (ext.GetState(p.md5)) {
      p.path = in_ext;
      p.in_data_folder = true;
    } else if (sDownloadSet && sDownloadSet->GetState(p.md5)) {
      // Staged for the switch, which moves it into the external folder (a run killed after the move left
      // it there already).
      const std::string staged = sDownloadSet->path_ + AssetBundleSet::GetFileRelativePath(p.md5);
      p.path =
          !NativeAppUtils::IsFileExists(staged) && NativeAppUtils::IsFileExists(in_ext) ? in_ext : staged;
      p.in_data_folder = true;
    } else if (auto it = inner_by_md5_.find(p.md5); it != inner_by_md5_.end() && sInnerSet) {
      auto location = sInnerSet->GetBundleLocation(it->second);
      p.path = engine::WebRequest::LocalPath(location.first).value_or(location.first);
      p.offset = location.second;
    } else {
      if (!required) continue;  // fetched when first loaded
      const bool state_there = NativeAppUtils::IsFileExists(state_file);
      return StartupFault{
          state_file,
          (state_there ? "does not list the file of " : "is missing, so it lists no file of ") + name +
              " (MD5 " + p.md5 + ")",
          {p.md5}};
    }
    p.shipped = !p.in_data_folder && sInnerSet && sInnerSet->GetMD5(name) == p.md5;
    all_shipped = all_shipped && p.shipped;
    places.push_back(std::move(p));
  }
  if (all_shipped) return std::nullopt;

  std::unordered_map<std::string, std::string> script_pack;  // script name -> the pack bundle that gives it
  std::unordered_map<std::string, const Place*> pack_place;
  for (const Place& p : places) {
    auto bad = [&](std::string why) {
      StartupFault f{p.path, std::move(why), {}};
      if (p.in_data_folder) f.bad_md5s.push_back(p.md5);
      return f;
    };
    // Opened and checked as start-up opens it (the check is remembered, so start-up's own open stays
    // cheap), without taking its name: a loaded bundle of that name is no fault of this file.
    std::shared_ptr<engine::AssetBundle> bundle =
        engine::AssetBundle::InspectFileChecked(p.path, static_cast<std::uint64_t>(p.offset));
    if (!bundle)
      return bad("is no readable bundle of " + p.name + " (it does not open, or its content fails its CRC)");
    struct Unload {
      std::shared_ptr<engine::AssetBundle> b;
      ~Unload() { b->Unload(true); }
    } unload{bundle};
    if (!EqualsNoCase(bundle->bundleName(), p.name))
      return bad("is the bundle " + bundle->bundleName() + ", not " + p.name + " that the set names it");
    for (const StartupAsset& read : reads) {
      if (read.bundle != p.name) continue;
      std::shared_ptr<engine::Object> asset = bundle->LoadAsset(read.asset, read.type);
      if (!asset) return bad("(bundle " + p.name + ") holds no " + read.type + " " + read.asset);
      auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
      if (!text) continue;
      // Read through as the script reader reads a pack.
      std::vector<ScriptPackRecord> records;
      std::string error;
      if (!ScriptPack::Parse(text->bytes(), &records, &error))
        return bad("(bundle " + p.name + ") holds script pack " + read.asset +
                   " that does not read: " + error);
      pack_place[p.name] = &p;
      for (const ScriptPackRecord& r : records) {
        auto [it, fresh] = script_pack.emplace(r.name, p.name);
        if (fresh) continue;
        // One of the two packs is not what its name says: the reader would keep one script and lose the
        // other. The line names the one that is not the package's own.
        const Place* other = pack_place[it->second];
        // The file the version in use runs on is not the new one's fault.
        auto in_use = [&](const Place* q) {
          if (!q) return false;
          if (q->shipped) return true;
          const AssetBundleInfo* now = &set == &ext ? nullptr : ext.list_.Find(q->name);
          return now && EqualsNoCase(now->md5_, q->md5);
        };
        const Place& blamed = in_use(&p) && other && !in_use(other) ? *other : p;
        const std::string& second = &blamed == &p ? it->second : p.name;
        StartupFault f{
            blamed.path,
            "(bundle " + blamed.name + ") gives the script " + r.name + " that " + second + " gives too",
            {}};
        for (const Place* q : {&p, other})
          if (q && q->in_data_folder) f.bad_md5s.push_back(q->md5);
        return f;
      }
    }
  }
  return std::nullopt;
}

void AssetBundleDataBase::_ForgetBadFiles(const StartupFault& fault) {
  if (fault.bad_md5s.empty()) return;
  for (AssetBundleSet* set : {sExternalSet.get(), sDownloadSet.get()}) {
    if (!set) continue;
    bool changed = false;
    for (const std::string& md5 : fault.bad_md5s) changed = set->file_state_.erase(md5) > 0 || changed;
    if (changed) set->WriteState();
  }
  for (const AssetBundleSet* set : {sExternalSet.get(), sDownloadSet.get()})
    if (set)
      for (const std::string& md5 : fault.bad_md5s) RemoveBundleFile(*set, md5, "AssetBundleDataBase");
}

void AssetBundleDataBase::DownloadOtherPatch(const std::string& language, int priority_limit, PatchCallback callback) {
  LogInfo("DownloadOtherPatch " + language + " " + std::to_string(priority_limit));
  auto pass = std::make_shared<PatchPass>();
  pass->what = "DownloadOtherPatch";
  pass->generation = ++pass_generation_;
  pass->callback = std::move(callback);
  if (!_CancelRunningPass(pass)) return;
  CancelDownloads();
  if (!sDownloadSet || !sExternalSet) {
    LogError("DownloadOtherPatch before start-up");
    return _FinishPatchPass(pass, false);
  }
  _RunPatchPass(pass, language, priority_limit, &AssetBundleDataBase::sExternalSet);
}

void AssetBundleDataBase::VeritySet(VerifyCallback callback, bool repair) {
  // Each call gets its own answer: a call while a pass runs waits for it, then runs whole.
  if (verify_routine_) {
    LogInfo("VeritySet: queued behind the running pass");
    verify_queue_.push_back({std::move(callback), repair});
    return;
  }
  _StartVerify(std::move(callback), repair);
}

void AssetBundleDataBase::_StartVerify(VerifyCallback callback, bool repair) {
  verify_routine_ = std::make_unique<engine::Routine>(_CoVeritySet(std::move(callback), repair));
  // The first step runs at once, as a started routine's does.
  if (!verify_routine_->MoveNext()) verify_routine_.reset();
}

void AssetBundleDataBase::_StepVerify() {
  if (!verify_routine_) return;
  bool more = false;
  try {
    more = verify_routine_->MoveNext();
  } catch (const std::exception& e) {
    LogError(std::string("AssetBundleDataBase VeritySet error: ") + e.what());
  }
  if (more) return;
  verify_routine_.reset();
  if (verify_queue_.empty()) return;
  QueuedVerify next = std::move(verify_queue_.front());
  verify_queue_.pop_front();
  _StartVerify(std::move(next.callback), next.repair);
}

engine::Routine AssetBundleDataBase::_CoVeritySet(VerifyCallback callback, bool repair) {
  LogInfo(std::string("VeritySet ") + (repair ? "True" : "False"));
  co_yield nullptr;
  if (!sDownloadSet || !sExternalSet) {
    LogError("VeritySet before start-up");
    co_return;
  }
  std::int64_t error_bytes = 0, missing_bytes = 0;
  const std::int64_t prefix = AssetBundleConst::file_offset();
  // Copies: the scripts may change the catalogue between frames.
  std::vector<PatchEntry> entries;
  entries.reserve(sDownloadSet->list_.size());
  for (const AssetBundleInfo& e : sDownloadSet->list_)
    entries.push_back({std::string(e.name_), std::string(e.md5_), e.size_, e.priority_});
  int counter = 0;
  for (const PatchEntry& e : entries) {
    if (++counter > kVerifyEntriesPerFrame) {
      counter = 0;
      co_yield nullptr;
      if (!sExternalSet) co_return;
    }
    if (sInnerSet && sInnerSet->GetState(e.md5)) continue;
    const std::int64_t expected = std::int64_t{e.size} + prefix;
    const std::string path = sExternalSet->path_ + AssetBundleSet::GetFileRelativePath(e.md5);
    if (NativeAppUtils::IsFileExists(path)) {
      if (NativeAppUtils::GetFileSize(path) == expected && EqualsNoCase(_CalcFileMD5(path, prefix), e.md5)) continue;
      error_bytes += expected;
      if (repair) {
        RemoveBundleFile(*sExternalSet, e.md5, "VeritySet");
        sExternalSet->file_state_.erase(e.md5);
      }
      LogInfo("VeritySet error " + e.name + " " + std::to_string(expected));
    } else {
      missing_bytes += expected;
      if (repair) sExternalSet->file_state_.erase(e.md5);
      LogInfo("VeritySet missing " + e.name + " " + std::to_string(expected));
    }
  }
  sExternalSet->WriteState();
  LogInfo("VeritySet summary: " + std::to_string(error_bytes) + " " + std::to_string(missing_bytes));
  if (callback) callback(error_bytes, missing_bytes);
}

}  // namespace AssetBundles
