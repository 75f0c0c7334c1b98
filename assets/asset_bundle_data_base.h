// AssetBundleDataBase: the three bundle catalogues, where each bundle's file comes from, and the patch
// and verification passes over them.
//
//   AssetBundleDataBase& db = AssetBundleManager::database();
//   co_yield db.CoInit();                               // reads and chooses the three sets
//   auto op = db.LoadAssetBundle("ui.login.abd", 10);   // done at once, or after a download
//   db.Update();                                        // once per frame: downloads, verification
//
// Start-up (CoInit, done in its first step) reads the inner set (package; its packed form from the
// streaming-assets folder when the loose version file cannot be read), then chooses the external set (the
// writable data folder) in one place: the data folder's set is used only when start-up can run it (its
// version, set and state files read, the set file's MD5 is the one its version file records, its version
// is at least the inner one, and its start-up bundles pass _CheckCanStart); otherwise, whatever the
// reason, it is replaced by copies of the inner version and set files, with one error line naming the
// file and the reason (an older data version, an application update, and a first start say nothing).
// The state stays, so files downloaded earlier stay usable when their MD5 is still listed; a data-folder
// file that failed the check leaves the state and is deleted, so the next pass fetches it again, and a bad
// data-folder copy of a file the package has gives way to the package's. Then the download set (the patch
// staging folder), replaced by copies of the external files when the external set was replaced or its
// version file is missing.
//
// Source of a bundle file (LoadAssetBundle): a name the external list lacks is done at once without a
// bundle. Otherwise its MD5 decides: in the external state, the file in the external folder; else in
// the inner state, the package's file of that MD5 (a loose file, or its pack file at its offset);
// else a download of download_url + "data/XX/MD5.abd" into the external folder (joining a running
// download of that URL; a minimum patch pass's download is joined too, and its bundle taken from the
// download folder where the pass saved it). A downloaded file is installed (state entry, then load) only once
// its length and the MD5 of its bundle bytes match the catalogue entry; the downloader retries a mismatch
// within its limits, then the load is done without a bundle. A download that fails for good, a load before
// start-up or without download_url, and a load whose download a patch pass cancels end the same way
// (done, no bundle, logged), so the loading manager calls its waiting requesters back with none.
//
// Patch passes (GetPatchSize, DownloadMinPatch, DownloadOtherPatch) work towards the download set's
// list: its entries whose MD5 no state holds, that pass the language filter (a name containing
// "language." counts only when it ends with the given language) and whose priority is at most the
// limit, or that start-up needs whatever its priority (startup_bundles, the manifest bundle): a
// version is never switched to without what its first start loads before a script could mend it.
// Downloads are requested at their priority, at most AssetBundleConst::max_priority (a queued
// download above it would never be promoted). DownloadMinPatch downloads them into the download
// folder, then moves them into the external folder and switches the external catalogue to the download
// version; the external state file is written before any file that the new version no longer lists is
// deleted. DownloadOtherPatch downloads into the external folder without a switch. Each pass calls back once:
// true when every file arrived (and, for the minimum pass, after the switch), false as soon as one cannot be
// had (logged; a minimum pass then does not switch). Each pass first cancels every running download; a pass
// cancelled by a later one is answered false at once ("<pass> failed: cancelled by a later <pass>"); one
// that ClearAll drops (a restart, the quit) is not answered. The switch resets the loading manager
// (AssetBundleManager::PrepareForUpdate): loads are refused until the next start-up. A staged file
// that is gone (a run killed after its move) is recorded when its destination has the catalogue's
// length and MD5. Before it changes anything the switch applies start-up's check to the download version
// (its list must be the one its version names, so a set file that did not read is refused, as is a
// version naming one bundle file under two names; its start-up bundles, staged or at hand, must pass
// _CheckCanStart): a refused version fails the pass, the version in use keeps serving, the log names the
// file and the reason, and a staged or moved file that failed leaves the states so the next pass fetches
// it again. The first two are also checked before the pass downloads anything. A file-system error of the
// switch fails the pass (logged, callback false); when it happens before the catalogue switched, the
// loading manager serves the version in use again.
// Deletions and moves touch only files named by a 32-hex MD5 inside their set's folder.
//
// VeritySet checks the external folder against the download set's list, 50 entries in the first
// frame after the call and 51 in each later one, stepped by Update: a file of the wrong length or MD5
// (compared without regard to case) counts as error bytes, an absent one as missing bytes (size + 32
// each); with repair a bad file is deleted and its MD5 leaves the external state. The external state
// file is written, then the callback gets (error bytes, missing bytes). A call while a pass runs is queued
// and runs whole after it, so every call gets its own answer. ClearAll stops a running pass and drops the
// queued ones without calling back.
//
// Failures are logged with the class and operation. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_bundle_downloader.h"
#include "assets/asset_bundle_set.h"
#include "assets/load_operation_base.h"
#include "assets/patch_trial.h"
#include "engine/core/routine.h"

