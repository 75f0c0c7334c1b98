// DataFiles: the asset pipeline's one layer of changes to files in the data folder (the catalogue
// files, the trial's record, bundle files, download temporaries and their folders).
//
//   DataFiles::WriteReplacing(dir + "_AssetBundleSet.txt", bytes, "WriteSet");
//   std::FILE* f = DataFiles::OpenAppend(path, "AddState");  DataFiles::Append(f, record, path, "AddState");
//   DataFiles::Move(staged, target, "_OnDownloadMinPatch");  DataFiles::SyncDir(folder, "_OnDownloadMinPatch");
//
// Every operation passes the seam first (StepPoint, assets/asset_log.h), so a test can stop the process
// at any one or make it fail with an errno. Nothing here follows a symbolic link at the name it changes:
// a file is opened with O_NOFOLLOW (a link there fails with ELOOP, its target untouched), a replacing
// write renames over the name (a link there is replaced, not followed), and a folder that is a link is
// refused. Failures throw std::runtime_error "AssetBundleSet.<operation>: cannot <do> <path>: <why>"
// (the operation as the caller names it). Main thread only.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace AssetBundles::DataFiles {

// The whole file at `path`: a temporary of this process beside it (created exclusively), written,
// fsynced, renamed over `path`, then the folder fsynced, so that a crash leaves the old file or the new
// one and the rename lasts. A failure removes the temporary.
void WriteReplacing(const std::string& path, std::string_view bytes, const char* operation);
// `path` opened for appending (created when missing).
std::FILE* OpenAppend(const std::string& path, const char* operation);
// The same, for the file `name` beneath the folder open at `dir` (AT_FDCWD: the current folder), so
// that a file judged beneath a folder is reached through that folder only; `path` names it in messages
// (and the seam's steps).
void WriteReplacingAt(int dir, const std::string& name, const std::string& path, std::string_view bytes,
                      const char* operation);
std::FILE* OpenAppendAt(int dir, const std::string& name, const std::string& path, const char* operation);
// `bytes` appended to an OpenAppend file and flushed to the system.
void Append(std::FILE* file, std::string_view bytes, const std::string& path, const char* operation);
// Removes the file; one that is not there is no failure.
void Remove(const std::string& path, const char* operation);
// Renames `from` to `to`, replacing a file there.
void Move(const std::string& from, const std::string& to, const char* operation);
// Creates the folder and its parents when missing; a link or a file in their place is refused.
void MakeDirs(const std::string& dir, const char* operation);
// fsync of a file's bytes, of a folder's entries.
void SyncFile(const std::string& path, const char* operation);
void SyncDir(const std::string& dir, const char* operation);
// Tests that stop a process at each step of a pass: false skips the fsync calls themselves (their
// seam points stay), which only a power loss could tell apart. True by default.
void SetSyncs(bool on);

}  // namespace AssetBundles::DataFiles
