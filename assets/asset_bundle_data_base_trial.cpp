// The trial of a switched-to version: start-up's decision and the host's word once a start has run.
//
// The bookkeeping's own rule: a mark that must be acted on (the record's "restore", a catalogue write
// the switch left) is cleared only once its act succeeded, so a later start finishes what an earlier one
// could not; and a failure of the client's own writes never gives a version up. Where this start cannot
// record what it runs (a full or read-only disk), it runs what it can vouch for (the last version that
// ran, or the shipped set) from memory, writes no catalogue file, and says so in one line.
#include <chrono>
#include <optional>
#include <string>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_data_base.h"
#include "assets/asset_log.h"
#include "assets/data_files.h"
#include "host/native_app_utils.h"

namespace AssetBundles {
namespace {

// The bytes of a file that is there; none, without a line, when it is not.
std::optional<std::string> ReadIfThere(const std::string& path) {
  if (!NativeAppUtils::IsFileExists(path)) return std::nullopt;
  return AssetBundleSet::_ReadFile(path);
}

// A folder's version and set files, when they read and agree (the set file's MD5 is the version's).
struct CatalogueFiles {
  std::string version_bytes, set_bytes;
  std::int32_t version = 0;
  std::string md5;
};
std::optional<CatalogueFiles> ReadCatalogueFiles(const std::string& dir) {
  auto version = ReadIfThere(dir + AssetBundleConst::set_version_filename);
  auto set = ReadIfThere(dir + AssetBundleConst::set_filename);
  if (!version || !set) return std::nullopt;
  AssetBundleSet probe(dir);
  if (!probe.ReadVersion(*version) || AssetBundleSet::MD5Text(*set) != probe.md5_) return std::nullopt;
  return CatalogueFiles{std::move(*version), std::move(*set), probe.svn_version_, probe.md5_};
}

bool Is(const std::optional<CatalogueFiles>& files, const PatchTrial::Version& v) {
  return files && files->version == v.version && files->md5 == v.md5;
}

// Set first, then version: a start that finds them disagreeing finishes or undoes the step that wrote them.
void WriteCatalogueFiles(const std::string& dir, const CatalogueFiles& files) {
  StepPoint("catalogue set");
  AssetBundleSet::WriteFileReplacing(dir + AssetBundleConst::set_filename, files.set_bytes, "WriteSet");
  StepPoint("catalogue version");
  AssetBundleSet::WriteFileReplacing(dir + AssetBundleConst::set_version_filename, files.version_bytes,
                                     "WriteVersion");
}

std::string Named(const PatchTrial::Version& v) {
  return "data version " + std::to_string(v.version) + " (set MD5 " + v.md5 + ")";
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double kRecordRetrySeconds = 1.0;

}  // namespace

std::string AssetBundleDataBase::_VouchedName() const {
  if (auto kept = ReadCatalogueFiles(sExternalSet->path_ + PatchTrial::kept_folder))
    return "the last version that ran (data version " + std::to_string(kept->version) + ")";
  return "the shipped set (data version " + std::to_string(sInnerSet ? sInnerSet->svn_version_ : 0) + ")";
}

void AssetBundleDataBase::_RunVouchedFromMemory() {
  memory_run_ = true;
  memory_version_.clear();
  memory_set_.clear();
  if (auto kept = ReadCatalogueFiles(sExternalSet->path_ + PatchTrial::kept_folder)) {
    memory_version_ = std::move(kept->version_bytes);
    memory_set_ = std::move(kept->set_bytes);
  }
}

void AssetBundleDataBase::_DecideTrial() {
  trial_start_ = false;
  memory_run_ = false;
  memory_version_.clear();
  memory_set_.clear();
  record_unwritten_ = false;
  const std::string dir = sExternalSet->path_;
  std::string error;
  if (!trial_.Read(dir, &error))
    LogError("AssetBundleDataBase: " + dir + PatchTrial::file_name + " " + error +
             "; no version is taken as on trial");
  if (trial_.restore && !trial_.trial) {
    // A give-up whose catalogue files are not back yet (a kill or a failed write cut it): again. The mark
    // goes only once they are.
    std::string why;
    const std::string runs = _RestoreKept(&why);
    if (!why.empty()) {
      _RunVouchedFromMemory();
      LogError("AssetBundleDataBase: the catalogue of the version given up cannot be replaced yet (" + why +
               "); this start runs " + runs + " from memory, and a later start puts it back");
      return;
    }
    trial_.restore = false;
    _WriteTrialRecord(trial_);  // else a later start restores again, which changes nothing
  }
  if (!trial_.trial) return;
  const PatchTrial::Version t = *trial_.trial;
  if (!Is(ReadCatalogueFiles(dir), t)) {
    // The switch committed; a kill or a write error kept its catalogue files from the data folder. They
    // are staged in the download folder.
    auto staged = ReadCatalogueFiles(AssetBundleConst::download_path());
    if (!Is(staged, t)) {
      const std::string why = "its catalogue files are not in the download folder";
      LogError("AssetBundleDataBase: " + Named(t) + " is given up: " + why + "; " + _GiveUp(why) +
               " is used instead");
      return;
    }
    try {
      WriteCatalogueFiles(dir, *staged);
      LogInfo("AssetBundleDataBase: the switch to " + Named(t) + " is finished");
    } catch (const std::exception& e) {
      // Our own write failed: the version is not to blame, and it is not run unwatched either.
      _RunVouchedFromMemory();
      LogError("AssetBundleDataBase: the switch to " + Named(t) + " cannot be finished (" + e.what() +
               "); this start runs " + _VouchedName() + " from memory, and a later start tries " +
               Named(t) + " again");
      return;
    }
  }
  std::string why = trial_.failed;
  if (why.empty() && trial_.starts >= PatchTrial::kStartsAllowed)
    why = std::to_string(trial_.starts) + " starts on it ended before they had run";
  if (!why.empty()) {
    LogError("AssetBundleDataBase: " + Named(t) + " is given up: " + why + "; " + _GiveUp(why) +
             " is used instead");
    return;
  }
  PatchTrial next = trial_;
  ++next.starts;
  try {
    StepPoint("count");
    next.Write(dir);
  } catch (const std::exception& e) {
    // A start that cannot be counted is not run: a version that fails would otherwise fail for ever.
    _RunVouchedFromMemory();
    LogError("AssetBundleDataBase: " + Named(t) + " is on trial, but this start cannot be counted (" +
             e.what() + "); this start runs " + _VouchedName() + " from memory, and a later start tries " +
             Named(t) + " again");
    return;
  }
  trial_ = std::move(next);
  trial_start_ = true;
  LogInfo("AssetBundleDataBase: " + Named(t) + " is on trial, start " + std::to_string(trial_.starts) + " of " +
          std::to_string(PatchTrial::kStartsAllowed));
}

std::string AssetBundleDataBase::_GiveUp(const std::string& why) {
  const std::string dir = sExternalSet->path_;
  PatchTrial next = trial_;
  next.AddGivenUp(*next.trial, why);
  next.trial.reset();
  next.starts = 0;
  next.failed.clear();
  next.restore = true;
  // Recorded first: a kill or a failure during the restore has the next start do it again. When even
  // this cannot be written, the record still says what it said, and the next start decides the same.
  std::string unrecorded;
  try {
    StepPoint("give up");
    next.Write(dir);
  } catch (const std::exception& e) {
    unrecorded = e.what();
  }
  trial_ = std::move(next);
  std::string restore_error;
  std::string runs = _RestoreKept(&restore_error);
  if (!restore_error.empty()) {
    _RunVouchedFromMemory();
    runs += " (from memory: its catalogue cannot be put back yet, " + restore_error + "; a later start does)";
  } else if (unrecorded.empty()) {
    trial_.restore = false;
    _WriteTrialRecord(trial_);  // the mark stays when this fails: a later restore changes nothing
  }
  if (!unrecorded.empty()) {
    runs += " (the give-up is not recorded yet, " + unrecorded + "; a later start gives it up)";
    record_unwritten_ = true;  // retried; nothing is swept meanwhile
  }
  return runs;
}

std::string AssetBundleDataBase::_RestoreKept(std::string* error) {
  const std::string dir = sExternalSet->path_;
  const std::string runs = _VouchedName();
  try {
    if (auto kept = ReadCatalogueFiles(dir + PatchTrial::kept_folder)) {
      WriteCatalogueFiles(dir, *kept);
      return runs;
    }
    // None kept: the shipped set, as at a first start.
    StepPoint("catalogue version");
    DataFiles::Remove(dir + AssetBundleConst::set_version_filename, "RestoreKept");
    StepPoint("catalogue set");
    DataFiles::Remove(dir + AssetBundleConst::set_filename, "RestoreKept");
  } catch (const std::exception& e) {
    *error = e.what();
  }
  return runs;
}

bool AssetBundleDataBase::_WriteTrialRecord(const PatchTrial& record) {
  try {
    StepPoint("record");
    record.Write(sExternalSet->path_);
    record_unwritten_ = false;
    return true;
  } catch (const std::exception& e) {
    if (!record_unwritten_)
      LogError(std::string("AssetBundleDataBase: the trial's record is not written yet (tried again each second): ") +
               e.what());
    record_unwritten_ = true;
    record_retry_at_ = SteadySeconds() + kRecordRetrySeconds;
    return false;
  }
}

void AssetBundleDataBase::_RetryTrialRecord() {
  if (!record_unwritten_ || !sExternalSet || SteadySeconds() < record_retry_at_) return;
  if (_WriteTrialRecord(trial_)) {
    LogInfo("AssetBundleDataBase: the trial's record is written");
    if (swept_pending_) {
      swept_pending_ = false;
      SweepUnused();
    }
  }
}

void AssetBundleDataBase::_KeepVersionInUse() {
  // A version still on trial has not run: the version kept for it stays the one to go back to.
  if (trial_.trial) return;
  AssetBundleSet& ext = *sExternalSet;
  const std::string kept = ext.path_ + PatchTrial::kept_folder;
  const bool shipped =
      sInnerSet && ext.svn_version_ == sInnerSet->svn_version_ && ext.md5_ == sInnerSet->md5_;
  auto files = shipped ? std::nullopt : ReadCatalogueFiles(ext.path_);
  StepPoint("keep");
  if (!files) {
    // The shipped set (or a catalogue that does not read, which start-up would not run): a give-up
    // goes back to the shipped set.
    DataFiles::Remove(kept + AssetBundleConst::set_version_filename, "KeepVersionInUse");
    DataFiles::Remove(kept + AssetBundleConst::set_filename, "KeepVersionInUse");
    return;
  }
  DataFiles::MakeDirs(kept, "KeepVersionInUse");
  WriteCatalogueFiles(kept, *files);
}

void AssetBundleDataBase::OnStartupRan(const std::string& fault) {
  if (!sExternalSet) return;
  if (trial_start_ && trial_.trial) {
    trial_start_ = false;
    const PatchTrial::Version t = *trial_.trial;
    PatchTrial next = trial_;
    if (!fault.empty()) {
      next.failed = fault;
      LogError("AssetBundleDataBase: " + Named(t) + " on trial did not run: " + fault +
               "; the next start gives it up");
    } else {
      next.trial.reset();
      next.starts = 0;
      next.failed.clear();
      LogInfo("AssetBundleDataBase: " + Named(t) + " has run and is kept");
    }
    // In memory at once: this run acts on it; the file follows, now or at a retry.
    trial_ = std::move(next);
    if (!_WriteTrialRecord(trial_)) {
      swept_pending_ = fault.empty();
      return;
    }
  }
  if (fault.empty()) SweepUnused();
}

}  // namespace AssetBundles
