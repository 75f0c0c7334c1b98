#pragma once
// DataFolder: the client's own files and folders in the writable data folder (the log file and its
// archive folder, the scripts' temporary folder) are its own: a symbolic link in the place of one is
// never followed, so nothing the client writes there can land outside the data folder.
//
//   DataFolder::OwnFile(data + "/gamelog.txt");   // then open it as usual
//   DataFolder::OwnFolder(data + "/tmp");         // a real folder, made when missing
//
// Main thread only.
#include <string>

namespace DataFolder {

// A link at `path` is removed (its target untouched); a file or nothing there is left as it is.
// False when a link there cannot be removed.
bool OwnFile(const std::string& path);
// A link at `path` is replaced by a real folder; a missing folder is made. False when `path` is not a
// folder of its own afterwards.
bool OwnFolder(const std::string& path);

}  // namespace DataFolder