namespace engine {
class AssetBundle;
}

namespace AssetBundles {

class AssetBundleDataBase {
 public:
  // Called once per pass: true when it completed, false when a file could not be had.
  using PatchCallback = std::function<void(bool ok)>;
  using VerifyCallback = std::function<void(std::int64_t error_bytes, std::int64_t missing_bytes)>;

  // Entries checked in each frame of a verification pass (the first frame checks one fewer).
  static constexpr int kVerifyEntriesPerFrame = 50;

  // The bundles a start-up loads before any script runs, by bundle name: `required` ones (the script
  // packs; a version without them cannot start) and `if_listed` ones (preloads; a version may go
  // without them). The entry services install the game's; without it only the manifest bundle counts.
  // `reads`: what start-up takes from required bundles (bundle, asset name, asset type); a version whose
  // file of such a bundle does not hold it cannot start either.
  struct StartupAsset {
    std::string bundle, asset, type;
  };
  struct StartupBundles {
    std::vector<std::string> required;
    std::vector<std::string> if_listed;
    std::vector<StartupAsset> reads;
  };
  static std::function<StartupBundles()> startup_bundles;

  AssetBundleDataBase();
  ~AssetBundleDataBase();
  AssetBundleDataBase(const AssetBundleDataBase&) = delete;
  AssetBundleDataBase& operator=(const AssetBundleDataBase&) = delete;

  AssetBundleDownloader downloader;
  // None before start-up and after ClearAll. Shared: the scripts may hold a catalogue across ClearAll.
  std::shared_ptr<AssetBundleSet> sInnerSet;
  std::shared_ptr<AssetBundleSet> sExternalSet;
  std::shared_ptr<AssetBundleSet> sDownloadSet;
  // Base URL of the bundle files; must end with "/". Survives ClearAll.
  std::optional<std::string> download_url;

  // Start-up; ends in its first step. Throws std::runtime_error when no inner set can be read (no
  // loose version file and no pack index): start-up cannot go on.
  engine::Routine CoInit();
  // Per frame: the downloader's work, then one step of a running verification.
  void Update();
  // A new load operation carrying `priority` (lower = more urgent), done now or after a download.
  std::shared_ptr<AssetBundleLoadOpt> LoadAssetBundle(const std::string& name, int priority);
  // Raises the urgency of the download a load waits for (only a queued download moves).
  void AddLoadPriority(const std::shared_ptr<AssetBundleLoadOpt>& opt, int priority);
  // Every dependency, direct and indirect, from the external set's manifest (the inner one's when
  // there is no external set); empty when there is no manifest.
  std::vector<std::string> GetAllDependencies(const std::string& name) const;
  // Cancels every download (waiting loads end without a bundle), stops a verification, closes the
  // state writers and forgets the three catalogues.
  void ClearAll();
  std::shared_ptr<engine::AssetBundle> _LoadAssetBundleFromFile(AssetBundleSet& set, const std::string& name);
  // Whether the version in use loads `name` from the package's own file (not a downloaded one).
  bool IsShipped(const std::string& name) const;

