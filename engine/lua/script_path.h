// The paths scripts give the client, judged by one rule as they are read off the stack.
//
// A bound function never takes a path as a plain string: it takes a `ReadPath` or a `WritePath`, and the
// conversion judges the text before the function runs. A path the rule refuses ends the call with the
// script error "<function>: <why>" (the binding adds the function's name), e.g.
// "NativeAppUtils.MD5File: /etc/passwd is outside the game's folders". A file or an address, as
// NativeAppUtils.ReadFile takes, is a `ReadSource`: "http://" and "https://" (in any case) are addresses,
// "file://" and "jar:file://" name a file that is judged as a `ReadPath`, and every other text is a path,
// "://" in it or not.
//
//   lua::StaticClass(L, "Files").Static("Size", [](const lua::ReadPath& p) { return SizeOf(p.resolved()); });
//
// The rule: a path is judged after `..`, `.` and symbolic links are resolved (the longest prefix that
// exists through the system, the rest added without links; a link that points nowhere is refused, as
// the system would follow it on a write). Relative paths start at the current folder. Allowed are the
// folders of ScriptFolders: read_write for both, read_only for reading. The folders are resolved the
// same way.
//
// Opening: `Open` opens the resolved path beneath the allowed folder's own descriptor (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, or, where the kernel lacks it, a walk of the components
// with O_NOFOLLOW), so that a link or a rename made between the check and the open cannot lead outside:
// such an open fails (EXDEV or ELOOP).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/lua_stack.h"

namespace engine::lua {

// The folders the scripts' file access may use. Empty entries are skipped.
struct ScriptFolders {
  std::vector<std::string> read_write;  // the data folder, the statistics folder, ...
  std::vector<std::string> read_only;   // the game folder
  // The scripts' temporary folder (read and write; os.tmpname makes its files there). The client's
  // own, never the system's: other programs' files stay out of reach. Made when first used.
  std::string temporary;
  // The client's own files and folders inside the folders above (its lock, its log, its catalogues):
  // out of the scripts' reach for writes, removal and replacement. `tree`: everything beneath too;
  // else the entry itself only (a folder whose contents are the scripts', the temporary folder).
  struct Own {
    std::string path;
    bool tree = false;
  };
  std::vector<Own> own;
};
// Asked at every check, so that it follows folders that change while the client runs. The host
// installs its own at start-up. Null restores the default of a bare state (tests, tools): a temporary
// folder of this process's own (BareTemporaryFolder), read and write, and nothing else. Main thread.
using ScriptFoldersSource = ScriptFolders (*)();
void SetScriptFoldersSource(ScriptFoldersSource source);
// The bare state's temporary folder: "lua-<pid>-<random>" in the system's temporary folder, made at
// the first call and removed with its contents when the process ends normally.
const std::string& BareTemporaryFolder();
// The scripts' temporary folder of the current source, made when missing; empty when none is set or
// it cannot be made.
std::string ScriptTemporaryFolder();

enum class FileAccess { kRead, kWrite };
// "" when a script may use `path` for `access`; otherwise why not, without the function's name, each
// naming its cause: "empty path", "<path>: name too long" (a name over 255 bytes, a path the system
// cannot take), "<path>: path contains a NUL byte", "<path> is outside the game's folders" (a link
// that points nowhere included), "<path> is in a read-only folder" or, for a write, "<path> is one of
// the client's own files".
std::string ScriptPathRefusal(std::string_view path, FileAccess access);

// The texts of the refusals.
inline constexpr const char* kEmptyPath = "empty path";
inline constexpr const char* kNameTooLong = "name too long";
inline constexpr const char* kNulInPath = "path contains a NUL byte";
inline constexpr const char* kOutsideFolders = "is outside the game's folders";
inline constexpr const char* kReadOnlyFolder = "is in a read-only folder";
inline constexpr const char* kClientsOwn = "is one of the client's own files";
inline constexpr const char* kOutsideFolder = "is outside the folder";

// Thrown by the conversion of a refused path; the binding's call makes it "<function>: <why>".
struct PathRefused {
  std::string why;
};

// A path the rule let through for `access`.
template <FileAccess A>
class ScriptPath {
 public:
  // Judges `path`: throws PathRefused when the rule refuses it.
  static ScriptPath Judge(std::string_view path);
  // As the script gave it (for messages and results that echo it).
  const std::string& str() const { return given_; }
  // Absolute, without links, `.`, `..` or doubled slashes: what the file functions are given.
  const std::string& resolved() const { return resolved_; }
  // For a function that would take a text holding "://" for an address: the path as given, or the
  // resolved path (which never holds "://"; a trailing slash kept) when the given one does.
  std::string local() const;
  // open(2) of the resolved path beneath its allowed folder (O_CLOEXEC added): the descriptor, or -1
  // with errno set. A path that no longer leads where it was judged fails with EXDEV or ELOOP.
  int Open(int flags, mode_t mode = 0666) const;
  // The resolved path's folder opened beneath its allowed folder (O_PATH) and the last component, for
  // the *at calls (unlinkat, renameat, mkdirat): the descriptor, or -1 with errno set. The allowed
  // folder itself has no parent to give: -1 with EBUSY.
  int OpenParent(std::string* last) const;

