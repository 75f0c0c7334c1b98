/*
 * Does the data folder's file operations so that a failure becomes a std::runtime_error naming the
 * operation and the path. Operations announce themselves through Step before the system calls it
 * covers, which lets the hook fail them first. WriteReplacing builds a new file beside the old one
 * and renames it over, so a reader finds either the old contents or the new. Append, Remove and
 * Move do not sync; a caller who needs their effect to last follows with SyncFile or SyncDir.
 */
#include "assets/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "assets/asset_log.h"

namespace AssetBundles::DataFiles {
namespace {

bool g_syncs = true;

int Fsync(int fd) { return g_syncs ? ::fsync(fd) : 0; }

[[noreturn]] void Fail(const char* operation, const char* what, const std::string& path, int error) {
  throw std::runtime_error(std::string("AssetBundleSet.") + operation + ": cannot " + what + " " + path + ": " +
                           std::strerror(error));
}

// The seam's failure as the operation's own.
void Step(const char* step, const char* operation, const char* what, const std::string& path) {
  try {
    StepPoint(step);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("AssetBundleSet.") + operation + ": cannot " + what + " " + path + ": " +
                             e.what());
  }
}

// "a/b" gives "a", "/a" gives "/", and "a" gives ".".
std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Throws the errno as a plain int, so callers must catch int. One write may take only part of the
// bytes, hence the loop.
void WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, and the throw would carry a stale one.
      if (n == 0) errno = EIO;
      throw errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// fsync of what `name` names beneath `dir` (`path` in messages), opened with `flags`; a folder some file
// systems cannot fsync (EINVAL) has nothing more to make last.
void SyncAt(int dir, const std::string& name, const std::string& path, int flags, const char* operation) {
  Step("fsync", operation, "sync", path);
  const int fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) Fail(operation, "sync", path, errno);
  const int ok = Fsync(fd);
  // Saved before close can overwrite errno.
  const int error = errno;
  ::close(fd);
  if (ok != 0 && !((flags & O_DIRECTORY) && error == EINVAL)) Fail(operation, "sync", path, error);
}

}  // namespace

void WriteReplacing(const std::string& path, std::string_view bytes, const char* operation) {
  WriteReplacingAt(AT_FDCWD, path, path, bytes, operation);
}

void WriteReplacingAt(int dir, const std::string& name, const std::string& path, std::string_view bytes,
                      const char* operation) {
  // A name of this process and write: two clients or two writers never share a temporary file.
  static std::atomic<std::uint64_t> serial{0};
  // For name "set", process 42 and the first write this is "set.42-1.tmp", in the target's own
  // folder, since a rename cannot cross file systems.
  const std::string temp = name + "." + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
  const std::string shown_temp = path + temp.substr(name.size());
  Step("write", operation, "write", path);
  const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) Fail(operation, "create", shown_temp, errno);
  int error = 0;
  try {
    WriteAllTo(fd, bytes);
    // Synced before the rename: otherwise a crash could leave the final name on incomplete
    // contents.
    Step("fsync", operation, "write", path);
    if (Fsync(fd) != 0) throw errno;
  } catch (int e) {
    error = e;
  } catch (const std::runtime_error&) {
    ::close(fd);
    ::unlinkat(dir, temp.c_str(), 0);
    throw;
  }
  // The first error wins; a close failure counts only if the writing went well.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    try {
      Step("rename", operation, "write", path);
    } catch (const std::runtime_error&) {
      ::unlinkat(dir, temp.c_str(), 0);
      throw;
    }
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) error = errno;
  }
  if (error != 0) {
    ::unlinkat(dir, temp.c_str(), 0);
    Fail(operation, "write", path, error);
  }
  // The rename is a change to the folder, so the folder is synced to make it last. A failure here
  // throws although the new file is already in place.
  SyncAt(dir, Parent(name), Parent(path), O_RDONLY | O_DIRECTORY, operation);
}

std::FILE* OpenAppend(const std::string& path, const char* operation) {
  return OpenAppendAt(AT_FDCWD, path, path, operation);
}

std::FILE* OpenAppendAt(int dir, const std::string& name, const std::string& path, const char* operation) {
  Step("append", operation, "open", path);
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) Fail(operation, "open", path, errno);
  // On success the stream owns the descriptor and fclose closes it; only on failure must it be
  // closed here.
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) {
    const int error = errno;
    ::close(fd);
    Fail(operation, "open", path, error);
  }
  return file;
}

void Append(std::FILE* file, std::string_view bytes, const std::string& path, const char* operation) {
  Step("append", operation, "write", path);
  // Flushed to the system at once, so a write error shows in this call and not a later one.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)
    Fail(operation, "write", path, errno);
}

void Remove(const std::string& path, const char* operation) {
  Step("remove", operation, "delete", path);
  // A file that is already absent counts as deleted.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail(operation, "delete", path, errno);
}

void Move(const std::string& from, const std::string& to, const char* operation) {
  Step("move", operation, "move", from + " to " + to + ":");
  if (std::rename(from.c_str(), to.c_str()) != 0) Fail(operation, "move", from + " to " + to + ":", errno);
}

void MakeDirs(const std::string& dir, const char* operation) {
  struct stat info {};
  // lstat does not follow links: a link to a folder is refused with ELOOP.
  if (::lstat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    Fail(operation, "use the folder", dir, S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR);
  }
  const std::string parent = Parent(dir);
  if (parent != dir && parent != "/" && parent != ".") MakeDirs(parent, operation);
  Step("mkdir", operation, "create", dir);
  // EEXIST is accepted because another process may have made the folder since the lstat.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail(operation, "create", dir, errno);
}

void SyncFile(const std::string& path, const char* operation) {
  SyncAt(AT_FDCWD, path, path, O_RDONLY | O_NOFOLLOW, operation);
}

void SyncDir(const std::string& dir, const char* operation) { SyncAt(AT_FDCWD, dir, dir, O_RDONLY | O_DIRECTORY, operation); }

void SetSyncs(bool on) { g_syncs = on; }

}  // namespace AssetBundles::DataFiles
