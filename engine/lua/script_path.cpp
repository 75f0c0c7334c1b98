#include "engine/lua/script_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>

#include "engine/web/web_request.h"

namespace engine::lua {
namespace {

ScriptFolders DefaultFolders() {
  ScriptFolders folders;
  folders.temporary = BareTemporaryFolder();
  return folders;
}
ScriptFoldersSource g_folders = DefaultFolders;

// `path` made absolute, its longest existing prefix resolved by the system and the rest added
// component by component. 0, or why it cannot be judged: ENAMETOOLONG for a path or a name longer
// than the system takes, another errno for a prefix that exists but does not resolve (a link pointing
// nowhere, a loop, no permission).
int Resolve(const std::string& path, std::string* out) {
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  std::string head = path;
  if (head.empty() || head[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return errno;
    head = std::string(cwd) + "/" + head;
    if (head.size() >= PATH_MAX) return ENAMETOOLONG;
  }
  std::vector<std::string> rest;  // the components that do not exist, last first
  char buf[PATH_MAX];
  for (;;) {
    if (::realpath(head.c_str(), buf) != nullptr) break;
    if (errno != ENOENT && errno != ENOTDIR) return errno;
    struct stat st;
    if (::lstat(head.c_str(), &st) == 0) return ELOOP;  // there, yet unresolved: a dangling link
    const size_t slash = head.find_last_of('/');
    rest.push_back(head.substr(slash + 1));
    if (rest.back().size() > NAME_MAX) return ENAMETOOLONG;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
  std::string resolved = buf;
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
    if (it->empty() || *it == ".") continue;
    if (*it == "..") {
      const size_t slash = resolved.find_last_of('/');
      resolved = slash == 0 ? "/" : resolved.substr(0, slash);
      continue;
    }
    if (resolved.back() != '/') resolved += '/';
    resolved += *it;
  }
  if (resolved.size() >= PATH_MAX) return ENAMETOOLONG;
  *out = std::move(resolved);
  return 0;
}

// The resolved folder of `folders` that holds `path`, or none.
std::optional<std::string> RootOf(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string root;
    if (folder.empty() || Resolve(folder, &root) != 0) continue;
    if (root == "/" || path == root ||
        (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')) {
      return root;
    }
  }
  return std::nullopt;
}

enum class Refusal { kNone, kEmpty, kNul, kTooLong, kOutside, kReadOnly, kOwn };

bool Beneath(const std::string& path, const std::string& folder) {
  return folder == "/" ? path.size() > 1
                       : path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                             path[folder.size()] == '/';
}

// The client's own entries of the current folders, resolved.
std::vector<ScriptFolders::Own> OwnEntries() {
  std::vector<ScriptFolders::Own> out;
  for (const ScriptFolders::Own& own : g_folders().own) {
    std::string resolved;
    if (!own.path.empty() && Resolve(own.path, &resolved) == 0) out.push_back({std::move(resolved), own.tree});
  }
  return out;
}

bool IsOwn(const std::string& resolved, const std::vector<ScriptFolders::Own>& own) {
  for (const auto& o : own) {
    if (resolved == o.path || (o.tree && Beneath(resolved, o.path))) return true;
  }
  return false;
}

// Whether removing or renaming `resolved` would take an own entry with it.
bool HoldsOwn(const std::string& resolved, const std::vector<ScriptFolders::Own>& own) {
  for (const auto& o : own) {
    if (Beneath(o.path, resolved)) return true;
  }
  return false;
}

// Plain C++: nothing it allocates escapes, and out of memory refuses.
Refusal Judge(std::string_view path, FileAccess access, std::string* resolved, std::string* root) noexcept {
  if (path.empty()) return Refusal::kEmpty;
  if (path.find('\0') != std::string_view::npos) return Refusal::kNul;
  try {
    if (const int e = Resolve(std::string(path), resolved); e != 0) {
      return e == ENAMETOOLONG ? Refusal::kTooLong : Refusal::kOutside;
    }
    ScriptFolders folders = g_folders();
    if (!folders.temporary.empty()) folders.read_write.push_back(folders.temporary);
    if (auto r = RootOf(*resolved, folders.read_write)) {
      if (access == FileAccess::kWrite && IsOwn(*resolved, OwnEntries())) return Refusal::kOwn;
      *root = std::move(*r);
      return Refusal::kNone;
    }
    auto r = RootOf(*resolved, folders.read_only);
    if (!r) return Refusal::kOutside;
    if (access != FileAccess::kRead) return Refusal::kReadOnly;
    *root = std::move(*r);
    return Refusal::kNone;
  } catch (const std::exception&) {
    return Refusal::kOutside;
  }
}

std::string RefusalText(std::string_view path, Refusal why) {
  switch (why) {
    case Refusal::kNone:
      return {};
    case Refusal::kEmpty:
      return kEmptyPath;
    case Refusal::kTooLong:
      return std::string(path) + ": " + kNameTooLong;
    case Refusal::kNul:
      return std::string(path.substr(0, path.find('\0'))) + ": " + kNulInPath;  // the path as C would cut it
    case Refusal::kOutside:
      return std::string(path) + " " + kOutsideFolders;
    case Refusal::kReadOnly:
      return std::string(path) + " " + kReadOnlyFolder;
    case Refusal::kOwn:
      return std::string(path) + " " + kClientsOwn;
  }
  return {};
}

// `rel` (no "..", no empty components) opened beneath `dir` without following any link: each folder
// O_PATH | O_NOFOLLOW, the last with `flags` | O_NOFOLLOW. For kernels without openat2.
int WalkBeneath(int dir, const std::string& rel, int flags, mode_t mode) {
  int cur = ::dup(dir);
  if (cur < 0) return -1;
  size_t start = 0;
  for (;;) {
    const size_t slash = rel.find('/', start);
    const std::string part =
        rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const bool last = slash == std::string::npos;
    const int next = last ? ::openat(cur, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                          : ::openat(cur, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(cur);
    errno = saved;
    if (next < 0 || last) return next;
    cur = next;
    start = slash + 1;
  }
}

std::atomic<std::uint64_t> g_opens_beneath{0};

int OpenBeneath(const std::string& root, const std::string& resolved, int flags, mode_t mode) {
  g_opens_beneath.fetch_add(1, std::memory_order_relaxed);
  const int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  // The path below the folder; the folder itself is ".".
  std::string rel = resolved.size() > root.size() ? resolved.substr(root == "/" ? 1 : root.size() + 1) : ".";
  if (rel.empty()) rel = ".";
  struct open_how how {};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = WalkBeneath(dir, rel, flags, mode);
  const int saved = errno;
  ::close(dir);
  errno = saved;
  return static_cast<int>(fd);
}

}  // namespace

void SetScriptFoldersSource(ScriptFoldersSource source) {
  g_folders = source != nullptr ? source : DefaultFolders;
}

const std::string& BareTemporaryFolder() {
  // Never destroyed: the removal at exit, and late users, still read it.
  static const std::string* const folder = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::random_device rd;
    const std::filesystem::path dir =
        base / ("lua-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000));
    std::filesystem::create_directories(dir, ec);
    auto* made = new std::string(dir.string());
    static const pid_t owner = ::getpid();
    std::atexit([] {
      if (::getpid() != owner) return;  // a forked child leaves its parent's folder alone
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return made;
  }();
  return *folder;
}

std::string ScriptTemporaryFolder() {
  try {
    const std::string folder = g_folders().temporary;
    if (folder.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string ScriptPathRefusal(std::string_view path, FileAccess access) {
  std::string resolved, root;
  return RefusalText(path, Judge(path, access, &resolved, &root));
}

template <FileAccess A>
ScriptPath<A> ScriptPath<A>::Judge(std::string_view path) {
  ScriptPath p;
  const Refusal why = lua::Judge(path, A, &p.resolved_, &p.root_);
  if (why != Refusal::kNone) throw PathRefused{RefusalText(path, why)};
  p.given_ = std::string(path);
  return p;
}

template <FileAccess A>
int ScriptPath<A>::Open(int flags, mode_t mode) const {
  if constexpr (A == FileAccess::kRead) {
    // A read path is opened for reading only, whatever is asked.
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE)) != 0) {
      errno = EACCES;
      return -1;
    }
  }
  return OpenBeneath(root_, resolved_, flags, mode);
}

template <FileAccess A>
std::string ScriptPath<A>::local() const {
  if (given_.find("://") == std::string::npos) return given_;
  return given_.back() == '/' && resolved_.back() != '/' ? resolved_ + "/" : resolved_;
}

template <FileAccess A>
int ScriptPath<A>::OpenParent(std::string* last) const {
  if (resolved_ == root_) {
    errno = EBUSY;
    return -1;
  }
  try {
    if (HoldsOwn(resolved_, OwnEntries())) {
      errno = EBUSY;  // removing or renaming it would take the client's own files with it
      return -1;
    }
  } catch (const std::exception&) {
    errno = ENOMEM;
    return -1;
  }
  // The last component as given, so that a link is what is removed or renamed, not its target; its
  // folder resolved, and inside the same allowed folder.
  std::string given = given_;
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  const size_t slash = given.find_last_of('/');
  std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
  std::string parent;
  if (name.empty() || name == "." || name == "..") {
    const size_t at = resolved_.find_last_of('/');
    name = resolved_.substr(at + 1);
    parent = at == 0 ? "/" : resolved_.substr(0, at);
  } else {
    try {
      if (Resolve(slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash), &parent) != 0) {
        errno = ENOENT;
        return -1;
      }
    } catch (const std::exception&) {
      errno = ENOMEM;
      return -1;
    }
    const bool inside = parent == root_ || root_ == "/" ||
                        (parent.size() > root_.size() && parent.compare(0, root_.size(), root_) == 0 &&
                         parent[root_.size()] == '/');
    if (!inside) {
      errno = EXDEV;  // a link from outside into the folder: its folder is not ours to change
      return -1;
    }
  }
  *last = std::move(name);
  return OpenBeneath(root_, parent, O_PATH | O_DIRECTORY, 0);
}

namespace {

// Closes a descriptor at the end of a scope, keeping errno.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
    }
  }
};

bool WriteFully(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The names in the folder open at `dir`, "." and ".." left out; none when it cannot be read.
std::optional<std::vector<std::string>> NamesIn(int dir) {
  const int listing = ::dup(dir);
  DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (d == nullptr) {
    if (listing >= 0) ::close(listing);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

enum class Emptied { kAll, kKeptOwn, kFailed };

// Removes everything inside the folder `dir` (at resolved path `path`) but the client's own entries.
// Keeping those is no failure; a removal the system refuses is.
Emptied EmptyFolder(int dir, const std::string& path, const std::vector<ScriptFolders::Own>& own) {
  const auto names = NamesIn(dir);
  if (!names) return Emptied::kFailed;
  Emptied result = Emptied::kAll;
  auto keep = [&](Emptied why) {
    if (result != Emptied::kFailed) result = why;
  };
  for (const std::string& name : *names) {
    const std::string child = path == "/" ? "/" + name : path + "/" + name;
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      keep(Emptied::kFailed);
      continue;
    }
    const bool own_entry = IsOwn(child, own);
    // An own folder whose contents are the scripts' (the temporary folder) is emptied and stays.
    const bool contents_free = own_entry && S_ISDIR(st.st_mode) && !IsOwn(child + "/x", own);
    if (own_entry && !contents_free) {
      keep(Emptied::kKeptOwn);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      const Emptied inside = sub.fd < 0 ? Emptied::kFailed : EmptyFolder(sub.fd, child, own);
      if (inside != Emptied::kAll) {
        keep(inside);
      } else if (own_entry) {
        keep(Emptied::kKeptOwn);
      } else if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) {
        keep(Emptied::kFailed);
      }
    } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
      keep(Emptied::kFailed);
    }
  }
  return result;
}

}  // namespace

template <FileAccess A>
typename ScriptPath<A>::Entry ScriptPath<A>::Probe() const {
  Entry e;
  Fd fd(OpenBeneath(root_, resolved_, O_PATH, 0));
  struct stat st;
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) return e;
  e.exists = true;
  e.file = S_ISREG(st.st_mode);
  e.folder = S_ISDIR(st.st_mode);
  e.size = static_cast<int64_t>(st.st_size);
  return e;
}

namespace {

// The whole regular file open at `fd`, its size asked for by `room` (the bound) once it is known.
template <class Room>
std::optional<std::string> ReadOpened(const Fd& fd, Room room) {
  struct stat st;
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  const std::size_t limit = room(static_cast<std::size_t>(st.st_size));
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    errno = EFBIG;
    return std::nullopt;
  }
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    // The file may grow after the look at its size.
    if (out.size() + static_cast<size_t>(n) > limit) {
      errno = EFBIG;
      return std::nullopt;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

template <FileAccess A>
std::optional<std::string> ScriptPath<A>::ReadAll(std::size_t limit) const {
  Fd fd(OpenBeneath(root_, resolved_, O_RDONLY, 0));
  return ReadOpened(fd, [limit](std::size_t) { return limit; });
}

template <FileAccess A>
std::optional<std::string> ScriptPath<A>::ReadAllInRoom() const {
  Fd fd(OpenBeneath(root_, resolved_, O_RDONLY, 0));
  auto bytes = ReadOpened(fd, [](std::size_t size) {
    EnsureMemoryRoom(size);
    return MemoryRoomOfCall(size);
  });
  if (!bytes && errno == EFBIG) throw NotEnoughMemory{};
  return bytes;
}

template <FileAccess A>
std::optional<std::vector<std::string>> ScriptPath<A>::List(bool folders) const {
  Fd dir(OpenBeneath(root_, resolved_, O_RDONLY | O_DIRECTORY, 0));
  if (dir.fd < 0) return std::nullopt;
  const auto all = NamesIn(dir.fd);
  if (!all) return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& name : *all) {
    struct stat st;
    // A link is not followed: what it points to, perhaps outside, is not asked.
    if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) == folders) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

template <FileAccess A>
bool ScriptPath<A>::WriteAll(std::string_view bytes) const
  requires(A == FileAccess::kWrite)
{
  Fd fd(OpenBeneath(root_, resolved_, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  return fd.fd >= 0 && WriteFully(fd.fd, bytes.data(), bytes.size());
}

template <FileAccess A>
bool ScriptPath<A>::WriteFrom(int from) const
  requires(A == FileAccess::kWrite)
{
  Fd fd(OpenBeneath(root_, resolved_, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (fd.fd < 0) return false;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteFully(fd.fd, buf, static_cast<size_t>(n))) return false;
  }
}

template <FileAccess A>
bool ScriptPath<A>::Remove() const
  requires(A == FileAccess::kWrite)
{
  std::string last;
  Fd dir(OpenParent(&last));
  return dir.fd >= 0 && ::unlinkat(dir.fd, last.c_str(), 0) == 0;
}

template <FileAccess A>
bool ScriptPath<A>::RemoveTree() const
  requires(A == FileAccess::kWrite)
{
  std::vector<ScriptFolders::Own> own;
  try {
    own = OwnEntries();
  } catch (const std::exception&) {
    errno = ENOMEM;
    return false;
  }
  Fd dir(OpenBeneath(root_, resolved_, O_RDONLY | O_DIRECTORY, 0));
  if (dir.fd < 0) return false;
  const Emptied emptied = EmptyFolder(dir.fd, resolved_, own);
  if (emptied == Emptied::kFailed) return false;
  if (emptied == Emptied::kKeptOwn || resolved_ == root_) return true;  // what stays is the client's own
  std::string last;
  Fd parent(OpenParent(&last));
  return parent.fd >= 0 && ::unlinkat(parent.fd, last.c_str(), AT_REMOVEDIR) == 0;
}

template <FileAccess A>
bool ScriptPath<A>::MoveTo(const ScriptPath<FileAccess::kWrite>& to) const
  requires(A == FileAccess::kWrite)
{
  std::string from_last, to_last;
  Fd from(OpenParent(&from_last));
  if (from.fd < 0) return false;
  Fd into(to.OpenParent(&to_last));
  if (into.fd < 0) return false;
  if (::renameat(from.fd, from_last.c_str(), into.fd, to_last.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: a copy, then the source goes.
  Fd src(Open(O_RDONLY));
  return src.fd >= 0 && to.WriteFrom(src.fd) && ::unlinkat(from.fd, from_last.c_str(), 0) == 0;
}

template <FileAccess A>
bool ScriptPath<A>::MakeFolders() const
  requires(A == FileAccess::kWrite)
{
  std::string rel = resolved_.size() > root_.size() ? resolved_.substr(root_ == "/" ? 1 : root_.size() + 1) : "";
  int cur = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (cur < 0) return false;
  size_t start = 0;
  while (start < rel.size()) {
    const size_t slash = rel.find('/', start);
    const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? rel.size() : slash + 1;
    if (part.empty()) continue;
    if (::mkdirat(cur, part.c_str(), 0777) != 0 && errno != EEXIST) {
      Fd close_it(cur);
      return false;
    }
    const int next = ::openat(cur, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Fd close_it(cur);
    if (next < 0) return false;
    cur = next;
  }
  ::close(cur);
  return true;
}

template <FileAccess A>
template <FileAccess B>
ScriptPath<B> ScriptPath<A>::Child(std::string_view name) const
  requires(A == FileAccess::kWrite || B == FileAccess::kRead)
{
  auto refuse = [&](const std::string& why) { throw PathRefused{why}; };
  if (name.empty()) refuse(kEmptyPath);
  if (name.find('\0') != std::string_view::npos) refuse(RefusalText(name, Refusal::kNul));
  if (name.size() >= PATH_MAX || resolved_.size() + 1 + name.size() >= PATH_MAX) refuse(RefusalText(name, Refusal::kTooLong));
  bool inside = name.front() != '/';
  for (size_t start = 0; inside && start <= name.size();) {
    const size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part.size() > NAME_MAX) refuse(RefusalText(name, Refusal::kTooLong));
    inside = !part.empty() && part != "." && part != "..";
    start = slash + 1;
  }
  if (!inside) refuse(std::string(name) + " " + kOutsideFolder + " " + given_);
  ScriptPath<B> child;
  child.root_ = root_;
  child.resolved_ = resolved_ == "/" ? "/" + std::string(name) : resolved_ + "/" + std::string(name);
  child.given_ = given_.empty() || given_.back() == '/' ? given_ + std::string(name) : given_ + "/" + std::string(name);
  if constexpr (B == FileAccess::kWrite) {
    if (IsOwn(child.resolved_, OwnEntries())) refuse(RefusalText(child.given_, Refusal::kOwn));
  }
  return child;
}

template class ScriptPath<FileAccess::kRead>;
template class ScriptPath<FileAccess::kWrite>;
template ReadPath ReadPath::Child<FileAccess::kRead>(std::string_view) const;
template ReadPath WritePath::Child<FileAccess::kRead>(std::string_view) const;
template WritePath WritePath::Child<FileAccess::kWrite>(std::string_view) const;

std::uint64_t OpensBeneathForTests() { return g_opens_beneath.load(std::memory_order_relaxed); }

bool IsFetchedAddress(std::string_view text) {
  auto starts = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      const char c = text[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

ProbedPath ProbedPath::Judge(std::string_view text) {
  ProbedPath p;
  p.given_ = std::string(text);
  if (text.find('\0') == std::string_view::npos) p.path_ = ReadPath::Judge(text);
  return p;
}

ReadSource ReadSource::Judge(std::string_view text) {
  ReadSource s;
  s.given_ = std::string(text);
  if (text.find('\0') != std::string_view::npos) return s;
  if (IsFetchedAddress(text)) {
    s.is_address_ = true;
    return s;
  }
  // "file://" and "jar:file://" name their file; any other text is a path as it stands.
  std::optional<std::string> local;
  if (text.find("://") != std::string_view::npos) local = WebRequest::LocalPath(s.given_);
  s.path_ = ReadPath::Judge(local ? std::string_view(*local) : text);
  return s;
}

std::string ReadSource::target() const {
  return path_ ? path_->local() : given_;
}

template <FileAccess A>
bool JudgeArg(lua_State* L, int idx, const char* what, std::optional<ScriptPath<A>>* out) noexcept {
  if (lua_type(L, idx) != LUA_TSTRING && lua_type(L, idx) != LUA_TNUMBER) return true;
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  std::string why;
  try {
    *out = ScriptPath<A>::Judge(std::string_view(s, n));
    return true;
  } catch (const PathRefused& e) {
    why = e.why;
  } catch (const std::exception&) {
    why = "";  // out of memory: nothing is let through unjudged
  }
  // The texts are copied into Lua before a Lua error could skip this frame's destructors.
  if (why.empty()) {
    lua_pushfstring(L, "%s: %s %s", what, s, kOutsideFolders);
  } else {
    lua_pushstring(L, what);
    lua_pushliteral(L, ": ");
    lua_pushlstring(L, why.data(), why.size());
    std::string().swap(why);
    lua_concat(L, 3);
  }
  return false;
}

template bool JudgeArg<FileAccess::kRead>(lua_State*, int, const char*, std::optional<ReadPath>*) noexcept;
template bool JudgeArg<FileAccess::kWrite>(lua_State*, int, const char*, std::optional<WritePath>*) noexcept;

}  // namespace engine::lua