  // What bound functions do with a judged path: operations made beneath the allowed folder's descriptor
  // on what was judged, never on the text again. Each failure sets errno.
  struct Entry {
    bool exists = false;
    bool file = false;    // a regular file
    bool folder = false;
    int64_t size = 0;
  };
  // What the path names now (a link that appeared since the check names nothing).
  Entry Probe() const;
  // The whole content of a regular file (anything else is EINVAL: a device or a pipe may never end);
  // a file longer than `limit` bytes is EFBIG, found before more than `limit` is held.
  std::optional<std::string> ReadAll(std::size_t limit = SIZE_MAX) const;
  // As ReadAll, for a result the scripts will hold: in one open, the room under the scripts' memory
  // limit is asked for the size the opened file has (EnsureMemoryRoom) before a byte is read, and the
  // read stops at the room left; either refusal throws NotEnoughMemory.
  std::optional<std::string> ReadAllInRoom() const;
  // The names directly inside the folder, sorted: its folders, or its other entries.
  std::optional<std::vector<std::string>> List(bool folders) const;
  // Write paths only. Creates or replaces the file with `bytes`, or with what `fd` holds from its
  // current offset.
  bool WriteAll(std::string_view bytes) const
    requires(A == FileAccess::kWrite);
  bool WriteFrom(int fd) const
    requires(A == FileAccess::kWrite);
  // Removes the file (not a folder).
  bool Remove() const
    requires(A == FileAccess::kWrite);
  // Removes the folder with everything inside, except the client's own entries and the folders that
  // hold them (ScriptFolders::own), which stay as they were; the allowed folder itself stays too. False
  // when anything else could not be removed.
  bool RemoveTree() const
    requires(A == FileAccess::kWrite);
  // Moves the file to `to`, replacing what is there.
  bool MoveTo(const ScriptPath<FileAccess::kWrite>& to) const
    requires(A == FileAccess::kWrite);
  // Makes the folder and its missing parents (an existing folder is no error).
  bool MakeFolders() const
    requires(A == FileAccess::kWrite);

  // What `name` names inside this folder, judged for B: `name` is relative and none of its components is
  // empty, "." or "..", so that it cannot lead out of the folder (a set's own files, the pack names its
  // catalogue holds); a link on the way fails each operation as above. Throws PathRefused naming the
  // cause: "empty path", "<name>: name too long", "<name>: path contains a NUL byte", "<name> is outside
  // the folder <this folder>", or for a write "<path> is one of the client's own files".
  template <FileAccess B>
  ScriptPath<B> Child(std::string_view name) const
    requires(A == FileAccess::kWrite || B == FileAccess::kRead);

