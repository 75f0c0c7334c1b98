/*
 * Carries out the file, directory, digest, font and image calls of NativeAppUtils for scripts, on
 * path objects instead of plain strings. Each path object does its own probing, reading and
 * writing, while digests, text decoding, glyph checks, image work and in-memory downloads are
 * handed to NativeAppUtils. Failures take two forms: most throw a runtime_error naming the
 * operation and the path, while a refused source in the OrRefusal calls logs a warning and gives
 * an empty result or false. System reasons travel through errno, so it must survive from the
 * failing step until the message is built.
 */
#include "host/native_app_utils_scripts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/lua/lua_stack.h"
#include "host/host_web.h"
#include "host/native_app_utils.h"

namespace {

// Never returns, so callers can use a result straight after the check that calls this.
[[noreturn]] void Fail(const char* op, const std::string& what) {
  throw std::runtime_error(std::string("NativeAppUtils.") + op + ": " + what);
}

// The failure form's line for a path the folders rule refused.
void LogRefused(const char* op, const std::string& why) {
  engine::Debug::LogWarning(std::string("NativeAppUtils.") + op + " refused: " + why);
}

// Reads errno when called, so cleanup placed between the failing step and this call must save and
// restore it.
std::string Why() { return std::string(" (") + std::strerror(errno) + ")"; }

// Conversion to uint8_t is modulo 256, so a signed char of -1 becomes 255 and binary content
// survives.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<std::string> Listed(const engine::lua::ReadPath& p, bool folders, const char* op) {
  auto names = p.List(folders);
  if (!names) Fail(op, "no directory " + p.str());
  for (auto& n : *names) n = NativeAppUtils::JoinPath(p.str(), n);
  return *names;
}

}  // namespace

bool NativeAppUtilsScripts::IsFileExists(const ProbedPath& p) { return !p.absent() && p.path().Probe().file; }

namespace {

// A refused path is the call's failure form, with its warning line.
std::optional<std::vector<uint8_t>> ReadJudged(const char* op,
                                               const NativeAppUtilsScripts::OrRefusal<engine::lua::ReadSource>& p) {
  // No path here means a refusal; it gives the same nullopt as an unreadable file, but leaves a
  // warning in the log.
  if (p.path() == nullptr) {
    LogRefused(op, p.refusal());
    return std::nullopt;
  }
  const engine::lua::ReadSource& s = *p.path();
  if (s.is_address()) return NativeAppUtils::ReadBinaryFile(s.target());
  // Neither an address nor a path: nothing to read, so nullopt without a warning.
  if (s.path() == nullptr) return std::nullopt;
  // What the scripts would hold is judged in the read itself: a file past the room left under their
  // memory limit is refused, not read.
  auto bytes = s.path()->ReadAllInRoom();
  if (!bytes) return std::nullopt;
  return Bytes(*bytes);
}

}  // namespace

std::optional<std::vector<uint8_t>> NativeAppUtilsScripts::ReadBinaryFile(const OrRefusal<ReadSource>& s) {
  return ReadJudged("ReadBinaryFile", s);
}

std::string NativeAppUtilsScripts::ReadFile(const OrRefusal<ReadSource>& s) {
  auto bytes = ReadJudged("ReadFile", s);
  // An empty file, a missing one and a refused path all come back as ""; ReadBinaryFile keeps an
  // empty file apart from the other two.
  return bytes ? NativeAppUtils::DecodeText(*bytes) : std::string();
}

void NativeAppUtilsScripts::WriteFile(const WritePath& p, const std::string& bytes) {
  if (!p.WriteAll(bytes)) Fail("WriteFile", "cannot create " + p.str() + Why());
}

void NativeAppUtilsScripts::DeleteFile(const WritePath& p) {
  const auto e = p.Probe();
  if (e.folder) Fail("DeleteFile", p.str() + " is a directory");
  // A path that does not exist skips Remove and counts as success.
  if (e.exists && !p.Remove()) Fail("DeleteFile", p.str() + Why());
}

void NativeAppUtilsScripts::MoveFile(const WritePath& from, const WritePath& to) {
  // Checked before the move, so a missing source or a directory throws with the target untouched.
  if (!from.Probe().file) Fail("MoveFile", "no file " + from.str());
  if (!from.MoveTo(to)) Fail("MoveFile", from.str() + " -> " + to.str() + Why());
}

