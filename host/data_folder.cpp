/*
 * Replaces or removes symbolic links at the client's own paths, using lstat because it examines
 * the link itself and not its target.
 */
#include "host/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace DataFolder {

bool OwnFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool OwnFolder(const std::string& path) {
  if (!OwnFile(path)) return false;
  // An existing entry may also be a plain file, so EEXIST passes here and the lstat below decides.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace DataFolder