  // --- patching and verification (asset_bundle_data_base_patch.cpp) ---
  std::int64_t GetPatchSize(const std::string& language, int priority_limit);
  void DownloadMinPatch(const std::string& language, int priority_limit, PatchCallback callback);
  void DownloadOtherPatch(const std::string& language, int priority_limit, PatchCallback callback);
  void VeritySet(VerifyCallback callback, bool repair);
  bool IsVerifying() const { return verify_routine_ != nullptr; }

  // --- the trial of a switched-to version (asset_bundle_data_base_trial.cpp) ---
  // The host's word that this start reached the end of GameInit: `fault` empty when it did without a
  // script error, else what failed. A version on trial is kept, or recorded as failed (the next start
  // gives it up); a start that ran sweeps the files no version uses.
  void OnStartupRan(const std::string& fault);
  // Removes the external folder's bundle files that neither the version in use nor the download set
  // lists (state first, then the files), and stray temporary catalogue files; not while a version is on
  // trial. Errors are logged; a later start goes on.
  void SweepUnused();
  const PatchTrial& trial() const { return trial_; }
  // Whether this start runs a version on trial.
  bool OnTrial() const { return trial_start_; }

  // MD5 of the file's bytes from `offset` to the end, as 32 upper-case hexadecimal digits, hashed in
  // a stream; empty when the file cannot be read.
  static std::string _CalcFileMD5(const std::string& path, std::int64_t offset);

 private:
  struct PatchEntry {
    std::string name;
    std::string md5;
    std::int32_t size = 0;
    std::int32_t priority = 0;
  };
  struct PatchPass;