void NativeAppUtilsScripts::CopyFile(const ReadSource& from, const WritePath& to) {
  if (from.is_address()) {
    // The body goes to a file of the client's own temporary folder first, so a failed or cut transfer
    // never touches the target; then into the target beneath its folder.
    const std::string folder = engine::lua::ScriptTemporaryFolder();
    if (folder.empty()) Fail("CopyFile", "no temporary folder");
    // mkstemp overwrites the six X characters in place, so the name must be a writable buffer;
    // afterwards it holds the created file's real name.
    std::string name = folder + "/copy_XXXXXX";
    const int made = ::mkstemp(name.data());
    if (made < 0) Fail("CopyFile", "no temporary file" + Why());
    ::close(made);
    HostWebResult r = HostWebFetch(from.target(), name);
    // Opened before the unlink below: the descriptor keeps the body readable once the name is
    // gone, so the failure checks that follow have no file to remove.
    const int body = r.ok ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    ::unlink(name.c_str());
    if (!r.ok) Fail("CopyFile", "request failed for " + from.target() + ": " + r.error);
    const bool ok = body >= 0 && to.WriteFrom(body);
    // close may change errno, which Why() reads for the message, so WriteFrom's value is kept
    // across it.
    const int saved = errno;
    if (body >= 0) ::close(body);
    errno = saved;
    if (!ok) Fail("CopyFile", "cannot move download into " + to.str() + Why());
    return;
  }
  if (from.path() == nullptr || !from.path()->Probe().file) Fail("CopyFile", "no file " + from.str());
  const int src = from.path()->Open(O_RDONLY);
  const bool ok = src >= 0 && to.WriteFrom(src);
  const int saved = errno;
  if (src >= 0) ::close(src);
  errno = saved;
  if (!ok) Fail("CopyFile", from.str() + " -> " + to.str() + Why());
}

int64_t NativeAppUtilsScripts::GetFileSize(const ProbedPath& p) {
  if (p.absent()) return 0;
  const auto e = p.path().Probe();
  // A directory gives 0, just as a missing file does.
  return e.file ? e.size : 0;
}

bool NativeAppUtilsScripts::IsDirectoryExists(const ProbedPath& p) { return !p.absent() && p.path().Probe().folder; }

void NativeAppUtilsScripts::CreateDirectory(const WritePath& p) {
  // The second probe confirms that a directory stands at the path after MakeFolders reports
  // success.
  if (!p.MakeFolders() || !p.Probe().folder) Fail("CreateDirectory", p.str() + Why());
}

void NativeAppUtilsScripts::DeleteDirectory(const WritePath& p) {
  if (!p.Probe().folder) Fail("DeleteDirectory", "no directory " + p.str());
  if (!p.RemoveTree()) Fail("DeleteDirectory", p.str() + Why());
}

std::vector<std::string> NativeAppUtilsScripts::GetFiles(const ReadPath& p) { return Listed(p, false, "GetFiles"); }

std::vector<std::string> NativeAppUtilsScripts::GetDirectories(const ReadPath& p) {
  return Listed(p, true, "GetDirectories");
}

std::vector<uint8_t> NativeAppUtilsScripts::BinaryMD5File(const ReadPath& p) {
  auto bytes = p.ReadAll();
  if (!bytes) {
    // EINVAL from ReadAll is worded as "no regular file"; other values get the system's text.
    // Thrown directly, since Fail would put its own prefix before "md5file()".
    throw std::runtime_error(std::string("md5file() fail, error:") +
                             (errno == EINVAL ? "no regular file " + p.str() : "cannot open " + p.str() + Why()));
  }
  return NativeAppUtils::BinaryMD5(Bytes(*bytes));
}

std::string NativeAppUtilsScripts::MD5File(const ReadPath& p) {
  auto bytes = p.ReadAll();
  if (!bytes) {
    throw std::runtime_error(std::string("md5file() fail, error:") +
                             (errno == EINVAL ? "no regular file " + p.str() : "cannot open " + p.str() + Why()));
  }
  return NativeAppUtils::MD5(Bytes(*bytes));
}

// An unreadable font throws, so false is left to mean that some unit of the text cannot be shown.
bool NativeAppUtilsScripts::CheckStringVisibleInFont(const std::string& str, const ReadPath& font_file) {
  auto bytes = font_file.ReadAll();
  if (!bytes) Fail("CheckStringVisibleInFont", "cannot open font " + font_file.str());
  return NativeAppUtils::CheckStringVisibleInFontData(str, Bytes(*bytes));
}

// The source is read, decoded and encoded in memory before the target is written, so a false
// result leaves an earlier target as it was.
bool NativeAppUtilsScripts::CompressImage(const OrRefusal<ReadPath>& source, const WritePath& tar, int quality,
                                          int max_width, int max_height) {
  // Its one failure form is a source that is not there; a target it cannot write raises.
  if (source.path() == nullptr) {
    LogRefused("CompressImage", source.refusal());
    return false;
  }
  const ReadPath& raw = *source.path();
  auto bytes = raw.ReadAll();
  if (!bytes) return false;
  auto jpg = NativeAppUtils::CompressImageData(Bytes(*bytes), quality, max_width, max_height, raw.str());
  if (!jpg) return false;
  // The view borrows the bytes of jpg without copying, so jpg must stay alive and unchanged during
  // the write.
  if (!tar.WriteAll(std::string_view(reinterpret_cast<const char*>(jpg->data()), jpg->size()))) {
    Fail("CompressImage", "cannot create " + tar.str() + Why());
  }
  return true;
}
