// The trial of a switched-to version: start-up's decision and the host's word at the end of GameInit.
#include <filesystem>
#include <optional>
#include <string>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_data_base.h"
#include "assets/asset_log.h"
#include "host/native_app_utils.h"

namespace AssetBundles {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

void AssetBundleDataBase::_DecideTrial() {
  trial_start_ = false;
  const std::string dir = sExternalSet->path_;
  std::string error;
  if (!trial_.Read(dir, &error))
    LogError("AssetBundleDataBase: " + dir + PatchTrial::file_name + " " + error +
             "; no version is taken as on trial");
  if (trial_.restore) {
    // A give-up that a kill cut: its record stands, its catalogue files are put back again.
    _RestoreKept();
    trial_.restore = false;
    try {
      trial_.Write(dir);
    } catch (const std::exception& e) {
      LogError(std::string("AssetBundleDataBase: ") + e.what());
    }
  }
  if (!trial_.trial) return;
  const PatchTrial::Version t = *trial_.trial;
  if (!Is(ReadCatalogueFiles(dir), t)) {
    // The switch committed; a kill or a write error kept its catalogue files from the data folder. They
    // are staged in the download folder.
    auto staged = ReadCatalogueFiles(AssetBundleConst::download_path());
    std::string why = "its catalogue files are not in the download folder";
    if (Is(staged, t)) {
      try {
        WriteCatalogueFiles(dir, *staged);
        LogInfo("AssetBundleDataBase: the switch to " + Named(t) + " is finished");
        why.clear();
      } catch (const std::exception& e) {
        why = std::string("its catalogue files cannot be written: ") + e.what();
      }
    }
    if (!why.empty()) {
      LogError("AssetBundleDataBase: " + Named(t) + " is given up: " + why + "; " + _GiveUp(why) +
               " is used instead");
      return;
    }
  }
  std::string why = trial_.failed;
  if (why.empty() && trial_.starts >= PatchTrial::kStartsAllowed)
    why = std::to_string(trial_.starts) + " starts on it ended before the end of GameInit";
  if (why.empty()) {
    ++trial_.starts;
    try {
      trial_.Write(dir);
      trial_start_ = true;
      LogInfo("AssetBundleDataBase: " + Named(t) + " is on trial, start " + std::to_string(trial_.starts) +
              " of " + std::to_string(PatchTrial::kStartsAllowed));
      return;
    } catch (const std::exception& e) {
      why = std::string("its start cannot be counted: ") + e.what();
    }
  }
  LogError("AssetBundleDataBase: " + Named(t) + " is given up: " + why + "; " + _GiveUp(why) +
           " is used instead");
}

std::string AssetBundleDataBase::_GiveUp(const std::string& why) {
  const std::string dir = sExternalSet->path_;
  trial_.AddGivenUp(*trial_.trial, why);
  trial_.trial.reset();
  trial_.starts = 0;
  trial_.failed.clear();
  trial_.restore = true;
  try {
    trial_.Write(dir);  // recorded first: a kill during the restore has the next start do it again
  } catch (const std::exception& e) {
    LogError(std::string("AssetBundleDataBase: the give-up is not recorded: ") + e.what());
  }
  std::string runs = _RestoreKept();
  trial_.restore = false;
  try {
    trial_.Write(dir);
  } catch (const std::exception&) {
  }
  return runs;
}

std::string AssetBundleDataBase::_RestoreKept() {
  const std::string dir = sExternalSet->path_;
  const std::string shipped =
      "the shipped set (data version " + std::to_string(sInnerSet ? sInnerSet->svn_version_ : 0) + ")";
  try {
    if (auto kept = ReadCatalogueFiles(dir + PatchTrial::kept_folder)) {
      WriteCatalogueFiles(dir, *kept);
      return "the last version that ran (data version " + std::to_string(kept->version) + ")";
    }
    // None kept: the shipped set, as at a first start.
    StepPoint("catalogue version");
    fs::remove(dir + AssetBundleConst::set_version_filename);
    StepPoint("catalogue set");
    fs::remove(dir + AssetBundleConst::set_filename);
  } catch (const std::exception& e) {
    LogError(
        std::string("AssetBundleDataBase: the catalogue of the last version that ran cannot be put back: ") +
        e.what());
  }
  return shipped;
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
    fs::remove(kept + AssetBundleConst::set_version_filename);
    fs::remove(kept + AssetBundleConst::set_filename);
    return;
  }
  fs::create_directories(kept);
  WriteCatalogueFiles(kept, *files);
}

void AssetBundleDataBase::OnStartupRan(const std::string& fault) {
  if (!sExternalSet) return;
  const std::string dir = sExternalSet->path_;
  if (trial_start_ && trial_.trial) {
    trial_start_ = false;
    const PatchTrial::Version t = *trial_.trial;
    PatchTrial next = trial_;
    if (!fault.empty()) {
      next.failed = fault;
      LogError("AssetBundleDataBase: " + Named(t) + " on trial did not start: " + fault +
               "; the next start gives it up");
    } else {
      next.trial.reset();
      next.starts = 0;
      next.failed.clear();
      LogInfo("AssetBundleDataBase: " + Named(t) + " ran to the end of GameInit and is kept");
    }
    try {
      next.Write(dir);
      trial_ = std::move(next);
    } catch (const std::exception& e) {
      LogError(std::string("AssetBundleDataBase: the trial's result is not recorded: ") + e.what());
      return;
    }
  }
  if (fault.empty()) SweepUnused();
}

}  // namespace AssetBundles