  void _CoInitABSet();
  void _LoadInnerFromPack();
  std::shared_ptr<engine::AssetBundle> LoadFromInner(const std::string& md5);
  void OnBundleDownloaded(const std::weak_ptr<AssetBundleLoadOpt>& op, const std::string& name,
                          const std::string& md5, const std::shared_ptr<DownloadInfo>& info, bool add_state);
  // Cancels every download; loads that waited for one end without a bundle.
  void CancelDownloads();
  // Length and MD5 as the record gives them; with `name`, also a bundle that opens and carries that name.
  AssetBundleDownloader::Verify VerifierFor(const std::string& md5, std::int32_t size,
                                            std::string_view name = {}) const;
  // Start-up bundle name (language variant applied) -> whether a version must list it.
  std::unordered_map<std::string, bool> _StartupNeeds(const std::string& language) const;
  std::vector<PatchEntry> _FilterPatch(const std::string& language, int priority_limit) const;
  // The names of `set`'s entries that share one bundle file (one MD5), as "a.abd and b.abd (MD5 ...)";
  // empty when every entry has a file of its own.
  static std::string _SharedFiles(const AssetBundleSet& set);
  void _OnDownloadMinPatch(const std::string& language);
  // Why the switch to `dl` is refused before anything is downloaded or changed: two names on one file,
  // a list that is not the one its version names, a version below the shipped one, a version given up.
  // Empty when it is not (or when there is nothing to switch).
  std::string _RefuseSwitch(const AssetBundleSet& dl) const;
  // Start-up, before the data folder's set is read: finishes a switch a kill cut after its commit, puts
  // back the catalogue of a give-up, counts a start on trial or gives the version on trial up.
  void _DecideTrial();
  // The give-up of the version on trial: recorded, then the kept catalogue files (or none: the shipped
  // set) put back. Returns what runs instead, as the log says it.
  std::string _GiveUp(const std::string& why);
  // Puts the kept catalogue files back (none kept: removes the data folder's, so the shipped set runs).
  // Returns what then runs; `error` says why it could not (the files are then as they were, or half).
  std::string _RestoreKept(std::string* error);
  // What a start runs when it cannot run the version on trial: the kept version, else the shipped set.
  std::string _VouchedName() const;
  // This start runs that from memory (start-up writes no catalogue file).
  void _RunVouchedFromMemory();
  // Writes the record; false (logged once, retried each second by Update) when it cannot.
  bool _WriteTrialRecord(const PatchTrial& record);
  void _RetryTrialRecord();
  // The switch's staging of the version in use's catalogue files into "kept/".
  void _KeepVersionInUse();
  // Why start-up could not run a version: the file at fault (named as the log shows it) and the reason,
  // and the MD5s of the data folder's bundle files found bad.
  struct StartupFault {
    std::string file;
    std::string why;
    std::vector<std::string> bad_md5s;
  };
  // The one rule of what start-up can run, applied by start-up to the data folder's set and by the switch
  // to the download set: `set`'s list, each start-up bundle's file taken as start-up takes it (the data
  // folder's file when the external state holds its MD5, else a staged one the switch would move there,
  // else the package's), opened and checked as
  // start-up opens it, its own bundle name that of its record, every script pack read through record by
  // record as the script reader reads it, and no script given by two packs. None when it can start.
  // Versions whose start-up bundles are all the package's own files are the shipped set's business and
  // are not opened.
  std::optional<StartupFault> _CheckCanStart(const AssetBundleSet& set, const std::string& language) const;
  // Takes the fault's bad files out of the external and download states (and their files out of the
  // external folder), so that the next pass fetches them again; writes the states it changed.
  void _ForgetBadFiles(const StartupFault& fault);
  // Why `set`'s list is not the list its version names (the MD5 of the set file it writes differs from the
  // version's set MD5: a set file that did not read leaves the list of another version); empty when it is.
  static std::string _ListMismatch(const AssetBundleSet& set);
  // Reads the data folder's version, set and state files into sExternalSet: ext_kept_ when they read and
  // agree (the set file's MD5 is the one its version records) and the version is at least the package's;
  // else the fault naming the file, or none for a first start or an older data version.
  std::optional<StartupFault> _ReadDataFolderSet();
  // One patch pass: the filtered entries by priority, each downloaded into the set `target` names.
  void _RunPatchPass(const std::shared_ptr<PatchPass>& pass, const std::string& language, int priority_limit,
                     std::shared_ptr<AssetBundleSet> AssetBundleDataBase::*target);
  void _FinishPatchPass(const std::shared_ptr<PatchPass>& pass, bool ok);
  // Answers the running pass false (cancelled by `next`); false when that answer started a later pass,
  // which cancels `next` (then answered false too).
  bool _CancelRunningPass(const std::shared_ptr<PatchPass>& next);
  std::weak_ptr<PatchPass> running_pass_;
  engine::Routine _CoVeritySet(VerifyCallback callback, bool repair);
  void _StartVerify(VerifyCallback callback, bool repair);
  // One step of the running verification; the next queued one starts when it ends.
  void _StepVerify();
  struct QueuedVerify {
    VerifyCallback callback;
    bool repair = false;
  };
  std::deque<QueuedVerify> verify_queue_;

  // Inner set: the name of an entry of each MD5 the inner state holds.
  std::unordered_map<std::string, std::string> inner_by_md5_;
  std::vector<std::weak_ptr<AssetBundleLoadOpt>> waiting_loads_;
  std::unique_ptr<engine::Routine> verify_routine_;
  std::uint64_t pass_generation_ = 0;
  PatchTrial trial_;
  bool trial_start_ = false;       // this start runs the version on trial
  // This start runs a catalogue from memory, not the data folder's: the kept version's files, or (both
  // empty) the shipped set.
  bool memory_run_ = false;
  std::string memory_version_, memory_set_;
  bool record_unwritten_ = false;  // trial_ differs from the record on disk: retried, no sweep meanwhile
  bool swept_pending_ = false;     // a sweep waits for the record
  double record_retry_at_ = 0;
  bool ext_kept_ = false;          // start-up: the data folder's catalogue files read and agree
  bool state_unreadable_ = false;  // start-up: the data folder's state file exists but does not read
};

}  // namespace AssetBundles