 private:
  template <FileAccess>
  friend class ScriptPath;
  ScriptPath() = default;
  std::string given_;
  std::string resolved_;
  std::string root_;  // the allowed folder it lies in, resolved
};
using ReadPath = ScriptPath<FileAccess::kRead>;
using WritePath = ScriptPath<FileAccess::kWrite>;

// A path that a probe reads (whether a file exists, its size): as a ReadPath, except that a path with a
// NUL byte converts to an absent path, which names no file, instead of an error.
class ProbedPath {
 public:
  static ProbedPath Judge(std::string_view text);
  bool absent() const { return !path_; }
  const ReadPath& path() const { return *path_; }  // !absent()
  const std::string& str() const { return given_; }

 private:
  std::string given_;
  std::optional<ReadPath> path_;
};

// A file or an address (see the top of this file). As a ProbedPath, a text with a NUL byte is absent.
class ReadSource {
 public:
  static ReadSource Judge(std::string_view text);
  bool absent() const { return !is_address_ && !path_; }
  bool is_address() const { return is_address_; }
  // The judged file, when it names one (not absent, not an address).
  const ReadPath* path() const { return path_ ? &*path_ : nullptr; }
  // What a function that reads either is given: the address; or the file's path as given, unless it
  // holds "://" and would be taken for an address: then the resolved path, which never does.
  std::string target() const;
  const std::string& str() const { return given_; }

 private:
  std::string given_;
  bool is_address_ = false;
  std::optional<ReadPath> path_;
};

// For a function whose failure form is its own (a code and a completion event, a result) rather than a
// script error: the judged path, or why the rule refused it ("empty path", "... is outside the game's
// folders"), which the function then reports in its own form with a line naming itself and the cause.
template <class P>
class PathOrRefusal {
 public:
  static PathOrRefusal Judge(std::string_view text) {
    PathOrRefusal r;
    r.given_ = std::string(text);
    try {
      r.path_ = P::Judge(text);
    } catch (const PathRefused& e) {
      r.why_ = e.why;
    }
    return r;
  }
  const P* path() const { return path_ ? &*path_ : nullptr; }
  const std::string& refusal() const { return why_; }  // "" when judged
  const std::string& str() const { return given_; }

 private:
  std::string given_;
  std::string why_;
  std::optional<P> path_;
};

// Tests: how many opens beneath an allowed folder this process has made (O_PATH looks included).
std::uint64_t OpensBeneathForTests();

// True for the texts ReadSource takes as addresses: "http://..." and "https://..." in any case.
bool IsFetchedAddress(std::string_view text);

// The reference's names of the types (the notation of `bundletool luaapi`).
template <class T>
struct JudgedTextStack {
  static constexpr bool kConverts = true;
  static std::string ApiName() {
    if constexpr (std::is_same_v<T, WritePath> || std::is_same_v<T, PathOrRefusal<WritePath>>)
      return "writepath";
    else if constexpr (std::is_same_v<T, ReadSource> || std::is_same_v<T, PathOrRefusal<ReadSource>>)
      return "source";
    else
      return "path";
  }
  static void Push(lua_State* L, const T& s) { lua_pushlstring(L, s.str().data(), s.str().size()); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static T Get(lua_State* L, int idx) { return T::Judge(detail::GetStringView(L, idx)); }
};
template <FileAccess A>
struct Stack<ScriptPath<A>> : JudgedTextStack<ScriptPath<A>> {};
template <>
struct Stack<ProbedPath> : JudgedTextStack<ProbedPath> {};
template <>
struct Stack<ReadSource> : JudgedTextStack<ReadSource> {};
template <class P>
struct Stack<PathOrRefusal<P>> : JudgedTextStack<PathOrRefusal<P>> {};

// For the standard library's wrappers, plain C functions that must not throw: judges the string or
// number at `idx`. Refused: pushes "<what>: <why>" and returns false. Allowed: sets *out and returns
// true. Any other value returns true and leaves *out empty (the library's own check then speaks).
template <FileAccess A>
bool JudgeArg(lua_State* L, int idx, const char* what, std::optional<ScriptPath<A>>* out) noexcept;

}  // namespace engine::lua
